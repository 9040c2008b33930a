/*
 * Finds resource files by name below one folder and reads them as bytes, text or templates. Each
 * load goes through Locate; LoadText builds on LoadBytes, and LoadTemplate on LoadText. Built
 * templates are cached by name, and the cache owns a share of each, so changing the folder or a
 * fallback drops that share and raw pointers from earlier LoadTemplate calls should not be kept
 * across it.
 */
#include <hotstart/engine/BuiltinResources.h>

#include <fstream>
#include <sstream>

#include <hotstart/core/Log.h>
#include <hotstart/engine/ObjectData.h>
#include <hotstart/engine/SceneObject.h>

namespace hotstart {
namespace fs = std::filesystem;

void BuiltinResources::SetFolder(fs::path folder) {
  folder_ = std::move(folder);
  templates_.clear();
}

std::optional<fs::path> BuiltinResources::Locate(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  const fs::path relative(name);
  if (relative.is_absolute()) return std::nullopt;
  // Refusing dot parts as well as absolute paths keeps the lookup from climbing out of the folder
  // by name.
  for (const auto& part : relative)
    if (part == ".." || part == ".") return std::nullopt;
  const fs::path folder = folder_ / relative.parent_path();
  const std::string base = relative.filename().string();
  std::error_code ec;
  std::optional<fs::path> found;
  // With the error code, a folder that cannot be opened gives an empty range, so the result is
  // simply nothing found.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const fs::path& path = entry.path();
    // Directory order is unspecified, so the smallest path wins: for "Version", "Version.bytes" is
    // taken before "Version.txt". The full file name matches too.
    if (path.stem() == base || path.filename() == base)
      if (!found || path < *found) found = path;  // stable choice when several match
  }
  return found;
}

std::optional<std::string> BuiltinResources::LoadBytes(std::string_view name) const {
  auto path = Locate(name);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

std::optional<std::string> BuiltinResources::LoadText(std::string_view name) const {
  auto bytes = LoadBytes(name);
  if (bytes && bytes->starts_with("\xEF\xBB\xBF")) bytes->erase(0, 3);
  return bytes;
}

SceneObject* BuiltinResources::LoadTemplate(std::string_view name) {
  if (auto it = templates_.find(name); it != templates_.end()) return it->second.get();
  auto text = LoadText(name);
  nlohmann::json data;
  if (text) {
    // With exceptions off, bad input gives a discarded value, which is tested below. A file that
    // exists but is broken does not fall back to the registered tree, and as failures are not
    // cached, the next call reads it again.
    data = nlohmann::json::parse(*text, nullptr, false);
  } else if (auto fallback = fallbacks_.find(name); fallback != fallbacks_.end()) {
    data = fallback->second;
  } else {
    return nullptr;
  }
  if (data.is_discarded()) {
    Log::Error("cannot read built-in template '" + std::string(name) + "': not JSON");
    return nullptr;
  }
  auto result = ObjectData::BuildTemplate(data);
  if (!result) {
    Log::Error("cannot read built-in template '" + std::string(name) + "': " + result.Error());
    return nullptr;
  }
  SceneObject* raw = result.Value().get();
  templates_.emplace(std::string(name), std::move(result).Value());
  return raw;
}

void BuiltinResources::SetFallbackTemplate(std::string name, nlohmann::json tree) {
  // Forgets the built template so that the next load sees the new tree; a file in the folder still
  // takes precedence over it.
  templates_.erase(name);
  fallbacks_.insert_or_assign(std::move(name), std::move(tree));
}

}  // namespace hotstart
