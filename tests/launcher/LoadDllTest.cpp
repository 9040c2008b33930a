// The stand-alone packed loader: reading the six packed files from a folder and from a
// package archive, the signed code start, IsHot off, missing files, and code refused from
// anything but the application's packed data or without a valid signature.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <hotstart/core/Log.h>
#include <hotstart/engine/AssetBundleWriter.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/AssetSignature.h>
#include <hotstart/launcher/CodeRelease.h>
#include <hotstart/launcher/HotFixStart.h>
#include <hotstart/launcher/LoadDll.h>
#include <hotstart/platform/MetadataImage.h>
#include "support/LogCapture.h"
#include "support/ProcessState.h"
#include "support/TempDir.h"
#include "support/ZipArchive.h"

namespace hotstart {
namespace {

using test::TempDir;

std::string AsText(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The six packed files with signatures beside the code and the images.
std::map<std::string, std::string> PackedFiles(const Ed25519PrivateKey& key) {
  std::map<std::string, std::string> files;
  AssetBundleWriter bundle;
  EXPECT_TRUE(bundle.AddTemplate(LoadDll::StartTemplateName() + ".prefab",
                                 {{"name", "SceneGame"}, {"components", {{{"type", "Text"}}}}}));
  files[LoadDll::StartBundleName()] = AsText(bundle.Finish());
  files[HotFixStart::CodeAssemblyName()] = test::ReadFile(HOTSTART_TEST_GAME_CODE_1);
  for (const auto& name : LoadDll::AOTMetaAssemblyNames())
    files[name] = AsText(MetadataImage{name, ToBytes("payload of " + name)}.Write());
  std::map<std::string, std::string> signed_ = files;
  for (const auto& [name, content] : files)
    if (name != LoadDll::StartBundleName())
      signed_[name + ".sig"] = AssetSignature::Sign(key, name, 1, ToBytes(content));
  return signed_;
}

// The packed file that holds `name` (a name of PackedFiles): the loader reads a name ending in
// ".dll" from "<name>.bytes", and that file's signature from beside it.
std::string FileOf(const std::string& name) {
  const std::string sig = ".sig";
  if (name.ends_with(".dll" + sig)) return name.substr(0, name.size() - sig.size()) + ".bytes" + sig;
  return name.ends_with(".dll") ? name + ".bytes" : name;
}

std::vector<std::string> ReadOrder() {
  std::vector<std::string> names{LoadDll::StartBundleName(), HotFixStart::CodeAssemblyName()};
  for (const auto& image : LoadDll::AOTMetaAssemblyNames()) names.push_back(image);
  return names;
}

class LoadDllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HotFixStart::SetTrustedKey(key.PublicKey());
    engine.App().persistentDataPath = dir.Path().string();
  }
  void TearDown() override { HotFixStart::SetTrustedKey(std::nullopt); }

  // The files into the packed folder, or into the archive "game.apk" under "assets/".
  void Place(const std::map<std::string, std::string>& placed, bool archive = false) {
    if (!archive) {
      for (const auto& [name, content] : placed) dir.Write("packed/" + FileOf(name), content);
      engine.App().streamingAssetsPath = (dir.Path() / "packed").string();
      return;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [name, content] : placed) entries.emplace_back("assets/" + FileOf(name), content);
    test::WriteZip(dir.Path() / "game.apk", entries);
    engine.App().streamingAssetsPath = "jar:file://" + (dir.Path() / "game.apk").string() + "!/assets";
  }
  // A loader in the scene, run until it started the game or stopped.
  LoadDll* Run(bool isHot) {
    LoadDll* loader = engine.CreateObject("LoadDll")->AddComponent<LoadDll>();
    loader->IsHot = isHot;
    EXPECT_TRUE(engine.RunUntil(
        [&] {
          return log.ContainsSubstring("load " + LoadDll::StartBundleName() + " 0000") || !loader->StopReason().empty();
        },
        20));
    return loader;
  }
  // The reading lines: the "start download asset:" lines and the line after each.
  std::vector<std::string> ReadingLines() const {
    std::vector<std::string> out;
    const auto& lines = log.Lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].text.starts_with("start download asset:")) {
        out.push_back(lines[i].text);
        if (i + 1 < lines.size()) out.push_back(lines[i + 1].text);
      }
    return out;
  }
  [[nodiscard]] int MetadataLines() const {
    int count = 0;
    for (const auto& line : log.Lines()) count += line.text.starts_with("LoadMetadata ");
    return count;
  }

  // First: the stored files and the loaded code are forgotten after the engine went.
  test::FreshCode fresh;
  Ed25519PrivateKey key = Ed25519PrivateKey::Generate().Value();
  std::map<std::string, std::string> files = PackedFiles(key);
  TempDir dir;
  Engine engine{std::make_shared<ManualClock>()};
  test::LogCapture log;
};

TEST_F(LoadDllTest, AddressesOfPackedAssets) {
  engine.App().streamingAssetsPath = "/data/app";
  EXPECT_EQ(LoadDll::GetWebRequestPath("startgame"), "file:///data/app/startgame");
  EXPECT_EQ(LoadDll::GetWebRequestPath("Game.dll"), "file:///data/app/Game.dll.bytes");
  EXPECT_EQ(LoadDll::GetWebRequestPath("Game.dll.x"), "file:///data/app/Game.dll.x");
  EXPECT_EQ(LoadDll::GetWebRequestPath(HotFixStart::CodeAssemblyName()), "file:///data/app/GameCode.dll.bytes")
      << "the code and the images are read by the rule";
  for (const auto& image : LoadDll::AOTMetaAssemblyNames())
    EXPECT_TRUE(LoadDll::GetWebRequestPath(image).ends_with(".dll.bytes")) << image;
  engine.App().streamingAssetsPath = "jar:file:///data/app/base.apk!/assets";
  EXPECT_EQ(LoadDll::GetWebRequestPath("GameCode.so"), "jar:file:///data/app/base.apk!/assets/GameCode.so");
}

// One road per case; the fixture forgets the stored bytes, which live as long as the process.
struct Road {
  const char* what;
  bool archive = false;
  bool isHot = true;
  // Names removed from the packed files, or changed (content + "x").
  std::vector<std::string> missing;
  std::vector<std::string> tampered;
  bool otherKeyForFirstImage = false;
  // Forgeries: the file of the first name carries the bytes and the signature of the second.
  std::map<std::string, std::string> servedAs;
  bool noKey = false;
  bool webAddress = false;            // the packed-asset path is an http address
  std::optional<std::string> record;  // the code release record before the start
  // Expected: the stop reason (a part of it), or empty for a start that went on.
  std::string stop;
  bool made = true;  // the start object was created
  // The record afterwards; none: as it was before.
  std::optional<std::string> recordAfter = std::nullopt;
  friend void PrintTo(const Road& r, std::ostream* os) { *os << r.what; }
};

const std::string kCode = HotFixStart::CodeAssemblyName();
const std::string kImage0 = LoadDll::AOTMetaAssemblyNames()[0];
const std::string kImage1 = LoadDll::AOTMetaAssemblyNames()[1];
const std::string kBundle = LoadDll::StartBundleName();

class LoadDllRoadTest : public LoadDllTest, public ::testing::WithParamInterface<Road> {};

TEST_P(LoadDllRoadTest, ReadsTheSixFilesThenStarts) {
  const Road& road = GetParam();
  auto placed = files;
  if (!road.isHot)
    for (auto it = placed.begin(); it != placed.end();) it = it->first.ends_with(".sig") ? placed.erase(it) : ++it;
  for (const auto& name : road.missing) placed.erase(name);
  for (const auto& name : road.tampered) placed[name] += "x";
  if (road.otherKeyForFirstImage)
    placed[kImage0 + ".sig"] =
        AssetSignature::Sign(Ed25519PrivateKey::Generate().Value(), kImage0, 1, ToBytes(placed[kImage0]));
  for (const auto& [name, source] : road.servedAs) {
    placed[name] = files.at(source);
    placed[name + ".sig"] = files.at(source + ".sig");
  }
  const std::string recordPath = (dir.Path() / CodeRelease::kFileName).string();
  if (road.record) dir.Write(CodeRelease::kFileName, *road.record);
  if (road.noKey) HotFixStart::SetTrustedKey(std::nullopt);
  Place(placed, road.archive);
  if (road.webAddress) engine.App().streamingAssetsPath = "http://127.0.0.1:1/assets";

  LoadDll* loader = Run(road.isHot);

  // Six reads in order, each with its size line or its error line; all read but the missing.
  const auto lines = ReadingLines();
  ASSERT_EQ(lines.size(), 12u);
  const std::vector<std::string> order = ReadOrder();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string& name = order[i];
    EXPECT_EQ(lines[2 * i], "start download asset:" + LoadDll::GetWebRequestPath(name));
    const bool read =
        !road.webAddress && std::find(road.missing.begin(), road.missing.end(), name) == road.missing.end();
    if (read) {
      EXPECT_EQ(lines[2 * i + 1], "dll:" + name + "  size:" + std::to_string(placed[name].size()));
      EXPECT_EQ(LoadDll::GetAssetData(name), ToBytes(placed[name]));
    } else {
      EXPECT_FALSE(lines[2 * i + 1].starts_with("dll:")) << name;
      EXPECT_EQ(LoadDll::GetAssetData(name), std::nullopt) << name;
    }
  }
  const bool sigMissing = std::any_of(road.missing.begin(), road.missing.end(),
                                      [](const std::string& name) { return name.ends_with(".sig"); });
  EXPECT_EQ(log.ContainsSubstring(".sig"), sigMissing) << "signatures are read for code that loads, silently";

  if (road.stop.empty()) {
    EXPECT_EQ(loader->StopReason(), "");
  } else {
    EXPECT_NE(loader->StopReason().find(road.stop), std::string::npos) << loader->StopReason();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "the game cannot start: " + loader->StopReason()));
  }
  EXPECT_EQ(MetadataLines(), road.isHot && road.stop.empty() ? 4 : 0);
  EXPECT_EQ(log.Contains(LogLevel::Info, "load " + kBundle + " 0000"), road.stop.empty());
  EXPECT_EQ(log.Contains(LogLevel::Info, "111111"), road.stop.empty() && !road.made);
  EXPECT_EQ(engine.Find("SceneGame(Clone)") != nullptr, road.made);
  const std::optional<std::string> record = road.recordAfter ? road.recordAfter : road.record;
  if (record)
    EXPECT_EQ(test::ReadFile(recordPath), *record);
  else
    EXPECT_FALSE(std::filesystem::exists(recordPath));
}

INSTANTIATE_TEST_SUITE_P(
    Roads, LoadDllRoadTest,
    ::testing::Values(
        Road{.what = "Folder", .recordAfter = "1\n"},
        Road{.what = "PackageArchive", .archive = true, .recordAfter = "1\n"},
        Road{.what = "IsHotOff", .isHot = false, .noKey = true},
        Road{.what = "IsHotOffWithoutCode", .isHot = false, .missing = {kCode}},
        Road{.what = "MissingStartBundle", .missing = {kBundle}, .made = false, .recordAfter = "1\n"},
        Road{.what = "MissingImage",
             .missing = {kImage1},
             .stop = "'" + kImage1 + "' was not read; nothing is loaded",
             .made = false},
        Road{.what = "TamperedCode",
             .tampered = {kCode},
             .stop = "the signature of '" + kCode + "' does not match the trusted public key; nothing is loaded",
             .made = false},
        Road{.what = "ImageSignedByAnotherKey",
             .otherKeyForFirstImage = true,
             .stop = "the signature of '" + kImage0 + "' does not match the trusted public key",
             .made = false},
        Road{.what = "NoSignatureFile",
             .missing = {kCode + ".sig"},
             .stop = "'" + kCode + "' has no signature",
             .made = false},
        Road{.what = "NoTrustedKey",
             .noKey = true,
             .stop = "no trusted public key to check '" + kImage0 + "' against",
             .made = false},
        Road{.what = "WebAddress", .webAddress = true, .stop = "'" + kImage0 + "' was not read", .made = false},
        // Validly signed files under another file's name.
        Road{.what = "AnImageUnderAnotherImagesName",
             .servedAs = {{kImage1, kImage0}},
             .stop = "the signature of '" + kImage1 + "' does not match the trusted public key; nothing is loaded",
             .made = false},
        Road{.what = "TheCodeAsAnImage",
             .servedAs = {{kImage0, kCode}},
             .stop = "the signature of '" + kImage0 + "' does not match the trusted public key; nothing is loaded",
             .made = false},
        // Releases: never older than one this device has started; a damaged record counts as 0.
        Road{.what = "OlderThanTheReleaseStarted",
             .record = "2\n",
             .stop = "'" + kCode + "' release 1 is older than release 2, which this device has already started; " +
                     "nothing is loaded",
             .made = false},
        Road{.what = "TheReleaseStartedAgain", .record = "1\n"},
        Road{.what = "ADamagedRecord", .record = "\x01\x02", .recordAfter = "1\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(LoadDllTest, AnAddressFromElsewhereIsNeverRequestedForCode) {
  engine.App().streamingAssetsPath = "http://127.0.0.1:1/assets";
  Run(true);
  int refused = 0;
  for (const auto& line : log.Texts(LogLevel::Error))
    refused += line.find("is no file or package-archive address") != std::string::npos;
  EXPECT_EQ(refused, 5) << "the code and the four images";
}

}  // namespace
}  // namespace hotstart
