#pragma once
// A host option of hotstart-update as the address after "http://": a host name, an IPv4
// address or a bracketed IPv6 address ("[::1]"), optionally followed by ":" and a port.

#include <string>
#include <string_view>

#include <hotstart/core/Result.h>

namespace hotstart {

struct HostPort {
  std::string host;  // without the brackets of an IPv6 address
  std::string port;  // "" when none was given
  bool ipv6 = false;
};

// Splits HOST, HOST:PORT, [IPV6] or [IPV6]:PORT. The error says what is wrong (no scheme,
// path, blanks or user info; a port from 1 to 65535; brackets around an IPv6 address).
[[nodiscard]] Result<HostPort> SplitHostPort(std::string_view value);

}  // namespace hotstart
