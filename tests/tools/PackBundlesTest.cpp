/*
 * Runs the pack tool's bundle and inspect commands on files written to a temporary folder, then
 * checks the exit status, the printed text and the bundle itself. Bundles are read back through
 * the engine's own AssetBundle, so the tests tie what the tool writes to what a game loads. The
 * recording test goes furthest: it follows a template from its JSON through the bundle to an
 * instantiated clone.
 */
#include <gtest/gtest.h>

#include <hotstart/engine/AssetBundle.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/RectLayout.h>
#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/resources/AssetBundleConfig.h>
#include <hotstart/resources/EffectOfflineData.h>
#include <hotstart/resources/UIOfflineData.h>
#include "support/PackRun.h"
#include "support/TempDir.h"
#include "support/TestComponents.h"

namespace hotstart {
namespace {

using test::RunPack;

// Makes just the start of a PNG file: the 8-byte signature, the length and type of the IHDR chunk,
// and its 13 bytes of data. No checksum or pixels follow, so it serves readers that need only the
// size.
std::string Png(std::uint32_t width, std::uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  // The length is given because the text starts with zero bytes, at which a plain literal would
  // end.
  png += std::string("\0\0\0\x0dIHDR", 8);
  // PNG stores sizes with the highest byte first: 300 becomes 00 00 01 2C.
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
  // Width and height fill 8 of the 13 bytes that the chunk announces; these are the other 5.
  return png + std::string(5, '\0');
}

class PackBundlesTest : public ::testing::Test {
 protected:
  std::string Write(std::string_view name, std::string_view content) { return dir.Write(name, content).string(); }
  // Gives a path without making a file, for outputs and for inputs that must be missing.
  std::string Out(std::string_view name) const { return (dir.Path() / name).string(); }
  test::TempDir dir;
};

TEST_F(PackBundlesTest, WritesEveryAssetTypeAndEncrypts) {
  // The explicit length 8 keeps the zero byte inside the text, which shows that the content is not
  // cut there.
  const std::string files = Write("notes.txt", std::string("hi\0there", 8)) + " " + Write("icon.png", Png(300, 20)) +
                            " " + Write("Panel.prefab", R"({"name":"Panel","children":[{"name":"Child"}]})") + " " +
                            Write("data.bin", "\x01\x02");
  auto r = RunPack("bundle --encrypt " + Out("ui") + " " + files);
  ASSERT_EQ(r.code, 0) << r.err;
  // The bundle was packed without a key option, so the default pass phrase must open it.
  auto plain = AES::AESFileByteDecrypt(Out("ui"), CryptoSettings::BundlePassPhrase());
  ASSERT_TRUE(plain);
  auto bundle = AssetBundle::LoadFromMemory(*plain, "ui");
  ASSERT_TRUE(bundle);
  // The text, sprite and template are found without their extensions, the .bin asset under its
  // full name.
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("notes")->Text(), std::string_view("hi\0there", 8));
  EXPECT_EQ(bundle->LoadAsset<Sprite>("icon")->Width(), 300u);
  EXPECT_EQ(bundle->LoadAsset<Sprite>("icon")->Height(), 20u);
  EXPECT_EQ(bundle->LoadAsset<SceneObject>("Panel")->ChildCount(), 1);
  EXPECT_EQ(bundle->LoadAsset<BinaryAsset>("data.bin")->GetBytes(), ToBytes("\x01\x02"));

  auto listing = RunPack("inspect " + Out("ui"));
  ASSERT_EQ(listing.code, 0) << listing.out;
  EXPECT_NE(listing.out.find("4 assets"), std::string::npos) << listing.out;
  // The PNG made above is 29 bytes long but is listed with 8, so the bundle does not store the
  // image file as it was.
  EXPECT_NE(listing.out.find("  icon.png\tsprite\t8 bytes"), std::string::npos) << listing.out;
}

TEST_F(PackBundlesTest, RefusesBadInputAndWritesNothing) {
  struct Case {
    const char* what;
    std::string files;
    std::string message;
  };
  // The arguments run Write while the table is built, so the input files exist before the first
  // command. In "taken name" two folders each hold an x.txt, and both would be stored as "x.txt".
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
    // The cases share one output path, so a file left by one of them would also fail those after
    // it.
    EXPECT_FALSE(std::filesystem::exists(Out("out"))) << c.what;
  }
  // No input files at all counts as a bad command line, not as a failed run with status 1.
  EXPECT_EQ(RunPack("bundle " + Out("out")).code, test::kMisuseStatus);
  auto junk = RunPack("inspect " + Write("junk", "junk"));
  EXPECT_EQ(junk.code, 1);
  EXPECT_NE(junk.err.find("cannot read bundle '" + Out("junk") + "': not a bundle"), std::string::npos) << junk.err;
}

TEST_F(PackBundlesTest, InspectReadsTheConfigurationOutOfItsEncryptedBundle) {
  AssetBundleConfig config;
  // 42 is not computed from the path, so finding it in the listing shows that the stored number is
  // printed.
  config.ABList = {{"Assets/GameData/Prefabs/Attack.prefab", 42, "prefab", "Attack.prefab", {"shader", "texture"}}};
  auto graph = WriteAssetBundleConfig(config);
  ASSERT_TRUE(graph);
  // Built from the byte range, so zero bytes in the configuration survive the way through a
  // string.
  const std::string text = Write("assetbundleconfig.bytes", std::string(graph->begin(), graph->end()));
  ASSERT_EQ(RunPack("bundle --encrypt " + Out("assetbundleconfig") + " " + text).code, 0);
  auto r = RunPack("inspect " + Out("assetbundleconfig"));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("configuration: 1 entries"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  42\tAssets/GameData/Prefabs/Attack.prefab\tprefab\tAttack.prefab\tshader,texture"),
            std::string::npos)
      << r.out;
}

TEST_F(PackBundlesTest, RecordsTemplatesThatCarryARecordingAndKeepsTheRestAsItWas) {
  // "Recorder" is a component of the test program that the tool does not know.
  test::Journal().clear();  // links the test components in, which registers them
  // Objects are numbered with a parent before its children: Boom 0, Flash 1, Smoke 2. "target"
  // therefore means Smoke, while "buddy" names an asset and not an object of the tree.
  const std::string effect = Write("Boom.prefab", R"({"name": "Boom", "components": [{"type": "EffectOfflineData"},
      {"type": "Recorder", "fields": {"label": "kept", "target": {"object": 2}, "buddy": {"asset": "icon"}}}],
      "children": [{"name": "Flash", "position": [0, 1, 0], "components": [{"type": "ParticleEffect"}],
                    "children": [{"name": "Smoke", "active": false, "components": [{"type": "Trail"}]}]}]})");
  const std::string ui = Write("Panel.prefab", R"({"name": "Panel", "components": [{"type": "UIOfflineData"}],
      "children": [{"name": "Title"}]})");
  const std::string plain = Write("Plain.prefab", R"({"name": "Plain", "components": [{"type": "GameOnly"}]})");
  auto r = RunPack("bundle " + Out("fx") + " " + effect + " " + ui + " " + plain + " " + Write("icon.png", Png(2, 2)));
  ASSERT_EQ(r.code, 0) << r.err;
  // Boom and Panel carry a recording component; Plain and the icon do not.
  EXPECT_NE(r.out.find("4 assets, 2 templates recorded"), std::string::npos) << r.out;

  auto listing = RunPack("inspect " + Out("fx"));
  ASSERT_EQ(listing.code, 0) << listing.err;
  // One point for each object of the tree: Boom, Flash and Smoke here, Panel and Title below.
  EXPECT_NE(listing.out.find("\tEffectOfflineData: 3 points\n"), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find("\tUIOfflineData: 2 points\n"), std::string::npos) << listing.out;
  const auto plainLine = listing.out.find("  Plain.prefab\ttemplate\t");
  ASSERT_NE(plainLine, std::string::npos) << listing.out;
  // The search runs on to the end of the listing, so Boom and Panel must be listed before Plain
  // for this to hold.
  EXPECT_EQ(listing.out.find("points", plainLine), std::string::npos) << "no recording, no count";

  // The bundle was written without --encrypt, so the offsets of its entries apply directly to the
  // bytes of the file.
  const Bytes bytes = ToBytes(test::ReadFile(Out("fx")));
  auto bundle = AssetBundle::LoadFromMemory(bytes, "fx");
  ASSERT_TRUE(bundle);
  // Parses an entry's stored JSON without the engine, to compare what was written and not what
  // loading makes of it. An unknown name gives a null value, which fails the comparisons below.
  auto stored = [&](std::string_view name) {
    for (const auto& e : bundle->Entries())
      if (e.name == name) return nlohmann::json::parse(bytes.begin() + e.offset, bytes.begin() + e.offset + e.length);
    return nlohmann::json();
  };
  EXPECT_EQ(stored("Plain.prefab"), nlohmann::json::parse(test::ReadFile(plain))) << "a template without recording";
  EXPECT_EQ(stored("Boom.prefab")["components"][1]["fields"]["buddy"], nlohmann::json({{"asset", "icon"}}))
      << "references to assets stay as written";
  auto boom = bundle->LoadAsset<SceneObject>("Boom");
  ASSERT_TRUE(boom);
  auto* recorder = boom->GetComponent<test::Recorder>();
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->label, "kept");
  // The number 2 in the template has become a handle to the loaded Smoke object.
  EXPECT_EQ(recorder->target.Get(), boom->FindChild("Flash/Smoke"));
  const auto* recording = boom->GetComponent<EffectOfflineData>();
  ASSERT_EQ(recording->m_AllPoint.size(), 3u);
  EXPECT_EQ(recording->m_AllPoint[2].Get(), boom->FindChild("Flash/Smoke"));
  // The recorded lists share one index: 1 is Flash with its position, 2 is Smoke, the only
  // inactive object.
  EXPECT_EQ(recording->m_Pos[1], (Vector3{0, 1, 0}));
  EXPECT_EQ(recording->m_AllPointActive, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(recording->m_Particle.size(), 1u);
  EXPECT_EQ(recording->m_TrailRe.size(), 1u);

  auto panel = bundle->LoadAsset<SceneObject>("Panel");
  ASSERT_TRUE(panel);
  // Title has no components in the template, so its layout node can only come from packing or
  // loading.
  EXPECT_NE(panel->FindChild("Title")->GetComponent<RectLayout>(), nullptr) << "the recording made layout nodes";
  EXPECT_EQ(panel->GetComponent<UIOfflineData>()->m_SizeDelta.size(), 2u);

  Engine engine{std::make_shared<ManualClock>()};
  SceneObject* clone = engine.Instantiate(*boom);
  ASSERT_NE(clone, nullptr);
  // Smoke has no position in its template, so the recorded one is zero. Moving it first makes the
  // reset visible, and the clone's recording must point at the clone's own objects for the reset
  // to reach it.
  clone->FindChild("Flash/Smoke")->localPosition = {5, 5, 5};
  clone->GetComponent<OfflineData>()->ResetProp();
  EXPECT_EQ(clone->FindChild("Flash/Smoke")->localPosition, (Vector3{0, 0, 0}));
}

TEST_F(PackBundlesTest, ATemplateWhoseRecordingCannotBeMadeWritesNoBundle) {
  // "emitPerFrame" is given a word, so the component's fields cannot be read and recording fails.
  const std::string bad = Write("Bad.prefab", R"({"name": "Bad", "components": [{"type": "OfflineData"},
      {"type": "ParticleEffect", "fields": {"emitPerFrame": "many"}}]})");
  auto r = RunPack("bundle " + Out("bad") + " " + bad);
  EXPECT_EQ(r.code, 1);
  // The message must lead to the fault: it names the file, the component and the object.
  EXPECT_NE(r.err.find("cannot record template '" + bad + "': cannot read the fields of 'ParticleEffect' on 'Bad'"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(Out("bad")));
}

}  // namespace
}  // namespace hotstart
