/*
 * Holds the suspend side of routines: an awaiter records in the RoutineState what the routine
 * waits for, and the engine resumes it later. The promise's state pointer must therefore be set
 * before the body reaches its first wait.
 */
#include <hotstart/engine/Routine.h>

#include <exception>
#include <string>
#include <typeinfo>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>

namespace hotstart {

void Routine::promise_type::unhandled_exception() {
  std::string host = "?";
  if (state)
    if (Component* component = state->host_.Get(); component && component->Owner()) host = component->Owner()->Name();
  try {
    // Rethrows the exception in flight to learn its type; both handlers swallow it, so the
    // coroutine goes on to its final suspend.
    throw;
  } catch (const std::exception& e) {
    Log::Error("routine on '" + host + "' failed: " + DescribeError(e));
  } catch (...) {
    Log::Error("routine on '" + host + "' failed: unknown error");
  }
}

void NextFrame::await_suspend(Routine::Handle h) const {
  RoutineState& s = *h.promise().state;
  s.wait_ = RoutineState::Wait::Frame;
  s.resumeFrame_ = s.engine_->Time().frameCount + 1;
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
  RoutineState& s = *h.promise().state;
  s.wait_ = RoutineState::Wait::Seconds;
  s.resumeFrame_ = s.engine_->Time().frameCount + 1;
  // At game time 10 with 1.5 seconds, this stores 11.5.
  s.resumeTime_ = s.engine_->Time().time + seconds;
}

void RoutineState::OperationEnded() { engine_->ScheduleResume(shared_from_this()); }

bool OperationAwaiter::await_ready() const noexcept {
  // A null operation counts as ready, which lets await_suspend dereference it unchecked.
  return !operation || operation->IsDone() || operation->IsAborted();
}

void OperationAwaiter::await_suspend(Routine::Handle h) const {
  RoutineState& s = *h.promise().state;
  s.wait_ = RoutineState::Wait::Operation;
  s.operation_ = operation;
  RoutineState::WaitFor(*operation, s.weak_from_this());
}

void RoutineAwaiter::await_suspend(Routine::Handle h) const {
  RoutineState& s = *h.promise().state;
  s.wait_ = RoutineState::Wait::Routine;
  // Held weakly, so waiting on a routine does not keep the waiter's record alive.
  target->joiners_.push_back(s.weak_from_this());
}

}  // namespace hotstart
