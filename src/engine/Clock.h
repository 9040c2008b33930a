#pragma once
// Time sources. The engine reads a Clock at each frame start; RealtimeSinceStartup and
// WallTicks are read at the moment of the call. Tests drive a ManualClock by hand.

#include <chrono>
#include <cstdint>

namespace hotstart {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the clock was made; never goes backwards.
  [[nodiscard]] virtual double Seconds() const = 0;
  // Wall-clock ticks of 100 ns (a tick count to measure spans with, not a date).
  [[nodiscard]] virtual std::int64_t WallTicks() const = 0;
};

class RealClock final : public Clock {
 public:
  RealClock();
  [[nodiscard]] double Seconds() const override;
  [[nodiscard]] std::int64_t WallTicks() const override;

 private:
  std::chrono::steady_clock::time_point start_;
};

// Moves only when told. WallTicks follows Seconds (1 s = 10 000 000 ticks).
class ManualClock final : public Clock {
 public:
  [[nodiscard]] double Seconds() const override { return seconds_; }
  [[nodiscard]] std::int64_t WallTicks() const override { return static_cast<std::int64_t>(seconds_ * 1e7); }
  void Advance(double seconds) { seconds_ += seconds; }
  void Set(double seconds) { seconds_ = seconds; }

 private:
  double seconds_ = 0;
};

// The clocks as the frame sees them: values taken at the frame start, plus live readings.
struct FrameTime {
  double time = 0;               // game time at the frame start (scaled)
  double unscaledTime = 0;       // real time at the frame start
  double deltaTime = 0;          // scaled duration of the previous frame
  double unscaledDeltaTime = 0;  // real duration of the previous frame
  double timeScale = 1;          // factor from real to game time; 0 stops game time
  std::int64_t frameCount = 0;   // frames begun so far
};

}  // namespace hotstart
