/*
 * Judges number text character by character, without locale or conversion to a floating type.
 * IsPlainReal checks the form, and HasNonNegativeExponent depends on that check having passed,
 * since it does not validate characters itself.
 */
#include <hotstart/foundation/NumberText.h>

#include <algorithm>
#include <cstddef>

namespace hotstart {

bool IsPlainReal(std::string_view s) {
  std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  std::size_t digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, "." and "+" do not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++exponent;
    if (exponent == 0) return false;
  }
  return i == s.size();
}

bool HasNonNegativeExponent(std::string_view s) {
  std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  long long intDigits = 0;  // significant digits before the point
  long long fracZeros = 0;  // zeros after the point before the first non-zero digit
  bool point = false, nonZero = false;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      point = true;
    } else if (!point) {
      if (nonZero || s[i] != '0') {
        nonZero = true;
        ++intDigits;
      }
    } else if (!nonZero) {
      if (s[i] == '0')
        ++fracZeros;
      else
        nonZero = true;
    }
  }
  // Zero has no leading digit to measure, so it counts as small whatever its exponent.
  if (!nonZero) return false;  // zero
  // Decimal exponent of the first non-zero digit: 250 has 2, 0.05 has -2.
  const long long lead = intDigits > 0 ? intDigits - 1 : -(fracZeros + 1);
  long long exponent = 0;
  if (i < s.size()) {
    ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    constexpr long long kCap = 1'000'000'000;  // far beyond every floating range
    // Capping after each digit keeps the next multiplication within long long, however long the
    // exponent is.
    for (; i < s.size(); ++i) exponent = std::min(kCap, exponent * 10 + (s[i] - '0'));
    if (negative) exponent = -exponent;
  }
  // For "0.05e3" lead is -2 and the sum 1, so true; "0.05e1" gives -1, so false.
  return lead + exponent >= 0;
}

}  // namespace hotstart
