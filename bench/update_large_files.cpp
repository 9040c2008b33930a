// 64 patch files of 16 MiB from nginx on 127.0.0.1: the time of the hotstart-update program
// (the whole road, run as a child process) against `md5sum` of the same bytes (the digest is
// what the road cannot do without), against a libcurl loop that fetches the same files over
// one reused connection and writes them to disk, and the program's peak resident memory
// (the child's ru_maxrss from wait4). Goals: at most 1.25 times the md5sum time; at least
// 0.8 times the loop's throughput; at most 64 MiB resident.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "BenchRatio.h"
#include "PeerLoop.h"
#include "UpdateSite.h"
#include "support/ChildProcess.h"

namespace hotstart::bench {
namespace {

constexpr int kFiles = 64;
constexpr std::size_t kFileBytes = 16 * 1024 * 1024;
constexpr int kRepetitions = 5;

UpdateSite& Site() {
  static UpdateSite site(kFiles, kFileBytes);
  return site;
}

long g_peakKilobytes = 0;

void BM_CurlLoop(benchmark::State& state) { (void)RunPeerLoop(state, Site()); }

// Runs `program` once per iteration, timed as a whole process. The child's peak resident
// memory goes to `peakKilobytes` when given.
void TimeProgram(benchmark::State& state, const std::string& program, const std::vector<std::string>& args,
                 const std::string& log, bool reset, long* peakKilobytes = nullptr) {
  for (auto _ : state) {
    if (reset) Site().Reset();
    const auto start = std::chrono::steady_clock::now();
    test::ChildProcess child(program, args, log);
    if (!child.Wait(600) || child.Status() != 0) {
      state.SkipWithError((program + " failed; see " + log).c_str());
      break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (peakKilobytes) *peakKilobytes = std::max(*peakKilobytes, child.PeakKilobytes());
  }
  state.SetBytesProcessed(state.iterations() * Site().Bytes());
}

void BM_Md5sum(benchmark::State& state) {
  const std::string log = (Site().Persistent().parent_path() / "md5sum.log").string();
  TimeProgram(state, "/usr/bin/md5sum", Site().ServedFiles(), log, false);
}

void BM_HotstartUpdate(benchmark::State& state) {
  const std::string log = (Site().Persistent().parent_path() / "update.log").string();
  TimeProgram(state, HOTSTART_UPDATE, Site().Args(), log, true, &g_peakKilobytes);
  state.counters["peak_MiB"] = static_cast<double>(g_peakKilobytes) / 1024.0;
}

// One run per repetition; the summary takes the medians, which a shared machine's outliers
// move less than means.
BENCHMARK(BM_CurlLoop)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5sum)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotstartUpdate)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hotstart::bench

int main(int argc, char** argv) {
  using namespace hotstart::bench;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double curlSeconds = reporter.Seconds("BM_CurlLoop");
  const double updateSeconds = reporter.Seconds("BM_HotstartUpdate");
  const double md5sumSeconds = reporter.Seconds("BM_Md5sum");
  if (curlSeconds > 0 && updateSeconds > 0) {
    const double mib = static_cast<double>(Site().Bytes()) / (1024.0 * 1024.0);
    const double ratio = curlSeconds / updateSeconds;
    const double peak = static_cast<double>(g_peakKilobytes) / 1024.0;
    std::printf(
        "hotstart-update / curl loop throughput, %d files of 16 MiB: %.0f MiB/s / %.0f MiB/s = %.2fx (goal: at least "
        "0.80x) %s\n",
        kFiles, mib / updateSeconds, mib / curlSeconds, ratio, ratio >= 0.8 ? "met" : "NOT MET");
    if (md5sumSeconds > 0) {
      const double versus = updateSeconds / md5sumSeconds;
      std::printf("hotstart-update / md5sum of the same bytes: %.2f s / %.2f s = %.2fx (goal: at most 1.25x) %s\n",
                  updateSeconds, md5sumSeconds, versus, versus <= 1.25 ? "met" : "NOT MET");
    }
    std::printf(
        "hotstart-update peak resident memory (wait4 ru_maxrss of the child): %.1f MiB (goal: at most 64 MiB) %s\n",
        peak, peak <= 64 ? "met" : "NOT MET");
  }
  return 0;
}
