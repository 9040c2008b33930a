#include <hotstart/foundation/MD5Manager.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <hotstart/core/Log.h>
#include <hotstart/core/Md5.h>
#include <hotstart/core/UniqueFd.h>
#include <hotstart/foundation/SingletonStorage.h>
#include <hotstart/platform/WorkerPool.h>

namespace hotstart {

template class Singleton<MD5Manager>;

namespace {

// Reads of 64 KiB: the copy out of the page cache stays within the processor's cache, where
// the hash reads it again. Larger reads spend more in the kernel than they save in calls
// (128 KiB and up cost five times the system time of 64 KiB for a cached 1 GiB file).
constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

std::string MD5Manager::FormatMD5(std::span<const std::uint8_t> data) { return Md5::HexText(data); }

std::optional<std::string> MD5Manager::BuildFileMd5(const std::string& filename) const {
  std::vector<std::uint8_t> buffer;
  Result<std::string> md5 = FileMd5(filename, buffer);
  if (!md5) {
    Log::Error(md5.Error());
    return std::nullopt;
  }
  return std::move(md5).Value();
}

Result<std::string> MD5Manager::FileMd5(const std::string& filename, std::vector<std::uint8_t>& buffer) {
  auto fail = [&](const char* what, int err) {
    return Result<std::string>::Failure("cannot build the MD5 of '" + filename + "': " + what + ": " +
                                        std::strerror(err));
  };
  UniqueFd file(::open(filename.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return fail("cannot open", errno);
  (void)::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  Md5 md5;
  if (!md5.Ok()) return fail("no MD5 digest", ENOMEM);
  // A small file needs no whole block: zeroing one per file is most of the cost of small
  // files. The buffer only grows, so a caller that keeps it zeroes it once.
  struct stat info {};
  const std::size_t blockSize =
      ::fstat(file.Get(), &info) == 0 && info.st_size >= 0
          ? std::clamp<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, 4096, kBlockSize)
          : kBlockSize;
  if (buffer.size() < blockSize) buffer.resize(blockSize);
  for (;;) {
    ssize_t n = ::read(file.Get(), buffer.data(), std::min(buffer.size(), kBlockSize));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("read error", errno);
    }
    if (n == 0) break;
    md5.Update(buffer.data(), static_cast<std::size_t>(n));
  }
  std::string text = md5.FinishText();
  if (text.empty()) return fail("the MD5 digest failed", EIO);
  return text;
}

std::shared_ptr<MD5Manager::Batch> MD5Manager::BuildFileMd5s(std::vector<std::string> files) const {
  return std::make_shared<Batch>(std::move(files));
}

MD5Manager::Batch::Batch(std::vector<std::string> files) : files_(std::move(files)), found_(files_.size()) {
  work_ = WorkerPool::Shared().Run(files_.size(), [this](std::size_t i, std::vector<std::uint8_t>& buffer) {
    std::error_code ec;
    found_[i].exists = std::filesystem::exists(files_[i], ec);
    if (found_[i].exists) found_[i].md5 = FileMd5(files_[i], buffer);
  });
}

std::vector<std::optional<std::string>> MD5Manager::Batch::Take() {
  std::vector<std::optional<std::string>> texts;
  texts.reserve(found_.size());
  for (Found& found : found_) {
    if (!found.exists) {
      texts.emplace_back();
    } else if (!found.md5) {
      Log::Error(found.md5.Error());
      texts.emplace_back();
    } else {
      texts.emplace_back(std::move(found.md5).Value());
    }
  }
  return texts;
}

}  // namespace hotstart
