// The start-up component: canvas scaling, the code start with its signatures, GameStart's
// repeats and the orderly stop. Each test plays one road on fresh start-up state (LauncherScene.h).
#include <gtest/gtest.h>

#include <filesystem>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Canvas.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/launcher/CodeRelease.h>
#include <hotstart/platform/CodeRuntime.h>
#include "support/LauncherScene.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

using test::LauncherScene;
using test::LauncherSetup;

std::vector<std::string> StartLines(const test::LogCapture& log) {
  std::vector<std::string> lines;
  for (const auto& text : log.Texts(LogLevel::Info))
    if (text.starts_with("LoadMetadata ") || text.starts_with("load GameCode.dll")) lines.push_back(text);
  return lines;
}

std::vector<std::string> ExpectedStartLines(const char* result) {
  std::vector<std::string> lines;
  for (const auto& name : HotFixStart::AOTMetaAssemblyNames())
    lines.push_back("LoadMetadata " + name + " mode:SuperSet result:" + result);
  lines.push_back("load GameCode.dll start");
  lines.push_back("load GameCode.dll success");
  return lines;
}

struct Screen {
  int width;
  int height;
  float match;
  friend void PrintTo(const Screen& s, std::ostream* os) { *os << s.width << "x" << s.height; }
};

class HotFixStartScreenTest : public ::testing::TestWithParam<Screen> {};

TEST_P(HotFixStartScreenTest, TheCanvasMatchesTheWidthOnlyForScreensAtLeastAsTallAs16By9) {
  const Screen screen = GetParam();
  LauncherScene scene({.networkRes = false, .screenWidth = screen.width, .screenHeight = screen.height});
  scene.Load();
  scene.RunFrames(1);
  const auto* scaler = scene.GetEngine().Find("Canvas")->GetComponent<CanvasScaler>();
  EXPECT_EQ(scaler->uiScaleMode, CanvasScaler::ScaleMode::ScaleWithScreenSize);
  EXPECT_EQ(scaler->MatchWidthOrHeight(), screen.match);
  EXPECT_TRUE(scene.Panel()->ActiveSelf());
}

INSTANTIATE_TEST_SUITE_P(Screens, HotFixStartScreenTest,
                         ::testing::Values(Screen{1080, 1920, 0}, Screen{1125, 2436, 0}, Screen{640, 1136, 1},
                                           Screen{1536, 2048, 1}, Screen{1920, 1080, 1}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(HotFixStartTest, GameStartLoadsOnceWithoutNewFilesAndAgainWithThem) {
  LauncherScene scene({.networkRes = false});
  test::LogCapture log;
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  EXPECT_EQ(StartLines(log), ExpectedStartLines("OK"));
  const std::size_t modules = CodeRuntime::Instance().Modules().size();

  // Without new files: only the scene start again, which finds the game object made.
  scene.Panel()->SetActive(true);
  log.Clear();
  HotFixStart::Instance()->GameStart(false);
  scene.RunFrames(70);
  EXPECT_TRUE(StartLines(log).empty());
  EXPECT_FALSE(log.ContainsSubstring("LoadAssetBundleConfig finish"));
  EXPECT_FALSE(log.ContainsSubstring("awake"));
  EXPECT_FALSE(scene.Panel()->ActiveSelf());

  // With new files: the configuration read again, the images and the code loaded again.
  log.Clear();
  HotFixStart::Instance()->GameStart(true);
  EXPECT_EQ(log.Count(LogLevel::Info, "LoadAssetBundleConfig finish"), 1);
  EXPECT_EQ(StartLines(log), ExpectedStartLines("ALREADY_LOADED"));
  EXPECT_EQ(CodeRuntime::Instance().Modules().size(), modules);
  scene.RunFrames(70);
  EXPECT_FALSE(log.ContainsSubstring("awake"));
}

TEST(HotFixStartTest, WithIsHotOffTheSceneStartsWithoutLoadingCode) {
  LauncherScene scene({.networkRes = false, .isHot = false});
  test::LogCapture log;
  scene.Load();
  ASSERT_TRUE(scene.RunUntil([&] {
    const SceneObject* panel = scene.Panel();
    return !scene.HandOvers().empty() && panel && !panel->ActiveSelf();
  }));
  EXPECT_TRUE(StartLines(log).empty());
  EXPECT_TRUE(CodeRuntime::Instance().Modules().empty());
  EXPECT_EQ(CodeRuntime::Instance().FindMetadata(HotFixStart::AOTMetaAssemblyNames()[0]), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "LoadAssetBundleConfig finish"));
}

TEST(HotFixStartTest, LoadGameOnlyStartsTheScene) {
  LauncherScene scene({.reachable = false});  // the road stops at its dialog: no GameStart
  scene.Load();
  test::LogCapture log;
  HotFixStart::Instance()->LoadGame();
  scene.RunFrames(70);
  EXPECT_TRUE(StartLines(log).empty());
  EXPECT_TRUE(CodeRuntime::Instance().Modules().empty());
}

TEST(HotFixStartTest, GetAssetData2GivesTheTextAssetsBytesOrSaysWhichNameIsUnknown) {
  LauncherScene scene({.networkRes = false});
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  auto code = HotFixStart::GetAssetData2(HotFixStart::CodeAssemblyName());
  ASSERT_TRUE(code);
  EXPECT_EQ(ToText(*code), test::GameCodeBytes(1));
  test::LogCapture log;
  EXPECT_FALSE(HotFixStart::GetAssetData2("Nothing.dll"));
  EXPECT_EQ(log.Texts(LogLevel::Info), std::vector<std::string>{"error: dllName=Nothing.dll"});
}

// Mended: the stream's whole buffer, zero-filled tail included, came back.
TEST(HotFixStartTest, Object2BytesGivesExactlyTheWrittenGraph) {
  ABMD5 list;
  list.ABMD5List.push_back({"code", "0123456789abcdef0123456789abcdef", 12.5f});
  auto bytes = HotFixStart::Object2Bytes(list);
  ASSERT_TRUE(bytes) << bytes.Error();
  EXPECT_EQ(bytes.Value(), WriteABMD5(list).Value());
  EXPECT_NE(bytes->back(), 0) << "the graph ends with its end record";
  auto back = ReadABMD5(bytes.Value());
  ASSERT_TRUE(back) << back.Error();
  EXPECT_EQ(back.Value(), list);

  NrbfGraph broken;
  broken.rootId = 7;  // no such object
  EXPECT_FALSE(HotFixStart::Object2Bytes(broken));
}

struct Refusal {
  const char* name;
  LauncherSetup setup;
  const char* reason;
  friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

class HotFixStartSignatureTest : public ::testing::TestWithParam<Refusal> {};

// Downloaded code runs only signed, for its own name and a release not older than one started:
// otherwise, or without a key, nothing loads.
TEST_P(HotFixStartSignatureTest, CodeThatIsNotSignedByTheTrustedKeyIsRefusedAndNothingLoads) {
  LauncherScene scene(GetParam().setup);
  test::LogCapture log;
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  scene.RunFrames(90);
  const std::string reason = GetParam().reason;
  EXPECT_EQ(HotFixStart::Instance()->StopReason(), reason);
  EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{"the game cannot start: " + reason});
  EXPECT_TRUE(StartLines(log).empty());
  EXPECT_TRUE(CodeRuntime::Instance().Modules().empty());
  for (const auto& name : HotFixStart::AOTMetaAssemblyNames())
    EXPECT_EQ(CodeRuntime::Instance().FindMetadata(name), nullptr) << name;
  EXPECT_FALSE(scene.GameObjectMade());
  EXPECT_TRUE(scene.Panel()->ActiveSelf());

  const auto dialog = scene.FrontDialog();
  EXPECT_EQ(dialog.title, HotFixStart::kStopTitle);
  EXPECT_EQ(dialog.text, HotFixStart::kStopText);
  ASSERT_TRUE(HeadlessView::Click(scene.GetEngine(), dialog.confirm));
  EXPECT_TRUE(scene.GetEngine().App().QuitRequested());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, HotFixStartSignatureTest,
    ::testing::Values(
        Refusal{"Unsigned",
                {.networkRes = false, .signing = LauncherSetup::Signing::None},
                "'CoreLib.dll' has no signature in its bundle; nothing is loaded"},
        Refusal{"WronglySigned",
                {.networkRes = false, .signing = LauncherSetup::Signing::Untrusted},
                "the signature of 'CoreLib.dll' does not match the trusted public key; nothing is loaded"},
        Refusal{"OneImageUnsigned",
                {.networkRes = false, .unsignedAsset = "Tasks.dll"},
                "'Tasks.dll' has no signature in its bundle; nothing is loaded"},
        Refusal{"CodeUnsigned",
                {.networkRes = false, .unsignedAsset = "GameCode.dll"},
                "'GameCode.dll' has no signature in its bundle; nothing is loaded"},
        Refusal{"UnsignedWithoutKey",
                {.networkRes = false, .signing = LauncherSetup::Signing::None, .trustKey = false},
                "no trusted public key to check 'CoreLib.dll' against; nothing is loaded"},
        Refusal{"SignedWithoutKey",
                {.networkRes = false, .trustKey = false},
                "no trusted public key to check 'CoreLib.dll' against; nothing is loaded"},
        // Validly signed assets under another asset's name.
        Refusal{"AnImageUnderAnotherImagesName",
                {.networkRes = false, .servedAs = {{"Tasks.dll", "CoreLib.dll"}}},
                "the signature of 'Tasks.dll' does not match the trusted public key; nothing is loaded"},
        Refusal{"TheCodeAsAnImage",
                {.networkRes = false, .servedAs = {{"CoreLib.dll", "GameCode.dll"}}},
                "the signature of 'CoreLib.dll' does not match the trusted public key; nothing is loaded"},
        Refusal{"AnImageAsTheCode",
                {.networkRes = false, .servedAs = {{"GameCode.dll", "System.dll"}}},
                "the signature of 'GameCode.dll' does not match the trusted public key; nothing is loaded"},
        // Releases: one for all five, never older than one started or the packed code's.
        Refusal{"OneAssetOfAnotherRelease",
                {.networkRes = false, .releaseOf = {{"Tasks.dll", 2}}},
                "'Tasks.dll' is release 2, but 'CoreLib.dll' is release 1; nothing is loaded"},
        Refusal{"OlderThanTheReleaseStarted",
                {.networkRes = false, .releaseRecord = "2\n"},
                "'GameCode.dll' release 1 is older than release 2, which this device has already started; nothing is "
                "loaded"},
        Refusal{"ADownloadOlderThanThePackedCode",
                {.packedRelease = 3, .patchRelease = 2},
                "'GameCode.dll' release 2 is older than release 3, which is packed with this application; nothing is "
                "loaded"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Admission {
  const char* name;
  LauncherSetup setup;
  const char* probe;   // the build of the game code that runs
  const char* record;  // the release record afterwards
  friend void PrintTo(const Admission& a, std::ostream* os) { *os << a.name; }
};

class HotFixStartReleaseTest : public ::testing::TestWithParam<Admission> {};

// Code of the release started, or a newer one, starts; a newer one raises the record; a
// damaged record counts as 0 and never blocks the start.
TEST_P(HotFixStartReleaseTest, ARecentEnoughReleaseStartsAndIsRecorded) {
  LauncherScene scene(GetParam().setup);
  test::LogCapture log;
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  EXPECT_EQ(HotFixStart::Instance()->StopReason(), "");
  EXPECT_TRUE(log.Texts(LogLevel::Error).empty());
  EXPECT_TRUE(scene.GameObjectMade());
  EXPECT_TRUE(log.Contains(LogLevel::Info, std::string("game code probe ") + GetParam().probe + " loaded"));
  EXPECT_EQ(test::ReadFile(LauncherScene::Persistent() / CodeRelease::kFileName), GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, HotFixStartReleaseTest,
    ::testing::Values(Admission{"TheFirstStart", {.networkRes = false}, "1", "1\n"},
                      Admission{"TheReleaseStartedAgain", {.networkRes = false, .releaseRecord = "1\n"}, "1", "1\n"},
                      Admission{"ANewerDownloadedRelease", {.releaseRecord = "1\n"}, "2", "2\n"},
                      // A rollback: the old build signed again for a higher release.
                      Admission{"OldCodeSignedAgainForAHigherRelease",
                                {.patchCode = 1, .patchRelease = 3, .releaseRecord = "2\n"},
                                "1",
                                "3\n"},
                      Admission{"ADamagedRecord", {.networkRes = false, .releaseRecord = "two\n"}, "1", "1\n"},
                      Admission{"AnEmptyRecord", {.networkRes = false, .releaseRecord = ""}, "1", "1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Mended: a start that stopped left the player on the loading panel for ever.
TEST(HotFixStartTest, AMissingBundleStopsTheStartWithAnErrorAndADialogThatQuits) {
  LauncherScene scene({.networkRes = false});
  std::filesystem::remove(LauncherScene::Root() / "StreamingAssets/AssetBundle/code");
  test::LogCapture log;
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  // The reason names the bundle that is missing, not only the asset it would have held.
  const std::string reason = HotFixStart::Instance()->StopReason();
  EXPECT_TRUE(reason.starts_with("'CoreLib.dll' cannot be read: the bundle 'code' is missing at ")) << reason;
  EXPECT_TRUE(log.Contains(LogLevel::Error, "the game cannot start: " + reason));
  EXPECT_TRUE(StartLines(log).empty());
  EXPECT_EQ(scene.FrontDialog().title, HotFixStart::kStopTitle);
  ASSERT_TRUE(HeadlessView::Click(scene.GetEngine(), scene.FrontDialog().cancel));
  EXPECT_TRUE(scene.GetEngine().App().QuitRequested());
}

// Mended: the second hand-over of a double finish ran the scene start after a stop.
TEST(HotFixStartTest, AfterAStopNothingMoreStarts) {
  LauncherScene scene({.networkRes = false});
  std::filesystem::remove(LauncherScene::Root() / "StreamingAssets/AssetBundle/code");
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  ASSERT_FALSE(HotFixStart::Instance()->StopReason().empty());
  test::LogCapture log;
  HotFixStart::Instance()->GameStart(false);
  HotFixStart::Instance()->GameStart(true);
  HotFixStart::Instance()->LoadGame();
  scene.RunFrames(90);
  EXPECT_TRUE(log.Texts(LogLevel::Error).empty()) << testing::PrintToString(log.Texts(LogLevel::Error));
  EXPECT_FALSE(log.ContainsSubstring("LoadAssetBundleConfig finish"));
  EXPECT_FALSE(scene.GameObjectMade());
  EXPECT_TRUE(scene.Panel()->ActiveSelf()) << "the panel stays as the stop left it";
  EXPECT_EQ(scene.DialogCount(), 1);
  EXPECT_EQ(scene.FrontDialog().title, HotFixStart::kStopTitle);
}

TEST(HotFixStartTest, CodeTheRuntimeRefusesStopsTheStartWithTheLoadersText) {
  LauncherScene scene({.networkRes = false, .packedCode = 0});
  test::LogCapture log;
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  const std::string& reason = HotFixStart::Instance()->StopReason();
  EXPECT_TRUE(reason.starts_with("cannot load code assembly 'GameCode.dll': ")) << reason;
  EXPECT_NE(reason.find("undefined symbol: hotstart_probe_missing_function"), std::string::npos) << reason;
  EXPECT_TRUE(log.Contains(LogLevel::Info, "load GameCode.dll start"));
  EXPECT_FALSE(log.Contains(LogLevel::Info, "load GameCode.dll success"));
  EXPECT_EQ(scene.FrontDialog().title, HotFixStart::kStopTitle);
}

}  // namespace
}  // namespace hotstart
