// The loading panel: the version text, the simulated progress on the manual clock, its
// marker, the time limit and the callback in each order of events.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <hotstart/engine/Engine.h>
#include <hotstart/engine/Widgets.h>
#include <hotstart/hotpatch/VerInfo.h>
#include <hotstart/launcher/PnlDownLoad.h>

namespace hotstart {
namespace {

// Frames 0.125 s apart (exact in binary): the bar grows 0.078125 a frame once it moves.
constexpr double kStep = 0.125;

class PnlDownLoadTest : public ::testing::Test {
 protected:
  void Build(bool withVerInfo = true) {
    if (withVerInfo) engine->CreateObject("VerInfo")->AddComponent<VerInfo>()->mVersion = "1.2.3";
    SceneObject* canvas = engine->CreateObject("Canvas");
    engine->CreateObject("LoadBg", canvas);
    SceneObject* object = engine->CreateObject("PnlDownLoad", engine->CreateObject("WndRoot", canvas));
    panel = object->AddComponent<PnlDownLoad>();
    version = engine->CreateObject("Version", object)->AddComponent<Text>();
    version->text = "as made";
    slider = engine->CreateObject("Slider", object)->AddComponent<Slider>();
    slider->SetValue(0.3f);
    marker = engine->CreateObject("Marker", object);
    marker->localPosition = {-450, 7, 1};
    panel->VersionText = version;
    panel->Slider = slider;
    panel->loadDataTrans = marker;
  }
  // Runs frame `frame` (0 is the panel's first), the clock moved kStep before every later one.
  void RunFrame() {
    if (frames++ > 0) clock->Advance(kStep);
    engine->RunFrame();
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(clock);
  PnlDownLoad* panel = nullptr;
  Text* version = nullptr;
  Slider* slider = nullptr;
  SceneObject* marker = nullptr;
  int frames = 0;
};

TEST_F(PnlDownLoadTest, FirstFrameShowsTheVersionAndEmptiesTheBar) {
  Build();
  RunFrame();
  EXPECT_EQ(version->text, "V1.2.3");
  EXPECT_EQ(slider->Value(), 0.0f);
  EXPECT_TRUE(panel->IsAnimFinish());
  panel->Init();
  EXPECT_EQ(engine->Find("Canvas/LoadBg"), nullptr) << "hidden";
}

TEST_F(PnlDownLoadTest, WithoutVerInfoTheVersionTextStays) {
  Build(false);
  RunFrame();
  EXPECT_EQ(version->text, "as made");
}

TEST_F(PnlDownLoadTest, IdleUntilStartedThenTheTimeLimit) {
  Build();
  for (int i = 0; i <= 239; ++i) RunFrame();  // game time 29.875
  EXPECT_EQ(slider->Value(), 0.0f);
  EXPECT_FALSE(panel->IsTimeFinish());
  RunFrame();  // 30.0
  EXPECT_TRUE(panel->IsTimeFinish());
}

TEST_F(PnlDownLoadTest, TheBarFillsAfterOneSecondWithItsMarker) {
  Build();
  panel->isLoadStart = true;
  for (int i = 0; i <= 8; ++i) RunFrame();  // up to game time 1.0: not yet
  EXPECT_EQ(slider->Value(), 0.0f);
  const struct {
    float bar;
    float x;
  } marks[] = {{0.078125f, -378.90625f}, {0.15625f, -307.8125f}};
  for (const auto& m : marks) {
    RunFrame();
    EXPECT_EQ(slider->Value(), m.bar);
    EXPECT_EQ(marker->localPosition, (Vector3{m.x, 7, 1}));
  }
  while (slider->Value() < 1) RunFrame();
  EXPECT_EQ(frames, 22) << "full 13 steps after the first, within 1.6 s";
  EXPECT_EQ(marker->localPosition, (Vector3{450, 7, 1}));
  EXPECT_TRUE(panel->IsTimeFinish());
}

TEST_F(PnlDownLoadTest, TheCallbackRunsOnceWhenFullAndSucceededWhicheverComesLast) {
  const struct {
    const char* what;
    std::optional<int> successAt;  // the frame before which isLoadSuccess is set
    bool withCallback;
    std::optional<int> calledAt;  // the frame in which the callback ran
  } cases[] = {
      {"success from the start", 0, true, 21},          {"success while filling", 15, true, 21},
      {"success after the bar is full", 30, true, 30},  {"success long after", 50, true, 50},
      {"no success", std::nullopt, true, std::nullopt}, {"no callback", 30, false, std::nullopt},
  };
  for (const auto& c : cases) {
    engine.reset();
    engine = std::make_unique<Engine>(clock);
    frames = 0;
    Build();
    int calls = 0;
    std::optional<int> calledAt;
    if (c.withCallback)
      panel->SetLoadCallBack([&](bool ok) {
        EXPECT_TRUE(ok);
        ++calls;
        calledAt = frames - 1;
      });
    panel->isLoadStart = true;
    for (int frame = 0; frame < 70; ++frame) {
      if (c.successAt == frame) panel->isLoadSuccess = true;
      RunFrame();
    }
    EXPECT_EQ(calls, c.calledAt ? 1 : 0) << c.what;
    EXPECT_EQ(calledAt, c.calledAt) << c.what;
    EXPECT_EQ(panel->SliderValue(), 1.0f) << c.what;
  }
}

TEST_F(PnlDownLoadTest, CloseCancelsTheTipCalls) {
  Build();
  RunFrame();
  panel->Invoke(
      "ShowRandomTip", [] {}, 5);
  EXPECT_TRUE(panel->IsInvoking("ShowRandomTip"));
  panel->Close(true);
  EXPECT_FALSE(panel->IsInvoking("ShowRandomTip"));
}

}  // namespace
}  // namespace hotstart
