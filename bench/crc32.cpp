// Asset keys: GetCrc32 of 43-byte asset paths (target: at most 15 ns a key) and of 1 MiB
// blocks against zlib's crc32 on the same buffers in the same run (target: at least 0.9x
// zlib's throughput). Run with --benchmark_repetitions=5 on a quiet machine; the summary
// uses the medians.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <hotstart/foundation/Crc32.h>
#include "BenchRatio.h"

namespace {

constexpr std::size_t kPathBytes = 43;
// Must stay at 10000 or below: a five-digit index makes the unpadded path 44 bytes, and the
// unsigned padding length in Paths() would wrap.
constexpr std::size_t kPaths = 256;

// Distinct asset paths of exactly 43 bytes, as the bundle configuration holds them.
const std::vector<std::string>& Paths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < kPaths; ++i) {
      std::string p = "Assets/GameData/Prefabs/UI/Panel" + std::to_string(i) + ".prefab";
      // Offset 27 is just past "UI/", so the padding lands before "Panel". For index 7 the path
      // has 40 bytes and gets three x's; for index 255 it has 42 and gets one.
      p.insert(27, std::string(kPathBytes - p.size(), 'x'));
      out.push_back(std::move(p));
    }
    return out;
  }();
  return paths;
}

// One 1 MiB buffer built on first call and then shared, so both block benchmarks read the same
// bytes. The fixed seed repeats the content from run to run.
const std::string& Block() {
  static const std::string data = [] {
    std::mt19937 rng(3);
    std::string d(1 << 20, '\0');
    for (char& c : d) c = static_cast<char>(rng());
    return d;
  }();
  return data;
}

std::uint32_t Zlib(const std::string& s) {
  // Zero is the starting value of a new zlib checksum, and crc32_z takes the length as a size_t.
  return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(s.data()), s.size()));
}

void BM_GetCrc32Path43(benchmark::State& state) {
  const auto& paths = Paths();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hotstart::Crc32::GetCrc32(paths[i]));
    // Wraps from 255 to 0. The zlib loop steps the same way, so both times carry the same indexing
    // cost.
    i = (i + 1) % kPaths;
  }
}
BENCHMARK(BM_GetCrc32Path43);

void BM_ZlibPath43(benchmark::State& state) {
  const auto& paths = Paths();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Zlib(paths[i]));
    i = (i + 1) % kPaths;
  }
}
BENCHMARK(BM_ZlibPath43);

void BM_GetCrc32Block(benchmark::State& state) {
  const auto& data = Block();
  for (auto _ : state) benchmark::DoNotOptimize(hotstart::Crc32::GetCrc32(data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_GetCrc32Block)->Unit(benchmark::kMicrosecond);

void BM_ZlibBlock(benchmark::State& state) {
  const auto& data = Block();
  for (auto _ : state) benchmark::DoNotOptimize(Zlib(data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ZlibBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Compares both implementations on every input before timing; a mismatch exits with 1 and no
  // benchmark runs. These calls also build the static data outside the timed loops.
  for (const auto& p : Paths())
    if (p.size() != kPathBytes || hotstart::Crc32::GetCrc32(p) != Zlib(p)) return 1;
  if (hotstart::Crc32::GetCrc32(Block()) != Zlib(Block())) return 1;
  hotstart::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double path = reporter.Seconds("BM_GetCrc32Path43") * 1e9;
  double zlibPath = reporter.Seconds("BM_ZlibPath43") * 1e9;
  double block = reporter.Seconds("BM_GetCrc32Block");
  double zlibBlock = reporter.Seconds("BM_ZlibBlock");
  // Both times must be positive, which also rules out a zero divisor. Throughput is the inverse of
  // time, so zlib's time goes on top: 12 ns against our 10 ns gives 1.20.
  if (path > 0 && zlibPath > 0)
    std::printf(
        "crc32 of %zu-byte paths: GetCrc32 %.1f ns a key (target <= 15), zlib %.1f ns; throughput ours/zlib %.2f\n",
        kPathBytes, path, zlibPath, zlibPath / path);
  if (block > 0 && zlibBlock > 0)
    std::printf("crc32 of 1 MiB blocks: GetCrc32 %.0f us, zlib %.0f us; throughput ours/zlib %.2f (target >= 0.90)\n",
                block * 1e6, zlibBlock * 1e6, zlibBlock / block);
  benchmark::Shutdown();
  return 0;
}
