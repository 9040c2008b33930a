#pragma once
// The MD5 of a body while it arrives, for HttpRequest. A small body is hashed in place; once
// a body outgrows kInlineBytes the rest is copied in blocks to a worker thread of its own, so
// that hashing overlaps with receiving and writing. Add and Finish are called from one thread.

#include <cstddef>
#include <memory>
#include <string>

#include <hotstart/platform/Md5.h>

namespace hotstart {

class BodyDigest {
 public:
  static constexpr std::size_t kInlineBytes = 256 * 1024;
  static constexpr std::size_t kBlockBytes = 256 * 1024;
  static constexpr std::size_t kMaxQueuedBlocks = 8;

  BodyDigest();
  // Stops the worker; bytes it has not hashed yet are dropped.
  ~BodyDigest();
  BodyDigest(const BodyDigest&) = delete;
  BodyDigest& operator=(const BodyDigest&) = delete;

  // Hashes `size` more bytes. Waits only while kMaxQueuedBlocks blocks are queued, that is
  // at most the time the worker takes for one block. Not after Finish.
  void Add(const char* data, std::size_t size);
  // Waits until every byte given is hashed; the MD5 text (32 lower-case hexadecimal digits,
  // as Md5 writes it), or "" when the digest failed. Once only.
  [[nodiscard]] std::string Finish();

 private:
  class Worker;
  // True while the body is small enough to hash here (or no worker can be had); starts the
  // worker when it outgrows that.
  [[nodiscard]] bool HashInPlace(std::size_t size);

  Md5 md5_;
  std::size_t inlined_ = 0;
  bool inlineOnly_ = false;
  std::unique_ptr<Worker> worker_;  // made when the body outgrows kInlineBytes
};

}  // namespace hotstart
