/*
 * Drives a reference-counted asset cache through path, key, object and record calls, and checks it
 * against the bundle use counts beneath it. A load takes a count, a plain release of the last
 * count parks the asset on an unreferenced list, and a destroying release or a clearing pass drops
 * it and gives its bundles back. The tests read this state through scene helpers such as RefCount,
 * Cached, Item and bundles.Count, and compare Snapshot values where a call must leave no trace.
 * Asset items stay findable after their asset has left the cache, so counts and flags can still be
 * checked then.
 */
#include <gtest/gtest.h>

#include <hotstart/core/Log.h>
#include <hotstart/foundation/DoubleLinedList.h>
#include <hotstart/resources/ResourceManager.h>
#include "support/LogCapture.h"
#include "support/ResourceScene.h"

namespace hotstart {
namespace {

using test::ResourceScene;

class ResourceManagerTest : public ::testing::Test, public ResourceScene {
 protected:
  void SetUp() override { WriteGame(); }

  // A successful call adds one reference, and dropping the returned handle does not give it back.
  // Tests that discard the handle must therefore still call Release by name.
  Handle<TextAsset> LoadText(std::string_view name) { return cache.LoadResource<TextAsset>(PathOf(name)); }
  // With `destroy` false the last release parks the asset on the unreferenced list; with true it
  // takes the asset out of the cache at once.
  bool Release(std::string_view name, bool destroy = false) { return cache.ReleaseResouce(PathOf(name), destroy); }
};

TEST_F(ResourceManagerTest, TheUnreferencedListTakesItsNodesFromTheObjectManagersTable) {
  // Asking for 1 but finding 500 shows that a pool for this node type already exists and that its
  // first size wins. The cache must have been built before this call, or the request would create
  // the pool with the wrong size.
  auto& pool = ObjectManager::Instance().GetOrCreatClassPool<DoubleLinkedListNode<ResouceItem>>(1);
  EXPECT_EQ(pool.MaxCount(), 500);
}

TEST_F(ResourceManagerTest, LoadsCountReferencesAndTheLastReleaseParksTheAsset) {
  Handle<TextAsset> first = LoadText("A.txt");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Text(), "a");
  EXPECT_EQ(LoadText("A.txt"), first);
  EXPECT_EQ(RefCount("A.txt"), 2);
  EXPECT_EQ(bundles.Count("ui"), 1) << "the second load came from the cache";
  EXPECT_EQ(bundles.Count("shared"), 1);
  EXPECT_EQ(Item("A.txt")->m_Guid, first->InstanceId());

  // The count goes from 2 to 1 here, so the asset must not be parked yet. Only the next release,
  // from 1 to 0, puts it on the list.
  EXPECT_TRUE(Release("A.txt"));
  EXPECT_FALSE(cache.IsUnreferenced(Item("A.txt").get()));
  EXPECT_TRUE(Release("A.txt"));
  EXPECT_EQ(RefCount("A.txt"), 0);
  EXPECT_TRUE(cache.IsUnreferenced(Item("A.txt").get()));
  EXPECT_TRUE(Cached("A.txt"));
  EXPECT_TRUE(first) << "an unreferenced asset stays loaded";
}

TEST_F(ResourceManagerTest, AReleaseWithoutAReferenceIsRefusedAndChangesNothing) {
  ASSERT_TRUE(LoadText("A.txt"));
  ASSERT_TRUE(Release("A.txt"));
  const auto before = Snapshot();
  test::LogCapture log;
  EXPECT_FALSE(Release("A.txt"));
  // The destroy flag does not get round the refusal: at count 0 the parked asset remains cached,
  // and the comparison with `before` proves it.
  EXPECT_FALSE(Release("A.txt", true));
  // Each refused call logs one line. The -1 in the text is the count the release would have led
  // to, 0 - 1.
  EXPECT_EQ(log.Count(LogLevel::Error, "refcount < 0-1 ,A"), 2);
  EXPECT_EQ(Snapshot(), before);

  // Had a refused release been stored as -1, this load would bring the count to 0 and the caller
  // would hold an asset that counts as unused.
  ASSERT_TRUE(LoadText("A.txt"));
  EXPECT_EQ(RefCount("A.txt"), 1) << "the caller holds a counted reference";
}

TEST_F(ResourceManagerTest, ReleaseWithDestructionDropsTheAssetAndItsBundles) {
  Handle<TextAsset> a = LoadText("A.txt");
  ASSERT_TRUE(a);
  EXPECT_TRUE(Release("A.txt", true));
  EXPECT_FALSE(Cached("A.txt"));
  // A destroyed asset must not be on the unreferenced list as well, or a later wash-out would meet
  // an item whose object is gone.
  EXPECT_FALSE(cache.IsUnreferenced(Item("A.txt").get()));
  // Count gives -1 once a bundle is no longer held; both the asset's own bundle and its dependency
  // reach that state, as A was their only user.
  EXPECT_EQ(bundles.Count("ui"), -1);
  EXPECT_EQ(bundles.Count("shared"), -1);
  EXPECT_FALSE(a) << "the bundle went with every asset loaded from it";
  // The item outlives the asset, with its object reference emptied. That lets the load below fill
  // the same item again and start counting from 0.
  EXPECT_FALSE(Item("A.txt")->m_Obj);

  Handle<TextAsset> again = LoadText("A.txt");
  ASSERT_TRUE(again);
  EXPECT_EQ(bundles.Count("ui"), 1) << "read from its bundle again";
  EXPECT_EQ(RefCount("A.txt"), 1);
}

TEST_F(ResourceManagerTest, FailedLoadsChangeNoCount) {
  ASSERT_TRUE(LoadText("A.txt"));  // ui and shared are loaded and stay so
  const std::string unknown = PathOf("Nope.txt");
  // `lines` holds log lines that must appear; an empty list instead demands that no error is
  // logged at all.
  struct Case {
    const char* what;
    std::function<bool()> load;
    std::vector<test::LogCapture::Line> lines;
  };
  // The cases fail at different depths: before an item is found, while its bundle is read, after
  // the bundle is open but the asset is absent or of the wrong type, and on an asset already
  // cached. The later a load fails, the more it has to undo, including uses it took on bundles.
  const std::vector<Case> cases = {
      {"path not in the configuration",
       [&] { return static_cast<bool>(cache.LoadResource<TextAsset>(unknown)); },
       {{LogLevel::Error, "LoadResourceAssetBundle error: can not find crc " +
                              std::to_string(Crc32::GetCrc32(unknown)) + " in AssetBundleConfig"},
        {LogLevel::Error, "ResouceItem is null, path: " + unknown}}},
      {"missing bundle",
       [&] { return static_cast<bool>(LoadText("Broken.txt")); },
       {{LogLevel::Warning, " Load AssetBundle Error:" + (test::BundleScene::CopyFolder() / "gone").string() +
                                ": the bundle 'gone' is missing at " +
                                (test::BundleScene::CopyFolder() / "gone").string()},
        {LogLevel::Error, "ResouceLoad Fail :  " + PathOf("Broken.txt")}}},
      {"asset not in its bundle",
       [&] { return static_cast<bool>(LoadText("Lost.txt")); },
       {{LogLevel::Error, "ResouceLoad Fail :  " + PathOf("Lost.txt")}}},
      {"asset of another type",
       [&] { return static_cast<bool>(cache.LoadResource<TextAsset>(PathOf("Icon.png"))); },
       {{LogLevel::Error, "ResouceLoad Fail :  " + PathOf("Icon.png")}}},
      {"cached asset of another type",
       [&] { return static_cast<bool>(cache.LoadResource<Sprite>(PathOf("A.txt"))); },
       {}},
      {"empty path", [&] { return static_cast<bool>(cache.LoadResource<TextAsset>("")); }, {}},
      {"no record", [&] { return cache.LoadResource(PathOf("A.txt"), nullptr) != nullptr; }, {}},
      {"release of an uncached asset",
       [&] { return Release("B.txt"); },
       {{LogLevel::Error, "AssetDic里不存在改资源：" + PathOf("B.txt") + "  可能释放了多次"}}},
      {"release of an empty path", [&] { return cache.ReleaseResouce(std::string()); }, {}},
  };
  for (const auto& c : cases) {
    // The snapshot is taken anew for each case, so a change is blamed on the case that made it.
    // A.txt remains referenced throughout, which makes a lost or extra use of its bundles visible.
    const auto before = Snapshot();
    test::LogCapture log;
    EXPECT_FALSE(c.load()) << c.what;
    EXPECT_EQ(Snapshot(), before) << c.what;
    for (const auto& line : c.lines) EXPECT_TRUE(log.Contains(line.level, line.text)) << c.what << ": " << line.text;
    if (c.lines.empty()) {
      EXPECT_TRUE(log.Texts(LogLevel::Error).empty()) << c.what;
    }
  }
}

TEST_F(ResourceManagerTest, WashOutAt500DropsTheOldestButSparesAReferencedTail) {
  WriteGame(501);
  // Load followed by release parks the assets in index order, so Many0 is the oldest entry and
  // Many499 the newest.
  for (int i = 0; i < 500; ++i) {
    const std::string name = "Many" + std::to_string(i) + ".txt";
    ASSERT_TRUE(LoadText(name));
    ASSERT_TRUE(Release(name));
  }
  EXPECT_EQ(cache.Unreferenced(), 500) << "the wash-out runs before an asset enters, not after a release";
  // A cache hit raises the count without unlinking the asset, so a list entry can have a count
  // above 0. The wash-out has to check the count before it destroys anything.
  ASSERT_TRUE(LoadText("Many0.txt")) << "taken again from the cache; it stays the oldest on the list";
  EXPECT_EQ(cache.Oldest(), Item("Many0.txt").get());

  ASSERT_TRUE(LoadText("A.txt"));  // not cached: the wash-out runs first
  // The wash-out takes 250 entries from the old end: Many0 is unlinked but kept because its count
  // is 1, and Many1 to Many249 are destroyed. That leaves Many250 to Many499, which is 500 - 250 =
  // 250 entries.
  EXPECT_EQ(cache.Unreferenced(), 250);
  EXPECT_TRUE(Cached("Many0.txt"));
  EXPECT_FALSE(cache.IsUnreferenced(Item("Many0.txt").get()));
  EXPECT_EQ(RefCount("Many0.txt"), 1);
  // Starts at 1 because Many0 was spared. Each of these bundles must be given back too, not just
  // the cache entry.
  for (int i = 1; i < 250; ++i) {
    const std::string name = "Many" + std::to_string(i) + ".txt";
    ASSERT_FALSE(Cached(name)) << name;
    ASSERT_EQ(bundles.Count("many" + std::to_string(i)), -1) << name;
  }
  for (int i = 250; i < 500; ++i) ASSERT_TRUE(cache.IsUnreferenced(Item("Many" + std::to_string(i) + ".txt").get()));
  EXPECT_EQ(cache.Oldest(), Item("Many250.txt").get());
}

TEST_F(ResourceManagerTest, PreloadedAssetsWaitUnreferencedAndSurviveClearCache) {
  // Preloading ends with the asset cached at count 0 and on the list, while its bundle use stays
  // taken. Its m_Clear flag is false, which is what makes ClearCache pass over it further down.
  cache.PreloadRes(PathOf("C.txt"));
  EXPECT_TRUE(Cached("C.txt"));
  EXPECT_EQ(RefCount("C.txt"), 0);
  EXPECT_TRUE(cache.IsUnreferenced(Item("C.txt").get()));
  EXPECT_FALSE(Item("C.txt")->m_Clear);
  EXPECT_EQ(bundles.Count("fx"), 1);

  cache.PreloadRes(PathOf("C.txt"));
  EXPECT_EQ(RefCount("C.txt"), 0) << "a cached asset is only touched";
  EXPECT_EQ(bundles.Count("fx"), 1);

  Handle<TextAsset> c = LoadText("C.txt");
  ASSERT_TRUE(c);
  EXPECT_EQ(bundles.Count("fx"), 1) << "no bundle read";
  ASSERT_TRUE(Release("C.txt"));
  cache.ClearCache();
  EXPECT_TRUE(Cached("C.txt"));
  EXPECT_TRUE(c);

  test::LogCapture log;
  const auto before = Snapshot();
  // Neither a failed preload nor an empty path may leave a bundle use or a cache entry behind.
  cache.PreloadRes(PathOf("Lost.txt"));
  cache.PreloadRes("");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "ResouceLoad Fail :  " + PathOf("Lost.txt")));
}

TEST_F(ResourceManagerTest, ClearCacheKeepsReferencedAndUnclearableAssets) {
  ASSERT_TRUE(LoadText("A.txt"));
  ASSERT_TRUE(LoadText("B.txt"));
  ASSERT_TRUE(Release("B.txt"));
  ASSERT_TRUE(LoadText("C.txt"));
  // Two conditions keep an asset through ClearCache: a count above 0, as for A, or m_Clear being
  // false, as for C. B has neither and is dropped.
  Item("C.txt")->m_Clear = false;
  ASSERT_TRUE(Release("C.txt"));
  cache.ClearCache();
  EXPECT_TRUE(Cached("A.txt"));
  EXPECT_FALSE(Cached("B.txt"));
  EXPECT_FALSE(cache.IsUnreferenced(Item("B.txt").get()));
  EXPECT_TRUE(Cached("C.txt"));
  EXPECT_EQ(bundles.Count("ui"), 1) << "B's use given back, A's kept";
  // A and C are the two assets left in the cache, and each accounts for one use of this bundle.
  EXPECT_EQ(bundles.Count("shared"), 2);
}

TEST_F(ResourceManagerTest, ACountDrivenBelowZeroIsResetWhenTheAssetLeavesTheCache) {
  ASSERT_TRUE(LoadText("A.txt"));
  test::LogCapture log;
  // Unlike a release, this operation stores the negative result: 1 - 2 = -1. It logs the error but
  // does not refuse the change.
  EXPECT_EQ(cache.DecreaseResoucerRef(KeyOf("A.txt"), 2), -1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "refcount < 0-1 ,A"));
  // A was never released, so it is not on the unreferenced list, yet ClearCache removes it. The
  // pass must therefore not depend on the list alone. The count returns to 0 on the way out; left
  // at -1, the next load would reach only 0.
  cache.ClearCache();
  EXPECT_FALSE(Cached("A.txt"));
  EXPECT_EQ(RefCount("A.txt"), 0);
  ASSERT_TRUE(LoadText("A.txt"));
  EXPECT_EQ(RefCount("A.txt"), 1);
}

TEST_F(ResourceManagerTest, ReferenceOperationsByKeyAndRecord) {
  ASSERT_TRUE(LoadText("A.txt"));
  ResouceObj record;
  record.m_Crc = KeyOf("A.txt");
  // Starting from 1 after the load, the count runs 1 + 2 = 3, + 1 = 4, - 3 = 1, - 1 = 0. The
  // record takes part through its m_Crc alone, as its m_ResItem is never set.
  EXPECT_EQ(cache.IncreaseResouceRef(KeyOf("A.txt"), 2), 3);
  EXPECT_EQ(cache.IncreaseResouceRef(&record), 4);
  EXPECT_EQ(cache.DecreaseResoucerRef(&record, 3), 1);
  EXPECT_EQ(cache.DecreaseResoucerRef(KeyOf("A.txt")), 0);
  EXPECT_FALSE(cache.IsUnreferenced(Item("A.txt").get())) << "no list change by reference operations";
  // A key that is in the configuration but not in the cache gives 0 and takes no reference. The
  // same answer covers a null record, so 0 does not tell a caller which case it hit.
  EXPECT_EQ(cache.IncreaseResouceRef(KeyOf("B.txt")), 0);
  EXPECT_EQ(cache.DecreaseResoucerRef(KeyOf("B.txt")), 0);
  EXPECT_EQ(cache.IncreaseResouceRef(static_cast<const ResouceObj*>(nullptr)), 0);
  EXPECT_EQ(cache.DecreaseResoucerRef(static_cast<const ResouceObj*>(nullptr)), 0);
}

TEST_F(ResourceManagerTest, ReleaseByObjectFindsTheAssetByItsInstanceId) {
  Handle<TextAsset> a = LoadText("A.txt");
  ASSERT_TRUE(a);
  EXPECT_TRUE(cache.ReleaseResouce(a.Get()));
  EXPECT_TRUE(cache.IsUnreferenced(Item("A.txt").get()));

  // This object never came from the cache, so no cached item has its instance id. The log line
  // then names the object, since there is no path to report.
  SceneObject* stranger = scene.GetEngine().CreateObject("stranger");
  test::LogCapture log;
  EXPECT_FALSE(cache.ReleaseResouce(static_cast<const Object*>(stranger)));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "AssetDic里不存在改资源：stranger  可能释放了多次"));
  EXPECT_FALSE(cache.ReleaseResouce(static_cast<const Object*>(nullptr)));
}

TEST_F(ResourceManagerTest, RecordLoadsAndReleases) {
  ResouceObj record;
  // Set to false so that the copy into the item's m_Clear can be seen.
  record.m_bClear = false;
  EXPECT_EQ(cache.LoadResource(PathOf("A.txt"), &record), &record);
  ASSERT_TRUE(record.m_ResItem);
  EXPECT_EQ(record.m_ResItem, Item("A.txt"));
  EXPECT_EQ(record.m_Crc, 0u) << "the record's key is left alone";
  EXPECT_FALSE(Item("A.txt")->m_Clear) << "the record's clear flag goes to the asset it was loaded for";

  ResouceObj second;
  second.m_Crc = KeyOf("A.txt");
  // A non-zero m_Crc takes precedence and the path is not used. The first record had m_Crc 0, so
  // its path selected the asset.
  EXPECT_EQ(cache.LoadResource("ignored", &second), &second);
  EXPECT_EQ(second.m_ResItem, Item("A.txt"));
  EXPECT_EQ(RefCount("A.txt"), 2);

  ResouceObj unknown;
  // The record comes back even when the load fails, so callers must test m_ResItem and not the
  // returned pointer. A null result is reserved for a null record.
  EXPECT_EQ(cache.LoadResource(PathOf("Nope.txt"), &unknown), &unknown);
  EXPECT_FALSE(unknown.m_ResItem);

  // Release by record destroys the clone whether or not the asset is cached.
  Engine& engine = scene.GetEngine();
  second.m_CloneObj = Handle<SceneObject>(engine.CreateObject("clone"));
  EXPECT_TRUE(cache.ReleaseResouce(&second));
  ResouceObj stale;
  stale.m_Crc = KeyOf("B.txt");
  stale.m_CloneObj = Handle<SceneObject>(engine.CreateObject("stale"));
  test::LogCapture log;
  // B.txt was never loaded, so the release reports failure, but the clone is still handed over for
  // destruction.
  EXPECT_FALSE(cache.ReleaseResouce(&stale));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "AssetDic里不存在改资源：stale  可能释放了多次"));
  // Destruction is deferred: the handles are tested only after the queued destroys have been
  // applied.
  engine.ApplyPendingDestroys();
  EXPECT_FALSE(second.m_CloneObj);
  EXPECT_FALSE(stale.m_CloneObj);
  EXPECT_EQ(RefCount("A.txt"), 1);
  EXPECT_FALSE(cache.ReleaseResouce(static_cast<ResouceObj*>(nullptr)));
}

TEST_F(ResourceManagerTest, GuidsCountUpFromZero) {
  // The first 0 requires that nothing has advanced the counter before, neither SetUp nor another
  // test.
  EXPECT_EQ(cache.CreatGuid(), 0);
  EXPECT_EQ(cache.CreatGuid(), 1);
  EXPECT_EQ(cache.CreatGuid(), 2);
}

}  // namespace
}  // namespace hotstart
