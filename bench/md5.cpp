// File MD5 against the peer `openssl dgst -md5` on the same cached file (1 GiB unless
// HOTSTART_BENCH_BYTES says otherwise), in the same run: MD5Manager.BuildFileMd5 in this
// process, and `hotstart-pack md5` as a whole process (both programs started the same way).
// Target: at least 0.95x the peer's throughput. Run with --benchmark_repetitions=5; the
// summary uses medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>

#include <hotstart/foundation/MD5Manager.h>
#include "BenchFile.h"
#include "BenchRatio.h"

namespace {

// The first 32 characters that `command` prints: the digest, for both programs.
std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    ::pclose(pipe);
  }
  return out.substr(0, 32);
}

std::string Peer(const std::string& path) { return Run("openssl dgst -md5 -r '" + path + "'"); }
std::string Pack(const std::string& path) { return Run(std::string(HOTSTART_PACK) + " md5 '" + path + "'"); }

void BM_BuildFileMd5(benchmark::State& state) {
  auto path = hotstart::bench::BenchFile();
  for (auto _ : state) benchmark::DoNotOptimize(hotstart::MD5Manager::Instance().BuildFileMd5(path));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * hotstart::bench::BenchBytes()));
}
BENCHMARK(BM_BuildFileMd5)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpensslDgst(benchmark::State& state) {
  auto path = hotstart::bench::BenchFile();
  for (auto _ : state) benchmark::DoNotOptimize(Peer(path));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * hotstart::bench::BenchBytes()));
}
BENCHMARK(BM_OpensslDgst)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_HotstartPackMd5(benchmark::State& state) {
  auto path = hotstart::bench::BenchFile();
  for (auto _ : state) benchmark::DoNotOptimize(Pack(path));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * hotstart::bench::BenchBytes()));
}
BENCHMARK(BM_HotstartPackMd5)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto path = hotstart::bench::BenchFile();
  auto ours = hotstart::MD5Manager::Instance().BuildFileMd5(path).value_or("");  // also warms the cache
  if (ours != Peer(path) || ours != Pack(path)) {
    std::fprintf(stderr, "the digests differ\n");
    return 1;
  }
  hotstart::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double peer = reporter.Seconds("BM_OpensslDgst");
  for (const auto& [name, what] : {std::pair{"BM_BuildFileMd5", "BuildFileMd5"},
                                   std::pair{"BM_HotstartPackMd5", "hotstart-pack md5 (whole process)"}}) {
    const double mine = reporter.Seconds(name);
    if (mine > 0 && peer > 0)
      std::printf(
          "md5 of %llu bytes: %s %.3f s, openssl dgst -md5 %.3f s; throughput ours/peer %.2f (target >= "
          "0.95) %s\n",
          static_cast<unsigned long long>(hotstart::bench::BenchBytes()), what, mine, peer, peer / mine,
          peer / mine >= 0.95 ? "met" : "NOT MET");
  }
  benchmark::Shutdown();
  return 0;
}
