#include "foundation/JsonExtension.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <iterator>
#include <optional>

namespace hotstart {
namespace {

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::string> ItemText(const JsonNode* self, std::string_view key) {
  if (!self || !self->is_object()) return std::nullopt;
  auto it = self->find(key);
  if (it == self->end() || it->is_null()) return std::nullopt;
  return JsonExtension::Text(*it);
}

// Sign, digits with "," group marks before the point, ".", digits, exponent.
template <typename T>
std::optional<T> ParseReal(std::string_view text) {
  auto s = Trim(text);
  std::string clean;
  bool seenPoint = false;
  bool seenExponent = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == ',' && !seenPoint && !seenExponent && !clean.empty() && std::isdigit(static_cast<unsigned char>(clean.back())))
      continue;
    if (c == '.') seenPoint = true;
    if (c == 'e' || c == 'E') seenExponent = true;
    if (c == '+' && (i == 0 || (!clean.empty() && (clean.back() == 'e' || clean.back() == 'E')))) {
      if (i == 0) continue;
    }
    clean.push_back(c);
  }
  if (clean.empty() || !(std::isdigit(static_cast<unsigned char>(clean.back())) || clean.back() == '.')) return std::nullopt;
  T v{};
  auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != clean.data() + clean.size()) return std::nullopt;
  return v;
}

Result<std::vector<JsonNode*>> Match(JsonNode* self, std::string_view value, bool isMultiple,
                                     const std::function<Result<const JsonNode*>(JsonNode&)>& cell) {
  using R = Result<std::vector<JsonNode*>>;
  std::vector<JsonNode*> rows;
  if (!self || self->size() < 1) return rows;
  if (!self->is_array() && !self->is_object()) return R::Failure("the table is not an array or object");
  for (std::size_t i = 0; i < self->size(); ++i) {
    JsonNode& row = self->is_array() ? (*self)[i] : std::next(self->begin(), static_cast<std::ptrdiff_t>(i)).value();
    auto c = cell(row);
    if (!c) return R::Failure("row " + std::to_string(i) + ": " + c.Error());
    if (c.Value() && JsonExtension::Text(*c.Value()) == value) {
      rows.push_back(&row);
      if (!isMultiple) break;
    }
  }
  return rows;
}

}  // namespace

std::string JsonExtension::Text(const JsonNode& node) {
  switch (node.type()) {
    case JsonNode::value_t::string: return node.get_ref<const std::string&>();
    case JsonNode::value_t::boolean: return node.get<bool>() ? "True" : "False";
    case JsonNode::value_t::number_integer: return std::to_string(node.get<std::int64_t>());
    case JsonNode::value_t::number_unsigned: return std::to_string(node.get<std::uint64_t>());
    case JsonNode::value_t::number_float: {
      char buf[32];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, node.get<double>());
      return std::string(buf, end);
    }
    case JsonNode::value_t::object: return "[object]";
    case JsonNode::value_t::array: return "[array]";
    default: return "";
  }
}

bool JsonExtension::ContainKey(const JsonNode* self, std::string_view key) {
  return self && self->is_object() && self->contains(key);
}

std::string JsonExtension::TryGetString(const JsonNode* self, std::string_view key, std::string defvalue) {
  auto text = ItemText(self, key);
  return text ? *text : std::move(defvalue);
}

bool JsonExtension::TryGetBool(const JsonNode* self, std::string_view key, bool defvalue) {
  auto text = ItemText(self, key);
  if (!text) return defvalue;
  std::string word(Trim(*text));
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  if (word == "true") return true;
  if (word == "false") return false;
  return defvalue;
}

bool JsonExtension::TryGetBoolBy_1_0(const JsonNode* self, std::string_view key, bool defvalue) {
  if (!self || !self->is_object()) return defvalue;
  auto t = TryGetString(self, key, "");
  if (t == "1") return true;
  if (t == "0") return false;
  return defvalue;
}

std::int32_t JsonExtension::TryGetInt(const JsonNode* self, std::string_view key, std::int32_t defvalue) {
  auto text = ItemText(self, key);
  if (!text) return defvalue;
  auto s = Trim(*text);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return (s.empty() || ec != std::errc() || end != s.data() + s.size()) ? defvalue : v;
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

Result<std::vector<JsonNode*>> JsonExtension::MathJsonByIndex(JsonNode* self, std::string_view value, int columnIndex,
                                                               bool isMultiple) {
  return Match(self, value, isMultiple, [columnIndex](JsonNode& row) -> Result<const JsonNode*> {
    if (!row.is_array() && !row.is_object()) return Result<const JsonNode*>::Failure("not an array or object");
    if (columnIndex < 0 || static_cast<std::size_t>(columnIndex) >= row.size())
      return Result<const JsonNode*>::Failure("no column " + std::to_string(columnIndex));
    const JsonNode& c = row.is_array() ? row[static_cast<std::size_t>(columnIndex)] : std::next(row.begin(), columnIndex).value();
    return c.is_null() ? nullptr : &c;
  });
}

Result<std::vector<JsonNode*>> JsonExtension::MathJsonByIndex(JsonNode* self, std::string_view value,
                                                               std::string_view key, bool isMultiple) {
  return Match(self, value, isMultiple, [key](JsonNode& row) -> Result<const JsonNode*> {
    if (!row.is_object()) return Result<const JsonNode*>::Failure("not an object");
    auto it = row.find(key);
    if (it == row.end()) return Result<const JsonNode*>::Failure("no key '" + std::string(key) + "'");
    return it->is_null() ? nullptr : &*it;
  });
}

}  // namespace hotstart
