#include <hotstart/foundation/JsonExtension.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>

#include <hotstart/foundation/NumberText.h>

namespace hotstart {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::string> ItemText(const JsonNode* self, std::string_view key) {
  if (!self || !self->IsObject()) return std::nullopt;
  auto item = self->Item(key);
  if (!item || !item.Value()) return std::nullopt;
  return item.Value()->Text();
}

template <typename T>
std::optional<T> ParseReal(std::string_view text) {
  auto s = Trim(text);
  if (!IsPlainReal(s)) return std::nullopt;
  if (s[0] == '+') s.remove_prefix(1);
  T v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

using Cell = std::function<Result<JsonNode::Ptr>(const JsonNode& row)>;

Result<JsonNode::Ptr> Match(const JsonNode* self, std::string_view value, bool isMultiple, const Cell& cell) {
  using R = Result<JsonNode::Ptr>;
  if (!self || self->Count() < 1) return JsonNode::Ptr();
  auto rows = std::make_shared<JsonNode>();
  for (std::size_t i = 0; i < self->Count(); ++i) {
    auto row = self->Item(i);
    if (!row) return R::Failure("row " + std::to_string(i) + ": " + row.Error());
    if (!row.Value()) return R::Failure("row " + std::to_string(i) + " is null");
    auto c = cell(*row.Value());
    if (!c) return R::Failure("row " + std::to_string(i) + ": " + c.Error());
    if (!c.Value() || c.Value()->Text() != value) continue;
    if (!isMultiple) return row.Value();
    (void)rows->Add(row.Value());
  }
  return rows->Count() > 0 ? rows : JsonNode::Ptr();
}

}  // namespace

bool JsonExtension::ContainKey(const JsonNode* self, std::string_view key) { return self && self->HasKey(key); }

std::string JsonExtension::TryGetString(const JsonNode* self, std::string_view key, std::string defvalue) {
  auto text = ItemText(self, key);
  return text ? *text : std::move(defvalue);
}

bool JsonExtension::TryGetBool(const JsonNode* self, std::string_view key, bool defvalue) {
  auto text = ItemText(self, key);
  if (!text) return defvalue;
  std::string word(Trim(*text));
  std::transform(word.begin(), word.end(), word.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  if (word == "true") return true;
  if (word == "false") return false;
  return defvalue;
}

bool JsonExtension::TryGetBoolBy_1_0(const JsonNode* self, std::string_view key, bool defvalue) {
  if (!self || !self->IsObject()) return defvalue;
  auto t = TryGetString(self, key, "");
  if (t == "1") return true;
  if (t == "0") return false;
  return defvalue;
}

std::int32_t JsonExtension::TryGetInt(const JsonNode* self, std::string_view key, std::int32_t defvalue) {
  auto text = ItemText(self, key);
  if (!text) return defvalue;
  return ParsePlainInteger<std::int32_t>(Trim(*text)).value_or(defvalue);
}

float JsonExtension::TryGetFloat(const JsonNode* self, std::string_view key, float defvalue) {
  auto text = ItemText(self, key);
  auto v = text ? ParseReal<float>(*text) : std::nullopt;
  return v ? *v : defvalue;
}

double JsonExtension::TryGetDouble(const JsonNode* self, std::string_view key, double defvalue) {
  auto text = ItemText(self, key);
  auto v = text ? ParseReal<double>(*text) : std::nullopt;
  return v ? *v : defvalue;
}

Result<JsonNode::Ptr> JsonExtension::MathJsonByIndex(const JsonNode* self, std::string_view value, int columnIndex,
                                                     bool isMultiple) {
  return Match(self, value, isMultiple, [columnIndex](const JsonNode& row) -> Result<JsonNode::Ptr> {
    if (columnIndex < 0) return Result<JsonNode::Ptr>::Failure("no item " + std::to_string(columnIndex));
    return row.Item(static_cast<std::size_t>(columnIndex));
  });
}

Result<JsonNode::Ptr> JsonExtension::MathJsonByIndex(const JsonNode* self, std::string_view value, std::string_view key,
                                                     bool isMultiple) {
  return Match(self, value, isMultiple, [key](const JsonNode& row) { return row.Item(key); });
}

}  // namespace hotstart
