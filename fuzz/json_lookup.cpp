// Any JSON document through every look-up; the look-ups never throw.
#include <cstdint>
#include <string_view>

#include "foundation/JsonExtension.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = hotstart::JsonNode::parse(data, data + size, nullptr, false);
  if (doc.is_discarded()) return 0;
  using hotstart::JsonExtension;
  for (const char* key : {"a", "id", "0"}) {
    (void)JsonExtension::TryGetString(&doc, key, "");
    (void)JsonExtension::TryGetBool(&doc, key, false);
    (void)JsonExtension::TryGetBoolBy_1_0(&doc, key, false);
    (void)JsonExtension::TryGetInt(&doc, key, 0);
    (void)JsonExtension::TryGetFloat(&doc, key, 0);
    (void)JsonExtension::TryGetDouble(&doc, key, 0);
    (void)JsonExtension::MathJsonByIndex(&doc, "1", key, true);
  }
  (void)JsonExtension::MathJsonByIndex(&doc, "1", 0, true);
  (void)JsonExtension::MathJsonByIndex(&doc, "1", 1, false);
  return 0;
}
