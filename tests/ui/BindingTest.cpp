/*
 * Checks how click and toggle callbacks reach widgets when they are bound through an item and
 * through a window. The callbacks append to one vector in the fixture, so the tests can tell which
 * listeners ran and in what order, while listener counts show what the event still holds. Widgets
 * are removed with Destroy followed by RunFrame, and only after that frame do the tests treat a
 * handle to them as empty.
 */
#include <gtest/gtest.h>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/ui/BaseItem.h>
#include <hotstart/ui/Window.h>

#include "support/LogCapture.h"

namespace hotstart {
namespace {

// Exposes the tracked widgets.
class TrackingWindow : public Window {
 public:
  [[nodiscard]] const std::vector<Handle<Button>>& Buttons() const { return m_AllButton; }
  [[nodiscard]] const std::vector<Handle<Toggle>>& Toggles() const { return m_AllToggle; }
};

class BindingTest : public ::testing::Test {
 protected:
  Button* MakeButton(const char* name) { return engine.CreateObject(name)->AddComponent<Button>(); }
  Toggle* MakeToggle(const char* name) { return engine.CreateObject(name)->AddComponent<Toggle>(); }

  Engine engine{std::make_shared<ManualClock>()};
  std::vector<std::string> ran;
};

TEST_F(BindingTest, ItemBindingReplacesWhatTheEventHeldAndAddsTheSoundHook) {
  auto* item = engine.CreateObject("Item")->AddComponent<BaseItem>();
  Button* button = MakeButton("Ok");
  item->AddButtonClickListener(button, [this] { ran.push_back("A"); });
  // Binding through the item clears the event first, so A is gone and the event holds B plus a
  // fresh sound hook: two listeners, not three or four.
  item->AddButtonClickListener(button, [this] { ran.push_back("B"); });
  EXPECT_EQ(button->onClick.ListenerCount(), 2u) << "B and one sound hook";
  button->onClick.Invoke();
  EXPECT_EQ(ran, (std::vector<std::string>{"B"}));

  Toggle* toggle = MakeToggle("Music");
  // Added straight to the event, not through the item, yet the item's binding below drops it as
  // well; the text never shows up in `ran`.
  toggle->onValueChanged.AddListener([this](bool) { ran.push_back("other component"); });
  item->AddToggleClickListener(toggle, [this](bool on) { ran.push_back(on ? "on" : "off"); });
  EXPECT_EQ(toggle->onValueChanged.ListenerCount(), 2u);
  toggle->SetIsOn(true);
  EXPECT_EQ(ran, (std::vector<std::string>{"B", "on"}));

  // No widget, or one whose object is gone: nothing changes, nothing is logged.
  const Handle<Button> gone(MakeButton("Gone"));
  engine.Destroy(gone->Owner());
  engine.RunFrame();
  // Capturing starts only here, so an empty log speaks for the three calls below and not for the
  // destruction above.
  test::LogCapture log;
  item->AddButtonClickListener(nullptr, [] {});
  item->AddButtonClickListener(gone, [] {});
  item->AddToggleClickListener(nullptr, [](bool) {});
  EXPECT_TRUE(log.Lines().empty());

  // The hook outlives its item harmlessly.
  engine.Destroy(item->Owner());
  engine.RunFrame();
  button->onClick.Invoke();
  // `ran` ended with "on" before this click, so a last entry of "B" proves that the listener still
  // ran after the item had gone.
  EXPECT_EQ(ran.back(), "B");
}

TEST_F(BindingTest, WindowTracksEachWidgetOnceAndUnbindsThemOnClose) {
  auto window = std::make_shared<TrackingWindow>();
  Button* ok = MakeButton("Ok");
  Button* cancel = MakeButton("Cancel");
  Toggle* music = MakeToggle("Music");
  window->AddButtonClickListener(ok, [this] { ran.push_back("A"); });
  window->AddButtonClickListener(ok, [this] { ran.push_back("B"); });
  window->AddButtonClickListener(cancel, [this] { ran.push_back("C"); });
  window->AddToggleClickListener(music, [this](bool) { ran.push_back("T"); });
  window->AddButtonClickListener(nullptr, [] {});
  EXPECT_EQ(window->Buttons().size(), 2u) << "the same button is tracked once";
  EXPECT_EQ(window->Toggles().size(), 1u);
  EXPECT_EQ(ok->onClick.ListenerCount(), 2u);
  ok->onClick.Invoke();
  EXPECT_EQ(ran, (std::vector<std::string>{"B"}));

  // Clears the events but keeps the tracked widgets, so binding D to the same button afterwards
  // must find the old entry and leave the size at 2.
  window->RemoveAllButtonListener();
  EXPECT_EQ(ok->onClick.ListenerCount(), 0u);
  EXPECT_EQ(window->Buttons().size(), 2u) << "the list stays";
  window->AddButtonClickListener(ok, [this] { ran.push_back("D"); });
  EXPECT_EQ(window->Buttons().size(), 2u);

  // The window still lists this button, which gives OnClose an entry whose widget no longer
  // exists.
  engine.Destroy(cancel->Owner());
  engine.RunFrame();
  window->OnClose();  // walks a destroyed widget harmlessly
  EXPECT_TRUE(window->Buttons().empty());
  EXPECT_TRUE(window->Toggles().empty());
  EXPECT_EQ(ok->onClick.ListenerCount(), 0u);
  EXPECT_EQ(music->onValueChanged.ListenerCount(), 0u);

  // OnClose emptied the list, so this button counts as new and the size goes from 0 to 1.
  window->AddButtonClickListener(ok, [] {});
  EXPECT_EQ(window->Buttons().size(), 1u) << "bound again after the close: tracked anew";
}

}  // namespace
}  // namespace hotstart
