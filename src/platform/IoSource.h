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

}  // namespace hotstart
