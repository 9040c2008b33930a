// 1000 patch files of 4 KiB from nginx on 127.0.0.1: the whole road from CheckVersion to
// LoadOver (listing, GETs, writes, MD5, commits) against a libcurl loop that fetches the same
// files over one reused connection and writes them. Goal: at most 1.5 times the loop's time.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "PeerLoop.h"
#include "UpdateSite.h"

namespace hotstart::bench {
namespace {

constexpr int kFiles = 1000;
constexpr std::size_t kFileBytes = 4 * 1024;
constexpr int kIterations = 5;

UpdateSite& Site() {
  static UpdateSite site(kFiles, kFileBytes);
  return site;
}

double g_curlSeconds = 0;
double g_roadSeconds = 0;

void BM_CurlLoop(benchmark::State& state) { g_curlSeconds = RunPeerLoop(state, Site()); }

void BM_UpdateRoad(benchmark::State& state) {
  InProcessRoad road(Site());
  double total = 0;
  for (auto _ : state) {
    Site().Reset();
    const double seconds = road.Run();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  g_roadSeconds = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * Site().Bytes());
}

BENCHMARK(BM_CurlLoop)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateRoad)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hotstart::bench

int main(int argc, char** argv) {
  using namespace hotstart::bench;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_curlSeconds > 0 && g_roadSeconds > 0) {
    const double ratio = g_roadSeconds / g_curlSeconds;
    std::printf("update road / curl loop, %d files of %zu KiB: %.1f ms / %.1f ms = %.2fx (goal: at most 1.50x) %s\n",
                kFiles, kFileBytes / 1024, g_roadSeconds * 1e3, g_curlSeconds * 1e3, ratio,
                ratio <= 1.5 ? "met" : "NOT MET");
  }
  return 0;
}
