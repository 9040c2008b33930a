/*
 * Hands PhysicsBody and CollisionShape to the component registration macro.
 */
#include <hotstart/platform/Physics.h>

#include <hotstart/platform/ComponentRegistry.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(PhysicsBody);
HOTSTART_REGISTER_COMPONENT(CollisionShape);

}  // namespace hotstart
