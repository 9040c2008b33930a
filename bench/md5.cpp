// File MD5 against the peer `openssl dgst -md5` on the same cached file, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "BenchFile.h"
#include "foundation/MD5Manager.h"

namespace {

double Seconds(auto&& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hotstart::bench::BenchBytes()));
}
BENCHMARK(BM_BuildFileMd5)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpensslDgst(benchmark::State& state) {
  auto path = hotstart::bench::BenchFile();
  for (auto _ : state) benchmark::DoNotOptimize(Peer(path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hotstart::bench::BenchBytes()));
}
BENCHMARK(BM_OpensslDgst)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The ratio on the warm file: best of three each, ours over the peer's.
  auto path = hotstart::bench::BenchFile();
  std::string ours, theirs;
  double best = 1e30, peer = 1e30;
  for (int i = 0; i < 3; ++i) {
    best = std::min(best, Seconds([&] { ours = hotstart::MD5Manager::Instance().BuildFileMd5(path).value_or(""); }));
    peer = std::min(peer, Seconds([&] { theirs = Peer(path); }));
  }
  std::printf("md5 of %llu bytes: BuildFileMd5 %.3f s, openssl dgst -md5 %.3f s, ratio %.2f (%s)\n",
              static_cast<unsigned long long>(hotstart::bench::BenchBytes()), best, peer, best / peer,
              ours == theirs ? "digests agree" : "DIGESTS DIFFER");
  benchmark::Shutdown();
  return ours == theirs ? 0 : 1;
}
