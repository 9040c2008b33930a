#pragma once
// The save file of a body while it arrives, for HttpRequest: written in place while small,
// past kSizes.inlineBytes in blocks on a worker thread of its own (BlockWorker), so that the file
// system's work overlaps with receiving and hashing. With `writeBehind` the written bytes
// are handed to the disk every kWriteBehindBytes, without waiting for it. Add and Finish are
// called from one thread; the descriptor is the writer's until Finish returns or it goes.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <hotstart/platform/BlockWorker.h>

namespace hotstart {

class BodyWriter {
 public:
  // A deeper queue than the digest's: writing is the quicker of the two, so its queue
  // seldom fills and the owner seldom waits for it at the end of a body.
  static constexpr BlockWorker::Sizes kSizes{.inlineBytes = 256 * 1024, .blockBytes = 256 * 1024, .maxQueued = 16};
  static constexpr std::int64_t kWriteBehindBytes = 4 * 1024 * 1024;

  // Writes to `fd` from its position, which is byte `offset` of the file.
  BodyWriter(int fd, bool writeBehind, std::int64_t offset = 0)
      : fd_(fd), writeBehind_(writeBehind), written_(offset), handed_(offset) {}

  // Writes or queues `size` more bytes; false once a write has failed (Error()).
  bool Add(const char* data, std::size_t size) { return worker_.Add(data, size); }
  // Waits until every byte given is written; false when a write failed (Error()). Once only.
  bool Finish() { return worker_.Close(); }
  // The errno of the first failed write; 0 while none failed.
  [[nodiscard]] int Error() const { return error_.load(); }

 private:
  // Runs on whichever thread writes: the owner's until the worker starts, then the worker's.
  bool Write(const char* data, std::size_t size);

  const int fd_;
  const bool writeBehind_;
  std::int64_t written_;  // file offset after the last byte written
  std::int64_t handed_;   // bytes up to here are handed to the disk
  std::atomic<int> error_{0};
  BlockWorker worker_{[this](const char* data, std::size_t size) { return Write(data, size); },
                      kSizes};  // last: stops first
};

}  // namespace hotstart
