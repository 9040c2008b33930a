#include <hotstart/foundation/FileTool.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <hotstart/core/Log.h>
#include <hotstart/core/UniqueFd.h>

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

// A new temporary file for `filePath`, beside it or in `tempFolder` when one is given, with
// the permissions of the file it replaces; its path in `temp`. Invalid (errno set) when it
// cannot be made.
UniqueFd MakeTemp(const std::string& filePath, const std::string& tempFolder, std::string& temp) {
  if (tempFolder.empty()) {
    temp = filePath;
  } else {
    const auto slash = filePath.find_last_of('/');
    temp = tempFolder + "/" + (slash == std::string::npos ? filePath : filePath.substr(slash + 1));
  }
  temp += ".partXXXXXX";
  UniqueFd fd(::mkstemp(temp.data()));
  if (!fd) return fd;
  struct stat old {};
  ::fchmod(fd.Get(), ::stat(filePath.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  return fd;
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
  // Sized once from the file's length: growing by doubling held up to three times the file.
  struct stat info {};
  if (::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    content.reserve(static_cast<std::size_t>(info.st_size));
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
  UniqueFd fd = MakeTemp(filePath, tempFolder, temp);
  if (!fd) return Failure("cannot write", filePath, errno);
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

Result<std::string> FileTool::CreateTempFile(const std::string& filePath, const std::string& tempFolder) {
  std::string temp;
  if (!MakeTemp(filePath, tempFolder, temp))
    return Result<std::string>::Failure(Describe("cannot write", filePath, errno));
  return temp;
}

std::vector<Result<void>> FileTool::CommitFiles(const std::vector<PendingFile>& files) {
  std::vector<Result<void>> results;
  results.reserve(files.size());
  // Every flush first: each waits only for what the disk has not taken yet.
  for (const PendingFile& file : files) {
    UniqueFd fd(::open(file.temp.c_str(), O_RDONLY | O_CLOEXEC));
    const bool flushed = fd && ::fsync(fd.Get()) == 0;
    results.push_back(flushed ? Result<void>() : Failure("cannot write", file.target, errno));
  }
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (results[i] && ::rename(files[i].temp.c_str(), files[i].target.c_str()) != 0)
      results[i] = Failure("cannot write", files[i].target, errno);
    if (!results[i]) {
      ::unlink(files[i].temp.c_str());
      continue;
    }
    const auto slash = files[i].target.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : files[i].target.substr(0, slash);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  }
  for (const std::string& folder : folders) SyncFolderOf(folder + "/");
  return results;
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
