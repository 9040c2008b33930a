#include <gtest/gtest.h>

#include <stdexcept>

#include <hotstart/core/Log.h>
#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/engine/Widgets.h>
#include <hotstart/launcher/HotScene.h>
#include <hotstart/resources/AssetBundleManager.h>
#include "support/BundleScene.h"
#include "support/LogCapture.h"
#include "support/UIScene.h"

namespace hotstart {
namespace {

using test::BundleScene;

// Loads from a template but cannot be copied: making an object of it raises an error.
class Uncopyable : public Component {
 public:
  void BindFields(FieldVisitor& f) override {
    if (!f.Loading()) throw std::runtime_error("cannot be copied");
  }
};
HOTSTART_REGISTER_COMPONENT(Uncopyable);

// A template named `name` whose text says where it came from.
nlohmann::json Tree(const std::string& name, const std::string& source) {
  return {{"name", name}, {"components", {{{"type", "Text"}, {"fields", {{"text", source}}}}}}};
}

class HotSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bundle manager lives for the program: drop the previous test's table.
    (void)AssetBundleManager::Instance().LoadAssetBundleConfig(true);
    bundle = "scene" + std::to_string(++serial);  // a bundle once loaded stays loaded under its name
  }

  // The templates in a bundle of the configuration, and the same names among the built-in resources.
  void WriteBundles(std::initializer_list<const char*> names) {
    AssetBundleConfig config;
    AssetBundleWriter writer;
    for (const char* name : names) {
      BundleScene::AddEntry(config, std::string(name) + ".prefab", bundle);
      EXPECT_TRUE(writer.AddTemplate(std::string(name) + ".prefab", Tree(name, "bundle")));
    }
    BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "assetbundleconfig", BundleScene::ConfigBundle(config));
    BundleScene::WriteEncrypted(BundleScene::CopyFolder() / bundle, writer.Finish());
  }
  static void WriteBuiltIn(std::initializer_list<const char*> names) {
    for (const char* name : names) test::UIScene::WriteTemplate(name, Tree(name, "built-in"));
  }

  HotScene* Create(HotSceneType type) {
    SceneObject* holder = engine.CreateObject("Starter");
    holder->SetActive(false);
    auto* starter = holder->AddComponent<HotScene>();
    starter->hotSceneType = type;
    holder->SetActive(true);  // the creation step runs here
    return starter;
  }
  // The source of each made object of these names, or "-" when there is none.
  std::vector<std::string> Made(std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const char* name : names) {
      SceneObject* object = engine.Find(name);
      out.push_back(object ? object->GetComponent<Text>()->text : "-");
    }
    return out;
  }

  static inline int serial = 0;
  BundleScene scene;
  Engine& engine = scene.GetEngine();
  std::string bundle;
};

using V = std::vector<std::string>;

TEST_F(HotSceneTest, SceneKindsAndTheHotSwitch) {
  const struct {
    const char* label;
    HotSceneType type;
    bool isHot, settings, bundles;
    V atCreation, afterLoadGame;
  } cases[] = {
      {"game, hot off", HotSceneType::Game, false, true, true, {"bundle", "-", "-"}, {"bundle", "-", "-"}},
      {"game, hot on", HotSceneType::Game, true, true, true, {"-", "-", "-"}, {"bundle", "-", "-"}},
      {"game, no settings", HotSceneType::Game, true, false, true, {"bundle", "-", "-"}, {"bundle", "-", "-"}},
      {"game, no bundles", HotSceneType::Game, false, true, false, {"built-in", "-", "-"}, {"built-in", "-", "-"}},
      // The configuration is not loaded yet when a battle scene is created.
      {"battle, hot on",
       HotSceneType::Battle,
       true,
       true,
       true,
       {"-", "built-in", "built-in"},
       {"-", "built-in", "built-in"}},
      {"battle, hot off",
       HotSceneType::Battle,
       false,
       true,
       true,
       {"-", "built-in", "built-in"},
       {"-", "built-in", "built-in"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    (void)AssetBundleManager::Instance().LoadAssetBundleConfig(true);
    for (const char* name : {"SceneGame", "SceneBg", "SceneBattle"})
      if (SceneObject* made = engine.Find(name)) engine.Destroy(made);
    engine.RunFrame();
    if (c.bundles) WriteBundles({"SceneGame", "SceneBg", "SceneBattle"});
    WriteBuiltIn({"SceneGame", "SceneBg", "SceneBattle"});
    scene.Settings()->isHot = c.isHot;
    scene.Settings()->Owner()->SetActive(c.settings);

    HotScene* starter = Create(c.type);
    EXPECT_EQ(starter->IsHot(), c.isHot && c.settings);
    EXPECT_EQ(Made({"SceneGame", "SceneBg", "SceneBattle"}), c.atCreation);
    SceneObject* game = starter->LoadGame();
    EXPECT_EQ(Made({"SceneGame", "SceneBg", "SceneBattle"}), c.afterLoadGame);
    EXPECT_EQ(game != nullptr, c.type == HotSceneType::Game && c.atCreation[0] == "-");
    if (game) {
      EXPECT_EQ(game->Parent(), nullptr);
    }
    EXPECT_EQ(starter->LoadGame(), nullptr) << "a second start makes nothing";
    engine.Destroy(starter->Owner());
    scene.Settings()->Owner()->SetActive(true);
    std::filesystem::remove(BundleScene::CopyFolder() / "assetbundleconfig");
    bundle = "scene" + std::to_string(++serial);
  }
}

TEST_F(HotSceneTest, AnExistingObjectOfTheNameStopsASecondOne) {
  scene.Settings()->isHot = true;
  WriteBuiltIn({"SceneGame"});
  engine.CreateObject("Holder");
  engine.CreateObject("SceneGame", engine.Find("Holder"));
  HotScene* starter = Create(HotSceneType::Game);
  EXPECT_EQ(starter->LoadGame(), nullptr);
  EXPECT_EQ(starter->InstantiateObj("SceneGame"), nullptr);
  EXPECT_EQ(engine.Find("SceneGame"), nullptr) << "no top-level copy was made";
  EXPECT_EQ(starter->InstantiateObj("Nowhere"), nullptr) << "no template anywhere";
}

// Mended: the settings were looked for among the top-level objects only.
TEST_F(HotSceneTest, TheSettingsAreFoundByNameAtAnyDepthAsExistingObjectsAre) {
  scene.Settings()->isHot = true;
  SceneObject* holder = engine.CreateObject("Holder");
  scene.Settings()->Owner()->SetParent(holder, false);
  HotScene* starter = Create(HotSceneType::Game);
  EXPECT_TRUE(starter->IsHot());
  holder->SetActive(false);
  EXPECT_FALSE(starter->IsHot()) << "an inactive object is not found";
}

TEST_F(HotSceneTest, LoadAbLooksUpTheLastSegmentInTheBundlesAndTheWholePathBuiltIn) {
  scene.Settings()->isHot = true;
  test::UIScene::WriteTemplate("UI/Panels/Bag", Tree("Bag", "built-in"));
  test::UIScene::WriteTemplate("Bag", Tree("Bag", "top-level built-in"));
  HotScene* starter = Create(HotSceneType::Game);
  auto builtIn = starter->LoadAB<SceneObject>("UI/Panels/Bag");
  ASSERT_TRUE(builtIn);
  EXPECT_EQ(builtIn->GetComponent<Text>()->text, "built-in");

  WriteBundles({"Bag"});
  ASSERT_TRUE(AssetBundleManager::Instance().LoadAssetBundleConfig(true));
  auto fromBundle = starter->LoadAB<SceneObject>("UI/Panels/Bag");
  ASSERT_TRUE(fromBundle);
  EXPECT_EQ(fromBundle->GetComponent<Text>()->text, "bundle");
  EXPECT_FALSE(starter->LoadAB<TextAsset>("UI/Panels/Bag")) << "no text asset of that name, none built in";
}

TEST_F(HotSceneTest, AnErrorWhileMakingAnObjectIsLoggedAndCreationGoesOn) {
  scene.Settings()->isHot = true;
  test::UIScene::WriteTemplate("SceneBg", {{"name", "SceneBg"}, {"components", {{{"type", "Uncopyable"}}}}});
  WriteBuiltIn({"SceneBattle"});
  test::LogCapture log;
  Create(HotSceneType::Battle);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "making SceneBg failed: std::runtime_error: cannot be copied"))
      << testing::PrintToString(log.Texts(LogLevel::Error));
  EXPECT_EQ(Made({"SceneBattle"}), V{"built-in"});
  EXPECT_FALSE(log.ContainsSubstring("Awake of")) << "nothing escaped the creation step";
}

}  // namespace
}  // namespace hotstart
