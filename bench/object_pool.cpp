// Pooled instantiation: taking a clone of a 50-node template from the pool against making a
// fresh one (the peer), restoring a recording per point, giving back and taking again up to
// 10^4 clones, and skipping up to 10^4 pooled clones that died elsewhere. The template sits in the resource cache, so
// no bundle is read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/ObjectData.h>
#include <hotstart/foundation/Crc32.h>
#include <hotstart/resources/AssetBundleManager.h>
#include <hotstart/resources/ObjectManager.h>
#include <hotstart/resources/OfflineData.h>
#include <hotstart/resources/ResourceManager.h>
#include "BenchRatio.h"

namespace {

using namespace hotstart;
using Clock = std::chrono::steady_clock;

const std::string kPath = "Assets/GameData/Bench.prefab";
constexpr int kBatch = 100;

// A recorded template of `nodes` nodes: the root, then groups of up to 9 children below
// children of the root.
std::shared_ptr<SceneObject> Template(int nodes) {
  nlohmann::json root = {
      {"name", "Bench"}, {"components", {{{"type", "OfflineData"}}}}, {"children", nlohmann::json::array()}};
  int made = 1;
  while (made < nodes) {
    nlohmann::json group = {
        {"name", std::string("g").append(std::to_string(made))},  // not "g" + ...: GCC 12 -O3 warns falsely
        {"position", {1, 2, 3}},
        {"children", nlohmann::json::array()}};
    ++made;
    for (int i = 0; i < 9 && made < nodes; ++i, ++made)
      group["children"].push_back({{"name", std::string("n").append(std::to_string(made))}, {"scale", {2, 2, 2}}});
    root["children"].push_back(std::move(group));
  }
  auto built = ObjectData::BuildTemplate(root);
  if (!built) throw std::runtime_error(built.Error());
  built.Value()->GetComponent<OfflineData>()->BindData();
  return built.Value();
}

struct Scene {
  explicit Scene(int nodes) : original(Template(nodes)) {
    Log::SetConsoleOutput(false);
    objects.SetResourceManager(&cache);
    SceneObject* recycle = engine.CreateObject("RecyclePoolTrs");
    recycle->SetActive(false);
    objects.Init(recycle, engine.CreateObject("SceneTrs"));
    auto item = std::make_shared<ResouceItem>();
    item->m_Crc = Crc32::GetCrc32(kPath);
    item->m_AssetName = "Bench.prefab";
    item->m_Obj = Handle<Object>(original);
    cache.AssetDic[item->m_Crc] = item;
  }
  ~Scene() { objects.SetResourceManager(nullptr); }

  Engine engine{std::make_shared<ManualClock>()};
  std::shared_ptr<SceneObject> original;
  ObjectManager objects;
  AssetBundleManager bundles;
  ResourceManager cache{bundles, objects};
};

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Each iteration is timed by hand over the calls it measures; main() prints the figures per
// call, per point and per operation.

// kBatch InstantiateObject calls that make new clones (the pool is empty).
void BM_FreshInstantiation(benchmark::State& state) {
  Scene scene(50);
  std::vector<SceneObject*> clones;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) clones.push_back(scene.objects.InstantiateObject(kPath));
    state.SetIterationTime(Seconds(start));
    for (SceneObject* clone : clones) scene.objects.ReleaseObject(clone, 0);
    scene.engine.ApplyPendingDestroys();
    clones.clear();
  }
}
BENCHMARK(BM_FreshInstantiation)->UseManualTime();

// kBatch InstantiateObject calls that reuse pooled clones: a reference and a restore each.
void BM_ReuseFromPool(benchmark::State& state) {
  Scene scene(50);
  scene.objects.PreloadSceneObject(kPath, kBatch);
  std::vector<SceneObject*> clones;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) clones.push_back(scene.objects.InstantiateObject(kPath));
    state.SetIterationTime(Seconds(start));
    for (SceneObject* clone : clones) scene.objects.ReleaseObject(clone);
    clones.clear();
  }
}
BENCHMARK(BM_ReuseFromPool)->UseManualTime();

// ResetProp of a clone whose recording has `points` points.
void BM_ResetPropPerPoint(benchmark::State& state) {
  const auto points = static_cast<int>(state.range(0));
  Scene scene(points);
  SceneObject* clone = scene.objects.InstantiateObject(kPath);
  auto* recording = clone->GetComponent<OfflineData>();
  for (auto _ : state) {
    const auto start = Clock::now();
    recording->ResetProp();
    state.SetIterationTime(Seconds(start));
  }
  state.counters["points"] = points;
}
BENCHMARK(BM_ResetPropPerPoint)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime();

// Giving back `count` clones of a template of 1 or 5 nodes and taking them again: 2 * count
// operations, each with a restore of the clone's recording.
void BM_ReleaseAndTake(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  Scene scene(static_cast<int>(state.range(1)));
  std::vector<SceneObject*> clones;
  scene.objects.PreloadSceneObject(kPath, count);
  for (int i = 0; i < count; ++i) clones.push_back(scene.objects.InstantiateObject(kPath));
  for (auto _ : state) {
    const auto start = Clock::now();
    for (SceneObject* clone : clones) scene.objects.ReleaseObject(clone);
    for (auto& clone : clones) clone = scene.objects.InstantiateObject(kPath);
    state.SetIterationTime(Seconds(start));
  }
  state.counters["clones"] = count;
}
BENCHMARK(BM_ReleaseAndTake)->ArgsProduct({{100, 1000, 10000}, {1, 5}})->UseManualTime();

// The next InstantiateObject after `count` pooled clones were destroyed elsewhere (a scene
// change, game code): it drops every dead clone on its way to a fresh one.
void BM_SkipDeadClones(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  Scene scene(1);
  for (auto _ : state) {
    scene.objects.PreloadSceneObject(kPath, count);
    for (const auto& root : scene.engine.Roots())
      if (root->Name() == "RecyclePoolTrs")
        for (int i = 0; i < root->ChildCount(); ++i) scene.engine.Destroy(root->Child(i));
    scene.engine.ApplyPendingDestroys();
    const auto start = Clock::now();
    SceneObject* clone = scene.objects.InstantiateObject(kPath);
    state.SetIterationTime(Seconds(start));
    scene.objects.ReleaseObject(clone, 0);
    scene.engine.ApplyPendingDestroys();
  }
  state.counters["dead"] = count;
}
BENCHMARK(BM_SkipDeadClones)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime();

// Keeps the time of every run by its whole name ("BM_ReleaseAndTake/1000/manual_time").
class Reporter : public hotstart::bench::RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (!run.error_occurred &&
          (run.run_type == Run::RT_Iteration ? run.repetitions <= 1 : run.aggregate_name == "median"))
        byName_[run.run_name.function_name + "/" + run.run_name.args] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
    RatioReporter::ReportRuns(runs);
  }
  // Nanoseconds per iteration of `function` with `args`; 0 when it did not run.
  [[nodiscard]] double Nanoseconds(const std::string& function, const std::string& args = "") const {
    auto it = byName_.find(function + "/" + args);
    return it == byName_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> byName_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double fresh = reporter.Seconds("BM_FreshInstantiation") / kBatch;
  const double reuse = reporter.Seconds("BM_ReuseFromPool") / kBatch;
  if (fresh > 0 && reuse > 0)
    std::printf(
        "50-node template: fresh instantiation %.2f us per call, reuse from the pool %.3f us per call: reuse is "
        "%.0fx cheaper\n",
        fresh * 1e6, reuse * 1e6, fresh / reuse);
  for (int points : {10, 100, 1000, 10000})
    if (double ns = reporter.Nanoseconds("BM_ResetPropPerPoint", std::to_string(points)); ns > 0)
      std::printf("ResetProp with %5d points: %.1f ns per point\n", points, ns / points);
  for (int nodes : {1, 5})
    for (int count : {100, 1000, 10000})
      if (double ns = reporter.Nanoseconds("BM_ReleaseAndTake", std::to_string(count) + "/" + std::to_string(nodes));
          ns > 0)
        std::printf("release and take %5d clones of %d nodes: %.1f ns per operation\n", count, nodes,
                    ns / (2.0 * count));
  for (int count : {100, 1000, 10000})
    if (double ns = reporter.Nanoseconds("BM_SkipDeadClones", std::to_string(count)); ns > 0)
      std::printf("next instantiation after %5d dead pooled clones: %.3f ms, %.1f ns per dead clone\n", count, ns / 1e6,
                  ns / count);
  benchmark::Shutdown();
  return 0;
}
