#include <hotstart/platform/BodyWriter.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace hotstart {

bool BodyWriter::Write(const char* data, std::size_t size) {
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
