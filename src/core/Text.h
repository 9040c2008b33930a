#pragma once
// Small text rules used across the layers. All are byte-wise and ASCII-only on purpose:
// bundle names, addresses and log lines are compared and shown the same on every device,
// whatever its locale.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

namespace hotstart::text {

// A C0 control character or DEL: never shown raw in a log line, never part of a name.
[[nodiscard]] constexpr bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}
[[nodiscard]] constexpr bool HasControl(std::string_view text) { return std::ranges::any_of(text, IsControl); }

// `text` with each control character as '?': safe to put a name from outside into a log line.
[[nodiscard]] inline std::string Printable(std::string_view text) {
  std::string out(text);
  std::ranges::replace_if(out, IsControl, '?');
  return out;
}

[[nodiscard]] constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
// A-Z to a-z; every other byte (UTF-8 included) unchanged.
[[nodiscard]] inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) { return AsciiLower(c); });
  return out;
}
[[nodiscard]] constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// `format` with its first "{0}" replaced by `value`; unchanged when it has none.
[[nodiscard]] inline std::string Substitute(std::string format, std::string_view value) {
  if (std::size_t at = format.find("{0}"); at != std::string::npos) format.replace(at, 3, value);
  return format;
}

// The shortest text that reads back as the same single-precision number ("0.25", "-1").
[[nodiscard]] inline std::string Shortest(float value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

}  // namespace hotstart::text
