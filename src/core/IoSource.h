#pragma once
// Input and output that the frame loop drives (the HTTP client, file reads). The engine
// calls Poll() at the start of every frame and again whenever Wait() returns, so work that
// finishes between frames is handled at once instead of on the next frame.

namespace hotstart {

class IoSource {
 public:
  virtual ~IoSource() = default;
  // Advance transfers without blocking; complete finished operations (their callbacks run here).
  virtual void Poll() = 0;
  // True while operations are in flight.
  [[nodiscard]] virtual bool Busy() const = 0;
  // Block for at most `seconds` until there is something for Poll() to do.
  virtual void Wait(double seconds) = 0;
};

// The loop that polls registered sources (the engine's frame loop). Current() is the one
// that last made itself current (the engine most recently made and still alive), nullptr
// when there is none. Main thread only.
class IoLoop {
 public:
  // Registered sources are polled every frame; the caller keeps them alive until removed.
  virtual void AddIoSource(IoSource* source) = 0;
  virtual void RemoveIoSource(IoSource* source) = 0;

  [[nodiscard]] static IoLoop* Current();

 protected:
  IoLoop() = default;
  ~IoLoop() = default;
  IoLoop(const IoLoop&) = delete;
  IoLoop& operator=(const IoLoop&) = delete;
  static void SetCurrent(IoLoop* loop);
};

}  // namespace hotstart
