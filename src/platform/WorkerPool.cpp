#include <hotstart/platform/WorkerPool.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <openssl/crypto.h>
#include <sched.h>

namespace hotstart {

WorkerBatch::WorkerBatch(WorkerPool& pool, std::size_t count, Job job)
    : pool_(pool), count_(count), job_(std::move(job)) {}

WorkerBatch::~WorkerBatch() {
  Cancel();
  Unregister();
}

void WorkerBatch::WaitAll() {
  {
    std::unique_lock lock(pool_.mutex_);
    endedChanged_.wait(lock, [this] { return EndedLocked(); });
  }
  if (IsDone() || IsAborted()) return;
  Unregister();
  Complete();
}

void WorkerBatch::Poll() {
  {
    std::lock_guard lock(pool_.mutex_);
    if (!EndedLocked()) return;
  }
  auto keepAlive = shared_from_this();  // a completion callback may drop the last owner
  Unregister();
  Complete();
}

bool WorkerBatch::Busy() const {
  std::lock_guard lock(pool_.mutex_);
  return !EndedLocked();
}

void WorkerBatch::Wait(double seconds) {
  std::unique_lock lock(pool_.mutex_);
  endedChanged_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return EndedLocked(); });
}

void WorkerBatch::OnAbort() {
  Cancel();
  Unregister();
}

void WorkerBatch::Cancel() {
  std::unique_lock lock(pool_.mutex_);
  if (next_ < count_) {
    pool_.DropLocked(this);
    ended_ += count_ - next_;
    next_ = count_;
  }
  endedChanged_.wait(lock, [this] { return EndedLocked(); });
}

void WorkerBatch::Unregister() {
  if (loop_) loop_->RemoveIoSource(this);
  loop_ = nullptr;
}

unsigned WorkerPool::DefaultThreads() {
  // The cores this process may run on (a narrower affinity counts), else those the system has.
  cpu_set_t set;
  CPU_ZERO(&set);
  int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp(cores, 1, 8));
}

WorkerPool& WorkerPool::Shared() {
  static WorkerPool pool(DefaultThreads());
  return pool;
}

WorkerPool::WorkerPool(unsigned threads) : threads_(std::max(threads, 1u)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::shared_ptr<WorkerBatch> WorkerPool::Run(std::size_t count, WorkerBatch::Job job) {
  auto batch = std::make_shared<WorkerBatch>(*this, count, std::move(job));
  bool threaded = false;
  if (count > 0) {
    std::lock_guard lock(mutex_);
    threaded = StartLocked();
    if (threaded) batches_.push_back(batch.get());
  }
  if (threaded) {
    queued_.notify_all();
    batch->loop_ = IoLoop::Current();
    if (batch->loop_) batch->loop_->AddIoSource(batch.get());
    return batch;
  }
  std::vector<std::uint8_t> buffer;
  for (std::size_t i = 0; i < count; ++i) batch->job_(i, buffer);
  {
    std::lock_guard lock(mutex_);
    batch->next_ = batch->ended_ = count;
  }
  batch->Complete();
  return batch;
}

bool WorkerPool::StartLocked() {
  if (!workers_.empty()) return true;
  try {
    while (workers_.size() < threads_) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for still do the work.
  }
  return !workers_.empty();
}

void WorkerPool::Work() {
  std::vector<std::uint8_t> buffer;  // this thread's, reused by every job it runs
  bool ranJobs = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (ranJobs && batches_.empty()) {
      // The jobs hash with OpenSSL, which keeps state per thread until the thread ends. An
      // idle thread gives it back now: at the process's exit OpenSSL may be cleaned up before
      // the pool's threads end, and their state would be lost.
      lock.unlock();
      OPENSSL_thread_stop();
      lock.lock();
      ranJobs = false;
      continue;
    }
    queued_.wait(lock, [this] { return stopping_ || !batches_.empty(); });
    if (stopping_) return;
    ranJobs = true;
    WorkerBatch* batch = batches_.front();
    const std::size_t index = batch->next_++;
    if (batch->next_ == batch->count_) batches_.pop_front();
    lock.unlock();
    try {
      batch->job_(index, buffer);
    } catch (...) {
      // A job's failure ends that job only; the caller sees what the job left.
    }
    lock.lock();
    // The batch may go as soon as the lock is released: nothing of it is touched after.
    if (++batch->ended_ == batch->count_) batch->endedChanged_.notify_all();
  }
}

void WorkerPool::DropLocked(WorkerBatch* batch) { std::erase(batches_, batch); }

}  // namespace hotstart
