#include <hotstart/platform/BodyWriter.h>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace hotstart {
namespace {

// The free space is looked at again after at most this many bytes, so that what others write
// to the same file system meanwhile counts too.
constexpr std::int64_t kRecheckBytes = 1024 * 1024;

std::string Mebibytes(double bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
  return text;
}

}  // namespace

std::string ReserveFault(int fd, std::size_t size, const SpaceReserve& reserve, std::int64_t& allowance) {
  allowance = std::numeric_limits<std::int64_t>::max();
  struct statvfs space {};
  if (reserve.bytes <= 0 || ::fstatvfs(fd, &space) != 0) return {};
  const double unit = static_cast<double>(space.f_frsize ? space.f_frsize : space.f_bsize);
  const double total = static_cast<double>(space.f_blocks) * unit;
  const double free = static_cast<double>(space.f_bavail) * unit;
  double keep = static_cast<double>(reserve.bytes);
  if (reserve.fraction > 0) keep = std::min(keep, reserve.fraction * total);
  allowance = static_cast<std::int64_t>(std::max(0.0, free - keep));
  if (static_cast<double>(size) <= free - keep) return {};
  return "writing on would leave less than " + Mebibytes(keep) + " free on its file system (" + Mebibytes(free) +
         " free of " + Mebibytes(total) + ")";
}

std::string BodyWriter::ErrorText() const {
  const int error = error_.load();
  if (error == 0) return {};
  return reserveFault_.empty() ? std::string(std::strerror(error)) : reserveFault_;
}

bool BodyWriter::Write(const char* data, std::size_t size) {
  if (reserve_.bytes > 0 && written_ + static_cast<std::int64_t>(size) > checkedUpTo_) {
    std::int64_t allowance = 0;
    if (std::string fault = ReserveFault(fd_, size, reserve_, allowance); !fault.empty()) {
      reserveFault_ = std::move(fault);
      error_.store(ENOSPC);
      return false;
    }
    checkedUpTo_ =
        written_ + std::min(allowance, std::max<std::int64_t>(kRecheckBytes, static_cast<std::int64_t>(size)));
  }
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_.store(errno);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    written_ += n;
  }
  if (writeBehind_ && written_ - handed_ >= kWriteBehindBytes) {
    // A hint only: whatever fails here fails again in the later sync, which reports it.
    (void)::sync_file_range(fd_, handed_, written_ - handed_, SYNC_FILE_RANGE_WRITE);
    handed_ = written_;
  }
  return true;
}

}  // namespace hotstart
