#include <hotstart/hotpatch/HotAddress.h>

#include <charconv>

#include <hotstart/core/Text.h>
#include <hotstart/foundation/PathRules.h>

namespace hotstart {
namespace {

bool IsControlOrSpace(char c) {
  auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7F;
}

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsHostName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = host.find('.', start);
    std::string_view label = host.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!IsAlnum(c) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool IsBracketedIpv6(std::string_view host) {
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
  std::string_view inner = host.substr(1, host.size() - 2);
  if (inner.find(':') == std::string_view::npos) return false;
  for (char c : inner) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != ':' && c != '.') return false;
  }
  return true;
}

bool IsPort(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  int value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  return ec == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

// A path segment that may stand in an address: a plain file name without the characters
// that would start a query, a fragment or user info, or leave ASCII.
bool IsAddressSegment(std::string_view segment) {
  if (!IsPlainSegment(segment)) return false;
  for (char c : segment)
    if (IsControlOrSpace(c) || c == '?' || c == '#' || c == '@' || static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The authority of "scheme://authority/..." (up to the first "/", "?" or "#"), with its
// scheme; nullopt without "://".
std::optional<std::string_view> Origin(std::string_view address) {
  std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return std::nullopt;
  std::size_t end = address.find_first_of("/?#", scheme + 3);
  return address.substr(0, end);
}

}  // namespace

bool HotAddress::IsCdnHostEntry(std::string_view entry) {
  std::size_t pathStart = entry.find('/');
  std::string_view authority = entry.substr(0, pathStart);
  std::string_view host = authority;
  std::string_view port;
  bool hasPort = false;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      hasPort = true;
      port = rest.substr(1);
    }
    if (!IsBracketedIpv6(host)) return false;
  } else {
    std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      hasPort = true;
    }
    if (!IsHostName(host)) return false;
  }
  if (hasPort && !IsPort(port)) return false;
  if (pathStart == std::string_view::npos) return true;
  std::string_view path = entry.substr(pathStart + 1);
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    if (!IsAddressSegment(path.substr(start, slash - start))) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::string_view HotAddress::HostOf(std::string_view entry) {
  std::string_view authority = entry.substr(0, entry.find('/'));
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    return close == std::string_view::npos ? authority.substr(1) : authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

bool HotAddress::IsResourceUrl(std::string_view url) {
  if (url.empty() || url.find("://") != std::string_view::npos || url.starts_with("//")) return false;
  for (char c : url)
    if (IsControlOrSpace(c) || c == '@' || c == '\\') return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = url.find('/', start);
    if (url.substr(start, slash - start) == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return IsPlainSegment(LastSegment(url));
}

std::optional<std::string> HotAddress::Join(std::string_view prefix, std::string_view url) {
  if (!IsResourceUrl(url)) return std::nullopt;
  auto origin = Origin(prefix);
  if (!origin) return std::nullopt;
  std::string joined = std::string(prefix) + std::string(url);
  auto joinedOrigin = Origin(joined);
  if (!joinedOrigin || *joinedOrigin != *origin) return std::nullopt;
  return joined;
}

std::string_view HotAddress::LastSegment(std::string_view url) {
  std::size_t slash = url.rfind('/');
  return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

std::string HotAddress::PercentEncoded(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (const char c : segment) {
    if (IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      const auto u = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0x0F];
    }
  }
  return out;
}

std::optional<std::string> HotAddress::PercentDecoded(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = digit(text[i + 1]);
    const int low = digit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string HotAddress::ForLog(std::string_view text) {
  std::size_t scheme = text.find("://");
  std::size_t authorityStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  std::size_t authorityEnd = text.find_first_of("/?#", authorityStart);
  std::string_view authority = text.substr(authorityStart, authorityEnd - authorityStart);
  std::string out(text.substr(0, authorityStart));
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    out += authority.substr(at + 1);
  } else {
    out += authority;
  }
  if (authorityEnd != std::string_view::npos) out += text.substr(authorityEnd);
  return text::Printable(out);
}

}  // namespace hotstart
