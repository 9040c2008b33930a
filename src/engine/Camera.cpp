/*
 * Registers Camera by name and binds its one stored field, so that templates can restore it.
 */
#include <hotstart/engine/Camera.h>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/FieldVisitor.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(Camera);

void Camera::BindFields(FieldVisitor& f) { f.Field("orthographicSize", orthographicSize); }

}  // namespace hotstart
