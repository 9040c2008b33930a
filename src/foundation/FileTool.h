#pragma once
// Whole-file replacement: every file the hot patch saves is written through CreateFile.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <hotstart/core/Bytes.h>
#include <hotstart/core/Result.h>

namespace hotstart {

class FileTool {
 public:
  FileTool() = default;

  // Replaces the file at `filePath` with `bytes` as ReplaceFile does: the path holds the old
  // content or the whole new one, never a part. Creates no folder. On failure logs the
  // reason at error level and returns false.
  static bool CreateFile(const std::string& filePath, std::span<const std::uint8_t> bytes);

  // The whole content of an existing file; the error names the file and the cause.
  [[nodiscard]] static Result<Bytes> ReadFile(const std::string& filePath);
  // Writes `bytes` to a temporary file, flushes it to disk and renames it over the target, so
  // the target holds either its old or its new content, never a part; on failure the
  // temporary file is removed and the error names the file and the cause. The temporary file
  // lies beside `filePath`, or in `tempFolder` (an existing folder on the same file system)
  // when one is given, where a caller that owns the folder can clear what a killed process
  // left behind.
  [[nodiscard]] static Result<void> ReplaceFile(const std::string& filePath, std::span<const std::uint8_t> bytes,
                                                const std::string& tempFolder = {});
  // Makes the finished file `tempPath` the file `filePath`: flushes it to disk and renames it
  // over the target (same file system). On failure `tempPath` is removed and the target keeps
  // what it held.
  [[nodiscard]] static Result<void> CommitFile(const std::string& tempPath, const std::string& filePath);
  // The same for many files written elsewhere (streamed, copied by the kernel), in two steps:
  // CreateTempFile makes an empty temporary file for `filePath` (placed as ReplaceFile places
  // its own), with the permissions of the file it will replace, and gives its path.
  // CommitFiles then flushes every finished temporary file first, renames each over its
  // target, and flushes each folder once: one wait for the disk instead of one per file. A
  // file whose flush or rename fails is removed and its target keeps what it held; the
  // results are in the order given.
  [[nodiscard]] static Result<std::string> CreateTempFile(const std::string& filePath,
                                                          const std::string& tempFolder = {});
  struct PendingFile {
    std::string temp;
    std::string target;
  };
  [[nodiscard]] static std::vector<Result<void>> CommitFiles(const std::vector<PendingFile>& files);
  // Writes every file of the file system that holds `path` (a file or folder) to the disk and
  // waits for it (syncfs): one call for many renamed files.
  [[nodiscard]] static Result<void> SyncFileSystem(const std::string& path);
};

}  // namespace hotstart
