/*
 * Tests setting an image's sprite through a window, both at once and asynchronously, from an asset
 * bundle written for each test. SetUp writes the bundle and its configuration and loads that
 * configuration, so asset paths lead to the bundle; the tests then watch the image and the
 * reference count in the resource cache. Sprite loads that reach the cache each take a reference
 * that is not given back, so the counts rise from step to step within a test.
 */
#include <gtest/gtest.h>

#include <hotstart/engine/RectLayout.h>
#include <hotstart/resources/AssetBundleManager.h>
#include <hotstart/resources/ResourceManager.h>
#include <hotstart/ui/Window.h>
#include "support/BundleScene.h"

namespace hotstart {
namespace {

using test::BundleScene;

// A bundle of the sprites "hero.png" (32 x 16) and "face.png" and the text "note.txt", in the
// configuration.
class WindowSpriteTest : public ::testing::Test {
 protected:
  // The serial number goes into the asset names as well as the bundle name, so each test has paths
  // of its own and its reference counts start at 0, even though the resource manager is shared.
  // Both files must be written before the configuration is loaded.
  void SetUp() override {
    const std::string bundle = "icons" + std::to_string(++serial);  // a loaded bundle stays loaded by name
    AssetBundleConfig config;
    BundleScene::AddEntry(config, "hero" + std::to_string(serial) + ".png", bundle);
    BundleScene::AddEntry(config, "note" + std::to_string(serial) + ".txt", bundle);
    BundleScene::AddEntry(config, "face" + std::to_string(serial) + ".png", bundle);
    AssetBundleWriter writer;
    ASSERT_TRUE(writer.AddSprite("hero" + std::to_string(serial) + ".png", 32, 16));
    ASSERT_TRUE(writer.AddSprite("face" + std::to_string(serial) + ".png", 8, 8));
    ASSERT_TRUE(writer.AddText("note" + std::to_string(serial) + ".txt", std::string_view("not a sprite")));
    BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "assetbundleconfig", BundleScene::ConfigBundle(config));
    BundleScene::WriteEncrypted(BundleScene::CopyFolder() / bundle, writer.Finish());
    ASSERT_TRUE(AssetBundleManager::Instance().LoadAssetBundleConfig(true));
    cache.Init(scene.Host());
    hero = "Assets/GameData/hero" + std::to_string(serial) + ".png";
    note = "Assets/GameData/note" + std::to_string(serial) + ".txt";
    face = "Assets/GameData/face" + std::to_string(serial) + ".png";
    image = scene.GetEngine().CreateObject("Icon")->AddComponent<Image>();
  }

  // The cache is keyed by the CRC32 of the full asset path. A path that is not cached counts as 0,
  // so a result above 0 also tells that the asset has been loaded.
  [[nodiscard]] int Refs(const std::string& path) const {
    auto it = cache.AssetDic.find(Crc32::GetCrc32(path));
    return it == cache.AssetDic.end() ? 0 : it->second->RefCount();
  }
  // Reads `image`, so it may be used only while the image object exists; the test that destroys
  // the image waits on the reference count instead.
  bool RunUntilLoaded() {
    return scene.GetEngine().RunUntil([this] { return image->sprite || !image; }, 5);
  }

  static inline int serial = 0;
  BundleScene scene;
  ResourceManager& cache = ResourceManager::Instance();
  std::shared_ptr<Window> window = std::make_shared<Window>();
  std::string hero, note, face;
  Image* image = nullptr;
};

TEST_F(WindowSpriteTest, ChangeImageSpriteSetsTheSpriteAndTakesAReferenceEachTime) {
  EXPECT_FALSE(window->ChangeImageSprite(hero, nullptr));
  EXPECT_EQ(Refs(hero), 0) << "no image: nothing loaded";
  EXPECT_FALSE(window->ChangeImageSprite("Assets/GameData/missing.png", image));
  EXPECT_FALSE(image->sprite);

  ASSERT_TRUE(window->ChangeImageSprite(hero, image));
  ASSERT_TRUE(image->sprite);
  EXPECT_EQ(image->sprite->Width(), 32u);
  EXPECT_EQ(image->Owner()->GetComponent<RectLayout>(), nullptr) << "no native size unless asked";
  ASSERT_TRUE(window->ChangeImageSprite(hero, image, true));
  // The size is that of the sprite written in SetUp, 32 x 16; the layout component appears only
  // with this call, which asks for the native size.
  EXPECT_EQ(image->Owner()->GetComponent<RectLayout>()->sizeDelta, (Vector2{32, 16}));
  EXPECT_EQ(Refs(hero), 2) << "one reference per call, none given back";

  const Handle<Sprite> shown = image->sprite;
  EXPECT_FALSE(window->ChangeImageSprite(note, image)) << "a text asset is no sprite";
  EXPECT_TRUE(image->sprite == shown);
}

TEST_F(WindowSpriteTest, AsynchronousSprites) {
  // Not cached: on a later frame.
  window->ChangImageSpriteAsync(hero, image, true);
  EXPECT_FALSE(image->sprite);
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_EQ(image->Owner()->GetComponent<RectLayout>()->sizeDelta, (Vector2{32, 16}));
  EXPECT_EQ(Refs(hero), 1);

  // Cached: before the call returns.
  image->sprite = nullptr;
  window->ChangImageSpriteAsync(hero, image);
  EXPECT_TRUE(image->sprite);
  EXPECT_EQ(Refs(hero), 2);

  // A load that fails leaves the image as it is; a cached object that is no sprite leaves none.
  window->ChangImageSpriteAsync("Assets/GameData/missing.png", image);
  // The failed load would be reported in a later frame, so a few frames pass before the image is
  // checked for its old sprite.
  for (int i = 0; i < 5; ++i) scene.GetEngine().RunFrame();
  EXPECT_TRUE(image->sprite);
  // Puts the text asset in the cache first, so that the next call finds it there and clears the
  // sprite at once.
  ASSERT_TRUE(cache.LoadResource<TextAsset>(note));
  window->ChangImageSpriteAsync(note, image);
  EXPECT_FALSE(image->sprite);
  window->ChangImageSpriteAsync(hero, nullptr);
  EXPECT_EQ(Refs(hero), 2) << "no image: nothing queued";
}

TEST_F(WindowSpriteTest, ASpriteArrivingForAnImageThatWentIsDropped) {
  window->ChangImageSpriteAsync(hero, image);
  // The raw pointer cannot tell that its object has gone; the handle can.
  Handle<Image> gone(image);
  scene.GetEngine().Destroy(image->Owner());
  scene.GetEngine().RunFrame();
  ASSERT_FALSE(gone);
  ASSERT_TRUE(scene.GetEngine().RunUntil([this] { return Refs(hero) > 0; }, 5));
  EXPECT_EQ(Refs(hero), 1) << "the reference stays taken, as for every sprite load";

  // And for a window that went.
  image = scene.GetEngine().CreateObject("Other")->AddComponent<Image>();
  // Uses the second sprite because the first is cached by now and would be set before the call
  // returned, leaving no time for the window to go.
  window->ChangImageSpriteAsync(face, image);
  // The fixture holds the only owner, so the window is destroyed here with its load still under
  // way.
  window.reset();
  ASSERT_TRUE(scene.GetEngine().RunUntil([this] { return Refs(face) > 0; }, 5));
  EXPECT_FALSE(image->sprite);
}

}  // namespace
}  // namespace hotstart
