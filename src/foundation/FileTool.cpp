#include <hotstart/foundation/FileTool.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <hotstart/platform/Log.h>
#include <hotstart/platform/UniqueFd.h>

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
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) (void)::fsync(fd.Get());
}

std::string Describe(const char* what, const std::string& path, int err) {
  return std::string(what) + " '" + path + "': " + std::strerror(err);
}

Result<void> Failure(const char* what, const std::string& path, int err) {
  return Result<void>::Failure(Describe(what, path, err));
}

// With `flushed`, renames `temp` over `filePath` and makes that durable; otherwise (the error
// in `err`), or when the rename fails, removes `temp`.
Result<void> RenameOver(bool flushed, int err, const std::string& temp, const std::string& filePath) {
  if (flushed && ::rename(temp.c_str(), filePath.c_str()) == 0) {
    SyncFolderOf(filePath);
    return {};
  }
  if (flushed) err = errno;
  ::unlink(temp.c_str());
  return Failure("cannot write", filePath, err);
}

}  // namespace

bool FileTool::CreateFile(const std::string& filePath, std::span<const std::uint8_t> bytes) {
  auto replaced = ReplaceFile(filePath, bytes);
  if (replaced) return true;
  Log::Error(replaced.Error());
  return false;
}

Result<Bytes> FileTool::ReadFile(const std::string& filePath) {
  UniqueFd fd(::open(filePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return Result<Bytes>::Failure(Describe("cannot open", filePath, errno));
  Bytes content;
  std::uint8_t block[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.Get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Result<Bytes>::Failure(Describe("cannot read", filePath, errno));
    if (n == 0) break;
    content.insert(content.end(), block, block + n);
  }
  return content;
}

Result<void> FileTool::ReplaceFile(const std::string& filePath, std::span<const std::uint8_t> bytes,
                                   const std::string& tempFolder) {
  std::string temp;
  if (tempFolder.empty()) {
    temp = filePath;
  } else {
    const auto slash = filePath.find_last_of('/');
    temp = tempFolder + "/" + (slash == std::string::npos ? filePath : filePath.substr(slash + 1));
  }
  temp += ".partXXXXXX";
  UniqueFd fd(::mkstemp(temp.data()));
  if (!fd) return Failure("cannot write", filePath, errno);
  struct stat old {};
  ::fchmod(fd.Get(), ::stat(filePath.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  bool ok = WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
  int err = errno;
  ok = fd.Close() && ok;
  return RenameOver(ok, err, temp, filePath);
}

Result<void> FileTool::CommitFile(const std::string& tempPath, const std::string& filePath) {
  UniqueFd fd(::open(tempPath.c_str(), O_RDONLY | O_CLOEXEC));
  int err = errno;
  bool ok = fd && ::fsync(fd.Get()) == 0;
  if (fd && !ok) err = errno;
  fd.Reset();
  return RenameOver(ok, err, tempPath, filePath);
}

Result<void> FileTool::SyncFileSystem(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return Failure("cannot open", path, errno);
  const bool synced = ::syncfs(fd.Get()) == 0;
  const int err = errno;
  if (!synced) return Failure("cannot sync the file system of", path, err);
  return {};
}

}  // namespace hotstart
