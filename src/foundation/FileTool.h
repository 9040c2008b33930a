#pragma once
// Whole-file replacement: every file the hot patch saves is written through CreateFile.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/Bytes.h"
#include "foundation/Result.h"

namespace hotstart {

class FileTool {
 public:
  FileTool() = default;

  // Deletes any file at `filePath`, then writes `bytes` as its whole content. Creates no
  // folder. On failure nothing is logged, false is returned and the path holds no file
  // (a partly written file is removed), so a later MD5 check finds it missing.
  static bool CreateFile(const std::string& filePath, std::span<const std::uint8_t> bytes);

  // The whole content of an existing file; the error names the file and the cause.
  [[nodiscard]] static Result<Bytes> ReadFile(const std::string& filePath);
  // Writes `bytes` to a temporary file beside `filePath` and renames it over the target, so
  // the target holds either its old or its new content, never a part. Returns the error
  // text, empty on success.
  [[nodiscard]] static std::string ReplaceFile(const std::string& filePath, std::span<const std::uint8_t> bytes);
  // Writes every file of the file system that holds `path` (a file or folder) to the disk and
  // waits for it (syncfs): one call for many renamed files. Returns the error text, empty on
  // success.
  [[nodiscard]] static std::string SyncFileSystem(const std::string& path);
};

}  // namespace hotstart
