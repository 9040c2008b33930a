/*
 * Runs an object manager against a small game written to disk, checking how clones of a template
 * are made, pooled, reused, destroyed and loaded asynchronously. The fixture gets its manager,
 * asset cache, bundles and root nodes from ObjectScene and adds a recorder, so a test can compare
 * who was answered, in what order and with which clone. Many tests take a Snapshot before acting
 * and expect it back afterwards, which shows leaked references, records or registrations that a
 * returned pointer would not. Asynchronous requests progress as engine frames run, so those tests
 * call Drain or RunFrame before they look at late answers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <hotstart/core/Log.h>
#include <hotstart/engine/ObjectData.h>
#include <hotstart/engine/RectLayout.h>
#include <hotstart/resources/EffectOfflineData.h>
#include <hotstart/resources/UIOfflineData.h>
#include "support/LogCapture.h"
#include "support/ObjectScene.h"

namespace hotstart {
namespace {

using test::ObjectScene;

constexpr auto kHigh = LoadResPriority::RES_HIGHT;
// Built during static initialization, before any fixture exists, so PathOf has to work without a
// scene.
const std::string kEnemy = ObjectScene::PathOf("Enemy.prefab");
const std::string kPlain = ObjectScene::PathOf("Plain.prefab");

// The nodes of a tree as stored: names, placement, active flags (components left out).
nlohmann::json Nodes(const SceneObject& root) {
  // Works on the saved form, so one comparison covers the whole tree. Components go because the
  // tests check them through their own fields.
  nlohmann::json tree = ObjectData::Save(root);
  // A std::function held by reference lets the lambda call itself for the children at any depth.
  std::function<void(nlohmann::json&)> strip = [&](nlohmann::json& node) {
    node.erase("components");
    // If a node has no "children" key, the non-const operator[] adds a null one and the loop runs
    // zero times. Both trees under comparison go through this, so the added nulls match.
    for (auto& child : node["children"]) strip(child);
  };
  strip(tree);
  tree.erase("name");  // "(Clone)" suffixes aside, the root's placement counts
  return tree;
}

// Makes a clone differ from its recording at each node visited. Active flags are flipped instead
// of set to one value, so a restore that merely activated or merely deactivated nodes would be
// caught. The root keeps its own flag, since releasing and reusing a clone already switches it.
void Disturb(SceneObject& root) {
  for (SceneObject* node : root.SelfAndDescendants(true)) {
    node->localPosition = {7, 8, 9};
    node->localRotation = Quaternion::AngleAxis(20, {0, 1, 0});
    node->localScale = {3, 3, 3};
    if (node != &root) node->SetActive(!node->ActiveSelf());
  }
}

// One answer of an asynchronous instantiation.
struct Answer {
  std::string caller;
  Handle<SceneObject> clone;
  // Taken when the callback runs. An empty clone handle alone could also mean an object of another
  // type or one destroyed since.
  bool withObject = false;
  std::any param1;
};

class PooledInstantiationTest : public ::testing::Test, public ObjectScene {
 protected:
  void SetUp() override { WriteGame(); }

  // The callback writes into the fixture, so it must not run after the test has ended. It copies
  // param1, because the argument is just a reference for the length of the call.
  OnAsyncObjFinish Callback(std::string caller) {
    return [this, caller](const std::string&, Object* obj, const std::any& param1, const std::any&, const std::any&) {
      answers.push_back({caller, Handle<SceneObject>(dynamic_cast<SceneObject*>(obj)), obj != nullptr, param1});
    };
  }
  std::vector<std::string> Callers() const {
    std::vector<std::string> out;
    for (const auto& a : answers) out.push_back(a.caller);
    return out;
  }

  std::vector<Answer> answers;
};

TEST_F(PooledInstantiationTest, ReuseRestoresEveryRecordedValueAndHoldsOneReference) {
  SceneObject* first = objects.InstantiateObject(kEnemy);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(RefCount("Enemy.prefab"), 1);
  EXPECT_NE(objects.FindOfflineData(first), nullptr);
  // The state right after creation serves as the expected value, so the test needs no copy of the
  // prefab's numbers.
  const nlohmann::json made = Nodes(*first);

  objects.ReleaseObject(first);
  EXPECT_EQ(RefCount("Enemy.prefab"), 0) << "a pooled clone holds no reference";
  EXPECT_EQ(first->Parent(), recycleRoot);
  // The disturbance comes after the release. Values put back only when a clone enters the pool
  // would therefore still be wrong below; the restore has to happen when the clone is taken out.
  Disturb(*first);
  SceneObject* tip = first->FindChild("Gun/Tip");
  ASSERT_NE(tip, nullptr);

  SceneObject* again = objects.InstantiateObject(kEnemy);
  EXPECT_EQ(again, first);
  EXPECT_EQ(RefCount("Enemy.prefab"), 1);
  EXPECT_EQ(again->Parent(), recycleRoot) << "placing the reused clone is the caller's";
  EXPECT_EQ(Nodes(*again), made) << "every point restored, the last included";
  // Tip is stored inactive, and Disturb switched it on, so this checks that reuse can also turn a
  // node off.
  EXPECT_FALSE(tip->ActiveSelf());
  // With the second argument true the clone is placed under the scene root; the call for Enemy
  // left it out, and that clone stayed under the recycle root.
  EXPECT_EQ(objects.InstantiateObject(kPlain, true)->Parent(), sceneRoot);
}

// The pool is a queue: released in the order a, b, it lists {a, b} and hands out a first. A stack
// would give b.
TEST_F(PooledInstantiationTest, TheLongestPooledCloneComesBackFirst) {
  SceneObject* a = objects.InstantiateObject(kEnemy);
  SceneObject* b = objects.InstantiateObject(kEnemy);
  objects.ReleaseObject(a);
  objects.ReleaseObject(b);
  EXPECT_EQ(objects.Pool(KeyOf("Enemy.prefab")), (std::vector<SceneObject*>{a, b}));
  EXPECT_EQ(objects.InstantiateObject(kEnemy), a);
  EXPECT_EQ(objects.InstantiateObject(kEnemy), b);
  EXPECT_EQ(RefCount("Enemy.prefab"), 2);
}

// The cap is compared with the clones already pooled. With two in the pool, a cap of 2 is full and
// 0 pools nothing, so the third clone is destroyed both times; -1 sets no limit and the pool grows
// to 3.
TEST_F(PooledInstantiationTest, MaxCacheCountCapsThePool) {
  struct Case {
    int maxCacheCount;
    bool pooled;  // the third clone, with two pooled already
  };
  for (const Case& c : {Case{2, false}, Case{0, false}, Case{-1, true}}) {
    SCOPED_TRACE(::testing::Message() << "maxCacheCount " << c.maxCacheCount);
    objects.ClearCache();
    std::vector<SceneObject*> clones;
    for (int i = 0; i < 3; ++i) clones.push_back(objects.InstantiateObject(kEnemy));
    objects.ReleaseObject(clones[0]);
    objects.ReleaseObject(clones[1]);
    // Read after the first two releases, so that a difference later on comes from the third clone
    // alone. A pooled clone keeps its record, which is why the count stays the same in the -1
    // case.
    const int idle = objects.IdleRecords();
    // The raw pointer in clones[2] dangles once the clone is destroyed; the handle can still be
    // asked.
    Handle<SceneObject> third(clones[2]);
    objects.ReleaseObject(clones[2], c.maxCacheCount);
    // Destruction is applied as the frame runs, so the handle is tested after it.
    GetEngine().RunFrame();

    EXPECT_EQ(objects.Pool(KeyOf("Enemy.prefab")).size(), c.pooled ? 3u : 2u);
    EXPECT_EQ(static_cast<bool>(third), c.pooled);
    EXPECT_EQ(objects.IsObjectManagerCreat(third.Get()), c.pooled);
    EXPECT_EQ(objects.IdleRecords(), c.pooled ? idle : idle + 1) << "a destroyed clone's record goes back";
    EXPECT_EQ(RefCount("Enemy.prefab"), 0);
    EXPECT_TRUE(cache.AssetDic.contains(KeyOf("Enemy.prefab"))) << "pooled clones keep the asset";
  }
}

// The pooled clone is released first, which leaves the other one holding the last reference. Its
// release with a cap of 0 and the cache flag set then takes the count to 0 and removes the asset,
// its bundle (counted as -1 once unloaded) and the clone that was still pooled.
TEST_F(PooledInstantiationTest, DestroyingTheLastCloneWithDestoryCacheUnloadsTheAssetAndItsPool) {
  SceneObject* pooled = objects.InstantiateObject(kEnemy);
  SceneObject* clone = objects.InstantiateObject(kEnemy);
  objects.ReleaseObject(pooled);
  objects.ReleaseObject(clone, 0, true);
  EXPECT_FALSE(cache.AssetDic.contains(KeyOf("Enemy.prefab")));
  EXPECT_EQ(bundles.Count("enemies"), -1);
  EXPECT_TRUE(objects.Pool(KeyOf("Enemy.prefab")).empty());
  EXPECT_EQ(objects.Registered(), 0u);
}

// With the last argument false, a released clone stays under its current parent and is switched
// off there instead of moving to the recycle root. Enemy has recorded values that switch it on
// again at reuse; Plain has none, so its caller gets it inactive and must activate it.
TEST_F(PooledInstantiationTest, ReleaseInPlaceDeactivatesAndOnlyARecordingReactivates) {
  SceneObject* holder = GetEngine().CreateObject("holder");
  struct Case {
    // A reference is enough here, because the cases name the constants at the top, which outlive
    // the loop.
    const std::string& path;
    bool activeOnReuse;
  };
  for (const Case& c : {Case{kEnemy, true}, Case{kPlain, false}}) {
    SCOPED_TRACE(c.path);
    SceneObject* clone = objects.InstantiateObject(c.path);
    clone->SetParent(holder, false);
    objects.ReleaseObject(clone, -1, false, false);
    EXPECT_EQ(clone->Parent(), holder);
    EXPECT_FALSE(clone->ActiveSelf());
    EXPECT_EQ(objects.InstantiateObject(c.path), clone);
    EXPECT_EQ(clone->ActiveSelf(), c.activeOnReuse);
  }
}

TEST_F(PooledInstantiationTest, DoubleReleaseAndForeignObjectsOnlyLog) {
  SceneObject* clone = objects.InstantiateObject(kEnemy);
  objects.ReleaseObject(clone);
  SceneObject* foreign = GetEngine().CreateObject("Stranger");
  // Taken after the stranger is created and the clone is pooled, so the three refused releases are
  // the only thing between the two snapshots.
  const auto before = Snapshot();
  test::LogCapture log;
  objects.ReleaseObject(clone);
  objects.ReleaseObject(foreign);
  objects.ReleaseObject(nullptr);
  // Three releases give two lines: the second release of the clone is an error, the stranger is
  // reported by name as information, and null is passed over silently.
  EXPECT_EQ(log.Lines(), (std::vector<test::LogCapture::Line>{
                             {LogLevel::Error, "该对象已经放回对象池了，检测自己是否情况引用!"},
                             {LogLevel::Info, "Stranger对象不是ObjectManager创建的！"},
                         }));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(foreign->ActiveSelf());
}

// Covers both stages of a destruction from outside: a is already gone, while b is marked but still
// exists until the frame ends. The next instantiation has to pass over both, tidy up after them
// and return c, the last one in the pool.
TEST_F(PooledInstantiationTest, PooledClonesDestroyedElsewhereAreSkipped) {
  SceneObject* a = objects.InstantiateObject(kEnemy);
  SceneObject* b = objects.InstantiateObject(kEnemy);
  SceneObject* c = objects.InstantiateObject(kEnemy);
  for (SceneObject* clone : {a, b, c}) objects.ReleaseObject(clone);
  GetEngine().Destroy(a);  // applied: a is gone
  GetEngine().RunFrame();
  GetEngine().Destroy(b);  // requested only: b dies at the end of this frame
  auto expected = Snapshot();
  expected.pools[KeyOf("Enemy.prefab")] = 0;
  // A pool that has run empty has no entry in the snapshot, not an entry of zero.
  expected.pools.erase(KeyOf("Enemy.prefab"));
  // Three clones were registered, so one is left. The records of a and b return to the idle ones,
  // and c takes the single reference.
  expected.registered -= 2;  // a and b are dropped; c is in use again
  expected.idleRecords += 2;
  expected.cache.itemCounts["Enemy.prefab"] = 1;

  EXPECT_EQ(objects.InstantiateObject(kEnemy), c);
  EXPECT_EQ(Snapshot(), expected);
  // The pool is empty now, so this one is newly made and brings the references to 2.
  SceneObject* fresh = objects.InstantiateObject(kEnemy);
  EXPECT_NE(fresh, nullptr);
  EXPECT_NE(fresh, b);
  EXPECT_EQ(RefCount("Enemy.prefab"), 2);
}

TEST_F(PooledInstantiationTest, RecordingDestroysForeignExtraChildrenAndSparesManagerMadeOnes) {
  // The recording asks the process's object manager which children it made.
  ObjectManager& manager = ObjectManager::Instance();
  manager.SetResourceManager(&cache);
  manager.Init(recycleRoot, sceneRoot);
  SceneObject* clone = manager.InstantiateObject(kEnemy);
  SceneObject* gun = clone->FindChild("Gun");
  // Held through handles, because the reuse below may destroy either of the two added children and
  // the test has to ask afterwards.
  Handle<SceneObject> attached(manager.InstantiateObject(kPlain));
  attached->SetParent(gun, false);
  Handle<SceneObject> foreign(GetEngine().CreateObject("Decal", gun));
  manager.ReleaseObject(clone);
  EXPECT_EQ(manager.InstantiateObject(kEnemy), clone);
  // Lets a requested destruction take effect before the handles are read.
  GetEngine().RunFrame();

  EXPECT_FALSE(foreign);
  EXPECT_TRUE(attached) << "left for its own release through the manager";
  // Tip, which belongs to the prefab, and the attached Plain clone; the decal is gone.
  EXPECT_EQ(gun->ChildCount(), 2);
  manager.ReleaseObject(attached.Get(), 0);
  manager.ReleaseObject(clone, 0);
  // The process-wide manager outlives this fixture, so it must let go of the fixture's cache
  // before that is destroyed.
  manager.SetResourceManager(nullptr);
}

// Transforms are not enough for these two kinds of clone: an effect has to drop its old particles
// and trail and play again, and a panel has to get its recorded layout back.
TEST_F(PooledInstantiationTest, EffectAndUiClonesRestartOnReuse) {
  SceneObject* boom = objects.InstantiateObject(ObjectScene::PathOf("Boom.prefab"));
  ASSERT_NE(boom, nullptr);
  EXPECT_NE(dynamic_cast<EffectOfflineData*>(objects.FindOfflineData(boom)), nullptr);
  auto* flash = boom->FindChild("Flash")->GetComponent<ParticleEffect>();
  auto* trail = boom->FindChild("Flash")->GetComponent<Trail>();
  GetEngine().RunFrame();
  GetEngine().RunFrame();
  // Without live particles here, the zero expected after reuse would prove nothing.
  ASSERT_GT(flash->ParticleCount(), 0);

  SceneObject* panel = objects.InstantiateObject(ObjectScene::PathOf("Panel.prefab"));
  ASSERT_NE(panel, nullptr);
  auto* title = panel->FindChild("Title")->GetComponent<RectLayout>();
  title->anchorMin = {0, 0};
  title->sizeDelta = {1, 1};
  title->anchoredPosition3D = {4, 4, 4};

  objects.ReleaseObject(boom);
  objects.ReleaseObject(panel);
  // Read after the release, so the one extra play counted below belongs to the reuse.
  const int plays = flash->PlayCount();
  EXPECT_EQ(objects.InstantiateObject(ObjectScene::PathOf("Boom.prefab")), boom);
  EXPECT_EQ(flash->ParticleCount(), 0);
  EXPECT_EQ(flash->PlayCount(), plays + 1);
  EXPECT_TRUE(trail->Points().empty());
  EXPECT_EQ(objects.InstantiateObject(ObjectScene::PathOf("Panel.prefab")), panel);
  EXPECT_EQ(title->anchorMin, (Vector2{0.5f, 0.5f}));
  EXPECT_EQ(title->sizeDelta, (Vector2{100, 100}));
  EXPECT_EQ(title->anchoredPosition3D, (Vector3{0, 0, 0}));
  // An object the manager did not make has no recorded data to find.
  EXPECT_EQ(objects.FindOfflineData(GetEngine().CreateObject("x")), nullptr);
}

// Preloading instantiates the given number of clones and releases them again. The second call, for
// 2, takes two of the three pooled clones and puts them back, so the pool stays at 3 instead of
// growing to 5.
TEST_F(PooledInstantiationTest, PreloadLeavesPooledClonesWithoutReferences) {
  objects.PreloadSceneObject(kEnemy, 3);
  EXPECT_EQ(objects.Pool(KeyOf("Enemy.prefab")).size(), 3u);
  EXPECT_EQ(RefCount("Enemy.prefab"), 0);
  for (SceneObject* clone : objects.Pool(KeyOf("Enemy.prefab"))) EXPECT_EQ(clone->Parent(), recycleRoot);
  objects.PreloadSceneObject(kEnemy, 2);
  EXPECT_EQ(objects.Pool(KeyOf("Enemy.prefab")).size(), 3u) << "pooled clones serve first";
  const auto before = Snapshot();
  objects.PreloadSceneObject(kEnemy, 0);
  EXPECT_EQ(Snapshot(), before);
}

// A request can fail at three points: the asset loads but is not a template, its load fails, or
// the path has no item at all. Each time the synchronous and the asynchronous form must return the
// references and records they took on the way.
TEST_F(PooledInstantiationTest, PathsWithoutATemplateGiveBackEverything) {
  struct Case {
    const char* asset;
    const char* logged;
  };
  const Case cases[] = {
      {"Note.txt", nullptr},  // cached, but no template
      {"Gone.prefab", "ResouceLoad Fail :  "},
      {"Nowhere.prefab", "ResouceItem is null, path: "},
  };
  cache.PreloadRes(ObjectScene::PathOf("Note.txt"));  // so that a refused clone leaves it as it found it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asset);
    const std::string path = ObjectScene::PathOf(c.asset);
    const auto before = Snapshot();
    test::LogCapture log;
    EXPECT_EQ(objects.InstantiateObject(path), nullptr);
    EXPECT_EQ(Snapshot(), before) << "synchronous";
    if (c.logged) {
      EXPECT_TRUE(log.Contains(LogLevel::Error, c.logged + path));
    }

    // The cases share the fixture, and the single answer expected below must come from this one.
    answers.clear();
    const std::int64_t guid = objects.InstantiateObjectAsync(path, Callback("async"), kHigh);
    ASSERT_TRUE(Drain());
    EXPECT_FALSE(objects.IsingAsyncLoad(guid));
    // A failure is still answered, once and without an object, so that a caller is not left
    // waiting.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].withObject);
    EXPECT_EQ(Snapshot(), before) << "asynchronous";
  }
}

TEST_F(PooledInstantiationTest, AsynchronousInstantiationOfCachedUncachedAndPooledAssets) {
  // An empty path yields identifier 0, and its callback is not run: "empty" is missing from the
  // callers checked below.
  EXPECT_EQ(objects.InstantiateObjectAsync("", Callback("empty"), kHigh), 0);

  const std::int64_t uncached = objects.InstantiateObjectAsync(kEnemy, Callback("uncached"), kHigh, true, 1);
  EXPECT_TRUE(objects.IsingAsyncLoad(uncached));
  EXPECT_TRUE(answers.empty());
  ASSERT_TRUE(Drain());
  EXPECT_FALSE(objects.IsingAsyncLoad(uncached));
  ASSERT_EQ(Callers(), (std::vector<std::string>{"uncached"}));
  SceneObject* first = answers[0].clone.Get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::any_cast<int>(answers[0].param1), 1);
  EXPECT_EQ(first->Parent(), sceneRoot);
  EXPECT_TRUE(objects.IsObjectManagerCreat(first));

  // The asset is in memory by now, so the callback runs inside the call, before the caller has the
  // identifier. Code that stores the identifier first and uses it in the callback cannot count on
  // that order.
  const std::int64_t cached = objects.InstantiateObjectAsync(kEnemy, Callback("cached"), kHigh);
  EXPECT_EQ(Callers(), (std::vector<std::string>{"uncached", "cached"})) << "answered before it returned";
  EXPECT_FALSE(objects.IsingAsyncLoad(cached));
  EXPECT_GT(cached, uncached);
  EXPECT_EQ(RefCount("Enemy.prefab"), 2);

  objects.ReleaseObject(first);
  // Puts a clone into the pool that was made synchronously and so has no identifier; its reuse
  // below therefore returns 0.
  objects.ReleaseObject(objects.InstantiateObject(kPlain));
  EXPECT_EQ(objects.InstantiateObjectAsync(kEnemy, Callback("pooled"), kHigh), uncached)
      << "a pooled clone answers with the identifier it was made with";
  EXPECT_EQ(answers.back().clone.Get(), first);
  EXPECT_EQ(objects.InstantiateObjectAsync(kPlain, Callback("pooled sync"), kHigh), 0);
  // One reference for the clone called "cached" and one for the reused first clone.
  EXPECT_EQ(RefCount("Enemy.prefab"), 2);
}

// Two requests for one asset take two records, and cancelling one returns its record at once while
// the load goes on for the other. A single reference at the end shows that the cancelled caller
// was not counted.
TEST_F(PooledInstantiationTest, CancellingOneOfTwoWithdrawsItAtOnce) {
  const auto before = Snapshot();
  const std::int64_t kept = objects.InstantiateObjectAsync(kEnemy, Callback("kept"), kHigh);
  const std::int64_t cancelled = objects.InstantiateObjectAsync(kEnemy, Callback("cancelled"), kHigh);
  objects.CancleLoad(cancelled);
  EXPECT_FALSE(objects.IsingAsyncLoad(cancelled));
  EXPECT_TRUE(objects.IsingAsyncLoad(kept));
  EXPECT_EQ(objects.IdleRecords(), before.idleRecords - 1) << "the cancelled record is back in the pool";
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Callers(), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(RefCount("Enemy.prefab"), 1);

  objects.ReleaseObject(answers[0].clone.Get(), 0);
  // Compared field by field, because the asset itself stays cached without references and the
  // snapshots as a whole would differ.
  auto after = Snapshot();
  EXPECT_EQ(after.cache.itemCounts, before.cache.itemCounts);
  EXPECT_EQ(after.idleRecords, before.idleRecords);
  EXPECT_EQ(after.inFlight, 0u);
  EXPECT_EQ(after.registered, 0u);
}

// Where a cancel lands depends on how far the load has come. While it is queued, everything is
// undone on the spot. Once the request has started it cannot be withdrawn, so the instantiation is
// marked as cancelled, and the mark and the reference go when the load arrives.
TEST_F(PooledInstantiationTest, CancellingTheOnlyCallerAndAfterTheLoadStarted) {
  const auto before = Snapshot();
  const std::int64_t only = objects.InstantiateObjectAsync(kEnemy, Callback("only"), kHigh);
  objects.CancleLoad(only);
  EXPECT_FALSE(objects.IsingAsyncLoad(only));
  EXPECT_EQ(Snapshot(), before) << "withdrawn from the queue";
  objects.CancleLoad(only);  // no longer in flight: nothing
  objects.CancleLoad(12345);

  const std::int64_t started = objects.InstantiateObjectAsync(kEnemy, Callback("started"), kHigh);
  GetEngine().RunFrame();  // the loader takes it off its queue and waits for the request
  ASSERT_TRUE(objects.IsingAsyncLoad(started));
  objects.CancleLoad(started);
  EXPECT_FALSE(objects.IsingAsyncLoad(started));
  // The mark outlives the cancel and is cleared during the drain, where the count is expected to
  // be 0 again.
  EXPECT_EQ(objects.Cancelled(), 1u);
  ASSERT_TRUE(Drain());
  EXPECT_TRUE(answers.empty()) << "no callback for a cancelled instantiation";
  auto after = Snapshot();
  EXPECT_EQ(after.cache.itemCounts, before.cache.itemCounts) << "the reference the load took is given back";
  EXPECT_EQ(after.idleRecords, before.idleRecords);
  EXPECT_EQ(after.registered, 0u);
  EXPECT_EQ(after.cancelled, 0u);
  EXPECT_TRUE(after.cache.unreferenced.contains("Enemy.prefab"));
}

TEST_F(PooledInstantiationTest, AnInstantiationWithoutCallbackCanBeReleased) {
  const auto before = Snapshot();
  const std::int64_t guid = objects.InstantiateObjectAsync(kEnemy, nullptr, kHigh);
  ASSERT_TRUE(Drain());
  EXPECT_FALSE(objects.IsingAsyncLoad(guid));
  ASSERT_EQ(objects.Registered(), 1u);
  // No callback handed over a pointer, so the clone has to be looked up by the name it was given.
  SceneObject* clone = GetEngine().Find("Enemy(Clone)");
  ASSERT_NE(clone, nullptr);
  test::LogCapture log;
  objects.ReleaseObject(clone);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(objects.Pool(KeyOf("Enemy.prefab")), (std::vector<SceneObject*>{clone}));
  EXPECT_EQ(RefCount("Enemy.prefab"), 0);
  EXPECT_EQ(objects.InstantiateObject(kEnemy), clone);
  // A cap of 0 with the cache flag set removes the asset as well, which is what allows the full
  // snapshot comparison below.
  objects.ReleaseObject(clone, 0, true);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(PooledInstantiationTest, BeforeInitNothingIsMade) {
  test::OpenObjectManager fresh;
  // The cache is supplied, which leaves the absent Init as the reason for both refusals.
  fresh.SetResourceManager(&cache);
  test::LogCapture log;
  EXPECT_EQ(fresh.InstantiateObject(kEnemy), nullptr);
  EXPECT_EQ(fresh.InstantiateObjectAsync(kEnemy, Callback("x"), kHigh), 0);
  EXPECT_EQ(log.Count(LogLevel::Error, "ObjectManager.Init has not run: " + kEnemy + " is not instantiated"), 2);
  EXPECT_EQ(RefCount("Enemy.prefab"), 0);
}

// The loader turns down RES_NUM, which names no queue, and will not call back for it. The manager
// therefore has to undo its own bookkeeping at once, or the identifier would count as loading
// forever.
TEST_F(PooledInstantiationTest, ARefusedAsynchronousRequestDoesNotWaitForGood) {
  const auto before = Snapshot();
  test::LogCapture log;
  const std::int64_t guid = objects.InstantiateObjectAsync(kEnemy, Callback("refused"), LoadResPriority::RES_NUM);
  EXPECT_FALSE(objects.IsingAsyncLoad(guid));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(log.ContainsSubstring("is not queued"));
}

// The load has already left the queue when the second request arrives, and it still serves both:
// each caller gets its own clone, reference and record, in the order of asking.
TEST_F(PooledInstantiationTest, ASecondInstantiationJoinsALoadInFlight) {
  const auto before = Snapshot();
  const std::int64_t first = objects.InstantiateObjectAsync(kEnemy, Callback("first"), kHigh);
  GetEngine().RunFrame();  // the loader takes the load off its queue and waits for the request
  const std::int64_t second = objects.InstantiateObjectAsync(kEnemy, Callback("second"), kHigh);
  EXPECT_TRUE(objects.IsingAsyncLoad(first));
  EXPECT_TRUE(objects.IsingAsyncLoad(second)) << "it waits for the load in flight";
  EXPECT_EQ(objects.IdleRecords(), before.idleRecords - 2) << "each waits with its own record";
  ASSERT_TRUE(Drain());
  EXPECT_FALSE(objects.IsingAsyncLoad(second));
  ASSERT_EQ(Callers(), (std::vector<std::string>{"first", "second"})) << "every caller answered once";
  SceneObject* a = answers[0].clone.Get();
  SceneObject* b = answers[1].clone.Get();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(RefCount("Enemy.prefab"), 2);
  EXPECT_EQ(objects.Registered(), 2u);

  // A third takes a record of its own, not one that a clone in use still holds.
  SceneObject* c = objects.InstantiateObject(kEnemy);
  EXPECT_EQ(objects.IdleRecords(), before.idleRecords - 3);
  for (SceneObject* clone : {a, b, c}) objects.ReleaseObject(clone, 0);
  auto after = Snapshot();
  EXPECT_EQ(after.cache.itemCounts, before.cache.itemCounts);
  EXPECT_EQ(after.idleRecords, before.idleRecords);
  EXPECT_EQ(after.registered, 0u);
  EXPECT_EQ(after.inFlight, 0u);
}

// The count of Enemy runs 1 (holder), 2 (clone made), 1 (clone pooled), 0 (holder gone), and then
// the asset is cleared. Reusing the kept clone must load the asset again and count 1. Otherwise
// the later release would take away the reference of the second holder, and ClearCache could
// destroy the asset while it is in use.
TEST_F(PooledInstantiationTest, AKeptPooledCloneOutlivingItsAssetLowersNoOtherCount) {
  // A holder of its own loads the asset first, so the cache may clear it; the window-like
  // instantiation asks for its clone to be kept (bClear false).
  ASSERT_TRUE(cache.LoadResource<Object>(kEnemy));
  SceneObject* kept = objects.InstantiateObject(kEnemy, false, false);
  ASSERT_NE(kept, nullptr);
  objects.ReleaseObject(kept);
  ASSERT_TRUE(cache.ReleaseResouce(kEnemy));
  cache.ClearCache();  // the asset leaves; the kept clone stays pooled
  ASSERT_EQ(RefCount("Enemy.prefab"), 0);

  SceneObject* reused = objects.InstantiateObject(kEnemy);
  ASSERT_NE(reused, nullptr);
  EXPECT_EQ(RefCount("Enemy.prefab"), 1) << "a clone in use holds a reference";
  ASSERT_TRUE(cache.LoadResource<Object>(kEnemy));  // another holder
  EXPECT_EQ(RefCount("Enemy.prefab"), 2);
  objects.ReleaseObject(reused);
  EXPECT_EQ(RefCount("Enemy.prefab"), 1) << "the holder keeps its reference";
  cache.ClearCache();
  EXPECT_TRUE(cache.AssetDic.contains(KeyOf("Enemy.prefab"))) << "never destroyed under its holder";
  EXPECT_EQ(RefCount("Enemy.prefab"), 1);
}

}  // namespace
}  // namespace hotstart
