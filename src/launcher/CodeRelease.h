#pragma once
// Which release of the game code may start. Every code library and metadata image carries
// the release it was signed for (AssetSignature.h). A start loads them only when all carry
// one release and that release is not lower than the highest this device has already
// started, nor than the release of the code packed with the application: older code, once
// replaced, never runs again. A publisher who must go back signs the old code anew with a
// higher release.
//
// The highest release started is kept in the persistent folder in the file "CodeRelease.txt":
// the release in decimal and a line feed. It is written after the code has loaded, as
// FileTool::ReplaceFile writes (old or new content, never a part); a missing or unreadable
// file counts as 0, never as a reason to refuse. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include <hotstart/core/Result.h>

namespace hotstart {

class CodeRelease {
 public:
  static constexpr const char* kFileName = "CodeRelease.txt";

  // One signed asset of a start: the name it is loaded by, the release it was signed for.
  struct Signed {
    std::string name;
    std::uint64_t release = 0;
  };

  // The record's path in `persistentFolder`.
  [[nodiscard]] static std::string RecordPath(const std::string& persistentFolder);
  // The highest release started on this device: the record's number; 0 when the record is
  // missing, and 0 with a warning line when it is unreadable.
  [[nodiscard]] static std::uint64_t Started(const std::string& persistentFolder);
  // Raises the record to `release`; nothing to do when it holds that or a higher one. The
  // error names the file and the cause.
  [[nodiscard]] static Result<void> Raise(const std::string& persistentFolder, std::uint64_t release);

  // The one release of `assets` (at least one) when they all carry it and it is not lower
  // than `started` nor `packed` (0: no packed code); else the reason, which names the asset
  // and both releases and ends with "; nothing is loaded".
  [[nodiscard]] static Result<std::uint64_t> Admit(const std::vector<Signed>& assets, std::uint64_t started,
                                                   std::uint64_t packed);
};

}  // namespace hotstart
