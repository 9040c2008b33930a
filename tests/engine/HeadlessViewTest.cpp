/*
 * Captures a widget tree as plain text, without a screen, and clicks widgets by their path. SetUp
 * builds one tree for the tests, and they compare the rendered text line for line, so a change to
 * that tree changes the expected output. Clicks run the real listeners, which record their
 * dialog's title in clicks.
 */
#include <gtest/gtest.h>

#include <hotstart/engine/Engine.h>
#include <hotstart/engine/HeadlessView.h>
#include <hotstart/engine/Widgets.h>

namespace hotstart {
namespace {

// Canvas with a status text and a bar, and a window root with three windows: a panel, a
// hidden one and two dialogs of the same name.
class HeadlessViewTest : public ::testing::Test {
 protected:
  // The order of creation is the order of drawing, and the last active child of wndRoot is the
  // front window.
  void SetUp() override {
    canvas = engine.CreateObject("Canvas");
    Label(canvas, "Status", "加载中...");
    auto* bar = engine.CreateObject("Bar", canvas)->AddComponent<Slider>();
    bar->SetValue(0.25f);
    wndRoot = engine.CreateObject("WndRoot", canvas);

    SceneObject* panel = engine.CreateObject("Panel", wndRoot);
    auto* icon = engine.CreateObject("Icon", panel)->AddComponent<Image>();
    icon->sprite = sprite;
    // An image without a sprite is still listed, with "none" in place of a name.
    engine.CreateObject("Empty", panel)->AddComponent<Image>();
    SceneObject* music = engine.CreateObject("Music", panel);
    music->AddComponent<Toggle>()->SetIsOn(true);
    // A text directly under a toggle or button is shown as its caption and not as a line of its
    // own.
    Label(music, "Label", "音乐");
    // The component is disabled while its object stays active, and that alone keeps the text out
    // of the view.
    Label(panel, "Off", "not drawn")->SetEnabled(false);

    engine.CreateObject("Hidden", wndRoot)->SetActive(false);
    // Two windows of one name get the indices [1] and [2] in their paths. The listener copies the
    // title pointer, which stays valid after the loop because it points to a string literal.
    for (const char* title : {"one", "two"}) {
      SceneObject* dialog = engine.CreateObject("Dialog", wndRoot);
      // The line break and the quotes check that Render escapes both.
      Label(dialog, "Title", std::string(title) + "\n\"quoted\"");
      SceneObject* ok = engine.CreateObject("Ok", dialog);
      ok->AddComponent<Button>()->onClick.AddListener([this, title] { clicks.push_back(title); });
      Label(ok, "Text", "确定");
    }
  }

  // Returns the component so that a caller can change it further, as SetUp does to disable one.
  Text* Label(SceneObject* parent, const std::string& name, const std::string& text) {
    auto* label = engine.CreateObject(name, parent)->AddComponent<Text>();
    label->text = text;
    return label;
  }

  Engine engine{std::make_shared<ManualClock>()};
  std::shared_ptr<Sprite> sprite = std::make_shared<Sprite>("hero", 64, 64);
  SceneObject* canvas = nullptr;
  SceneObject* wndRoot = nullptr;
  std::vector<std::string> clicks;
};

TEST_F(HeadlessViewTest, RendersWhatIsDrawnInDrawingOrder) {
  const ViewState state = HeadlessView::Capture(canvas, wndRoot);
  // Hidden gets no line, being inactive. The indices start at 1, and "(front)" marks the last
  // window shown.
  EXPECT_EQ(HeadlessView::Render(state),
            "ui Canvas\n"
            "  text Canvas/Status \"加载中...\"\n"
            "  slider Canvas/Bar 0.25\n"
            "window Canvas/WndRoot/Panel\n"
            "  image Canvas/WndRoot/Panel/Icon hero\n"
            "  image Canvas/WndRoot/Panel/Empty none\n"
            "  toggle Canvas/WndRoot/Panel/Music on \"音乐\"\n"
            "window Canvas/WndRoot/Dialog[1]\n"
            "  text Canvas/WndRoot/Dialog[1]/Title \"one\\n\\\"quoted\\\"\"\n"
            "  button Canvas/WndRoot/Dialog[1]/Ok \"确定\"\n"
            "window Canvas/WndRoot/Dialog[2] (front)\n"
            "  text Canvas/WndRoot/Dialog[2]/Title \"two\\n\\\"quoted\\\"\"\n"
            "  button Canvas/WndRoot/Dialog[2]/Ok \"确定\"\n");
  // The value of a button is its caption, so the two dialogs give the same text twice.
  EXPECT_EQ(state.Values(ViewItem::Kind::Button), (std::vector<std::string>{"确定", "确定"}));
  ASSERT_NE(state.Find("Canvas/Bar"), nullptr);
  EXPECT_EQ(state.Find("Canvas/Bar")->kind, ViewItem::Kind::Slider);

  // Moving a window to the end of its siblings brings it to the front.
  wndRoot->Child(0)->SetAsLastSibling();
  const ViewState moved = HeadlessView::Capture(canvas, wndRoot);
  // Panel, the first child, has moved behind both dialogs. The count has to hold before back() may
  // be called on the list.
  ASSERT_EQ(moved.windows.size(), 3u);
  EXPECT_EQ(moved.windows.back().path, "Canvas/WndRoot/Panel");

  // Without a window root everything is the UI root's; without either nothing is shown.
  EXPECT_TRUE(HeadlessView::Capture(canvas, nullptr).windows.empty());
  // The dialogs' buttons are still found, now as part of the UI root's own items.
  EXPECT_EQ(HeadlessView::Capture(canvas, nullptr).Values(ViewItem::Kind::Button).size(), 2u);
  EXPECT_EQ(HeadlessView::Render(HeadlessView::Capture(nullptr, nullptr)), "");
}

TEST_F(HeadlessViewTest, ClicksByPath) {
  // The cases run in order on one tree, so their effects add up: the first clicks "two", the
  // second "one", and the third switches Music from on to off.
  const struct {
    const char* path;
    const char* error;  // nullptr: clicked
  } cases[] = {
      {"Canvas/WndRoot/Dialog[2]/Ok", nullptr},
      {"Canvas/WndRoot/Dialog/Ok", nullptr},  // a plain name is the first of that name
      {"Canvas/WndRoot/Panel/Music", nullptr},
      {"Canvas/WndRoot/Dialog[3]/Ok", "cannot click 'Canvas/WndRoot/Dialog[3]/Ok': no such object"},
      {"Canvas/Nowhere", "cannot click 'Canvas/Nowhere': no such object"},
      {"Canvas/WndRoot/Hidden", "cannot click 'Canvas/WndRoot/Hidden': it is not shown"},
      {"Canvas/Status", "cannot click 'Canvas/Status': it has no enabled button or toggle"},
  };
  for (const auto& c : cases) {
    auto clicked = HeadlessView::Click(engine, c.path);
    EXPECT_EQ(clicked.Ok(), c.error == nullptr) << c.path;
    // The error text is read only where a failure is expected, as a successful click has none to
    // compare.
    if (c.error) {
      EXPECT_EQ(clicked.Error(), c.error);
    }
  }
  EXPECT_EQ(clicks, (std::vector<std::string>{"two", "one"}));
  EXPECT_EQ(HeadlessView::Capture(canvas, wndRoot).Find("Canvas/WndRoot/Panel/Music")->value, "off");

  // An object being destroyed is clicked until the frame ends, as the engine still runs it.
  engine.Destroy(wndRoot->Child(2));
  EXPECT_TRUE(HeadlessView::Click(engine, "Canvas/WndRoot/Dialog[1]/Ok").Ok());
  engine.RunFrame();
  // Only one dialog is left after the frame, so the index [2] no longer names anything.
  EXPECT_FALSE(HeadlessView::Click(engine, "Canvas/WndRoot/Dialog[2]/Ok").Ok());
  EXPECT_EQ(clicks, (std::vector<std::string>{"two", "one", "one"}));
  // The remaining dialog has moved up to child index 2, and its path drops the index because the
  // name is unique again.
  EXPECT_EQ(HeadlessView::PathOf(*wndRoot->Child(2)), "Canvas/WndRoot/Dialog") << "one left: no index";
}

TEST_F(HeadlessViewTest, EveryTextInsideAButtonOrToggleShows) {
  // Created after the windows of SetUp, so Shop is the front window and the last one rendered.
  SceneObject* shop = engine.CreateObject("Shop", wndRoot);
  SceneObject* buy = engine.CreateObject("Buy", shop);
  buy->AddComponent<Button>();
  Label(buy, "Text", "Buy");
  // This text sits one level deeper, under Price, and so is listed by itself instead of becoming
  // the caption of Buy.
  Label(engine.CreateObject("Price", buy), "Amount", "100 coins");
  SceneObject* sound = engine.CreateObject("Sound", shop);
  sound->AddComponent<Toggle>();
  Label(sound, "Label", "Sound");
  // Sound already has its caption from the first text, so a second one beside it gets its own line
  // rather than being lost.
  Label(sound, "Hint", "on the next start");
  const std::string shown = HeadlessView::Render(HeadlessView::Capture(canvas, wndRoot));
  // Cutting from the Shop window to the end of the output leaves just that window, because nothing
  // is drawn after it.
  const std::string panel = shown.substr(shown.find("window Canvas/WndRoot/Shop"));
  EXPECT_EQ(panel,
            "window Canvas/WndRoot/Shop (front)\n"
            "  button Canvas/WndRoot/Shop/Buy \"Buy\"\n"
            "  text Canvas/WndRoot/Shop/Buy/Price/Amount \"100 coins\"\n"
            "  toggle Canvas/WndRoot/Shop/Sound off \"Sound\"\n"
            "  text Canvas/WndRoot/Shop/Sound/Hint \"on the next start\"\n");
}

}  // namespace
}  // namespace hotstart
