#pragma once
// Built-in resources: files in one folder, loaded by name without extension ("Version" finds
// "Version.txt", "ABMD5" finds "ABMD5.bytes", "CommonConfirm" finds "CommonConfirm.json").
// A name may contain "/" for sub-folders, never "..". Templates are files of the ObjectData
// form with the extension ".json" and are built once, then kept.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace hotstart {

class SceneObject;

class BuiltinResources {
 public:
  void SetFolder(std::filesystem::path folder);
  [[nodiscard]] const std::filesystem::path& Folder() const { return folder_; }

  // The file's bytes, or nothing when there is no such resource.
  [[nodiscard]] std::optional<std::string> LoadBytes(std::string_view name) const;
  // As LoadBytes, with a leading UTF-8 byte-order mark removed.
  [[nodiscard]] std::optional<std::string> LoadText(std::string_view name) const;
  // The template of that name (a detached tree), or nullptr (logged when it exists but
  // does not read as a template).
  [[nodiscard]] SceneObject* LoadTemplate(std::string_view name);
  // The data form of a template that LoadTemplate builds for `name` when the folder has
  // none: a program's own copy of a template that the system ships. Kept across SetFolder.
  void SetFallbackTemplate(std::string name, nlohmann::json tree);

 private:
  [[nodiscard]] std::optional<std::filesystem::path> Locate(std::string_view name) const;
  std::filesystem::path folder_ = "Resources";
  std::map<std::string, std::shared_ptr<SceneObject>, std::less<>> templates_;
  std::map<std::string, nlohmann::json, std::less<>> fallbacks_;
};

}  // namespace hotstart
