// Loading a bundle configuration of 20000 entries into a fresh manager (decrypt, read the
// bundle, bind the object graph, fill the table), its peak heap use during the load (the
// table it leaves included), and look-ups by key against table size. Goals for 20000
// entries: at most 50 ms (the median of --benchmark_repetitions), a peak heap of at most
// four times the configuration file.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <random>

#include <hotstart/core/Log.h>
#include <hotstart/engine/AssetBundleWriter.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/Crc32.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/hotpatch/VerInfo.h>
#include <hotstart/resources/AssetBundleConfig.h>
#include <hotstart/resources/AssetBundleManager.h>
#include "BenchRatio.h"

// Heap bytes in use and their high-water mark, for the peak-memory counter. The replaced
// global operators allocate with malloc; GCC cannot see that pairing through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::int64_t> g_heapNow{0};
std::atomic<std::int64_t> g_heapPeak{0};

void* Track(void* p) {
  if (!p) throw std::bad_alloc();
  const auto now = g_heapNow += static_cast<std::int64_t>(malloc_usable_size(p));
  for (auto peak = g_heapPeak.load(); now > peak && !g_heapPeak.compare_exchange_weak(peak, now);) {
  }
  return p;
}
void Untrack(void* p) {
  if (!p) return;
  g_heapNow -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return Track(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n) { return Track(std::malloc(n ? n : 1)); }
void operator delete(void* p) noexcept { Untrack(p); }
void operator delete[](void* p) noexcept { Untrack(p); }
void operator delete(void* p, std::size_t) noexcept { Untrack(p); }
void operator delete[](void* p, std::size_t) noexcept { Untrack(p); }

namespace {

using namespace hotstart;

class Manager : public AssetBundleManager {
 public:
  using AssetBundleManager::AssetBundleManager;
};

struct Scene {
  explicit Scene(int entries) {
    Log::SetConsoleOutput(false);
    // One folder for every size: the hot-patch manager keeps the first engine's folders.
    folder = std::filesystem::temp_directory_path() / "hotstart-bench-config";
    std::filesystem::create_directories(folder / "persistent/Origin");
    engine.App().persistentDataPath = (folder / "persistent").string();
    engine.App().streamingAssetsPath = (folder / "StreamingAssets").string();
    engine.CreateObject(VerInfo::kObjectName)->AddComponent<VerInfo>();
    (void)HotPatchManager::Instance();
    WriteConfig(entries);
  }
  ~Scene() { std::filesystem::remove_all(folder); }

  void WriteConfig(int entries) {
    std::mt19937 rng(7);
    AssetBundleConfig config;
    config.ABList.reserve(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
      std::string bundle = "bundle" + std::to_string(i % 400);
      std::string name = "Asset" + std::to_string(i) + ".prefab";
      std::string path = "Assets/GameData/Prefabs/Group" + std::to_string(i % 50) + "/" + name;
      std::vector<std::string> deps;
      for (unsigned d = rng() % 3; d > 0; --d) deps.push_back("shared" + std::to_string(rng() % 40));
      keys.push_back(Crc32::GetCrc32(path));
      config.ABList.push_back({path, keys.back(), bundle, name, deps});
    }
    auto graph = WriteAssetBundleConfig(config);
    AssetBundleWriter writer;
    (void)writer.AddText("assetbundleconfig.bytes", graph.Value());
    auto cipher = AES::AESEncrypt(writer.Finish(), CryptoSettings::BundlePassPhrase());
    Bytes file(AES::kTag.begin(), AES::kTag.end());
    file.insert(file.end(), cipher->begin(), cipher->end());
    fileBytes = file.size();
    (void)FileTool::ReplaceFile((folder / "persistent/Origin/assetbundleconfig").string(), file);
  }

  std::filesystem::path folder;
  Engine engine;
  std::vector<std::uint32_t> keys;
  std::size_t fileBytes = 0;
};

struct LoadFigures {
  std::size_t fileBytes = 0;
  std::int64_t peakHeap = 0;
  std::int64_t tableHeap = 0;
};
std::map<int, LoadFigures> g_loads;

void BM_LoadAssetBundleConfig(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  Scene scene(entries);
  LoadFigures& figures = g_loads[entries];
  figures.fileBytes = scene.fileBytes;
  for (auto _ : state) {
    state.PauseTiming();
    auto manager = std::make_unique<Manager>();
    const auto before = g_heapNow.load();
    g_heapPeak = before;
    state.ResumeTiming();
    if (!manager->LoadAssetBundleConfig(true)) state.SkipWithError("the configuration did not load");
    state.PauseTiming();
    figures.peakHeap = std::max(figures.peakHeap, g_heapPeak.load() - before);
    figures.tableHeap = g_heapNow.load() - before;
    manager.reset();
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["file_KiB"] = static_cast<double>(scene.fileBytes) / 1024.0;
  state.counters["peak_heap_MiB"] = static_cast<double>(figures.peakHeap) / (1024.0 * 1024.0);
  state.counters["table_heap_MiB"] = static_cast<double>(figures.tableHeap) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LoadAssetBundleConfig)->Arg(20000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_FindResourceItmeByKey(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  Manager manager;
  if (!manager.LoadAssetBundleConfig(true)) state.SkipWithError("the configuration did not load");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager.FindResourceItme(scene.keys[i]));
    if (++i == scene.keys.size()) i = 0;
  }
}
BENCHMARK(BM_FindResourceItmeByKey)->Arg(2000)->Arg(20000);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  hotstart::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double seconds = reporter.Seconds("BM_LoadAssetBundleConfig/20000");
  const auto it = g_loads.find(20000);
  if (seconds > 0 && it != g_loads.end()) {
    const double mib = 1024.0 * 1024.0;
    const double file = static_cast<double>(it->second.fileBytes);
    const double peak = static_cast<double>(it->second.peakHeap);
    std::printf("configuration of 20000 entries (%.2f MiB): load %.1f ms (goal: at most 50 ms) %s\n", file / mib,
                seconds * 1e3, seconds <= 0.050 ? "met" : "NOT MET");
    std::printf("peak heap of the load %.2f MiB, the table it leaves %.2f MiB: %.2fx the file (goal: at most 4x) %s\n",
                peak / mib, static_cast<double>(it->second.tableHeap) / mib, peak / file,
                peak <= 4 * file ? "met" : "NOT MET");
  }
  return 0;
}
