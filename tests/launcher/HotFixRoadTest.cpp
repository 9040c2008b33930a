// The start-up's road frame by frame on the manual clock, against a loopback server. Each test
// plays one road on start-up state as a new process has it (see LauncherScene.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <hotstart/core/Log.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/platform/CodeRuntime.h>
#include "support/LauncherScene.h"
#include "support/LogCapture.h"
#include "support/PatchDocument.h"

namespace hotstart {
namespace {

using test::FaultRule;
using test::LauncherScene;
using test::LauncherSetup;

int Count(const std::vector<std::string>& values, const std::string& value) {
  return static_cast<int>(std::count(values.begin(), values.end(), value));
}

TEST(HotFixRoadTest, FirstRunCopiesChecksDownloadsAndStartsTheNewCode) {
  LauncherScene scene;
  test::LogCapture log;
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  // The status line stays empty while the copies are checked, the frames going on.
  EXPECT_EQ(scene.Statuses(), (std::vector<std::string>{"", "解压中...", "加载中...", "下载中..."}));
  EXPECT_EQ(scene.HandOvers(), std::vector<bool>{true});
  EXPECT_EQ(log.Count(LogLevel::Info, "game code probe 2 awake"), 1);
  EXPECT_EQ(log.Count(LogLevel::Info, "game code probe 1 loaded"), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "CheckVersion 是否要热更hot=True"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "download finish"));
  EXPECT_TRUE(scene.GameObjectMade());
  EXPECT_FALSE(scene.Panel()->ActiveSelf());
  EXPECT_TRUE(std::filesystem::exists(LauncherScene::Persistent() / "Origin/code"));
  EXPECT_TRUE(std::filesystem::exists(LauncherScene::Persistent() / "DownLoad/code"));
  EXPECT_EQ(scene.Window()->m_DownSpeedText->text,
            HotFixUI::AmountText(HotPatchManager::Instance().LoadSumSize(), HotPatchManager::Instance().LoadSumSize()));
}

TEST(HotFixRoadTest, SecondRunDownloadsNothingAndStartsThePatchedCodeAgain) {
  LauncherScene scene;
  scene.AsAfterFirstRun();
  test::LogCapture log;
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  EXPECT_EQ(scene.Statuses(), (std::vector<std::string>{"", "加载中..."}));
  EXPECT_EQ(scene.HandOvers(), std::vector<bool>{false});
  EXPECT_EQ(scene.Server().Count("GET", "/HotFix/1/code"), 0);
  EXPECT_EQ(log.Count(LogLevel::Info, "game code probe 2 awake"), 1);
}

TEST(HotFixRoadTest, WithTheSwitchOffTheCdnCheckRunsAndThePackedCodeStarts) {
  LauncherScene scene({.networkRes = false});
  test::LogCapture log;
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  EXPECT_TRUE(log.Contains(LogLevel::Info, "isNetworkRes=False"));
  EXPECT_EQ(scene.Server().Count("GET", "/cdn.json"), 1);
  EXPECT_EQ(scene.Server().Count("GET", "/HotFix/ServerInfo.xml"), 0);
  EXPECT_EQ(scene.HandOvers(), std::vector<bool>{false});
  EXPECT_EQ(log.Count(LogLevel::Info, "game code probe 1 awake"), 1);
}

TEST(HotFixRoadTest, AnEmptyDownloadListStartsWithoutDownloading) {
  LauncherScene scene({.patchCode = std::nullopt});
  test::LogCapture log;
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  EXPECT_EQ(Count(scene.Statuses(), HotFixUI::kDownloadText), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "CheckVersion 是否要热更hot=False"));
  EXPECT_EQ(scene.HandOvers(), std::vector<bool>{false});
  EXPECT_EQ(log.Count(LogLevel::Info, "game code probe 1 awake"), 1);
}

class HotFixRoadAnswerTest : public ::testing::TestWithParam<bool> {};

TEST_P(HotFixRoadAnswerTest, AnUnreachableNetworkShowsADialogWhoseButtonsBothQuit) {
  LauncherScene scene({.reachable = false});
  scene.Load();
  ASSERT_TRUE(scene.RunUntil([&] { return scene.DialogCount() == 1; }));
  const auto dialog = scene.FrontDialog();
  EXPECT_EQ(dialog.title, "网络连接失败");
  EXPECT_EQ(dialog.text, "网络连接失败,请检查网络是否正常.");
  EXPECT_EQ(scene.Server().Count("GET", "/cdn.json"), 0);
  ASSERT_TRUE(HeadlessView::Click(scene.GetEngine(), GetParam() ? dialog.confirm : dialog.cancel));
  EXPECT_TRUE(scene.GetEngine().App().QuitRequested());
  scene.RunFrames(2);
  EXPECT_EQ(scene.DialogCount(), 0);
  EXPECT_TRUE(scene.HandOvers().empty());
}

TEST_P(HotFixRoadAnswerTest, FilesThatKeepFailingAskToRetryOrQuit) {
  LauncherScene scene;
  scene.ServePatch("not the listed bytes");
  test::LogCapture log;
  scene.Load();
  ASSERT_TRUE(scene.RunUntil([&] { return scene.DialogCount() == 1; }));
  const auto dialog = scene.FrontDialog();
  EXPECT_EQ(dialog.title, "资源下载失败");
  EXPECT_EQ(dialog.text, "code;等资源下载失败，请重新尝试下载");
  EXPECT_EQ(scene.Server().Count("GET", "/HotFix/1/code"), 1 + HotPatchManager::DOWNLOADCOUNT);
  EXPECT_TRUE(scene.HandOvers().empty());

  if (!GetParam()) {
    ASSERT_TRUE(HeadlessView::Click(scene.GetEngine(), dialog.cancel));
    EXPECT_TRUE(scene.GetEngine().App().QuitRequested());
    return;
  }
  // The retry checks the version again and downloads what is still wrong, now served right.
  scene.ServePatch(scene.CodeBundle(2, 2));
  ASSERT_TRUE(HeadlessView::Click(scene.GetEngine(), dialog.confirm));
  ASSERT_TRUE(scene.RunToEnd());
  EXPECT_FALSE(scene.GetEngine().App().QuitRequested());
  EXPECT_EQ(scene.HandOvers(), std::vector<bool>{true});
  EXPECT_EQ(log.Count(LogLevel::Info, "game code probe 2 awake"), 1);
  EXPECT_EQ(log.Count(LogLevel::Info, "CheckVersion 是否要热更hot=True"), 1);  // the retry's decision is not logged
}

INSTANTIATE_TEST_SUITE_P(Answers, HotFixRoadAnswerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Confirm" : "Cancel"; });

TEST(HotFixRoadTest, AMissingServerDocumentFinishesTwiceAndMakesOneGameObject) {
  LauncherScene scene({.serverDocument = false});
  test::LogCapture log;
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  scene.RunFrames(90);
  EXPECT_EQ(scene.HandOvers(), (std::vector<bool>{false, false}));
  EXPECT_EQ(log.Count(LogLevel::Info, "LoadAssetBundleConfig finish"), 1);
  EXPECT_EQ(log.Count(LogLevel::Info, "load GameCode.dll success"), 1);
  EXPECT_EQ(log.Count(LogLevel::Info, "game code probe 1 awake"), 1);
}

TEST(HotFixRoadTest, TheBarGrowsAQuarterASecondDuringTheCdnCheckThenJumpsToFull) {
  LauncherScene scene({.networkRes = false});
  FaultRule slow;
  slow.delay = std::chrono::milliseconds(4000);
  scene.Server().SetRule("/", slow);
  scene.Load();
  ASSERT_TRUE(scene.RunUntil([&] { return scene.Server().Count("HEAD", "/") == 1; }));
  const Slider& bar = *scene.Window()->Slider;
  const float before = bar.Value();
  scene.RunFrames(120);  // two seconds of game time
  EXPECT_NEAR(bar.Value() - before, 0.5f, 0.01f);
  ASSERT_TRUE(scene.RunUntil([&] { return !scene.HandOvers().empty(); }));
  EXPECT_EQ(bar.Value(), 1.0f);
}

TEST(HotFixRoadTest, TheMarkerFollowsTheBarUpToItsEnd) {
  LauncherScene scene({.networkRes = false});
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  HotFixUI& window = *scene.Window();
  const struct {
    float bar;
    float x;
  } cases[] = {{0, -450}, {0.5f, 5}, {900.0f / 910.0f, 450}, {0.99f, 450}, {1, 450}};
  for (const auto& c : cases) {
    window.Slider->SetValue(c.bar);
    window.OnUpdate();
    EXPECT_NEAR(window.loadDataTrans->localPosition.x, c.x, 1e-3) << c.bar;
    EXPECT_EQ(window.loadDataTrans->localPosition.y, -300) << c.bar;
    EXPECT_EQ(window.loadDataTrans->localPosition.z, 7) << c.bar;
  }
}

// Mended: the amount of a phase whose total is 0 showed a bar of 0/0.
TEST(HotFixRoadTest, ATotalOfZeroShowsAnEmptyBar) {
  LauncherScene scene({.networkRes = false});
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  HotFixUI& window = *scene.Window();
  HotPatchManager& manager = HotPatchManager::Instance();
  for (const bool download : {false, true}) {
    window.Slider->SetValue(0.7f);
    (download ? manager.StartDownload : manager.StartUnPack) = true;
    manager.SetUnPackSumSize(0);
    manager.SetAlreadyUnPackSize(0);
    manager.SetLoadSumSize(0);
    window.OnUpdate();
    EXPECT_EQ(window.Slider->Value(), 0.0f) << download;
    EXPECT_EQ(window.m_DownSpeedText->text, "0.00M/0.00M") << download;
    manager.StartDownload = manager.StartUnPack = false;
  }
}

// Mended: the window's handlers stayed on the manager's notifications after it was destroyed.
// The manager, on another host, then fails a download and a version check for real.
TEST(HotFixRoadTest, ADestroyedWindowIsNoLongerCalledBack) {
  LauncherScene scene({.networkRes = false});
  scene.Load();
  ASSERT_TRUE(scene.RunToEnd());
  HotPatchManager& manager = HotPatchManager::Instance();
  EXPECT_EQ(manager.ServerInfoError().Count(), 1u);
  EXPECT_EQ(manager.ItemError().Count(), 1u);
  scene.GetEngine().Destroy(scene.Window()->Owner());
  scene.RunFrames(1);
  EXPECT_EQ(manager.ServerInfoError().Count(), 0u);
  EXPECT_EQ(manager.ItemError().Count(), 0u);

  std::vector<std::string> raised;
  ScopedConnection onServerInfoError = manager.ServerInfoError().Connect([&] { raised.emplace_back("server"); });
  ScopedConnection onItemError =
      manager.ItemError().Connect([&](const std::string& names) { raised.push_back("item " + names); });
  manager.Init(LauncherScene::Start());
  const auto checkVersion = [&] {
    std::optional<bool> hot;
    manager.CheckVersion([&](bool h) { hot = h; });
    EXPECT_TRUE(scene.RunUntil([&] { return hot.has_value(); }));
    return hot.value_or(false);
  };
  // The patch never matches its listed MD5: every round fails.
  scene.ServePatch("not the listed bytes");
  ASSERT_TRUE(checkVersion());
  LauncherScene::Start()->StartRoutine(manager.StartDownLoadAB(nullptr));
  ASSERT_TRUE(scene.RunUntil([&] { return !manager.StartDownload; }, 60));
  // The document is gone.
  scene.Server().SetRule("/HotFix/ServerInfo.xml", FaultRule{.status = 404});
  EXPECT_FALSE(checkVersion());
  scene.RunFrames(2);
  EXPECT_EQ(raised, (std::vector<std::string>{"item code;", "server"}));
  EXPECT_EQ(scene.HandOvers(), std::vector<bool>{false});
  EXPECT_EQ(scene.DialogCount(), 0);
}

TEST(HotFixRoadTest, OnCloseTakesTheHandlersOff) {
  LauncherScene scene({.networkRes = false});
  scene.Load();
  scene.Window()->OnClose();
  EXPECT_EQ(HotPatchManager::Instance().ServerInfoError().Count(), 0u);
  EXPECT_EQ(HotPatchManager::Instance().ItemError().Count(), 0u);
}

// Mended: copy failures were logged at information level only.
TEST(HotFixRoadTest, CopyFailuresAreNamedInOneErrorLineAndTheRoadGoesOn) {
  LauncherScene scene({.networkRes = false});
  std::filesystem::remove(LauncherScene::Root() / "StreamingAssets/AssetBundle/game");
  test::LogCapture log;
  scene.Load();
  ASSERT_TRUE(scene.RunUntil([&] { return !scene.HandOvers().empty(); }));
  EXPECT_EQ(log.Texts(LogLevel::Error),
            std::vector<std::string>{"the first-run copy failed for 1 packed bundles: game"});
  EXPECT_EQ(scene.HandOvers(), std::vector<bool>{false});
}

// Mended: without the built-in dialog template the dialog failed silently.
TEST(HotFixRoadTest, AMissingDialogTemplateIsAnErrorAndQuits) {
  LauncherScene scene({.dialogTemplate = false, .reachable = false});
  test::LogCapture log;
  scene.Load();
  ASSERT_TRUE(scene.RunUntil([&] { return scene.GetEngine().App().QuitRequested(); }));
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "the built-in dialog template \"CommonConfirm\" is missing; the dialog \"网络连接失败\" "
                           "cannot be shown and the application quits"));
  EXPECT_TRUE(scene.GetEngine().App().QuitRequested());
}

}  // namespace
}  // namespace hotstart
