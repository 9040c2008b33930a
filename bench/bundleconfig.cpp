// Loading a bundle configuration of 20000 entries (decrypt, read the bundle, read the
// object graph, fill the table), its peak heap use, and look-ups by key against table size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>

#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/Crc32.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/hotpatch/VerInfo.h>
#include <hotstart/platform/AssetBundleWriter.h>
#include <hotstart/platform/Engine.h>
#include <hotstart/platform/Log.h>
#include <hotstart/resources/AssetBundleConfig.h>
#include <hotstart/resources/AssetBundleManager.h>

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
    folder = std::filesystem::temp_directory_path() / ("hotstart-bench-config-" + std::to_string(entries));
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

void BM_LoadAssetBundleConfig(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  Manager manager;
  std::int64_t peak = 0;
  for (auto _ : state) {
    const auto before = g_heapNow.load();
    g_heapPeak = before;
    if (!manager.LoadAssetBundleConfig(true)) state.SkipWithError("the configuration did not load");
    peak = std::max(peak, g_heapPeak.load() - before);
  }
  state.counters["entries"] = static_cast<double>(state.range(0));
  state.counters["file_KiB"] = static_cast<double>(scene.fileBytes) / 1024.0;
  state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["table_heap_MiB"] = 0;  // filled below
  const auto beforeTable = g_heapNow.load();
  {
    Manager fresh;
    (void)fresh.LoadAssetBundleConfig(true);
    state.counters["table_heap_MiB"] = static_cast<double>(g_heapNow.load() - beforeTable) / (1024.0 * 1024.0);
  }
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

BENCHMARK_MAIN();
