#pragma once
// Whole-process timings for the start-up benchmarks: a program run to its end, measured from
// its start to its exit on the wall clock, in pairs against a peer so that the machine's
// drift falls on both.

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace hotstart::bench {

// Seconds from start to exit of `program` with `args`; throws when it fails or runs past
// `limitSeconds`. Its output goes to `log`.
inline double TimeProcess(const std::string& program, const std::vector<std::string>& args, const std::string& log,
                          int expectedStatus = 0, double limitSeconds = 120) {
  const auto start = std::chrono::steady_clock::now();
  test::ChildProcess child(program, args, log);
  if (!child.Wait(limitSeconds)) throw std::runtime_error(program + " ran past its limit");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (child.Status() != expectedStatus)
    throw std::runtime_error(program + " ended with status " + std::to_string(child.Status()) + "; see " + log);
  return seconds;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

}  // namespace hotstart::bench
