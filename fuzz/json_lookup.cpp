// Any text as a JSON document through the node and every look-up: parsing fails cleanly or
// gives a tree whose look-ups never crash, and a multiple match holds only table rows.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <hotstart/foundation/JsonExtension.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = hotstart::JsonNode::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  using hotstart::JsonExtension;
  const auto* d = doc.Value().get();
  for (const char* key : {"a", "id", "0"}) {
    (void)JsonExtension::TryGetString(d, key, "");
    (void)JsonExtension::TryGetBool(d, key, false);
    (void)JsonExtension::TryGetBoolBy_1_0(d, key, false);
    (void)JsonExtension::TryGetInt(d, key, 0);
    (void)JsonExtension::TryGetFloat(d, key, 0);
    (void)JsonExtension::TryGetDouble(d, key, 0);
    (void)JsonExtension::MathJsonByIndex(d, "1", key, true);
  }
  auto rows = JsonExtension::MathJsonByIndex(d, "1", 0, true);
  if (rows && rows.Value() && rows.Value()->Count() > (d ? d->Count() : 0)) std::abort();
  (void)JsonExtension::MathJsonByIndex(d, "1", 1, false);
  return 0;
}
