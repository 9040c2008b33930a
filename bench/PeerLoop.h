#pragma once
// The peer both update benchmarks measure against: the libcurl loop over the site's files,
// timed per iteration from a clean download folder. Returns the mean seconds.

#include <benchmark/benchmark.h>

#include <chrono>

#include "CurlLoop.h"
#include "UpdateSite.h"

namespace hotstart::bench {

inline double RunPeerLoop(benchmark::State& state, UpdateSite& site) {
  CurlLoop loop;
  double total = 0;
  for (auto _ : state) {
    site.Reset();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(loop.Fetch(site.Urls(), site.Peer()));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.SetBytesProcessed(state.iterations() * site.Bytes());
  return total / static_cast<double>(state.iterations());
}

}  // namespace hotstart::bench
