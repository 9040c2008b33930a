#include <hotstart/platform/BodyDigest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace hotstart {

// Hashes queued blocks into the digest in order on its own thread. Hand and Close are
// called from the owner's thread; the digest is the worker's until Close returns.
class BodyDigest::Worker {
 public:
  // Throws std::system_error when no thread can be made.
  explicit Worker(Md5& md5) : md5_(md5), thread_([this] { Work(); }) { filling_.reserve(kBlockBytes); }
  ~Worker() { End(stopping_); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Add(const char* data, std::size_t size) {
    while (size > 0) {
      const std::size_t take = std::min(size, kBlockBytes - filling_.size());
      filling_.insert(filling_.end(), data, data + take);
      data += take;
      size -= take;
      if (filling_.size() == kBlockBytes) Hand();
    }
  }
  // Hashes the rest and ends the thread.
  void Close() {
    if (!filling_.empty()) Hand();
    End(closing_);
  }

 private:
  // Queues the filled block, waiting for room.
  void Hand() {
    std::vector<char> next;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return queued_.size() < kMaxQueuedBlocks; });
      queued_.push_back(std::move(filling_));
      if (!spare_.empty()) {
        next = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    // Only one thread ever waits: the worker for a block or the owner for room, never both.
    changed_.notify_one();
    next.clear();
    next.reserve(kBlockBytes);
    filling_ = std::move(next);
  }
  void End(bool& flag) {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      flag = true;
    }
    changed_.notify_one();
    thread_.join();
  }
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || closing_ || !queued_.empty(); });
      if (stopping_ || queued_.empty()) return;
      std::vector<char> block = std::move(queued_.front());
      queued_.pop_front();
      lock.unlock();
      md5_.Update(block.data(), block.size());
      lock.lock();
      spare_.push_back(std::move(block));
      changed_.notify_one();
    }
  }

  Md5& md5_;
  std::vector<char> filling_;  // the block being filled, the owner's
  std::mutex mutex_;           // guards the members below
  std::condition_variable changed_;
  std::deque<std::vector<char>> queued_;
  std::vector<std::vector<char>> spare_;  // hashed blocks, for reuse
  bool closing_ = false;                  // nothing more comes: hash the rest and end
  bool stopping_ = false;                 // end at once
  std::thread thread_;                    // last: starts once the rest is set up
};

BodyDigest::BodyDigest() = default;

BodyDigest::~BodyDigest() = default;

void BodyDigest::Add(const char* data, std::size_t size) {
  if (!HashInPlace(size)) {
    worker_->Add(data, size);
    return;
  }
  md5_.Update(data, size);
}

std::string BodyDigest::Finish() {
  if (worker_) worker_->Close();
  worker_.reset();
  return md5_.FinishText();
}

bool BodyDigest::HashInPlace(std::size_t size) {
  if (worker_) return false;
  if (inlineOnly_ || !md5_.Ok() || inlined_ + size <= kInlineBytes) {
    inlined_ += size;
    return true;
  }
  try {
    worker_ = std::make_unique<Worker>(md5_);
    return false;
  } catch (const std::system_error&) {
    inlineOnly_ = true;
    return true;
  }
}

}  // namespace hotstart
