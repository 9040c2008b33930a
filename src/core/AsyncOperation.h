#pragma once
// Something that completes later on the main thread: a web request, a file read, an
// asynchronous asset load. Made with std::make_shared (routines keep weak references).
//
// A routine waits for one with `co_await op` (op: std::shared_ptr<AsyncOperation-derived>);
// it resumes as soon as Complete() runs, in the same frame when the frame is still being
// processed. A routine stopped while it waits calls Abort() on the operation.

#include <functional>
#include <memory>
#include <vector>

namespace hotstart {

class AsyncOperation;

// Whoever waits for operations (the frame loop's routines). A waiter registered with WaitFor
// is told once, by OperationEnded(), when the operation completes or is aborted.
class OperationWaiter {
 public:
  virtual ~OperationWaiter() = default;

 protected:
  static void WaitFor(AsyncOperation& operation, std::weak_ptr<OperationWaiter> waiter);
  static void StopWaiting(AsyncOperation& operation, const OperationWaiter* waiter);

 private:
  friend class AsyncOperation;
  virtual void OperationEnded() = 0;
};

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
 public:
  AsyncOperation() = default;
  virtual ~AsyncOperation() = default;
  AsyncOperation(const AsyncOperation&) = delete;
  AsyncOperation& operator=(const AsyncOperation&) = delete;

  [[nodiscard]] bool IsDone() const { return done_; }
  // 0..1; 1 once done.
  [[nodiscard]] virtual float Progress() const { return done_ ? 1.0f : 0.0f; }

  // Runs once, on the main thread, when the operation completes (at once if it already has).
  void OnComplete(std::function<void()> callback);

  // Stops the work in flight. The operation then never completes and its callbacks are
  // dropped; routines still waiting on it resume (IsAborted() tells them why). A second
  // Abort, or Abort after completion, does nothing.
  void Abort();
  [[nodiscard]] bool IsAborted() const { return aborted_; }

 protected:
  // Derived classes call this exactly once when the result is ready. Callbacks run, then
  // waiting routines are queued to resume.
  void Complete();
  // Derived classes stop their work here (close handles, drop buffers).
  virtual void OnAbort() {}

 private:
  friend class OperationWaiter;
  void ResumeWaiters();
  void AddWaiter(std::weak_ptr<OperationWaiter> waiter);
  void RemoveWaiter(const OperationWaiter* waiter);

  bool done_ = false;
  bool aborted_ = false;
  std::vector<std::function<void()>> callbacks_;
  std::vector<std::weak_ptr<OperationWaiter>> waiters_;
};

// A completion that someone else signals; handy for tests and simple bridges.
class ManualOperation final : public AsyncOperation {
 public:
  void Finish() {
    if (!IsDone() && !IsAborted()) Complete();
  }
};

}  // namespace hotstart
