#include <hotstart/platform/Camera.h>

#include <hotstart/platform/ComponentRegistry.h>
#include <hotstart/platform/FieldVisitor.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(Camera);

void Camera::BindFields(FieldVisitor& f) { f.Field("orthographicSize", orthographicSize); }

}  // namespace hotstart
