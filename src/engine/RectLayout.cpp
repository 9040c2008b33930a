/*
 * Registers the layout component and passes its five values to a field visitor by reference, each
 * under a key spelled like the member.
 */
#include <hotstart/engine/RectLayout.h>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/engine/VectorJson.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(RectLayout);

void RectLayout::BindFields(FieldVisitor& fields) {
  fields.Field("anchorMin", anchorMin);
  fields.Field("anchorMax", anchorMax);
  fields.Field("pivot", pivot);
  fields.Field("sizeDelta", sizeDelta);
  fields.Field("anchoredPosition3D", anchoredPosition3D);
}

}  // namespace hotstart
