/*
 * Checks that components draw labels in OnGUI during a frame, and that the headless view lists
 * them after the widgets. The labels of the last pass stay readable until the next frame replaces
 * them. Drawing calls outside such a pass are logged and have no effect.
 */
#include <gtest/gtest.h>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/Gui.h>
#include <hotstart/engine/HeadlessView.h>

#include "support/LogCapture.h"

namespace hotstart {
namespace {

// Draws one label per pass, first under a matrix of its own.
class Caption : public Component {
 public:
  std::string text = "hello";
  GuiMatrix matrix;
  int passes = 0;

 protected:
  void OnGUI() override {
    ++passes;
    // The drawers set different matrices below, so a matrix carried over from one to the next
    // would show up here.
    EXPECT_EQ(Gui::Matrix().scale, (Vector3{1, 1, 1})) << "every drawer starts from the identity";
    Gui::SetMatrix(matrix);
    Gui::Label({10, 10, 800, 370}, text, GuiStyle{12});
  }
};

TEST(GuiTest, EachFrameDrawsAPassThatTheHeadlessViewShowsOverTheWidgets) {
  Engine engine{std::make_shared<ManualClock>()};
  SceneObject* canvas = engine.CreateObject("Canvas");
  auto* console = engine.CreateObject("Console")->AddComponent<Caption>();
  console->matrix = GuiMatrix::Scale({2, 2, 1});
  auto* second = engine.CreateObject("Second", canvas)->AddComponent<Caption>();
  second->text = "a\nb";

  EXPECT_TRUE(engine.GuiDrawing().Labels().empty()) << "nothing before the first frame";
  engine.RunFrame();
  EXPECT_EQ(console->passes, 1);
  ASSERT_EQ(engine.GuiDrawing().Labels().size(), 2u);
  // The matrix is applied to the stored rectangle: doubling 10, 10, 800, 370 gives 20, 20, 1600,
  // 740. The font size is kept at 12. The second drawer's default matrix changes nothing.
  EXPECT_EQ(engine.GuiDrawing().Labels()[0].rect, (GuiRect{20, 20, 1600, 740}));
  EXPECT_EQ(engine.GuiDrawing().Labels()[1].rect, (GuiRect{10, 10, 800, 370}));
  // The view prints the line break in "a\nb" as an escape, so one label stays one line.
  EXPECT_EQ(HeadlessView::Render(HeadlessView::Capture(canvas, nullptr)),
            "ui Canvas\n"
            "gui\n"
            "  label Console (20,20 1600x740) size 12 \"hello\"\n"
            "  label Canvas/Second (10,10 800x370) size 12 \"a\\nb\"\n");

  // A disabled drawer draws nothing in the next pass; until then the view leaves it out.
  second->SetEnabled(false);
  // The last pass still holds both labels here; Capture filters out the one whose component is now
  // disabled.
  EXPECT_EQ(HeadlessView::Capture(canvas, nullptr).gui.items.size(), 1u);
  engine.RunFrame();
  EXPECT_EQ(engine.GuiDrawing().Labels().size(), 1u);
  // Labels belong to the engine's pass and not to the UI root, so they are captured even without
  // one.
  EXPECT_EQ(HeadlessView::Capture(nullptr, nullptr).Values(ViewItem::Kind::Label), (std::vector<std::string>{"hello"}));
}

TEST(GuiTest, DrawingOutsideAPassIsLoggedAndDropped) {
  Engine engine{std::make_shared<ManualClock>()};
  test::LogCapture log;
  Gui::Label({0, 0, 1, 1}, "stray", {});
  Gui::SetMatrix(GuiMatrix::Scale({3, 3, 1}));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Gui::Label outside an OnGUI step does nothing"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Gui::SetMatrix outside an OnGUI step does nothing"));
  engine.RunFrame();
  // No component draws in this engine, so an empty list shows that the stray label was not kept
  // for the next pass.
  EXPECT_TRUE(engine.GuiDrawing().Labels().empty());
}

}  // namespace
}  // namespace hotstart
