// The first-run copy of 64 packed bundles of 16 MiB into an empty persistent folder, and
// the later start that finds every copy current, against the tools a user would compare:
//   - hotstart-update --network-res off (a child process) against `cp` of the same files
//     plus `sync`; goal: at least 0.8 times the peer's throughput;
//   - the copy run in this process on the updater's frame loop, capped at 60 frames a second
//     and uncapped, in pairs; goal: the frame cap does not set the pace (within 10%);
//   - the later start (the MD5 check of every copy) against `md5sum` of the copies; goal:
//     at least 1.0 times the peer's throughput;
//   - the peak resident memory of hotstart-update copying one bundle of 200 MB; goal: at
//     most 64 MiB.
// Every timed run starts from files in the page cache and a disk with nothing left to write.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <hotstart/core/Log.h>
#include <hotstart/core/Md5.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include "BenchRatio.h"
#include "CopySite.h"
#include "support/ChildProcess.h"
#include "support/PatchDocument.h"
#include "support/TempDir.h"
#include "updater/FrameLoop.h"
#include "updater/UpdateOptions.h"
#include "updater/UpdateRoad.h"
#include "updater/UpdateScene.h"

namespace hotstart::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 64;
constexpr std::size_t kFileBytes = 16 * 1024 * 1024;
constexpr std::size_t kBigBundleBytes = 200 * 1000 * 1000;
constexpr int kRepetitions = 5;

CopySite& Site() {
  static CopySite site(kFiles, kFileBytes);
  return site;
}

// Runs a program; the seconds it took, or a negative number when it failed.
double RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& log,
                  long* peakKilobytes = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  test::ChildProcess child(program, args, log);
  if (!child.Wait(600) || child.Status() != 0) return -1;
  if (peakKilobytes) *peakKilobytes = child.PeakKilobytes();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(benchmark::State& state, double seconds) {
  if (seconds < 0) {
    state.SkipWithError("the program failed");
    return;
  }
  state.SetIterationTime(seconds);
}

void BM_CpAndSync(benchmark::State& state) {
  for (auto _ : state) {
    Site().Reset();
    fs::create_directories(Site().Peer());
    std::vector<std::string> args = {"-c", "cp \"$@\" && sync", "cp"};
    args.insert(args.end(), Site().Files().begin(), Site().Files().end());
    args.push_back(Site().Peer().string());
    Report(state, RunProgram("/bin/sh", args, Site().Log()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFiles * kFileBytes));
}

void BM_HotstartUpdateCopy(benchmark::State& state) {
  for (auto _ : state) {
    Site().Reset();
    Report(state, RunProgram(HOTSTART_UPDATE, Site().Args(), Site().Log()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFiles * kFileBytes));
}

// The copy alone, from StartUnackFile to its callback, on the frame loop of hotstart-update.
// The copy alone, from StartUnackFile to its callback, on the frame loop of hotstart-update
// with frames of `frameSeconds` (0: uncapped); the seconds it took.
double CopyOnFrameLoop(double frameSeconds) {
  Site().Reset();
  Engine engine;
  UpdateRoad* host = UpdateScene::Build(engine, Site().Options());
  if (!host) return -1;
  HotPatchManager manager;
  manager.Init(host);
  bool done = false;
  const auto start = std::chrono::steady_clock::now();
  if (manager.ComputeUnPackFile()) manager.StartUnackFile([&done] { done = true; });
  FrameLoop::Run(
      engine, [&done] { return done; }, {}, frameSeconds);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Pairs of copies, one at 60 frames a second and one uncapped, in turn (which goes first
// alternates); the time is the capped one's, the ratio of each pair goes to g_capRatios.
std::vector<double> g_capRatios;

void BM_CopyOnFrameLoopCappedAndUncapped(benchmark::State& state) {
  Log::SetConsoleOutput(false);
  for (auto _ : state) {
    const bool cappedFirst = g_capRatios.size() % 2 == 0;
    const double first = CopyOnFrameLoop(cappedFirst ? 1.0 / 60.0 : 0.0);
    const double second = CopyOnFrameLoop(cappedFirst ? 0.0 : 1.0 / 60.0);
    const double capped = cappedFirst ? first : second;
    const double uncapped = cappedFirst ? second : first;
    if (capped < 0 || uncapped < 0) {
      state.SkipWithError("cannot build the update scene");
      break;
    }
    g_capRatios.push_back(capped / uncapped);
    state.SetIterationTime(capped);
    state.counters["capped_over_uncapped"] = capped / uncapped;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFiles * kFileBytes));
}

void BM_Md5sum(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::string> args;
    for (const auto& file : Site().Files())
      args.push_back((Site().Persistent() / "Origin" / fs::path(file).filename()).string());
    Report(state, RunProgram("/usr/bin/md5sum", args, Site().Log()));
  }
}

// Every copy is current: the start hashes them all and copies nothing.
void BM_HotstartUpdateLaterStart(benchmark::State& state) {
  for (auto _ : state) Report(state, RunProgram(HOTSTART_UPDATE, Site().Args(), Site().Log()));
}

long g_bigPeakKilobytes = 0;

void BM_HotstartUpdateCopyOf200MB(benchmark::State& state) {
  CopySite big(1, kBigBundleBytes);
  for (auto _ : state) {
    big.Reset();
    long peak = 0;
    Report(state, RunProgram(HOTSTART_UPDATE, big.Args(), big.Log(), &peak));
    g_bigPeakKilobytes = std::max(g_bigPeakKilobytes, peak);
  }
  state.counters["peak_MiB"] = static_cast<double>(g_bigPeakKilobytes) / 1024.0;
}

// The copies of the last copy run stay for the later start and md5sum, which run after it.
BENCHMARK(BM_CpAndSync)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOnFrameLoopCappedAndUncapped)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotstartUpdateCopy)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5sum)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotstartUpdateLaterStart)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotstartUpdateCopyOf200MB)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hotstart::bench

int main(int argc, char** argv) {
  using namespace hotstart::bench;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // One line per goal: ours against the peer, as the peer's time over ours (or ours over
  // the other, for the frame cap), with the goal's bound.
  struct Goal {
    const char* what;
    const char* ours;
    const char* peer;
    const char* peerName;
    bool atLeast;
    double bound;
  };
  const Goal goals[] = {
      {"first-run copy of 64 files of 16 MiB", "BM_HotstartUpdateCopy", "BM_CpAndSync", "cp + sync", true, 0.8},
      {"the copy on the frame loop at 60 frames a second", "BM_CopyOnFrameLoop/0", "BM_CopyOnFrameLoop/60", "uncapped",
       false, 1.1},
      {"later start, every copy current", "BM_HotstartUpdateLaterStart", "BM_Md5sum", "md5sum", true, 1.0},
  };
  for (const Goal& goal : goals) {
    const double ours = reporter.Seconds(goal.ours);
    const double peer = reporter.Seconds(goal.peer);
    if (ours <= 0 || peer <= 0) continue;
    const double ratio = peer / ours;
    const bool met = goal.atLeast ? ratio >= goal.bound : ratio <= goal.bound;
    std::printf("%s: %.2f s, %s %.2f s: %.2fx (goal: at %s %.2fx) %s\n", goal.what, goal.atLeast ? ours : peer,
                goal.peerName, goal.atLeast ? peer : ours, ratio, goal.atLeast ? "least" : "most", goal.bound,
                met ? "met" : "NOT MET");
  }
  if (!g_capRatios.empty()) {
    std::sort(g_capRatios.begin(), g_capRatios.end());
    const double ratio = g_capRatios[g_capRatios.size() / 2];
    std::printf(
        "the copy on the frame loop at 60 frames a second against uncapped, median of %zu pairs: %.2fx (goal: "
        "at most 1.10x) %s\n",
        g_capRatios.size(), ratio, ratio <= 1.1 ? "met" : "NOT MET");
  }
  if (g_bigPeakKilobytes > 0) {
    const double peak = static_cast<double>(g_bigPeakKilobytes) / 1024.0;
    std::printf(
        "peak resident memory copying one bundle of 200 MB: at most %.1f MiB (it counts what this process had "
        "resident when it started the child) (goal: at most 64 MiB) %s\n",
        peak, peak <= 64 ? "met" : "NOT MET");
  }
  return 0;
}
