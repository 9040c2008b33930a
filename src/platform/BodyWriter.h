#pragma once
// The save file of a body while it arrives, for HttpRequest: written in place while small,
// past kSizes.inlineBytes in blocks on a worker thread of its own (BlockWorker), so that the file
// system's work overlaps with receiving and hashing. With `writeBehind` the written bytes
// are handed to the disk every kWriteBehindBytes, without waiting for it. Add and Finish are
// called from one thread; the descriptor is the writer's until Finish returns or it goes.
// With a reserve, no write may leave less than it free on the file's file system.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include <hotstart/platform/BlockWorker.h>

namespace hotstart {

// Free space a writer keeps on the file system it writes to: the smaller of `bytes` and
// `fraction` of the file system's size (a fraction of 0 leaves `bytes` alone). No reserve
// while `bytes` is 0.
struct SpaceReserve {
  std::int64_t bytes = 0;
  double fraction = 0;
};

// Why writing `size` more bytes to `fd` would leave less than `reserve` free on its file
// system ("" when it would not, also when the file system cannot tell); `allowance` gets the
// bytes that may still be written.
[[nodiscard]] std::string ReserveFault(int fd, std::size_t size, const SpaceReserve& reserve, std::int64_t& allowance);

class BodyWriter {
 public:
  // A deeper queue than the digest's: writing is the quicker of the two, so its queue
  // seldom fills and the owner seldom waits for it at the end of a body.
  static constexpr BlockWorker::Sizes kSizes{.inlineBytes = 256 * 1024, .blockBytes = 256 * 1024, .maxQueued = 16};
  static constexpr std::int64_t kWriteBehindBytes = 4 * 1024 * 1024;

  // Writes to `fd` from its position, which is byte `offset` of the file.
  BodyWriter(int fd, bool writeBehind, std::int64_t offset = 0, SpaceReserve reserve = {})
      : fd_(fd), writeBehind_(writeBehind), reserve_(reserve), written_(offset), handed_(offset) {}

  // Writes or queues `size` more bytes; false once a write has failed (Error()).
  bool Add(const char* data, std::size_t size) { return worker_.Add(data, size); }
  // Waits until every byte given is written; false when a write failed (Error()). Once only.
  bool Finish() { return worker_.Close(); }
  // The errno of the first failed write; 0 while none failed.
  [[nodiscard]] int Error() const { return error_.load(); }
  // Why the first failed write failed: the system's text of Error(), or the reserve it would
  // have broken. "" while none failed.
  [[nodiscard]] std::string ErrorText() const;

 private:
  // Runs on whichever thread writes: the owner's until the worker starts, then the worker's.
  bool Write(const char* data, std::size_t size);

  const int fd_;
  const bool writeBehind_;
  const SpaceReserve reserve_;
  std::int64_t written_;          // file offset after the last byte written
  std::int64_t handed_;           // bytes up to here are handed to the disk
  std::int64_t checkedUpTo_ = 0;  // writes up to this offset fit the reserve, as last looked at
  std::string reserveFault_;      // set before error_
  std::atomic<int> error_{0};
  BlockWorker worker_{[this](const char* data, std::size_t size) { return Write(data, size); },
                      kSizes};  // last: stops first
};

}  // namespace hotstart
