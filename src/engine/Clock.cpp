/*
 * Reads elapsed time from the steady clock, which system time changes do not affect, and wall
 * ticks from the system clock, which can jump when the time is set.
 */
#include <hotstart/engine/Clock.h>

namespace hotstart {

RealClock::RealClock() : start_(std::chrono::steady_clock::now()) {}

double RealClock::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::int64_t RealClock::WallTicks() const {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  // A tick is 1/10,000,000 s, so 1.5 s counts as 15,000,000; fractions of a tick are cut off.
  return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace hotstart
