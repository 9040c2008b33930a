#include <hotstart/foundation/FileTool.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <hotstart/platform/Log.h>

namespace hotstart {
namespace {

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the rename itself durable; a folder that cannot be opened or synced costs only that.
void SyncFolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::string Describe(const char* what, const std::string& path, int err) {
  return std::string(what) + " '" + path + "': " + std::strerror(err);
}

}  // namespace

bool FileTool::CreateFile(const std::string& filePath, std::span<const std::uint8_t> bytes) {
  auto error = ReplaceFile(filePath, bytes);
  if (error.empty()) return true;
  Log::Error(error);
  return false;
}

Result<Bytes> FileTool::ReadFile(const std::string& filePath) {
  int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Result<Bytes>::Failure(Describe("cannot open", filePath, errno));
  Bytes content;
  std::uint8_t block[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return Result<Bytes>::Failure(Describe("cannot read", filePath, err));
    }
    if (n == 0) break;
    content.insert(content.end(), block, block + n);
  }
  ::close(fd);
  return content;
}

std::string FileTool::ReplaceFile(const std::string& filePath, std::span<const std::uint8_t> bytes) {
  std::string temp = filePath + ".partXXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return Describe("cannot write", filePath, errno);
  struct stat old {};
  ::fchmod(fd, ::stat(filePath.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int err = errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), filePath.c_str()) == 0) {
    SyncFolderOf(filePath);
    return {};
  }
  if (ok) err = errno;
  ::unlink(temp.c_str());
  return Describe("cannot write", filePath, err);
}

std::string FileTool::SyncFileSystem(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Describe("cannot open", path, errno);
  const bool synced = ::syncfs(fd) == 0;
  const int err = errno;
  ::close(fd);
  return synced ? std::string() : Describe("cannot sync the file system of", path, err);
}

}  // namespace hotstart
