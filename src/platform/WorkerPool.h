#pragma once
// A few threads for pure work off the main thread (hashing files): as many as the machine
// has cores, at most 8, one on a one-core machine. They start on the first batch and end
// with the pool. Each thread owns one read buffer, handed to every job it runs, so memory
// stays at a buffer per thread however many jobs there are.
//
//   auto batch = WorkerPool::Shared().Run(paths.size(), [&](std::size_t i, auto& buffer) {...});
//   co_await batch;  // the frame loop keeps running; resumes on the main thread when all ended
//
// A job touches only what its index names (and the buffer): no engine object, no log.
// Run, the batch's wait and its completion belong to the main thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <hotstart/core/AsyncOperation.h>
#include <hotstart/core/IoSource.h>

namespace hotstart {

class WorkerPool;

// The jobs of one WorkerPool::Run. Completes on the main thread once every job has ended:
// in the poll of the I/O loop (the engine) current at Run, which waits for it between frames,
// so the completion comes as soon as the last job ends; or in WaitAll. Aborting or dropping
// it skips the jobs no thread has taken and waits for those running, so a job may use what
// its caller keeps until then. It must not outlive its pool.
class WorkerBatch final : public AsyncOperation, public IoSource {
 public:
  using Job = std::function<void(std::size_t index, std::vector<std::uint8_t>& buffer)>;

  // Use WorkerPool::Run; public only for std::make_shared.
  WorkerBatch(WorkerPool& pool, std::size_t count, Job job);
  ~WorkerBatch() override;

  // Blocks until every job has ended and completes the batch (unless aborted).
  void WaitAll();

  void Poll() override;
  [[nodiscard]] bool Busy() const override;
  void Wait(double seconds) override;

 private:
  friend class WorkerPool;
  void OnAbort() override;
  void Unregister();
  // Skips the jobs no thread has taken and waits for those running.
  void Cancel();
  // Whether every job taken or skipped has ended; the pool's mutex held.
  [[nodiscard]] bool EndedLocked() const { return ended_ == count_; }

  WorkerPool& pool_;
  const std::size_t count_;
  const Job job_;
  IoLoop* loop_ = nullptr;
  // Guarded by the pool's mutex.
  std::size_t next_ = 0;   // the next index to hand out
  std::size_t ended_ = 0;  // jobs that have ended (or were skipped)
  std::condition_variable endedChanged_;
};

class WorkerPool {
 public:
  // min(cores, 8), at least 1.
  [[nodiscard]] static unsigned DefaultThreads();
  // The process's pool of DefaultThreads() threads, made on first use.
  [[nodiscard]] static WorkerPool& Shared();

  explicit WorkerPool(unsigned threads);
  // Waits for the jobs that run, skips the rest and ends the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  [[nodiscard]] unsigned Threads() const { return threads_; }

  // Runs job(i, buffer) for every i in [0, count), on the threads in index order as they
  // free up. When no thread can be started the jobs run here, before Run returns.
  [[nodiscard]] std::shared_ptr<WorkerBatch> Run(std::size_t count, WorkerBatch::Job job);

 private:
  friend class WorkerBatch;
  // Starts the threads when none runs; false when not even one could be had.
  bool StartLocked();
  void Work();
  // Takes `batch` off the queue; the mutex held.
  void DropLocked(WorkerBatch* batch);

  const unsigned threads_;
  std::mutex mutex_;  // guards the members below and every batch's counters
  std::condition_variable queued_;
  std::deque<WorkerBatch*> batches_;  // those with jobs still to hand out, oldest first
  std::vector<std::thread> workers_;
  bool stopping_ = false;
};

}  // namespace hotstart
