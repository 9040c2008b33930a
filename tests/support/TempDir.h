#pragma once
// A fresh folder below the system's temporary folder, removed with everything in it
// when the object goes out of scope.

#include <filesystem>
#include <string>
#include <string_view>

namespace hotstart::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
  [[nodiscard]] std::string Str() const { return path_.string(); }
  // Writes `content` to Path()/relative, making folders on the way; returns the full path.
  std::filesystem::path Write(std::string_view relative, std::string_view content) const;
  [[nodiscard]] std::string Read(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

// Whole-file helpers for tests.
[[nodiscard]] std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view content);

}  // namespace hotstart::test
