#pragma once
// The MD5 of a body while it arrives, for HttpRequest. A small body is hashed in place; past
// kSizes.inlineBytes the rest goes in blocks to a worker thread of its own (BlockWorker), so that
// hashing overlaps with receiving and writing. Add and Finish are called from one thread.

#include <cstddef>
#include <string>

#include <hotstart/core/Md5.h>
#include <hotstart/platform/BlockWorker.h>

namespace hotstart {

class BodyDigest {
 public:
  static constexpr BlockWorker::Sizes kSizes{.inlineBytes = 256 * 1024, .blockBytes = 256 * 1024, .maxQueued = 8};

  // Hashes `size` more bytes. Waits only while kSizes.maxQueued blocks are queued, that is
  // at most the time the worker takes for one block. Not after Finish.
  void Add(const char* data, std::size_t size) { (void)worker_.Add(data, size); }
  // Waits until every byte given is hashed; the MD5 text (32 lower-case hexadecimal digits,
  // as Md5 writes it), or "" when the digest failed. Once only.
  [[nodiscard]] std::string Finish() {
    (void)worker_.Close();
    return md5_.FinishText();
  }

 private:
  Md5 md5_;  // the worker's while it runs; first, so that it outlives the worker
  BlockWorker worker_{[this](const char* data, std::size_t size) { return Update(data, size); }, kSizes};

  bool Update(const char* data, std::size_t size) {
    md5_.Update(data, size);
    return md5_.Ok();
  }
};

}  // namespace hotstart
