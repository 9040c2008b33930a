#pragma once
// Server information documents for tests, written as the server's tool would.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hotstart::test {

// One file entry; an attribute that is nullopt is left out of the document.
struct PatchFile {
  // Name `name`, Url "files/" + name, tags "StandaloneWindows64", the MD5 text of `content`.
  explicit PatchFile(const std::string& name, const std::string& content = "content", float sizeKb = 1,
                     const std::string& tags = "StandaloneWindows64");
  std::optional<std::string> name;
  std::optional<std::string> url;
  std::optional<std::string> platform;
  std::optional<std::string> md5;
  float size = 1;
  std::string content;  // what the server should hold for it
};

struct PatchSet {
  int version;
  std::vector<PatchFile> files;
};

struct GameVersionEntry {
  std::string version;
  std::vector<PatchSet> patches;
};

[[nodiscard]] std::string ServerDocument(const std::vector<GameVersionEntry>& versions);

}  // namespace hotstart::test
