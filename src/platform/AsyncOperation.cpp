#include <hotstart/platform/AsyncOperation.h>

#include <algorithm>

#include <hotstart/platform/Engine.h>

namespace hotstart {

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
  auto callbacks = std::move(callbacks_);
  callbacks_.clear();
  for (auto& callback : callbacks) callback();
  ResumeWaiters();
}

void AsyncOperation::ResumeWaiters() {
  auto waiters = std::move(waiters_);
  waiters_.clear();
  for (auto& weak : waiters)
    if (auto routine = weak.lock()) routine->engine_->ScheduleResume(routine);
}

void AsyncOperation::AddWaiter(const std::shared_ptr<RoutineState>& routine) { waiters_.push_back(routine); }

void AsyncOperation::RemoveWaiter(const RoutineState* routine) {
  std::erase_if(waiters_, [routine](const auto& weak) {
    auto locked = weak.lock();
    return !locked || locked.get() == routine;
  });
}

}  // namespace hotstart
