#include <hotstart/foundation/PathRules.h>

#include <filesystem>
#include <system_error>

#include <hotstart/platform/Text.h>

namespace hotstart {

bool IsPlainSegment(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (text::IsControl(c) || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

bool IsPlainRelativePath(std::string_view path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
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
  if (rel.empty() || rel == ".") return false;
  return *rel.begin() != "..";
}

}  // namespace hotstart
