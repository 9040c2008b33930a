// The asynchronous loader and the wash-out on real encrypted bundles, on the engine's real
// clock.
//
// Loader: 1000 queued loads of small text assets, all high, all slow, and a third of each
// priority; every frame is timed (the loader is the frame's only work), so the longest
// stretch of work between two frame waits is the longest frame. Target: within the 20 ms
// budget plus one load; the frame count is printed beside the count that the pass order
// implies (one frame per load for the asset request, one more per pass that ends without a
// budget wait, one slow load a pass). A fourth queue of 1000 loads is answered by the cache
// (the assets were loaded synchronously while the loads waited) with 0.5 ms of caller work in
// each callback: no request wait, so only the budget breaks the stretch.
//
// Wash-out: one pass over 500 unreferenced assets, each in its own bundle, destroys the 250
// oldest; printed per item (median of 15 passes).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <hotstart/resources/ResourceManager.h>
#include "support/BundleScene.h"

namespace {

using hotstart::LoadResPriority;
using hotstart::test::BundleScene;
using Clock = std::chrono::steady_clock;

constexpr int kLoads = 1000;
constexpr int kWash = 500;

std::string SmallPath(int i) { return "Assets/GameData/Small" + std::to_string(i) + ".txt"; }
std::string WashPath(int i) { return "Assets/GameData/Wash" + std::to_string(i) + ".txt"; }

void WriteGame() {
  hotstart::AssetBundleConfig config;
  hotstart::AssetBundleWriter small;
  for (int i = 0; i < kLoads; ++i) {
    const std::string name = "Small" + std::to_string(i) + ".txt";
    BundleScene::AddEntry(config, name, "small");
    (void)small.AddText(name, std::string_view("small text asset"));
  }
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "small", small.Finish());
  for (int i = 0; i < kWash; ++i) {
    const std::string name = "Wash" + std::to_string(i) + ".txt";
    BundleScene::AddEntry(config, name, "wash" + std::to_string(i));
    hotstart::AssetBundleWriter bundle;
    (void)bundle.AddText(name, std::string_view("w"));
    BundleScene::WriteEncrypted(BundleScene::CopyFolder() / ("wash" + std::to_string(i)), bundle.Finish());
  }
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "assetbundleconfig", BundleScene::ConfigBundle(config));
}

class BenchCache : public hotstart::ResourceManager {
 public:
  using ResourceManager::ResourceManager;
  using ResourceManager::WashOut;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Spin(double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
  }
}

struct Queue {
  const char* name;
  std::vector<LoadResPriority> priorities;  // per load
  bool cachedMeanwhile = false;
  double callbackSeconds = 0;
};

// Frames the engine needs by the pass order when every load waits one frame for its request.
long ExpectedFrames(const Queue& q) {
  long highMiddle = 0, slow = 0;
  for (auto p : q.priorities) (p == LoadResPriority::RES_SLOW ? slow : highMiddle)++;
  return highMiddle + 2 * slow;
}

void RunQueue(BundleScene& scene, BenchCache& cache, const Queue& q) {
  cache.Init(scene.Host());
  int answered = 0;
  for (int i = 0; i < kLoads; ++i)
    cache.AsyncLoadResource(
        SmallPath(i),
        [&answered, &q](const std::string&, hotstart::Object* obj, const std::any&, const std::any&, const std::any&) {
          if (obj) ++answered;
          if (q.callbackSeconds > 0) Spin(q.callbackSeconds);
        },
        q.priorities[static_cast<std::size_t>(i)]);
  if (q.cachedMeanwhile)
    for (int i = 0; i < kLoads; ++i) (void)cache.LoadResource<hotstart::TextAsset>(SmallPath(i));

  std::vector<double> frames;
  while (answered < kLoads && frames.size() < 10u * kLoads) {
    const auto start = Clock::now();
    scene.GetEngine().RunFrame();
    frames.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  const double worst = *std::max_element(frames.begin(), frames.end());
  const std::string order =
      q.cachedMeanwhile ? "budget waits only" : "pass order: " + std::to_string(ExpectedFrames(q));
  std::printf("  %-34s %4d answered in %5zu frames (%s); stretch median %7.3f ms, worst %7.3f ms\n", q.name, answered,
              frames.size(), order.c_str(), Median(frames) * 1e3, worst * 1e3);
  for (int i = 0; i < kLoads; ++i)
    while (cache.ReleaseResouce(SmallPath(i), true)) {
    }
}

}  // namespace

int main() {
  hotstart::Log::SetConsoleOutput(false);
  BundleScene scene;
  WriteGame();
  if (!hotstart::AssetBundleManager::Instance().LoadAssetBundleConfig(true)) return 1;
  BenchCache cache(hotstart::AssetBundleManager::Instance(), hotstart::ObjectManager::Instance());

  std::vector<LoadResPriority> high(kLoads, LoadResPriority::RES_HIGHT);
  std::vector<LoadResPriority> slow(kLoads, LoadResPriority::RES_SLOW);
  std::vector<LoadResPriority> mixed;
  for (int i = 0; i < kLoads; ++i) mixed.push_back(static_cast<LoadResPriority>(i % 3));
  std::printf("asynchronous loader, %d queued loads of small assets:\n", kLoads);
  RunQueue(scene, cache, {"all high", high});
  RunQueue(scene, cache, {"all slow", slow});
  RunQueue(scene, cache, {"a third of each priority", mixed});
  RunQueue(scene, cache, {"cached meanwhile, 0.5 ms callbacks", high, true, 0.0005});

  std::vector<double> perItem;
  for (int round = 0; round < 15; ++round) {
    for (int i = 0; i < kWash; ++i) {
      (void)cache.LoadResource<hotstart::TextAsset>(WashPath(i));
      (void)cache.ReleaseResouce(WashPath(i));
    }
    const auto start = Clock::now();
    cache.WashOut();
    perItem.push_back(std::chrono::duration<double>(Clock::now() - start).count() / (kWash / 2));
    cache.ClearCache();
  }
  std::printf("wash-out pass of %d items (each in its own bundle, unloaded with it): median %.2f us per item\n",
              kWash / 2, Median(perItem) * 1e6);
  return 0;
}
