#include <gtest/gtest.h>

#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/platform/AssetBundle.h>
#include <hotstart/resources/AssetBundleConfig.h>
#include "support/PackRun.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

using test::RunPack;

std::string Png(std::uint32_t width, std::uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string("\0\0\0\x0dIHDR", 8);
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
  return png + std::string(5, '\0');
}

class PackBundlesTest : public ::testing::Test {
 protected:
  std::string Write(std::string_view name, std::string_view content) { return dir.Write(name, content).string(); }
  std::string Out(std::string_view name) const { return (dir.Path() / name).string(); }
  test::TempDir dir;
};

TEST_F(PackBundlesTest, WritesEveryAssetTypeAndEncrypts) {
  const std::string files = Write("notes.txt", std::string("hi\0there", 8)) + " " + Write("icon.png", Png(300, 20)) +
                            " " + Write("Panel.prefab", R"({"name":"Panel","children":[{"name":"Child"}]})") + " " +
                            Write("data.bin", "\x01\x02");
  auto r = RunPack("bundle --encrypt " + Out("ui") + " " + files);
  ASSERT_EQ(r.code, 0) << r.err;
  auto plain = AES::AESFileByteDecrypt(Out("ui"), CryptoSettings::BundlePassPhrase());
  ASSERT_TRUE(plain);
  auto bundle = AssetBundle::LoadFromMemory(*plain, "ui");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("notes")->Text(), std::string_view("hi\0there", 8));
  EXPECT_EQ(bundle->LoadAsset<Sprite>("icon")->Width(), 300u);
  EXPECT_EQ(bundle->LoadAsset<Sprite>("icon")->Height(), 20u);
  EXPECT_EQ(bundle->LoadAsset<SceneObject>("Panel")->ChildCount(), 1);
  EXPECT_EQ(bundle->LoadAsset<BinaryAsset>("data.bin")->GetBytes(), ToBytes("\x01\x02"));

  auto listing = RunPack("inspect " + Out("ui"));
  ASSERT_EQ(listing.code, 0) << listing.out;
  EXPECT_NE(listing.out.find("4 assets"), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find("  icon.png\tsprite\t8 bytes"), std::string::npos) << listing.out;
}

TEST_F(PackBundlesTest, RefusesBadInputAndWritesNothing) {
  struct Case {
    const char* what;
    std::string files;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"bad template", Write("bad.prefab", "{oops"), "cannot read template"},
      {"bad sprite", Write("fake.png", "not a png"), "cannot read sprite"},
      {"taken name", Write("a/x.txt", "1") + " " + Write("b/x.txt", "2"), "the name is taken"},
      {"missing file", Out("nowhere.txt"), "cannot read"},
  };
  for (const auto& c : cases) {
    auto r = RunPack("bundle " + Out("out") + " " + c.files);
    EXPECT_EQ(r.code, 1) << c.what << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << r.err;
    EXPECT_FALSE(std::filesystem::exists(Out("out"))) << c.what;
  }
  EXPECT_EQ(RunPack("bundle " + Out("out")).code, test::kMisuseStatus);
  auto junk = RunPack("inspect " + Write("junk", "junk"));
  EXPECT_EQ(junk.code, 1);
  EXPECT_NE(junk.err.find("cannot read bundle '" + Out("junk") + "': not a bundle"), std::string::npos) << junk.err;
}

TEST_F(PackBundlesTest, InspectReadsTheConfigurationOutOfItsEncryptedBundle) {
  AssetBundleConfig config;
  config.ABList = {{"Assets/GameData/Prefabs/Attack.prefab", 42, "prefab", "Attack.prefab", {"shader", "texture"}}};
  auto graph = WriteAssetBundleConfig(config);
  ASSERT_TRUE(graph);
  const std::string text = Write("assetbundleconfig.bytes", std::string(graph->begin(), graph->end()));
  ASSERT_EQ(RunPack("bundle --encrypt " + Out("assetbundleconfig") + " " + text).code, 0);
  auto r = RunPack("inspect " + Out("assetbundleconfig"));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("configuration: 1 entries"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  42\tAssets/GameData/Prefabs/Attack.prefab\tprefab\tAttack.prefab\tshader,texture"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace hotstart
