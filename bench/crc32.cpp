// Asset-key CRC against zlib's crc32 over the same buffers, in the same run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "foundation/Crc32.h"

namespace {

std::string Buffer(std::size_t size) {
  std::mt19937 rng(3);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  return data;
}

// A typical asset path and a large block.
const std::string kPath = "Assets/GameData/Prefabs/UI/Windows/MainMenuPanel.prefab";

void BM_GetCrc32Path(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(hotstart::Crc32::GetCrc32(kPath));
}
BENCHMARK(BM_GetCrc32Path);

void BM_ZlibPath(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef*>(kPath.data()), static_cast<uInt>(kPath.size())));
}
BENCHMARK(BM_ZlibPath);

void BM_GetCrc32Block(benchmark::State& state) {
  auto data = Buffer(1 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(hotstart::Crc32::GetCrc32(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_GetCrc32Block);

void BM_ZlibBlock(benchmark::State& state) {
  auto data = Buffer(1 << 20);
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ZlibBlock);

template <typename F>
double NsPerCall(int calls, F&& f) {
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f();
    best = std::min(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto block = Buffer(1 << 20);
  volatile std::uint32_t sink = 0;
  double oursPath = NsPerCall(1 << 20, [&] { sink = sink + hotstart::Crc32::GetCrc32(kPath); });
  double zlibPath = NsPerCall(1 << 20, [&] {
    sink = sink + static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(kPath.data()), static_cast<uInt>(kPath.size())));
  });
  double oursBlock = NsPerCall(64, [&] { sink = sink + hotstart::Crc32::GetCrc32(block); });
  double zlibBlock = NsPerCall(64, [&] {
    sink = sink + static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size())));
  });
  std::printf("crc32 path of %zu bytes: GetCrc32 %.1f ns, zlib %.1f ns, ratio %.2f\n", kPath.size(), oursPath, zlibPath,
              oursPath / zlibPath);
  std::printf("crc32 1 MiB block: GetCrc32 %.0f us, zlib %.0f us, ratio %.2f\n", oursBlock / 1000, zlibBlock / 1000,
              oursBlock / zlibBlock);
  benchmark::Shutdown();
  return 0;
}
