#pragma once
// Reads one file named by a file address piece by piece: "file://" + path, a plain absolute
// path, or "jar:file://" + zip archive + "!/" + entry (an Android package's assets).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <hotstart/core/UniqueFd.h>

struct zip;
struct zip_file;

namespace hotstart {

// Package archives kept open between the reads of their entries, so that each entry does
// not open the archive and read its directory again. An archive whose file has changed
// since (another file at the path, or new content) is opened anew; readers of the old one
// keep it until they end. Holds the few archives used last. Main thread only.
class PackedArchives {
 public:
  PackedArchives() = default;
  PackedArchives(const PackedArchives&) = delete;
  PackedArchives& operator=(const PackedArchives&) = delete;

  // The open archive at `path`; nullptr with `error` set when it cannot be opened.
  [[nodiscard]] std::shared_ptr<zip> Open(const std::string& path, std::string& error);

 private:
  struct Kept;
  std::vector<std::shared_ptr<Kept>> kept_;  // the one used last first
};

class PackedFileReader {
 public:
  // True when `address` is one of the three file address forms.
  [[nodiscard]] static bool IsFileAddress(std::string_view address);

  // `archives`, when given, lends the archive of an entry address and must outlive the
  // reader; without it the reader opens the archive for itself.
  explicit PackedFileReader(std::string_view address, PackedArchives* archives = nullptr);
  ~PackedFileReader();
  PackedFileReader(const PackedFileReader&) = delete;
  PackedFileReader& operator=(const PackedFileReader&) = delete;

  // Opens the file or the archive entry; false with Error() set when it cannot be read.
  // A second call does nothing and returns the first result.
  [[nodiscard]] bool Open();
  // Bytes in the file, -1 when not known.
  [[nodiscard]] std::int64_t Size() const { return size_; }
  // Up to `size` bytes into `buffer`: the count, 0 at the end, -1 on a read error (Error()).
  [[nodiscard]] std::int64_t Read(char* buffer, std::size_t size);
  // The open plain file, read sequentially from where Read left off, for a copy that the
  // kernel makes itself; -1 for an archive entry or before Open.
  [[nodiscard]] int PlainDescriptor() const { return file_.Get(); }
  // Reports a failed read of PlainDescriptor() as Read would.
  void FailPlainRead(int err);
  [[nodiscard]] const std::string& Error() const { return error_; }

 private:
  [[nodiscard]] bool OpenPlain();
  [[nodiscard]] bool OpenEntry();

  std::string path_;   // the file, or the archive
  std::string entry_;  // the archive entry; empty for a plain file
  bool inArchive_ = false;
  bool opened_ = false;
  bool openResult_ = false;
  UniqueFd file_;
  PackedArchives* archives_ = nullptr;
  std::shared_ptr<zip> archive_;
  zip_file* entryFile_ = nullptr;
  std::int64_t size_ = -1;
  std::string error_;
};

}  // namespace hotstart
