#pragma once
// Typed look-ups over JSON documents (JsonNode) for game code reading configuration and
// tables. An absent node is nullptr, and a JSON null item counts as absent. Numbers are
// read and written with "." as decimal separator and no group separators, whatever the
// device's locale.

#include <cstdint>
#include <string>
#include <string_view>

#include <hotstart/core/Result.h>
#include <hotstart/foundation/JsonNode.h>

namespace hotstart {

class JsonExtension {
 public:
  JsonExtension() = delete;

  [[nodiscard]] static bool ContainKey(const JsonNode* self, std::string_view key);
  // The item's text (JsonNode::Text) when `self` is an object holding a present `key`;
  // else `defvalue`.
  [[nodiscard]] static std::string TryGetString(const JsonNode* self, std::string_view key, std::string defvalue);
  // The item's text parsed as the type; `defvalue` when absent or not parsable. Truth
  // values: "true"/"false" in any letter case with blanks around; integers: blanks, sign,
  // decimal digits within range; reals: blanks, sign, digits with an optional "." and an
  // optional exponent.
  [[nodiscard]] static bool TryGetBool(const JsonNode* self, std::string_view key, bool defvalue);
  // "1" gives true, "0" false, any other text `defvalue`.
  [[nodiscard]] static bool TryGetBoolBy_1_0(const JsonNode* self, std::string_view key, bool defvalue);
  [[nodiscard]] static std::int32_t TryGetInt(const JsonNode* self, std::string_view key, std::int32_t defvalue);
  [[nodiscard]] static float TryGetFloat(const JsonNode* self, std::string_view key, float defvalue);
  [[nodiscard]] static double TryGetDouble(const JsonNode* self, std::string_view key, double defvalue);

  // Rows of the table `self` whose cell (item at `columnIndex`, or under `key`) has the text
  // `value` exactly. Single mode gives the first matching row itself; multiple mode a new
  // array node holding every matching row in table order (shared with the table, not
  // copied). nullptr for an absent or empty table or no match; a failure when a visited
  // row is absent, no collection, lacks the key or is too short.
  [[nodiscard]] static Result<JsonNode::Ptr> MathJsonByIndex(const JsonNode* self, std::string_view value,
                                                             int columnIndex, bool isMultiple);
  [[nodiscard]] static Result<JsonNode::Ptr> MathJsonByIndex(const JsonNode* self, std::string_view value,
                                                             std::string_view key, bool isMultiple);
};

}  // namespace hotstart
