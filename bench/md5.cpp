// File MD5: MD5Manager.BuildFileMd5 against the peer `openssl dgst -md5` on the same cached
// file (1 GiB unless HOTSTART_BENCH_BYTES says otherwise), in the same run. Target: at least
// 0.95x the peer's throughput. Run with --benchmark_repetitions=5; the summary uses medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <hotstart/foundation/MD5Manager.h>
#include "BenchFile.h"
#include "BenchRatio.h"

namespace {

std::string Peer(const std::string& path) {
  std::string command = "openssl dgst -md5 -r '" + path + "'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    ::pclose(pipe);
  }
  return out.substr(0, 32);
}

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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto path = hotstart::bench::BenchFile();
  auto ours = hotstart::MD5Manager::Instance().BuildFileMd5(path).value_or("");  // also warms the cache
  if (ours != Peer(path)) {
    std::fprintf(stderr, "the digests differ\n");
    return 1;
  }
  hotstart::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double mine = reporter.Seconds("BM_BuildFileMd5");
  double peer = reporter.Seconds("BM_OpensslDgst");
  if (mine > 0 && peer > 0)
    std::printf(
        "md5 of %llu bytes: BuildFileMd5 %.3f s, openssl dgst -md5 %.3f s; throughput ours/peer %.2f (target >= "
        "0.95)\n",
        static_cast<unsigned long long>(hotstart::bench::BenchBytes()), mine, peer, peer / mine);
  benchmark::Shutdown();
  return 0;
}
