/*
 * Checks names, encoding and paths by their form. The first three functions look at characters
 * alone, while IsInsideFolder lets the filesystem library make both paths absolute and then
 * compares them lexically.
 */
#include <hotstart/foundation/PathRules.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include <hotstart/core/Text.h>

namespace hotstart {

bool IsPlainSegment(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (text::IsControl(c) || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the sequence length; a stray continuation byte gives 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point for each length, indexed by n. C0 AF decodes to 2F, below 80, and is
    // refused as overlong.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

bool IsPlainRelativePath(std::string_view path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    // Without a further slash the count exceeds what is left, so substr takes the whole tail.
    if (!IsPlainSegment(path.substr(start, slash - start))) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool IsInsideFolder(std::string_view folder, std::string_view path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path base = fs::absolute(fs::path(folder), ec).lexically_normal();
  if (ec) return false;
  fs::path full = fs::absolute(fs::path(path), ec).lexically_normal();
  if (ec) return false;
  fs::path rel = full.lexically_relative(base);
  // Empty means no relative path exists, and "." is the folder itself, which does not count as
  // inside.
  if (rel.empty() || rel == ".") return false;
  return *rel.begin() != "..";
}

}  // namespace hotstart
