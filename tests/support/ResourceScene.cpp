/*
 * Writes a small game of encrypted bundles, loads its configuration and gathers the reference
 * counts, queues and pools of both managers into one snapshot. WriteGame records the listed asset
 * names in names_, and Snapshot visits just those. The cache is not initialised here, so until a
 * test does that the queue counts read -1.
 */
#include "support/ResourceScene.h"

#include <gtest/gtest.h>

#include <hotstart/engine/AssetBundleWriter.h>

namespace hotstart::test {

std::ostream& operator<<(std::ostream& out, const CacheSnapshot& s) {
  out << "items {";
  for (const auto& [name, count] : s.itemCounts) out << ' ' << name << '=' << count;
  out << " } cached {";
  for (const auto& name : s.cached) out << ' ' << name;
  out << " } unreferenced {";
  for (const auto& name : s.unreferenced) out << ' ' << name;
  out << " } bundles {";
  for (const auto& [key, count] : s.bundleCounts) out << ' ' << key << '=' << count;
  out << " } queued {";
  for (int n : s.queued) out << ' ' << n;
  out << " } waiting " << s.waiting << " idle records " << s.idleRecords << " idle callbacks " << s.idleCallBacks;
  return out;
}

ResourceScene::ResourceScene(std::shared_ptr<Clock> clock) : scene(std::move(clock)) {}

// The deliberately absent assets are listed in the configuration but get no Add call. With many =
// 2, names_ ends up with 8 entries, the last two being Many0.txt and Many1.txt.
void ResourceScene::WriteGame(int many) {
  AssetBundleConfig config;
  BundleScene::AddEntry(config, "A.txt", "ui", {"shared"});
  BundleScene::AddEntry(config, "B.txt", "ui", {"shared"});
  BundleScene::AddEntry(config, "Icon.png", "ui", {"shared"});
  BundleScene::AddEntry(config, "C.txt", "fx", {"shared"});
  BundleScene::AddEntry(config, "Broken.txt", "gone", {"shared"});
  BundleScene::AddEntry(config, "Lost.txt", "ui", {"shared"});
  names_ = {"A.txt", "B.txt", "Icon.png", "C.txt", "Broken.txt", "Lost.txt"};
  for (int i = 0; i < many; ++i) {
    const std::string name = "Many" + std::to_string(i) + ".txt";
    // No dependency list is passed, so loading one of these does not touch the count of "shared".
    BundleScene::AddEntry(config, name, "many" + std::to_string(i));
    AssetBundleWriter bundle;
    EXPECT_TRUE(bundle.AddText(name, std::string_view("m")));
    BundleScene::WriteEncrypted(BundleScene::CopyFolder() / ("many" + std::to_string(i)), bundle.Finish());
    names_.push_back(name);
  }
  // Has to follow the loop, which adds entries to config; written earlier, the bundle would lack
  // the Many assets.
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "assetbundleconfig", BundleScene::ConfigBundle(config));

  AssetBundleWriter ui;
  EXPECT_TRUE(ui.AddText("A.txt", std::string_view("a")));
  EXPECT_TRUE(ui.AddText("B.txt", std::string_view("b")));
  EXPECT_TRUE(ui.AddSprite("Icon.png", 8, 8));
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "ui", ui.Finish());
  AssetBundleWriter fx;
  EXPECT_TRUE(fx.AddText("C.txt", std::string_view("c")));
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "fx", fx.Finish());
  AssetBundleWriter shared;
  EXPECT_TRUE(shared.AddText("S.txt", std::string_view("s")));
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "shared", shared.Finish());
  ASSERT_TRUE(bundles.LoadAssetBundleConfig(true));
}

CacheSnapshot ResourceScene::Snapshot() const {
  CacheSnapshot s;
  for (const auto& name : names_) {
    auto item = Item(name);
    // Before the configuration is loaded no name has an item, and the three per-asset tables stay
    // empty.
    if (!item) continue;
    s.itemCounts[name] = item->RefCount();
    if (Cached(name)) s.cached.insert(name);
    // The list is searched by the item's address, not by its name or key.
    if (cache.IsUnreferenced(item.get())) s.unreferenced.insert(name);
  }
  s.bundleCounts = bundles.Counts();
  for (auto priority : {LoadResPriority::RES_HIGHT, LoadResPriority::RES_MIDDLE, LoadResPriority::RES_SLOW})
    s.queued.push_back(cache.Queued(priority));
  s.waiting = cache.Waiting();
  s.idleRecords = cache.IdleRecords();
  s.idleCallBacks = cache.IdleCallBacks();
  return s;
}

}  // namespace hotstart::test
