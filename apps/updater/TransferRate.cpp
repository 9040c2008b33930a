#include "updater/TransferRate.h"

namespace hotstart {

void TransferRate::Add(double seconds, double amount) {
  if (!samples_.empty() && amount < samples_.back().second) samples_.clear();
  samples_.emplace_back(seconds, amount);
  // Keep one sample at or before the window's start, so the span covers the whole window.
  while (samples_.size() > 2 && samples_[1].first <= seconds - window_) samples_.pop_front();
}

double TransferRate::PerSecond() const {
  if (samples_.size() < 2) return 0;
  const auto& [firstTime, firstAmount] = samples_.front();
  const auto& [lastTime, lastAmount] = samples_.back();
  const double span = lastTime - firstTime;
  return span >= 0.1 ? (lastAmount - firstAmount) / span : 0;
}

}  // namespace hotstart
