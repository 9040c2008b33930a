#include <hotstart/platform/BlockWorker.h>

#include <algorithm>
#include <system_error>

namespace hotstart {

BlockWorker::BlockWorker(Consume consume, Sizes sizes) : consume_(std::move(consume)), sizes_(sizes) {}

BlockWorker::~BlockWorker() { End(stopping_); }

bool BlockWorker::Add(const char* data, std::size_t size) {
  if (!Queues(size)) {
    if (failed_) return false;
    failed_ = !consume_(data, size);
    return !failed_;
  }
  while (size > 0) {
    const std::size_t take = std::min(size, sizes_.blockBytes - filling_.size());
    filling_.insert(filling_.end(), data, data + take);
    data += take;
    size -= take;
    if (filling_.size() == sizes_.blockBytes) Hand();
  }
  std::lock_guard lock(mutex_);
  return !failed_;
}

bool BlockWorker::Close() {
  if (!thread_.joinable()) return !failed_;
  if (!filling_.empty()) Hand();
  End(closing_);
  return !failed_;
}

bool BlockWorker::Queues(std::size_t size) {
  if (thread_.joinable()) return true;
  if (inlineOnly_ || failed_ || inlined_ + size <= sizes_.inlineBytes) {
    inlined_ += size;
    return false;
  }
  try {
    filling_.reserve(sizes_.blockBytes);
    thread_ = std::thread([this] { Work(); });
    return true;
  } catch (const std::system_error&) {
    inlineOnly_ = true;
    return false;
  }
}

void BlockWorker::Hand() {
  std::vector<char> next;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queued_.size() < sizes_.maxQueued || failed_; });
    if (failed_) {
      filling_.clear();
      return;
    }
    queued_.push_back(std::move(filling_));
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  // Only one thread ever waits: the worker for a block or the owner for room, never both.
  changed_.notify_one();
  next.clear();
  next.reserve(sizes_.blockBytes);
  filling_ = std::move(next);
}

void BlockWorker::End(bool& flag) {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    flag = true;
  }
  changed_.notify_one();
  thread_.join();
}

void BlockWorker::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || closing_ || !queued_.empty(); });
    if (stopping_ || queued_.empty()) return;
    std::vector<char> block = std::move(queued_.front());
    queued_.pop_front();
    lock.unlock();
    const bool consumed = consume_(block.data(), block.size());
    lock.lock();
    spare_.push_back(std::move(block));
    if (!consumed) {
      failed_ = true;
      queued_.clear();
    }
    changed_.notify_one();
    if (failed_) return;
  }
}

}  // namespace hotstart
