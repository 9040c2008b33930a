#include "foundation/MD5Manager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Log.h"

namespace hotstart {
namespace {

constexpr std::size_t kBlockSize = 1 << 20;

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

std::string MD5Manager::FormatMD5(std::span<const std::uint8_t> data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(data.size() * 2);
  for (std::uint8_t b : data) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

std::optional<std::string> MD5Manager::BuildFileMd5(const std::string& filename) const {
  auto fail = [&](const char* what, int err) -> std::optional<std::string> {
    Log::Error("cannot build the MD5 of '" + filename + "': " + what + ": " + std::strerror(err));
    return std::nullopt;
  };
  FdCloser file{::open(filename.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return fail("cannot open", errno);
  (void)::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  DigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return fail("no MD5 digest", ENOMEM);
  // A small file needs no 1 MiB block: zeroing one per file is most of the cost of small files.
  struct stat info {};
  const std::size_t blockSize = ::fstat(file.fd, &info) == 0 && info.st_size >= 0
                                    ? std::clamp<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, 4096, kBlockSize)
                                    : kBlockSize;
  std::vector<std::uint8_t> block(blockSize);
  for (;;) {
    ssize_t n = ::read(file.fd, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("read error", errno);
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(n));
  }
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  return FormatMD5(std::span<const std::uint8_t>(digest, size));
}

}  // namespace hotstart
