/*
 * Registers the two empty physics component types with the component registry.
 */
#include <hotstart/engine/Physics.h>

#include <hotstart/engine/ComponentRegistry.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(PhysicsBody);
HOTSTART_REGISTER_COMPONENT(CollisionShape);

}  // namespace hotstart
