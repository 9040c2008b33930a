#pragma once
// MD5 texts of files: the 32 lower-case hexadecimal digits in which the packed MD5 list and
// the server information document store digests, compared as exact strings.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <hotstart/core/Result.h>
#include <hotstart/foundation/Singleton.h>

namespace hotstart {

class WorkerBatch;

// Reached through Instance(), made on first use and kept for the process.
class MD5Manager : public Singleton<MD5Manager> {
 public:
  MD5Manager() = default;

  // MD5 text of the whole file, read as a stream in blocks. Any failure (no file, no
  // access, a read error) logs one error line naming the file and gives nullopt.
  [[nodiscard]] std::optional<std::string> BuildFileMd5(const std::string& filename) const;

  // The same digest without the log line: the failure carries the line's text. Reads through
  // `buffer`, grown to at most 64 KiB when smaller; safe on any thread.
  [[nodiscard]] static Result<std::string> FileMd5(const std::string& filename, std::vector<std::uint8_t>& buffer);

  // The MD5 texts of `files`, computed on the shared workers (WorkerPool::Shared) while the
  // caller waits for the returned batch. After it completed, Take() gives one entry per file,
  // in order: the text; or nullopt when nothing is at the path (no log line) or it cannot be
  // read, which Take() logs as BuildFileMd5 does, one line per file in order.
  class Batch;
  [[nodiscard]] std::shared_ptr<Batch> BuildFileMd5s(std::vector<std::string> files) const;

  // Two lower-case hexadecimal digits per byte, no separators; empty input gives "".
  [[nodiscard]] static std::string FormatMD5(std::span<const std::uint8_t> data);
};

// The one instance lives in the library (SingletonStorage.h).
extern template class Singleton<MD5Manager>;

class MD5Manager::Batch {
 public:
  // What the workers found for one file.
  struct Found {
    bool exists = false;
    Result<std::string> md5 = Result<std::string>::Failure("not read");
  };

  explicit Batch(std::vector<std::string> files);
  // Completes once every file is read; `co_await` it, or call WaitAll() on it.
  [[nodiscard]] const std::shared_ptr<WorkerBatch>& Work() const { return work_; }
  // Only after Work() completed; see BuildFileMd5s.
  [[nodiscard]] std::vector<std::optional<std::string>> Take();

 private:
  std::vector<std::string> files_;
  std::vector<Found> found_;  // one per file, each written by the job of its index only
  std::shared_ptr<WorkerBatch> work_;
};

}  // namespace hotstart
