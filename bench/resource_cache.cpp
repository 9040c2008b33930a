// The resource cache's synchronous path at 10^3 to 10^6 cached assets: LoadResource<T> that
// the cache answers, then ReleaseResouce by path, which parks the asset at the head of the
// unreferenced list again. Targets: time per operation flat across the sizes (printed as the
// ratio to 10^3) and no allocation once warm (printed per operation). Run with
// --benchmark_repetitions=5 on a quiet machine; the summary uses the medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <hotstart/engine/Clock.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/TextAsset.h>
#include <hotstart/resources/ResourceManager.h>
#include "AllocCount.h"
#include "BenchRatio.h"

namespace {

using hotstart::bench::Allocations;

constexpr std::size_t kPicks = 1 << 16;
const std::vector<long> kSizes = {1000, 10000, 100000, 1000000};
std::map<long, double> g_allocationsPerOp;

// A cache of `n` loaded assets, all unreferenced, as a game would have them after loading
// and releasing them once.
struct FilledCache {
  explicit FilledCache(std::size_t n)
      : cache(hotstart::AssetBundleManager::Instance(), hotstart::ObjectManager::Instance()) {
    paths.reserve(n);
    assets.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      paths.push_back("Assets/GameData/Tables/Table" + std::to_string(i) + ".bytes");
      assets.push_back(std::make_shared<hotstart::TextAsset>("Table" + std::to_string(i), hotstart::Bytes{1, 2, 3}));
      auto item = std::make_shared<hotstart::ResouceItem>();
      item->m_Crc = hotstart::Crc32::GetCrc32(paths.back());
      item->m_Obj = hotstart::Handle<hotstart::Object>(assets.back().get());
      item->m_Guid = assets.back()->InstanceId();
      item->SetRefCount(1);
      cache.AssetDic.emplace(item->m_Crc, item);
      cache.ReleaseResouce(paths.back());
    }
  }
  hotstart::Engine engine{std::make_shared<hotstart::RealClock>()};
  hotstart::ResourceManager cache;
  std::vector<std::string> paths;
  std::vector<std::shared_ptr<hotstart::TextAsset>> assets;
};

void LoadAndRelease(benchmark::State& state, long n) {
  FilledCache filled(static_cast<std::size_t>(n));
  std::mt19937_64 rng(11);
  std::vector<std::size_t> picks(kPicks);
  for (auto& p : picks) p = rng() % static_cast<std::size_t>(n);
  for (std::size_t k = 0; k < kPicks; ++k) {  // warm
    (void)filled.cache.LoadResource<hotstart::TextAsset>(filled.paths[picks[k]]);
    filled.cache.ReleaseResouce(filled.paths[picks[k]]);
  }
  std::size_t i = 0;
  const auto before = Allocations();
  for (auto _ : state) {
    const std::string& path = filled.paths[picks[i++ & (kPicks - 1)]];
    benchmark::DoNotOptimize(filled.cache.LoadResource<hotstart::TextAsset>(path));
    benchmark::DoNotOptimize(filled.cache.ReleaseResouce(path));
  }
  state.SetItemsProcessed(state.iterations() * 2);
  g_allocationsPerOp[n] = static_cast<double>(Allocations() - before) / static_cast<double>(state.iterations() * 2);
}

std::string Name(long n) { return "cache/load+release/" + std::to_string(n); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (long n : kSizes)
    benchmark::RegisterBenchmark(Name(n).c_str(), [n](benchmark::State& s) { LoadAndRelease(s, n); });
  hotstart::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("load from the cache + release by path (ns per operation; ratio to 10^3; allocations per operation):\n");
  const double first = reporter.Seconds(Name(kSizes.front()));
  for (long n : kSizes) {
    const double seconds = reporter.Seconds(Name(n));
    if (seconds <= 0 || first <= 0) continue;
    std::printf("  %8ld assets: %6.1f ns (x%.2f of 10^3), %.4f allocs\n", n, seconds * 1e9 / 2, seconds / first,
                g_allocationsPerOp[n]);
  }
  benchmark::Shutdown();
  return 0;
}
