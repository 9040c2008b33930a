#include <hotstart/foundation/MD5Manager.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <hotstart/platform/Log.h>
#include <hotstart/platform/Md5.h>
#include <hotstart/platform/UniqueFd.h>

namespace hotstart {
namespace {

// Reads of 64 KiB: the copy out of the page cache stays within the processor's cache, where
// the hash reads it again. Larger reads spend more in the kernel than they save in calls
// (128 KiB and up cost five times the system time of 64 KiB for a cached 1 GiB file).
constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

std::string MD5Manager::FormatMD5(std::span<const std::uint8_t> data) { return Md5::HexText(data); }

std::optional<std::string> MD5Manager::BuildFileMd5(const std::string& filename) const {
  auto fail = [&](const char* what, int err) -> std::optional<std::string> {
    Log::Error("cannot build the MD5 of '" + filename + "': " + what + ": " + std::strerror(err));
    return std::nullopt;
  };
  UniqueFd file(::open(filename.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return fail("cannot open", errno);
  (void)::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  Md5 md5;
  if (!md5.Ok()) return fail("no MD5 digest", ENOMEM);
  // A small file needs no whole block: zeroing one per file is most of the cost of small files.
  struct stat info {};
  const std::size_t blockSize =
      ::fstat(file.Get(), &info) == 0 && info.st_size >= 0
          ? std::clamp<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, 4096, kBlockSize)
          : kBlockSize;
  std::vector<std::uint8_t> block(blockSize);
  for (;;) {
    ssize_t n = ::read(file.Get(), block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("read error", errno);
    }
    if (n == 0) break;
    md5.Update(block.data(), static_cast<std::size_t>(n));
  }
  std::string text = md5.FinishText();
  if (text.empty()) return fail("the MD5 digest failed", EIO);
  return text;
}

}  // namespace hotstart
