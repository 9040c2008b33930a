/*
 * Reads a plain file or a zip entry through one interface. The constructor only splits the
 * address, Open then takes the plain or the archive path once and remembers the outcome, and Read
 * serves whichever handle was opened. Archives are held by shared pointers, so PackedArchives can
 * drop one from its list while a reader still uses it.
 */
#include <hotstart/platform/PackedFileReader.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace hotstart {
namespace {

constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kJarScheme = "jar:file://";
constexpr std::string_view kEntrySeparator = "!/";

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // Copied into a string before zip_error_fini, which frees the text that libzip returned.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::shared_ptr<zip> OpenArchive(const std::string& path, std::string& error) {
  int code = 0;
  zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) {
    error = "cannot open archive '" + path + "': " + ZipErrorText(code);
    return nullptr;
  }
  // zip_discard closes the archive without writing anything back, which suits a read-only open.
  return std::shared_ptr<zip>(archive, [](zip* a) { zip_discard(a); });
}

constexpr std::size_t kArchivesKept = 4;

}  // namespace

struct PackedArchives::Kept {
  std::string path;
  struct stat file {};  // what the path named when the archive was opened
  std::shared_ptr<zip> archive;
};

std::shared_ptr<zip> PackedArchives::Open(const std::string& path, std::string& error) {
  struct stat now {};
  const bool found = ::stat(path.c_str(), &now) == 0;
  // Two archives count as the same only if path, device, inode, size and modification time agree.
  // When stat failed nothing is the same, so entries for that path are dropped below.
  auto same = [&](const Kept& k) {
    return found && k.path == path && k.file.st_dev == now.st_dev && k.file.st_ino == now.st_ino &&
           k.file.st_size == now.st_size && k.file.st_mtim.tv_sec == now.st_mtim.tv_sec &&
           k.file.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
  };
  std::erase_if(kept_, [&](const auto& k) { return k->path == path && !same(*k); });
  if (auto it = std::find_if(kept_.begin(), kept_.end(), [&](const auto& k) { return same(*k); }); it != kept_.end()) {
    // Moves the hit to the front and keeps the order of the rest: with the third of A, B, C
    // wanted, the list becomes C, A, B.
    std::rotate(kept_.begin(), it, it + 1);
    return kept_.front()->archive;
  }
  auto archive = OpenArchive(path, error);
  // Without a stat result there is nothing to compare with later, so such an archive is not kept.
  // The stat was taken before opening: if the file is replaced in between, the next call sees a
  // difference and opens it again.
  if (!archive || !found) return archive;
  kept_.insert(kept_.begin(), std::make_shared<Kept>(Kept{path, now, archive}));
  if (kept_.size() > kArchivesKept) kept_.pop_back();
  return archive;
}

bool PackedFileReader::IsFileAddress(std::string_view address) {
  return address.starts_with(kJarScheme) || address.starts_with(kFileScheme) || address.starts_with('/');
}

PackedFileReader::PackedFileReader(std::string_view address, PackedArchives* archives) : archives_(archives) {
  if (address.starts_with(kJarScheme)) {
    address.remove_prefix(kJarScheme.size());
    const auto separator = address.find(kEntrySeparator);
    path_ = address.substr(0, separator);
    if (separator != std::string_view::npos) entry_ = address.substr(separator + kEntrySeparator.size());
    inArchive_ = true;
  } else {
    if (address.starts_with(kFileScheme)) address.remove_prefix(kFileScheme.size());
    path_ = address;
  }
}

PackedFileReader::~PackedFileReader() {
  if (entryFile_) zip_fclose(entryFile_);  // before its archive goes
  archive_.reset();
}

bool PackedFileReader::Open() {
  if (!opened_) {
    opened_ = true;
    openResult_ = inArchive_ ? OpenEntry() : OpenPlain();
  }
  return openResult_;
}

bool PackedFileReader::OpenPlain() {
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) {
    error_ = "cannot read '" + path_ + "': " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error_ = "cannot read '" + path_ + "': it is a folder";
    return false;
  }
  file_.Reset(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file_) {
    error_ = "cannot read '" + path_ + "': " + std::strerror(errno);
    return false;
  }
  (void)::posix_fadvise(file_.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  size_ = static_cast<std::int64_t>(info.st_size);
  return true;
}

bool PackedFileReader::OpenEntry() {
  archive_ = archives_ ? archives_->Open(path_, error_) : OpenArchive(path_, error_);
  if (!archive_) return false;
  if (entry_.empty()) {
    error_ = "cannot read archive '" + path_ + "': the address names no entry (\"!/<entry>\")";
    return false;
  }
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat(archive_.get(), entry_.c_str(), 0, &info) != 0) {
    error_ = "cannot read '" + entry_ + "' from archive '" + path_ + "': no such entry";
    return false;
  }
  entryFile_ = zip_fopen(archive_.get(), entry_.c_str(), 0);
  if (!entryFile_) {
    error_ = "cannot read '" + entry_ + "' from archive '" + path_ + "': " + zip_strerror(archive_.get());
    return false;
  }
  // libzip marks which fields it filled in; without a size, size_ stays -1, which means not known.
  if (info.valid & ZIP_STAT_SIZE) size_ = static_cast<std::int64_t>(info.size);
  return true;
}

std::int64_t PackedFileReader::Read(char* buffer, std::size_t size) {
  // Covers a failed Open and a Read before Open alike, as openResult_ starts out false.
  if (!openResult_) return -1;
  if (entryFile_) {
    const zip_int64_t count = zip_fread(entryFile_, buffer, size);
    if (count < 0) {
      error_ = "cannot read '" + entry_ + "' from archive '" + path_ + "': " + zip_file_strerror(entryFile_);
      return -1;
    }
    return count;
  }
  for (;;) {
    const ssize_t count = ::read(file_.Get(), buffer, size);
    if (count >= 0) return count;
    // A signal interrupted the call before any data arrived, so it is simply repeated.
    if (errno == EINTR) continue;
    FailPlainRead(errno);
    return -1;
  }
}

void PackedFileReader::FailPlainRead(int err) { error_ = "cannot read '" + path_ + "': " + std::strerror(err); }

}  // namespace hotstart
