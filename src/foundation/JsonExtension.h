#pragma once
// Typed look-ups over JSON documents for game code reading configuration and tables.
// Nodes are nlohmann::ordered_json (members keep document order); an absent node is
// nullptr, and a JSON null item counts as absent. A node's text: a string gives its
// characters, a number its shortest text ("42", "2.5"), a truth value "True"/"False", an
// object or array the placeholder "[object]" / "[array]".

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Result.h"

namespace hotstart {

using JsonNode = nlohmann::ordered_json;

class JsonExtension {
 public:
  JsonExtension() = delete;

  [[nodiscard]] static bool ContainKey(const JsonNode* self, std::string_view key);
  // The item's text when `self` is an object holding a non-null `key`; else `defvalue`.
  [[nodiscard]] static std::string TryGetString(const JsonNode* self, std::string_view key, std::string defvalue);
  // The item's text parsed as the type; `defvalue` when absent or not parsable. Truth
  // values: "true"/"false" in any case with blanks around; integers: blanks, sign,
  // decimal digits in range; reals: blanks, sign, digits with "." and "," group marks,
  // exponent.
  [[nodiscard]] static bool TryGetBool(const JsonNode* self, std::string_view key, bool defvalue);
  // "1" gives true, "0" false, any other text `defvalue`.
  [[nodiscard]] static bool TryGetBoolBy_1_0(const JsonNode* self, std::string_view key, bool defvalue);
  [[nodiscard]] static std::int32_t TryGetInt(const JsonNode* self, std::string_view key, std::int32_t defvalue);
  [[nodiscard]] static float TryGetFloat(const JsonNode* self, std::string_view key, float defvalue);
  [[nodiscard]] static double TryGetDouble(const JsonNode* self, std::string_view key, double defvalue);

  // Rows of the table `self` whose cell (item at `columnIndex`, or under `key`) has the text
  // `value` exactly. Single mode gives the first match only; multiple mode all, in table
  // order. The rows are the table's own (not copies). Empty for an absent or empty table or
  // no match; a failure when the table or a visited row is not a collection, or a row
  // lacks the key or is too short.
  [[nodiscard]] static Result<std::vector<JsonNode*>> MathJsonByIndex(JsonNode* self, std::string_view value,
                                                                      int columnIndex, bool isMultiple);
  [[nodiscard]] static Result<std::vector<JsonNode*>> MathJsonByIndex(JsonNode* self, std::string_view value,
                                                                      std::string_view key, bool isMultiple);

  // The text of a node as described above.
  [[nodiscard]] static std::string Text(const JsonNode& node);
};

}  // namespace hotstart
