/*
 * Ends an operation once, by completion or by abort, and tells whoever waits for it. Either end
 * sets its flag before any outside code runs, so a nested Complete() or Abort() returns at once.
 * Waiters are held weakly, and a destroyed one is skipped.
 */
#include <hotstart/core/AsyncOperation.h>

#include <algorithm>

namespace hotstart {

void OperationWaiter::WaitFor(AsyncOperation& operation, std::weak_ptr<OperationWaiter> waiter) {
  operation.AddWaiter(std::move(waiter));
}

void OperationWaiter::StopWaiting(AsyncOperation& operation, const OperationWaiter* waiter) {
  operation.RemoveWaiter(waiter);
}

void AsyncOperation::OnComplete(std::function<void()> callback) {
  if (done_) {
    callback();
  } else if (!aborted_) {
    callbacks_.push_back(std::move(callback));
  }
}

void AsyncOperation::Abort() {
  if (done_ || aborted_) return;
  aborted_ = true;
  callbacks_.clear();
  OnAbort();
  // Routines still waiting (someone else aborted it) resume and can see IsAborted().
  ResumeWaiters();
}

void AsyncOperation::Complete() {
  if (done_ || aborted_) return;
  done_ = true;
  // Moved out first: a callback that calls OnComplete() finds done_ set and runs its own at once.
  auto callbacks = std::move(callbacks_);
  callbacks_.clear();
  for (auto& callback : callbacks) callback();
  ResumeWaiters();
}

void AsyncOperation::ResumeWaiters() {
  // Taken out first, so OperationEnded() may add or remove waiters without disturbing this loop.
  auto waiters = std::move(waiters_);
  waiters_.clear();
  for (auto& weak : waiters)
    if (auto waiter = weak.lock()) waiter->OperationEnded();
}

void AsyncOperation::AddWaiter(std::weak_ptr<OperationWaiter> waiter) { waiters_.push_back(std::move(waiter)); }

void AsyncOperation::RemoveWaiter(const OperationWaiter* waiter) {
  // Expired entries go too.
  std::erase_if(waiters_, [waiter](const auto& weak) {
    auto locked = weak.lock();
    return !locked || locked.get() == waiter;
  });
}

}  // namespace hotstart
