#pragma once
// The one number syntax that stored documents use, whatever the device's locale: an optional
// sign, digits with at most one ".", an optional exponent. No group separators, no
// hexadecimal, no words such as "inf".

#include <charconv>
#include <optional>
#include <string_view>

namespace hotstart {

[[nodiscard]] bool IsPlainReal(std::string_view text);

// For a text that IsPlainReal accepts: whether its value is 1 or more in magnitude (as a
// decimal exponent of 0 or more). Tells an overflow from an underflow without reading the
// value, so a text beyond every floating range still gets its infinity or zero.
[[nodiscard]] bool HasNonNegativeExponent(std::string_view text);

// An integer text: one optional sign, then decimal digits only, within the range of T.
template <typename T>
[[nodiscard]] std::optional<T> ParsePlainInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s[0] < '0' || s[0] > '9') return std::nullopt;  // no second sign
  T v{};
  // The digits are read with the sign in front again, so the most negative value fits.
  std::string_view digits = negative ? std::string_view(s.data() - 1, s.size() + 1) : s;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

}  // namespace hotstart
