#include <hotstart/foundation/XmlValues.h>

#include <charconv>
#include <cmath>
#include <limits>

#include <hotstart/foundation/NumberText.h>

namespace hotstart {
namespace {

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

template <typename T>
bool ReadNumber(const pugi::xml_node& node, const char* name, T& out, std::optional<T> (*parse)(std::string_view)) {
  auto attr = node.attribute(name);
  if (!attr) return true;
  auto v = parse(attr.value());
  if (!v) return false;
  out = *v;
  return true;
}

}  // namespace

std::string XmlValues::FormatSingle(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, end);
  if (auto e = text.find('e'); e != std::string::npos) text[e] = 'E';
  return text;
}

std::optional<float> XmlValues::ParseSingle(std::string_view text) {
  auto s = Trim(text);
  if (s == "INF" || s == "+INF") return std::numeric_limits<float>::infinity();
  if (s == "-INF") return -std::numeric_limits<float>::infinity();
  if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
  if (!IsPlainReal(s)) return std::nullopt;
  if (s[0] == '+') s.remove_prefix(1);
  float v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the float range: infinity or zero with the text's sign, as the platform reads it.
    const float magnitude = HasNonNegativeExponent(s) ? std::numeric_limits<float>::infinity() : 0.0f;
    return s[0] == '-' ? -magnitude : magnitude;
  }
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::int32_t> XmlValues::ParseInt32(std::string_view text) {
  return ParsePlainInteger<std::int32_t>(Trim(text));
}
std::optional<std::uint32_t> XmlValues::ParseUInt32(std::string_view text) {
  auto s = Trim(text);
  if (!s.empty() && s[0] == '-') return std::nullopt;
  return ParsePlainInteger<std::uint32_t>(s);
}

bool XmlValues::ReadAttribute(const pugi::xml_node& node, const char* name, std::string& out) {
  if (auto attr = node.attribute(name)) out = attr.value();
  return true;
}
bool XmlValues::ReadAttribute(const pugi::xml_node& node, const char* name, float& out) {
  return ReadNumber<float>(node, name, out, &ParseSingle);
}
bool XmlValues::ReadAttribute(const pugi::xml_node& node, const char* name, std::int32_t& out) {
  return ReadNumber<std::int32_t>(node, name, out, &ParseInt32);
}
bool XmlValues::ReadAttribute(const pugi::xml_node& node, const char* name, std::uint32_t& out) {
  return ReadNumber<std::uint32_t>(node, name, out, &ParseUInt32);
}

}  // namespace hotstart
