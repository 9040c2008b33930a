/*
 * Runs the bundle manager against encrypted files written into a scene's copy, packed and download
 * folders, and checks what it finds, how it counts bundle uses and what it logs. Tests on the
 * fixture write a configuration and the bundles it names, load the configuration to fill the
 * lookup table, then load and release assets while comparing the counts. A count of -1 means that
 * the bundle has no record, which is how the tests see that it was dropped. The download test
 * builds its own scene and drives the process-wide patch manager through a version check, so it
 * has to restore that state before it ends.
 */
#include <gtest/gtest.h>

#include <map>

#include <hotstart/core/Log.h>
#include <hotstart/foundation/Crc32.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/resources/AssetBundleManager.h>
#include "support/BundleScene.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "support/ResourceScene.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

using test::BundleScene;

using test::CountingBundleManager;

// Hashes the path below "Assets/GameData/", not the bare name. BundleScene::AddEntry files its
// entries under the same key, so Key("A.txt") finds the entry added as "A.txt".
std::uint32_t Key(std::string_view assetName) { return Crc32::GetCrc32("Assets/GameData/" + std::string(assetName)); }

// Packs the given texts plus one 8x8 sprite, so each bundle built here also holds an asset of a
// second type for the typed loads. A failed add marks the test as failed but does not stop the
// build, because EXPECT_TRUE is not fatal.
Bytes Bundle(std::initializer_list<std::pair<std::string, std::string>> texts) {
  AssetBundleWriter w;
  for (const auto& [name, text] : texts) EXPECT_TRUE(w.AddText(name, std::string_view(text)));
  EXPECT_TRUE(w.AddSprite("icon.png", 8, 8));
  return w.Finish();
}

class AssetBundleManagerTest : public ::testing::Test {
 protected:
  // Replaces the configuration file in `folder`. The manager's table does not change until the
  // next configuration load that really reads the file.
  void WriteConfig(const AssetBundleConfig& config, const std::filesystem::path& folder = BundleScene::CopyFolder()) {
    BundleScene::WriteEncrypted(folder / "assetbundleconfig", BundleScene::ConfigBundle(config));
  }
  // Uses `fileName` exactly as given. The manager looks in the copy folder under lower-case names,
  // so bundles meant for that folder must be written in lower case.
  void WriteBundle(const std::string& fileName, const Bytes& bundle,
                   const std::filesystem::path& folder = BundleScene::CopyFolder()) {
    BundleScene::WriteEncrypted(folder / fileName, bundle);
  }
  // ui: A.txt and B.txt, both needing "shared"; fx: C.txt needing "shared"; Broken.txt lives
  // in the missing bundle "gone" and needs "shared"; Lost.txt is not in its bundle.
  void WriteGame() {
    AssetBundleConfig config;
    BundleScene::AddEntry(config, "A.txt", "ui", {"shared"});
    BundleScene::AddEntry(config, "B.txt", "ui", {"shared"});
    BundleScene::AddEntry(config, "C.txt", "fx", {"shared"});
    // No file "gone" is written below, while its dependency "shared" does exist. A load of this
    // entry can therefore fail on the main bundle only, and must leave "shared" with no extra use.
    BundleScene::AddEntry(config, "Broken.txt", "gone", {"shared"});
    // The table places this asset in "ui", but the bundle written below packs only A.txt and
    // B.txt. Lookup and bundle load succeed, and the failure comes at the asset itself.
    BundleScene::AddEntry(config, "Lost.txt", "ui", {"shared"});
    WriteConfig(config);
    WriteBundle("ui", Bundle({{"A.txt", "a"}, {"B.txt", "b"}}));
    WriteBundle("fx", Bundle({{"C.txt", "c"}}));
    WriteBundle("shared", Bundle({{"S.txt", "s"}}));
    // A fatal assertion inside a helper returns from the helper only; the calling test goes on
    // after the failure has been recorded.
    ASSERT_TRUE(manager.LoadAssetBundleConfig());
  }

  // Members are built in this order and destroyed in reverse, so the scene is there before the
  // manager is constructed and outlives it.
  BundleScene scene;
  CountingBundleManager manager;
};

// --- configuration

TEST_F(AssetBundleManagerTest, UnforcedLoadKeepsTheTableAndForcedLoadRereadsIt) {
  AssetBundleConfig first;
  BundleScene::AddEntry(first, "A.txt", "ui");
  WriteConfig(first);
  test::LogCapture log;
  EXPECT_TRUE(manager.LoadAssetBundleConfig());
  EXPECT_TRUE(log.Contains(LogLevel::Info, "LoadAssetBundleConfig finish"));

  // The second configuration leaves out A.txt, so a lookup of A.txt tells which of the two tables
  // is in use.
  AssetBundleConfig second;
  BundleScene::AddEntry(second, "B.txt", "ui");
  BundleScene::AddEntry(second, "C.txt", "ui");
  WriteConfig(second);
  // The "finish" line of the first load must go, or the check for an empty log would fail even
  // though nothing was read.
  log.Clear();
  EXPECT_TRUE(manager.LoadAssetBundleConfig(false));
  EXPECT_TRUE(log.Lines().empty()) << "nothing is read";
  EXPECT_TRUE(manager.FindResourceItme(Key("A.txt")));

  EXPECT_TRUE(manager.LoadAssetBundleConfig(true));
  EXPECT_FALSE(manager.FindResourceItme(Key("A.txt"))) << "the earlier table is dropped";
  // A size of 2 shows that the table was replaced; adding the new entries to the old one would
  // have given 3.
  EXPECT_EQ(manager.TableSize(), 2u);
}

TEST_F(AssetBundleManagerTest, FailedLoadReportsFalseUntilAConfigurationLoads) {
  test::LogCapture log;
  // Neither folder holds a configuration yet. The path logged is the packed one, which is the
  // place tried when the copy folder has no file.
  EXPECT_FALSE(manager.LoadAssetBundleConfig());
  const std::string packed = BundleScene::PackedFolder().string() + "/assetbundleconfig";
  EXPECT_TRUE(log.Contains(LogLevel::Info, "configPath 11=" + packed));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "AssetBundleConfig is no exist!"));
  // An unforced call may return early only after a successful load. If a failure counted as
  // loaded, this call would report success and the retry below would not read the file.
  EXPECT_FALSE(manager.LoadAssetBundleConfig(false)) << "no success over an empty table";

  AssetBundleConfig config;
  BundleScene::AddEntry(config, "A.txt", "ui");
  WriteConfig(config, BundleScene::PackedFolder());
  EXPECT_TRUE(manager.LoadAssetBundleConfig(false)) << "the next call tries again, here from the packed folder";
  EXPECT_TRUE(manager.FindResourceItme(Key("A.txt")));
}

TEST_F(AssetBundleManagerTest, UnusableConfigurationBundlesLeaveTheTableEmpty) {
  AssetBundleConfig config;
  BundleScene::AddEntry(config, "A.txt", "ui");
  // This file passes the container and bundle stages and has a text asset of the right name; only
  // its content is no configuration. It is tested after the loop because it logs a different
  // message.
  AssetBundleWriter garbage;
  ASSERT_TRUE(garbage.AddText("assetbundleconfig.bytes", std::string_view("no graph")));
  // With `encrypt` false the bytes go to disk as they are, so the load fails at the container
  // stage and logs a warning. The encrypted cases get past that stage and log an error with the
  // same text.
  struct Case {
    const char* what;
    Bytes file;
    bool encrypt;
    test::LogCapture::Line line;
  };
  const std::vector<Case> cases = {
      {"not a container",
       BundleScene::ConfigBundle(config),
       false,
       {LogLevel::Warning, "AssetBundleConfig is no exist!"}},
      {"not a bundle", ToBytes("plain text"), true, {LogLevel::Error, "AssetBundleConfig is no exist!"}},
      {"no text asset", Bundle({{"other.bytes", "x"}}), true, {LogLevel::Error, "AssetBundleConfig is no exist!"}},
  };
  // Each case overwrites the same file, and the forced load makes sure that it is read.
  for (const auto& c : cases) {
    const auto path = BundleScene::CopyFolder() / "assetbundleconfig";
    if (c.encrypt)
      BundleScene::WriteEncrypted(path, c.file);
    else
      test::WriteFile(path, std::string(c.file.begin(), c.file.end()));
    test::LogCapture log;
    EXPECT_FALSE(manager.LoadAssetBundleConfig(true)) << c.what;
    EXPECT_TRUE(log.Contains(c.line.level, c.line.text)) << c.what;
    EXPECT_EQ(manager.TableSize(), 0u) << c.what;
  }

  // Fill the table with a good configuration first. The size of 0 further down then proves that a
  // failing forced load empties the table, rather than that it had been empty before.
  WriteConfig(config);
  ASSERT_TRUE(manager.LoadAssetBundleConfig(true));
  WriteBundle("assetbundleconfig", garbage.Finish());
  test::LogCapture log;
  EXPECT_FALSE(manager.LoadAssetBundleConfig(true));
  EXPECT_EQ(manager.TableSize(), 0u);
  ASSERT_EQ(log.Texts(LogLevel::Error).size(), 1u);
  const std::string prefix = "cannot read the bundle configuration at " + BundleScene::CopyFolder().string() +
                             "/assetbundleconfig: not a bundle configuration: ";
  // rfind with position 0 matches only at the start of the line, which makes this a prefix test.
  // The parser's own words after the prefix are left open.
  EXPECT_EQ(log.Texts(LogLevel::Error)[0].rfind(prefix, 0), 0u) << log.Texts(LogLevel::Error)[0];
}

TEST_F(AssetBundleManagerTest, DuplicateKeysKeepTheFirstEntry) {
  AssetBundleConfig config;
  BundleScene::AddEntry(config, "A.txt", "ui");
  // The entry is pushed by hand so that it has the key of A.txt but another bundle and asset name.
  // The error line names Other.txt and fx, the entry that is turned away.
  config.ABList.push_back({"elsewhere", Key("A.txt"), "fx", "Other.txt", {}});
  WriteConfig(config);
  test::LogCapture log;
  EXPECT_TRUE(manager.LoadAssetBundleConfig());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "重复的Crc 资源名:Other.txt ab包名：fx"));
  EXPECT_EQ(manager.FindResourceItme(Key("A.txt"))->m_ABName, "ui");
  // The refused entry must be missing from the lookup by name too, not just from the lookup by
  // key.
  EXPECT_FALSE(manager.FindResourceItme("Other"));
}

TEST_F(AssetBundleManagerTest, LookUpByNameDropsOnlyTheLastExtension) {
  AssetBundleConfig config;
  BundleScene::AddEntry(config, "SceneGame.prefab", "scene");
  BundleScene::AddEntry(config, "ui.main.prefab", "ui");
  // Shares the stem "SceneGame" with the prefab above. The lookup is expected to give "scene", the
  // bundle of the entry added first.
  BundleScene::AddEntry(config, "SceneGame.png", "art");
  WriteConfig(config);
  ASSERT_TRUE(manager.LoadAssetBundleConfig());
  struct Case {
    const char* name;
    const char* bundle;  // nullptr: no match
  };
  // Only the last extension is cut from the stored name: "ui.main.prefab" is found as "ui.main"
  // and not as "ui". The name asked for is not cut, so "SceneGame.prefab" finds nothing, and case
  // matters.
  for (const auto& c : std::vector<Case>{{"SceneGame", "scene"},
                                         {"ui.main", "ui"},
                                         {"ui", nullptr},
                                         {"SceneGame.prefab", nullptr},
                                         {"scenegame", nullptr}}) {
    auto item = manager.FindResourceItme(std::string(c.name));
    if (c.bundle) {
      ASSERT_TRUE(item) << c.name;
      EXPECT_EQ(item->m_ABName, c.bundle) << c.name;
    } else {
      EXPECT_FALSE(item) << c.name;
    }
  }
}

// --- bundles and counts

TEST_F(AssetBundleManagerTest, TwoAssetsOfOneBundleCountItTwice) {
  WriteGame();
  // Each asset load adds one use to its main bundle and one to each dependency, so A and B
  // together bring both "ui" and "shared" to 2.
  auto a = manager.LoadResouceAssetBundle(Key("A.txt"));
  auto b = manager.LoadResouceAssetBundle(Key("B.txt"));
  ASSERT_TRUE(a && b && a->m_AssetBundle);
  EXPECT_TRUE(a->m_AssetBundle == b->m_AssetBundle);
  EXPECT_EQ(manager.Count("ui"), 2);
  EXPECT_EQ(manager.Count("shared"), 2);
  // This handle goes empty when the asset is destroyed, which makes the unload visible. Releasing
  // A takes "ui" from 2 to 1 and must leave the text alive; releasing B drops the record and
  // unloads the bundle.
  auto text = a->m_AssetBundle->LoadAsset<TextAsset>("A");

  manager.ReleaseAsset(a.get());
  EXPECT_EQ(manager.Count("ui"), 1);
  EXPECT_TRUE(text) << "still loaded while B holds the bundle";
  manager.ReleaseAsset(b.get());
  EXPECT_EQ(manager.Count("ui"), -1);
  EXPECT_EQ(manager.Count("shared"), -1);
  EXPECT_FALSE(a->m_AssetBundle);
  EXPECT_FALSE(text) << "unloaded with the bundle";
}

TEST_F(AssetBundleManagerTest, SharedDependencyStaysUntilBothAssetsAreReleased) {
  WriteGame();
  auto a = manager.LoadResouceAssetBundle(Key("A.txt"));
  // Loads by name where the line above loads by key; both ways must count alike. "shared" gets one
  // use through "ui" and one through "fx", while "ui" has a single use and goes at the first
  // release.
  auto c = manager.LoadResouceAssetBundle(std::string("C"));
  ASSERT_TRUE(a && c);
  EXPECT_EQ(manager.Count("shared"), 2);
  manager.ReleaseAsset(a.get());
  EXPECT_EQ(manager.Count("shared"), 1);
  EXPECT_EQ(manager.Count("ui"), -1);
  manager.ReleaseAsset(c.get());
  EXPECT_EQ(manager.Count("shared"), -1);
  manager.ReleaseAsset(c.get());  // not loaded any more: nothing happens
  EXPECT_TRUE(manager.Counts().empty());
}

TEST_F(AssetBundleManagerTest, TypedLoadsKeepTheirUsesOnlyOnSuccess) {
  WriteGame();
  auto text = manager.LoadResouceAB<TextAsset>("A");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Text(), "a");
  EXPECT_EQ(manager.Count("ui"), 1);
  // "B" only selects the bundle: the one sprite found in it is the icon packed by Bundle(). The
  // call adds one use, taking "ui" from 1 to 2.
  EXPECT_EQ(manager.LoadResouceAllAB<Sprite>("B").size(), 1u);
  EXPECT_EQ(manager.Count("ui"), 2);
}

// Every failing load gives back what it counted, so a retry pins nothing.
TEST_F(AssetBundleManagerTest, FailedLoadsRestoreEveryCount) {
  WriteGame();
  auto held = manager.LoadResouceAssetBundle(Key("C.txt"));  // fx 1, shared 1
  ASSERT_TRUE(held && held->m_AssetBundle);
  // Plain `auto` takes a copy, so the snapshot stays at fx 1 and shared 1 whatever the cases do to
  // the manager.
  const auto before = manager.Counts();
  struct Case {
    const char* what;
    std::function<bool()> load;  // true when it yielded something usable
  };
  // The keyed load may hand back an item whose bundle handle is empty, so that case tests both;
  // the load by name must give null. The cases on "Lost", "A" and "C" fail only after their bundle
  // was found, which is where uses already taken must be given back.
  const std::vector<Case> cases = {
      {"main bundle missing, by key",
       [&] {
         auto item = manager.LoadResouceAssetBundle(Key("Broken.txt"));
         return item && item->m_AssetBundle;
       }},
      {"main bundle missing, by name",
       [&] { return manager.LoadResouceAssetBundle(std::string("Broken")) != nullptr; }},
      {"unknown key", [&] { return manager.LoadResouceAssetBundle(123u) != nullptr; }},
      {"asset missing", [&] { return bool(manager.LoadResouceAB<TextAsset>("Lost")); }},
      {"wrong type", [&] { return bool(manager.LoadResouceAB<Sprite>("A")); }},
      {"wrong type, shared bundle", [&] { return bool(manager.LoadResouceAB<SceneObject>("C")); }},
      {"no asset of the type", [&] { return !manager.LoadResouceAllAB<BinaryAsset>("A").empty(); }},
      {"typed, bundle missing", [&] { return bool(manager.LoadResouceAB<TextAsset>("Broken")); }},
  };
  for (const auto& c : cases) {
    test::LogCapture log;
    EXPECT_FALSE(c.load()) << c.what;
    // Compared after each case, so that a use left behind is reported under the case that caused
    // it.
    EXPECT_EQ(manager.Counts(), before) << c.what;
  }
  EXPECT_TRUE(held->m_AssetBundle) << "the bundle in use survived the failures";
}

TEST_F(AssetBundleManagerTest, FailuresAreLoggedNamingThePath) {
  WriteGame();
  // With "gone", for which no file exists, these two cover the stages at which a bundle load can
  // stop: no file, a file that is no container, and a container whose content is no bundle.
  test::WriteFile(BundleScene::CopyFolder() / "plain", "not a container");
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "junk", ToBytes("not a bundle"));
  const std::string copy = BundleScene::CopyFolder().string() + "/";
  test::LogCapture log;
  EXPECT_FALSE(manager.LoadResouceAssetBundle(123u));
  EXPECT_TRUE(
      log.Contains(LogLevel::Error, "LoadResourceAssetBundle error: can not find crc 123 in AssetBundleConfig"));
  // One line a failure, carrying its cause.
  const struct {
    const char* name;
    std::string cause;
  } cases[] = {
      {"gone", "the bundle 'gone' is missing at " + copy + "gone"},
      {"plain", "the bundle 'plain' at " + copy + "plain is no encrypted container"},
      {"junk", "the bundle 'junk' at " + copy + "junk cannot be read: not a bundle"},
  };
  for (const auto& c : cases) {
    log.Clear();
    EXPECT_FALSE(manager.LoadAssetBundle(c.name));
    // The whole list is compared, not searched, so a second line about the same failure would also
    // fail the test.
    EXPECT_EQ(log.Lines(), (std::vector<test::LogCapture::Line>{
                               {LogLevel::Warning, " Load AssetBundle Error:" + copy + c.name + ": " + c.cause}}))
        << c.name;
  }
  // A failed load must not leave a record behind, not even one with a count of 0.
  EXPECT_TRUE(manager.Counts().empty());
}

TEST_F(AssetBundleManagerTest, CopyFolderNamesAreLowerCase) {
  AssetBundleConfig config;
  BundleScene::AddEntry(config, "A.txt", "UIPanel");
  WriteConfig(config);
  // The configuration says "UIPanel" and the file is "uipanel": lower case applies to the file
  // path only, and the count is kept under the name as configured.
  WriteBundle("uipanel", Bundle({{"A.txt", "a"}}));
  ASSERT_TRUE(manager.LoadAssetBundleConfig());
  EXPECT_TRUE(manager.LoadResouceAB<TextAsset>("A"));
  EXPECT_EQ(manager.Count("UIPanel"), 1) << "the table key is the name as given";
}

TEST_F(AssetBundleManagerTest, ABundleThatDiedElsewhereLeavesTheTableAtZero) {
  WriteGame();
  auto a = manager.LoadResouceAssetBundle(Key("A.txt"));
  ASSERT_TRUE(a && a->m_AssetBundle);
  // Unloads the bundle without telling the manager, whose record still counts one use of a bundle
  // that is gone. The release must then remove the record without needing a live bundle.
  a->m_AssetBundle->Unload(true);
  manager.ReleaseAsset(a.get());
  EXPECT_EQ(manager.Count("ui"), -1) << "the dead record is gone";
  auto again = manager.LoadResouceAssetBundle(Key("A.txt"));
  ASSERT_TRUE(again && again->m_AssetBundle) << "the next load reads the bundle anew";
  EXPECT_EQ(manager.Count("ui"), 1);
}

TEST_F(AssetBundleManagerTest, ABundleThatDiedElsewhereWhileCountedIsReadAgain) {
  WriteGame();
  auto a = manager.LoadResouceAssetBundle(Key("A.txt"));
  ASSERT_TRUE(a && a->m_AssetBundle);
  a->m_AssetBundle->Unload(true);
  // The record for "ui" has a count of 1 but a dead bundle. The load has to read the file again
  // and add its use to the old one, giving 2, because A has still to be released.
  auto b = manager.LoadResouceAssetBundle(Key("B.txt"));
  ASSERT_TRUE(b && b->m_AssetBundle) << "the dead bundle is not handed out";
  EXPECT_TRUE(b->m_AssetBundle->LoadAsset<TextAsset>("B.txt"));
  EXPECT_EQ(manager.Count("ui"), 2) << "the earlier use still counts";
  // A separate handle, so the bundle can be watched without relying on what the releases do to the
  // items' own handles.
  Handle<AssetBundle> live = b->m_AssetBundle;
  // A was loaded with the bundle that died, yet its release takes one use from the new one: 2
  // becomes 1, and the bundle lives until B is released.
  manager.ReleaseAsset(a.get());
  EXPECT_TRUE(live) << "one use is left";
  manager.ReleaseAsset(b.get());
  EXPECT_EQ(manager.Count("ui"), -1);
  EXPECT_FALSE(live);

  // A bundle that cannot be read again leaves the record as it was.
  auto c = manager.LoadResouceAssetBundle(Key("C.txt"));
  ASSERT_TRUE(c && c->m_AssetBundle);
  c->m_AssetBundle->Unload(true);
  // With the file gone the reread must fail. C's use stays counted at 1, so that its own release
  // can still remove the record.
  std::filesystem::remove(BundleScene::CopyFolder() / "fx");
  EXPECT_FALSE(manager.LoadAssetBundle("fx"));
  EXPECT_EQ(manager.Count("fx"), 1);
  manager.ReleaseAsset(c.get());
  EXPECT_EQ(manager.Count("fx"), -1);
}

TEST_F(AssetBundleManagerTest, BundleNamesThatAreNoPlainFileNameLoadAsMissing) {
  // A file one level up, where an unchecked "../escape" would find it.
  BundleScene::WriteEncrypted(BundleScene::CopyFolder().parent_path() / "escape", Bundle({{"A.txt", "a"}}));
  // One entry names a refused bundle as its own, the other as a dependency. The configuration
  // still loads, with a warning for each.
  AssetBundleConfig config;
  BundleScene::AddEntry(config, "A.txt", "../escape");
  BundleScene::AddEntry(config, "B.txt", "ui", {"sub/shared"});
  WriteConfig(config);
  WriteBundle("ui", Bundle({{"B.txt", "b"}}));
  test::LogCapture log;
  ASSERT_TRUE(manager.LoadAssetBundleConfig());
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "bundle configuration entry 'A.txt' names the bundle '../escape', which "
                           "is no plain file name; it loads as a missing bundle"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "bundle configuration entry 'B.txt' depends on the bundle "
                           "'sub/shared', which is no plain file name; it loads as a missing bundle"));
  EXPECT_FALSE(manager.LoadResouceAB<TextAsset>("A"));
  EXPECT_TRUE(manager.LoadResouceAB<TextAsset>("B")) << "a refused dependency is only missing";
  EXPECT_EQ(manager.Count("ui"), 1);
  // The explicit length 3 keeps the NUL inside the name; built from the literal alone, the string
  // would end after "n". "\x7f" is the DEL control character.
  for (const std::string& name :
       std::vector<std::string>{"", ".", "..", "a/b", "a\\b", "c:", "line\nbreak", std::string("n\0l", 3), "\x7f"}) {
    test::LogCapture each;
    EXPECT_FALSE(manager.LoadAssetBundle(name)) << name;
    EXPECT_EQ(each.Texts(LogLevel::Warning).size(), 1u) << name;
  }
  // Just "ui" has a record: neither the refused dependency nor the names tried in the loop left
  // one.
  EXPECT_EQ(manager.Counts().size(), 1u);
}

// The hot update's patch set decides: a listed bundle is read from the download folder
// under its name as listed, every other from the copy folder.
TEST(AssetBundleManagerDownload, DownloadFolderComesBeforeTheCopyFolder) {
  BundleScene scene;
  test::NginxServer server;
  // The patch set lists "assetbundleconfig" and "UI" but not "Shared", so one asset load has to
  // draw on both folders.
  server.Write("HotFix/ServerInfo.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<ServerInfo><GameVersion Version="1.0.0"><Patches Version="1" Des="">
  <Files Name="assetbundleconfig" Url="/1/assetbundleconfig" Platform="StandaloneWindows64" MD5="0123456789abcdef0123456789abcdef" Size="1" />
  <Files Name="UI" Url="/1/UI" Platform="StandaloneWindows64" MD5="0123456789abcdef0123456789abcdef" Size="1" />
</Patches></GameVersion></ServerInfo>)");
  test::WriteFile(BundleScene::Root() / "Resources/Version.txt", "a|1.0.0;b|pack");
  scene.Settings()->hotResURL = server.Url("");
  HotPatchManager& hot = HotPatchManager::Instance();
  hot.Init(scene.Host());
  bool checked = false;
  hot.CheckVersion([&](bool) { checked = true; });
  // The answer to the version check arrives while the engine runs, so it is pumped until the
  // callback sets the flag. The callback refers to `checked` by reference, so the variable must
  // outlive the check.
  ASSERT_TRUE(scene.GetEngine().RunUntil([&] { return checked; }, 20));
  // Makes sure the patch set is in force before the files are written; otherwise a wrong folder
  // further down would be hard to explain.
  ASSERT_EQ(hot.ComputeABPath("UI"), BundleScene::DownloadFolder().string() + "/UI");

  // This entry exists only in the copy folder's configuration. That "Old" is not found later
  // proves the downloaded configuration was read instead.
  AssetBundleConfig copied;
  BundleScene::AddEntry(copied, "Old.txt", "ui");
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "assetbundleconfig", BundleScene::ConfigBundle(copied));
  AssetBundleConfig downloaded;
  BundleScene::AddEntry(downloaded, "A.txt", "UI", {"Shared"});
  BundleScene::WriteEncrypted(BundleScene::DownloadFolder() / "assetbundleconfig",
                              BundleScene::ConfigBundle(downloaded));
  BundleScene::WriteEncrypted(BundleScene::DownloadFolder() / "UI", Bundle({{"A.txt", "new"}}));
  // Same bundle and asset as in the download folder but with the text "old", so the text that
  // comes back tells which file was read.
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "ui", Bundle({{"A.txt", "old"}}));
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "shared", Bundle({{"S.txt", "s"}}));

  AssetBundleManager manager;
  ASSERT_TRUE(manager.LoadAssetBundleConfig());
  EXPECT_FALSE(manager.FindResourceItme(std::string("Old")));
  auto text = manager.LoadResouceAB<TextAsset>("A");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Text(), "new");

  // Leave the process-wide patch set empty again for later tests.
  server.Write("HotFix/ServerInfo.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<ServerInfo><GameVersion Version="1.0.0"><Patches Version="2" Des="" /></GameVersion></ServerInfo>)");
  // Without this reset the old `true` would end RunUntil at once, before the second answer has
  // come in.
  checked = false;
  hot.CheckVersion([&](bool) { checked = true; });
  ASSERT_TRUE(scene.GetEngine().RunUntil([&] { return checked; }, 20));
  // An empty path is the answer for a bundle that the patch set does not list.
  EXPECT_EQ(hot.ComputeABPath("UI"), "");
}

}  // namespace
}  // namespace hotstart
