#pragma once
// Checks for text from the CDN list and the server document that becomes part of a request
// address: a CDN entry becomes the host of every later request, a patch file's Url is
// appended to the hot-resource address.

#include <optional>
#include <string>
#include <string_view>

namespace hotstart {

class HotAddress {
 public:
  HotAddress() = delete;

  // A host name, an IPv4 address or a bracketed IPv6 address, then optionally ":" and a port
  // 1-65535, then optionally a path of "/"-separated plain segments. No scheme, user info,
  // "?", "#", white space or control characters.
  [[nodiscard]] static bool IsCdnHostEntry(std::string_view entry);

  // The host of a "host[:port][/path]" entry, without the brackets of an IPv6 address:
  // "cdn.example.com:8080/x" gives "cdn.example.com", "[::1]:80" gives "::1".
  [[nodiscard]] static std::string_view HostOf(std::string_view entry);

  // A Url that can follow the hot-resource address without leaving its server: not empty,
  // no "://", no leading "//", no "@", "\\", white space or control characters, no ".."
  // segment, and a last segment that is a plain file name.
  [[nodiscard]] static bool IsResourceUrl(std::string_view url);

  // `prefix` + `url` when `url` passes IsResourceUrl and the joined address keeps the
  // prefix's scheme, host and port; nullopt otherwise (also for a prefix without "://").
  [[nodiscard]] static std::optional<std::string> Join(std::string_view prefix, std::string_view url);

  // The text after the last "/" (the whole text without one).
  [[nodiscard]] static std::string_view LastSegment(std::string_view url);

  // `segment` as one path segment of an address: every byte other than the unreserved
  // characters of RFC 3986 (letters, digits, "-", ".", "_", "~") as "%" and two upper-case
  // hexadecimal digits, so that a blank, "#", "?", "%", "/" or a non-ASCII letter stays part
  // of the name.
  [[nodiscard]] static std::string PercentEncoded(std::string_view segment);
  // `text` with each "%" and two hexadecimal digits turned back into its byte; nullopt for a
  // "%" without two digits.
  [[nodiscard]] static std::optional<std::string> PercentDecoded(std::string_view text);

  // `text` fit for a log line: everything up to the last "@" of its authority dropped,
  // control characters shown as "?".
  [[nodiscard]] static std::string ForLog(std::string_view text);
};

}  // namespace hotstart
