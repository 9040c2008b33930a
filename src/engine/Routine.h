#pragma once
// Resumable step routines as C++20 coroutines.
//
//   Routine Fetch(std::shared_ptr<HttpRequest> request) {
//     co_await NextFrame{};          // resumes in the next frame's routine phase
//     co_await WaitSeconds{1.5};     // resumes once game time has moved on 1.5 s
//     co_await request;              // resumes as soon as the request completes
//     co_await other->StartRoutine(Step());  // starts another routine, waits until it ended
//   }
//   host->StartRoutine(Fetch(request));
//
// A routine runs at once up to its first wait when started. It ends when its body returns,
// when an error escapes it (logged at error level; only that routine ends), or when it is
// stopped: by StopRoutine, or for good when its host component is destroyed or the host's
// object deactivated. A stopped routine's frame is destroyed (its locals with it) and an
// operation it was waiting on is aborted; nothing after its current wait runs. Capture
// nothing in coroutine lambdas: pass values as parameters, which the frame keeps.

#include <coroutine>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include <hotstart/core/AsyncOperation.h>
#include <hotstart/engine/Object.h>

namespace hotstart {

class AsyncOperation;
class Component;
class Engine;
class RoutineState;

class Routine {
 public:
  struct promise_type {
    RoutineState* state = nullptr;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  Routine& operator=(Routine&&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

 private:
  friend class Engine;
  explicit Routine(Handle handle) : handle_(handle) {}
  Handle Release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }
  Handle handle_;
};

// The engine's record of one started routine.
class RoutineState : public OperationWaiter, public std::enable_shared_from_this<RoutineState> {
 public:
  enum class Wait { None, Frame, Seconds, Operation, Routine };
  [[nodiscard]] bool Ended() const { return ended_; }

 private:
  friend class Engine;
  friend struct NextFrame;
  friend struct WaitSeconds;
  friend struct OperationAwaiter;
  friend struct RoutineAwaiter;
  friend struct Routine::promise_type;

  // An operation it waited for ended: the engine resumes it.
  void OperationEnded() override;

  Engine* engine_ = nullptr;
  Handle<Component> host_;
  std::coroutine_handle<> frame_;
  Wait wait_ = Wait::None;
  std::int64_t resumeFrame_ = 0;
  double resumeTime_ = 0;
  std::weak_ptr<AsyncOperation> operation_;
  std::vector<std::weak_ptr<RoutineState>> joiners_;
  bool running_ = false;
  bool ended_ = false;
  bool stopRequested_ = false;
  bool queued_ = false;
};

// What StartRoutine gives back: tells whether the routine ended; `co_await` it to wait for that.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineState> state) : state_(std::move(state)) {}
  // True when it ended, was stopped, or never started.
  [[nodiscard]] bool Ended() const { return !state_ || state_->Ended(); }
  [[nodiscard]] const std::shared_ptr<RoutineState>& State() const { return state_; }

 private:
  std::shared_ptr<RoutineState> state_;
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Game time (scaled).
struct WaitSeconds {
  double seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct OperationAwaiter {
  std::shared_ptr<AsyncOperation> operation;
  bool await_ready() const noexcept;
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct RoutineAwaiter {
  std::shared_ptr<RoutineState> target;
  bool await_ready() const noexcept { return !target || target->Ended(); }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

template <class Op>
requires std::is_base_of_v<AsyncOperation, Op> OperationAwaiter
operator co_await(const std::shared_ptr<Op>& operation) {
  return OperationAwaiter{operation};
}
inline RoutineAwaiter operator co_await(const RoutineHandle& routine) { return RoutineAwaiter{routine.State()}; }

}  // namespace hotstart
