#pragma once
// Placeholders for physics: the stand-in simulates nothing. Templates can carry them and
// code can find them, which is all the system needs.

#include <hotstart/engine/Component.h>

namespace hotstart {

// A physics body.
class PhysicsBody final : public Component {};

// A collision shape.
class CollisionShape final : public Component {};

}  // namespace hotstart
