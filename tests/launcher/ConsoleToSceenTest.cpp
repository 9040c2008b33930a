// The on-screen log console: line splitting, the kept lines, the log listener while
// enabled, and the label it draws, as the headless UI view shows it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/Gui.h>
#include <hotstart/engine/HeadlessView.h>
#include <hotstart/launcher/ConsoleToSceen.h>

namespace hotstart {
namespace {

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string kPair = "\xF0\x9F\x98\x80";  // U+1F600: a surrogate pair in UTF-16
const std::string kHan = "\xE4\xB8\xAD";       // U+4E2D: one unit

TEST(ConsoleToSceenTest, SplitsAtLineFeedsAndEvery120Units) {
  const std::string x120 = Repeat("x", 120);
  const struct {
    const char* what;
    std::string message;
    std::vector<std::string> lines;
  } cases[] = {
      {"120 units", x120, {x120}},
      {"121 units", x120 + "y", {x120, "y"}},
      {"240 units", x120 + x120, {x120, x120, ""}},
      {"two words", "one\ntwo", {"one", "two"}},
      {"empty", "", {""}},
      {"ends in a line feed", "one\n", {"one", ""}},
      {"empty pieces", "\n\n", {"", "", ""}},
      {"carriage return stays", "a\r\nb", {"a\r", "b"}},
      {"three-byte characters count one unit", Repeat(kHan, 121), {Repeat(kHan, 120), kHan}},
      // A pair that would straddle the boundary opens the next line instead.
      {"pair on the boundary", Repeat("x", 119) + kPair, {Repeat("x", 119), kPair}},
      {"pair on the boundary, long rest",
       Repeat("x", 119) + kPair + Repeat("y", 120),
       {Repeat("x", 119), kPair + Repeat("y", 118), "yy"}},
      {"pair inside the limit", Repeat("x", 118) + kPair, {Repeat("x", 118) + kPair}},
      {"pair at the start of a long piece", kPair + Repeat("x", 119), {kPair + Repeat("x", 118), "x"}},
      {"a stray byte is one unit", Repeat("x", 119) + "\xFF" + "z", {Repeat("x", 119) + "\xFF", "z"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ConsoleToSceen::SplitLines(c.message), c.lines) << c.what;
}

class ConsoleScene : public ::testing::Test {
 protected:
  Engine engine{std::make_shared<ManualClock>()};
  SceneObject* object = engine.CreateObject("Console");
  ConsoleToSceen* console = object->AddComponent<ConsoleToSceen>();
};

TEST_F(ConsoleScene, KeepsTheLast50LinesOfWhatIsLoggedWhileEnabled) {
  for (int i = 1; i <= 60; ++i) Log::Info("message " + std::to_string(i));
  ASSERT_EQ(console->Lines().size(), 50u);
  EXPECT_EQ(console->Lines().front(), "message 11");
  EXPECT_EQ(console->Lines().back(), "message 60");
  EXPECT_TRUE(console->LogStr().starts_with("message 11\nmessage 12\n"));
  EXPECT_TRUE(console->LogStr().ends_with("\nmessage 60"));

  // Every level is shown the same way; nothing logged while disabled ever appears.
  console->SetEnabled(false);
  Log::Error("while disabled");
  console->SetEnabled(true);
  Log::Warning("after");
  EXPECT_EQ(console->Lines().back(), "after");
  EXPECT_EQ(console->LogStr().find("while disabled"), std::string::npos);
  EXPECT_EQ(console->Lines().size(), 50u);
}

TEST_F(ConsoleScene, DrawsOneLabelInTheStretchedReferenceFrame) {
  engine.App().screenWidth = 2400;
  engine.App().screenHeight = 1600;
  const struct {
    int fontSize;
    int drawn;
  } sizes[] = {{15, 15}, {5, 10}, {10, 10}, {32, 32}};
  for (const auto& s : sizes) {
    console->fontSize = s.fontSize;
    Log::Info("first\nsecond");
    engine.RunFrame();
    ASSERT_EQ(engine.GuiDrawing().Labels().size(), 1u);
    const GuiLabel& label = engine.GuiDrawing().Labels()[0];
    EXPECT_EQ(label.rect, (GuiRect{20, 20, 1600, 740}));
    EXPECT_EQ(label.fontSize, s.drawn);
    EXPECT_EQ(label.text, console->LogStr());
  }
  // The headless view shows what the console drew.
  console->SetEnabled(false);
  console->SetEnabled(true);
  engine.App().screenWidth = 1200;
  engine.App().screenHeight = 800;
  Log::Info("shown");
  engine.RunFrame();
  const std::string render = HeadlessView::Render(HeadlessView::Capture(nullptr, nullptr));
  EXPECT_TRUE(render.starts_with("gui\n  label Console (10,10 800x370) size 32 \"first\\nsecond\\n")) << render;
  EXPECT_TRUE(render.ends_with("\\nshown\"\n")) << render;
}

TEST_F(ConsoleScene, LinesLoggedOnOtherThreadsNeverReachIt) {
  Log::SetConsoleOutput(false);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (int i = 0; !stop; ++i) Log::Warning("from a worker " + std::to_string(i));
  });
  for (int i = 0; i < 2000; ++i) {
    Log::Info("from the main thread " + std::to_string(i));
    if (i % 50 == 0) engine.RunFrame();
  }
  stop = true;
  worker.join();
  Log::SetConsoleOutput(true);
  EXPECT_EQ(console->Lines().back(), "from the main thread 1999");
  EXPECT_EQ(console->LogStr().find("from a worker"), std::string::npos);
  EXPECT_EQ(console->Lines().size(), 50u);
}

}  // namespace
}  // namespace hotstart
