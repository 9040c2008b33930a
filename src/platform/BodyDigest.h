#pragma once
// The MD5 of a body while it arrives, for HttpRequest. A small body is hashed in place; once
// a body outgrows kInlineBytes the rest is copied in blocks to a worker thread of its own, so
// that hashing overlaps with receiving and writing. Add and Finish are called from one thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct evp_md_ctx_st;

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
  // as MD5Manager writes it). Once only.
  [[nodiscard]] std::string Finish();

 private:
  // True while the body is small enough to hash here (or no worker can be had); starts the
  // worker when it outgrows that.
  [[nodiscard]] bool HashInPlace(std::size_t size);
  // Starts the worker; false (hash in place from now on) when no thread can be made.
  [[nodiscard]] bool StartWorker();
  // Queues the filled block, waiting for room.
  void Hand();
  void Work();
  void Update(const char* data, std::size_t size);

  std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context_;
  std::size_t inlined_ = 0;
  bool inlineOnly_ = false;
  std::vector<char> filling_;  // the block being filled, owned by the caller's thread
  std::thread worker_;

  std::mutex mutex_;  // guards the members below
  std::condition_variable changed_;
  std::deque<std::vector<char>> queued_;
  std::vector<std::vector<char>> spare_;  // hashed blocks, for reuse
  bool closing_ = false;                  // nothing more comes: hash the rest and end
  bool stopping_ = false;                 // end at once
};

}  // namespace hotstart
