#pragma once
// Hands bytes to `consume` in the order they are added: in place while they add up to no
// more than `inlineBytes`, then in blocks of `blockBytes` on a thread of its own, so that
// the owner only copies bytes in (waiting while `maxQueued` blocks wait). Without a thread
// to be had, everything is consumed in place. When `consume` gives false it is called no
// more and the bytes after are dropped. Add and Close are called from the owner's thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hotstart {

class BlockWorker {
 public:
  using Consume = std::function<bool(const char* data, std::size_t size)>;
  struct Sizes {
    std::size_t inlineBytes = 256 * 1024;
    std::size_t blockBytes = 256 * 1024;
    std::size_t maxQueued = 8;
  };

  BlockWorker(Consume consume, Sizes sizes);
  // Stops at once; what is queued is dropped.
  ~BlockWorker();
  BlockWorker(const BlockWorker&) = delete;
  BlockWorker& operator=(const BlockWorker&) = delete;

  // Consumes or queues `size` more bytes. False once `consume` has given false.
  bool Add(const char* data, std::size_t size);
  // Waits until every byte added is consumed and ends the thread. False when `consume` gave
  // false. Nothing may be added afterwards.
  bool Close();

 private:
  // True when the bytes go to the thread, starting it on the first call past inlineBytes.
  bool Queues(std::size_t size);
  // Queues the filled block, waiting for room.
  void Hand();
  void End(bool& flag);
  void Work();

  Consume consume_;
  const Sizes sizes_;
  std::size_t inlined_ = 0;
  bool inlineOnly_ = false;    // no thread could be had
  std::vector<char> filling_;  // the block being filled, the owner's
  std::mutex mutex_;           // guards the members below
  std::condition_variable changed_;
  std::deque<std::vector<char>> queued_;
  std::vector<std::vector<char>> spare_;  // consumed blocks, for reuse
  bool closing_ = false;                  // nothing more comes: consume the rest and end
  bool stopping_ = false;                 // end at once
  bool failed_ = false;                   // `consume` gave false
  std::thread thread_;                    // started on the first bytes past inlineBytes
};

}  // namespace hotstart
