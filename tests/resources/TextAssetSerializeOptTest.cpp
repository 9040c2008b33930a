/*
 * Reads typed values out of text assets, as a binary object graph or as XML, and checks that each
 * read leaves the resource cache as it found it. SetUp writes an encrypted configuration and two
 * bundles to the scene's copy folder, then has the bundle manager load that configuration; the
 * readers go through the process-wide managers from there. The test that takes a reference of its
 * own must also release it, because TearDown expects an empty cache.
 */
#include <gtest/gtest.h>

#include <hotstart/core/Log.h>
#include <hotstart/engine/AssetBundleWriter.h>
#include <hotstart/hotpatch/ServerInfo.h>
#include <hotstart/resources/AssetBundleConfig.h>
#include <hotstart/resources/TextAssetSerializeOpt.h>
#include "support/BundleScene.h"
#include "support/LogCapture.h"

namespace hotstart {
namespace {

using test::BundleScene;

std::string PathOf(std::string_view name) { return "Assets/GameData/" + std::string(name); }

// The readers work on the process's resource and bundle managers. The bundle "tables" holds
// a configuration graph, a server document, and one text of each kind that is no such thing.
class TextAssetSerializeOptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two configurations are in play. This one tells the bundle manager where the four assets are;
    // the member `table` is only the content of Config.bytes, and its paths and keys are never
    // looked up.
    AssetBundleConfig config;
    // All four entries depend on "shared", so that bundle has to exist on disk as well, although
    // its text is never read.
    for (const char* name : {"Config.bytes", "Bad.bytes", "Server.xml", "Other.xml"})
      BundleScene::AddEntry(config, name, "tables", {"shared"});
    BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "assetbundleconfig", BundleScene::ConfigBundle(config));
    table.ABList.push_back({"Assets/x", 7, "b", "x.prefab", {"d1", "d2"}});
    server.GameVersion.push_back({"1.0.0", {}});

    AssetBundleWriter tables;
    auto graph = WriteAssetBundleConfig(table);
    ASSERT_TRUE(graph);
    ASSERT_TRUE(tables.AddText("Config.bytes", graph.Value()));
    ASSERT_TRUE(tables.AddText("Bad.bytes", std::string_view("no graph")));
    ASSERT_TRUE(tables.AddText("Server.xml", BinarySerializeOpt::XmlToText(server)));
    ASSERT_TRUE(tables.AddText("Other.xml", std::string_view("<Other/>")));
    BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "tables", tables.Finish());
    AssetBundleWriter shared;
    ASSERT_TRUE(shared.AddText("S.txt", std::string_view("s")));
    BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "shared", shared.Finish());
    // Has to come after the files are written, since it reads the configuration from them. Without
    // it the lookups by CRC would find no items.
    ASSERT_TRUE(AssetBundleManager::Instance().LoadAssetBundleConfig(true));
  }
  void TearDown() override {
    EXPECT_TRUE(ResourceManager::Instance().AssetDic.empty()) << "every read gives its asset back";
  }

  // The result is null for a path that is not in the configuration, so callers use it only with
  // names that SetUp entered.
  static std::shared_ptr<ResouceItem> Item(std::string_view name) {
    return AssetBundleManager::Instance().FindResourceItme(Crc32::GetCrc32(PathOf(name)));
  }
  static bool Cached(std::string_view name) {
    return ResourceManager::Instance().AssetDic.contains(Crc32::GetCrc32(PathOf(name)));
  }

  // Its constructor empties the folders, so it must exist before SetUp writes into them; as a
  // member it is built first.
  BundleScene scene;
  AssetBundleConfig table;
  ServerInfo server;
};

TEST_F(TextAssetSerializeOptTest, ReadsAndGivesTheAssetAndItsBundlesBack) {
  // The result is a value of its own: it is still readable below although the asset it came from
  // has already left the cache.
  auto config = TextAssetSerializeOpt::BinaryDeserilize<AssetBundleConfig>(PathOf("Config.bytes"));
  ASSERT_TRUE(config);
  ASSERT_EQ(config->ABList.size(), 1u);
  EXPECT_EQ(config->ABList[0].ABDependce, table.ABList[0].ABDependce);
  EXPECT_FALSE(Cached("Config.bytes"));
  EXPECT_FALSE(Item("Config.bytes")->m_AssetBundle) << "nothing else held the bundle: it was unloaded";

  auto info = TextAssetSerializeOpt::XmlDeserializeRun<ServerInfo>(PathOf("Server.xml"));
  ASSERT_TRUE(info);
  EXPECT_EQ(*info, server);
  EXPECT_FALSE(Cached("Server.xml"));
  // The first read unloaded the bundle, so success here shows that giving it back did not spoil
  // the item for later loads.
  EXPECT_TRUE(TextAssetSerializeOpt::XmlDeserializeRun<ServerInfo>(PathOf("Server.xml")))
      << "read again from its bundle";
}

TEST_F(TextAssetSerializeOptTest, AnAssetAnotherUserHoldsStaysWithThatUsersReference) {
  ResourceManager& cache = ResourceManager::Instance();
  // Takes the count to 1. Each read below raises it to 2 and gives back just its own reference, so
  // the asset stays cached even if the reader releases with destruction.
  ASSERT_TRUE(cache.LoadResource<TextAsset>(PathOf("Config.bytes")));
  EXPECT_TRUE(TextAssetSerializeOpt::BinaryDeserilize<AssetBundleConfig>(PathOf("Config.bytes")));
  // This read finds the asset but cannot parse an object graph as XML. The failure path must give
  // the reference back too, or the count below would be 2.
  EXPECT_FALSE(TextAssetSerializeOpt::XmlDeserializeRun<ServerInfo>(PathOf("Config.bytes")));
  EXPECT_TRUE(Cached("Config.bytes"));
  EXPECT_EQ(Item("Config.bytes")->RefCount(), 1);
  // Drops the test's own reference with destruction. A plain release would only park the asset,
  // and TearDown would find it in the cache.
  EXPECT_TRUE(cache.ReleaseResouce(PathOf("Config.bytes"), true));
}

TEST_F(TextAssetSerializeOptTest, FailedReadsLogThePathAndPinNothing) {
  const std::string unknown = PathOf("Nope.bytes");
  struct Case {
    const char* what;
    std::function<bool()> read;
    std::string asset;  // empty: not in the configuration
    std::string line;
  };
  // The first case fails before any asset is held; the others fail while parsing, with a reference
  // and a bundle use already taken.
  const std::vector<Case> cases = {
      {"not in the configuration",
       [&] { return TextAssetSerializeOpt::BinaryDeserilize<AssetBundleConfig>(unknown).has_value(); }, "",
       "cant load TextAsset: " + unknown},
      {"no object graph",
       [] { return TextAssetSerializeOpt::BinaryDeserilize<AssetBundleConfig>(PathOf("Bad.bytes")).has_value(); },
       "Bad.bytes", "load TextAsset exception: " + PathOf("Bad.bytes") + ","},
      {"no XML document",
       [] { return TextAssetSerializeOpt::XmlDeserializeRun<ServerInfo>(PathOf("Bad.bytes")).has_value(); },
       "Bad.bytes", "load TextAsset exception: " + PathOf("Bad.bytes") + ",not a well-formed XML document"},
      {"another root element",
       [] { return TextAssetSerializeOpt::XmlDeserializeRun<ServerInfo>(PathOf("Other.xml")).has_value(); },
       "Other.xml",
       "load TextAsset exception: " + PathOf("Other.xml") + ",the root element is 'Other', not 'ServerInfo'"},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case keeps earlier errors out of the list.
    test::LogCapture log;
    EXPECT_FALSE(c.read()) << c.what;
    const auto errors = log.Texts(LogLevel::Error);
    ASSERT_FALSE(errors.empty()) << c.what;
    // The reader logs last, so its message is the final error. Only a prefix is compared: for "no
    // object graph" the expected text stops at the comma, leaving the parser's own wording open.
    EXPECT_EQ(errors.back().substr(0, c.line.size()), c.line) << c.what;
    // Without a configured asset there is no item, and the checks below would dereference null.
    if (c.asset.empty()) continue;
    EXPECT_FALSE(Cached(c.asset)) << c.what;
    EXPECT_EQ(Item(c.asset)->RefCount(), 0) << c.what;
    EXPECT_FALSE(Item(c.asset)->m_AssetBundle) << c.what << ": its bundle was given back and unloaded";
  }
  // The lambda runs at once and limits the capture to this single call, so the count of 3 has no
  // lines from the loop in it.
  const auto errors = [&] {
    test::LogCapture log;
    (void)TextAssetSerializeOpt::BinaryDeserilize<AssetBundleConfig>(unknown);
    return log.Texts(LogLevel::Error);
  }();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[1], "ResouceItem is null, path: " + unknown);
  EXPECT_EQ(errors[2], "cant load TextAsset: " + unknown) << "after the lines of the bundle manager and the cache";
}

}  // namespace
}  // namespace hotstart
