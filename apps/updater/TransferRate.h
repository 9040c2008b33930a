#pragma once
// The rate at which an amount grows, over the last few seconds: samples of (time, amount so
// far) in, amount per second out.

#include <deque>
#include <utility>

namespace hotstart {

class TransferRate {
 public:
  explicit TransferRate(double windowSeconds = 3) : window_(windowSeconds) {}

  // Forgets every sample (a new amount starts).
  void Reset() { samples_.clear(); }
  // The amount at `seconds` (a clock that never goes back). An amount below the last one
  // starts over from it.
  void Add(double seconds, double amount);
  // Amount per second between the oldest sample within the window and the newest; 0 until
  // two samples lie at least a tenth of a second apart.
  [[nodiscard]] double PerSecond() const;

 private:
  double window_;
  std::deque<std::pair<double, double>> samples_;
};

}  // namespace hotstart
