/*
 * Splits a host option into host and port, stopping at the first rule it breaks. Unwanted
 * characters are refused before any splitting, then a leading bracket decides how the host is cut.
 * Both ways leave the rest either empty or starting with ':', which the shared port check at the
 * end relies on.
 */
#include "updater/HostPort.h"

#include <charconv>

namespace hotstart {
namespace {

// The whole text must be consumed, so "80x" fails on the end pointer, and a number too large for
// int fails on the error code.
bool IsPort(std::string_view port) {
  int number = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  return !port.empty() && ec == std::errc() && end == port.data() + port.size() && number >= 1 && number <= 65535;
}

}  // namespace

Result<HostPort> SplitHostPort(std::string_view value) {
  using R = Result<HostPort>;
  if (value.empty()) return R::Failure("is empty");
  if (value.find("://") != std::string_view::npos) return R::Failure("must not carry a scheme (give HOST[:PORT])");
  for (const char c : value)
    if (c == '/' || c == '?' || c == '#' || c == '@' || c == ' ' || c == '\\' || static_cast<unsigned char>(c) < 0x21)
      return R::Failure("must be HOST[:PORT] without a path");
  HostPort out;
  std::string_view rest;
  if (value.front() == '[') {
    const auto close = value.find(']');
    if (close == std::string_view::npos) return R::Failure("has a '[' without its ']'");
    // For "[::1]:8080" the bracket closes at index 4, so this takes 3 characters, "::1", and rest
    // becomes ":8080".
    const std::string_view inner = value.substr(1, close - 1);
    if (inner.find(':') == std::string_view::npos ||
        inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
      return R::Failure("has no IPv6 address between '[' and ']'");
    out.host = inner;
    out.ipv6 = true;
    rest = value.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return R::Failure("has text after ']' that is no ':PORT'");
  } else {
    const auto colon = value.find(':');
    if (colon != std::string_view::npos && value.find(':', colon + 1) != std::string_view::npos)
      return R::Failure("has more than one ':' (write an IPv6 address in brackets: [::1]:8080)");
    out.host = value.substr(0, colon);
    if (colon != std::string_view::npos) rest = value.substr(colon);
    if (out.host.empty()) return R::Failure("has no host");
  }
  // A lone trailing colon, as in "host:", gives an empty port here and is refused.
  if (!rest.empty()) {
    out.port = rest.substr(1);
    if (!IsPort(out.port)) return R::Failure("has a port that is not a number from 1 to 65535");
  }
  return out;
}

}  // namespace hotstart
