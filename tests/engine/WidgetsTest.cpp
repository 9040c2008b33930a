/*
 * Checks the user-interface components: loading and saving their stored fields, keeping numbers in
 * range, telling listeners about changes and choosing the current event system. The stored fields
 * go through ObjectData, with a callback that turns asset names into objects on loading and
 * another that turns objects into names on saving. Other tests use widgets standing alone, without
 * an engine, where no scene object is needed. Event systems are looked up through a static call,
 * so their tests depend on which ones are alive and enabled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Camera.h>
#include <hotstart/engine/Canvas.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/EventSystem.h>
#include <hotstart/engine/ObjectData.h>
#include <hotstart/engine/RectLayout.h>
#include <hotstart/engine/Widgets.h>

namespace hotstart {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds one entry of a template's component list, with the type name beside its fields.
nlohmann::json Widget(const char* type, nlohmann::json fields) {
  return {{"type", type}, {"fields", std::move(fields)}};
}

TEST(Widgets, TemplatesCarryTheirStoredFieldsAndClampOnLoad) {
  auto icon = std::make_shared<Sprite>("icon", 64, 32);  // assets are always owned by a shared_ptr
  const nlohmann::json data = {
      {"name", "Canvas"},
      {"components",
       {Widget("Canvas", nlohmann::json::object()),
        Widget("CanvasScaler", {{"uiScaleMode", "ScaleWithScreenSize"},
                                {"referenceResolution", {1080, 1920}},
                                {"matchWidthOrHeight", 100}}),
        Widget("Camera", {{"orthographicSize", 9.6}}), Widget("Text", {{"text", "加载中..."}}),
        Widget("Slider", {{"minValue", 0}, {"maxValue", 2}, {"value", 3}}), Widget("Toggle", {{"isOn", true}}),
        Widget("Image", {{"sprite", {{"asset", "icon"}}}}), Widget("Button", {})}}};
  // The callback is asked for each asset by name and answers an empty handle for one it does not
  // know.
  auto tree = ObjectData::BuildTemplate(
      data, [&](std::string_view name) { return name == "icon" ? Handle<Object>(icon) : Handle<Object>(); });
  ASSERT_TRUE(tree) << tree.Error();
  const SceneObject& root = *tree.Value();
  ASSERT_NE(root.GetComponent<Canvas>(), nullptr);
  const auto* scaler = root.GetComponent<CanvasScaler>();
  EXPECT_EQ(scaler->uiScaleMode, CanvasScaler::ScaleMode::ScaleWithScreenSize);
  EXPECT_EQ(scaler->referenceResolution, (Vector2{1080, 1920}));
  // The stored 100 is beyond the upper end of 0 to 1, so it loads as 1.
  EXPECT_EQ(scaler->MatchWidthOrHeight(), 1.0f) << "a stored match loads clamped";
  EXPECT_FLOAT_EQ(root.GetComponent<Camera>()->orthographicSize, 9.6f);
  EXPECT_EQ(root.GetComponent<Text>()->text, "加载中...");
  // The stored 3 is above the maximum of 2 given in the same fields.
  EXPECT_EQ(root.GetComponent<Slider>()->Value(), 2.0f) << "a stored value loads clamped";
  EXPECT_TRUE(root.GetComponent<Toggle>()->IsOn());
  // The image refers to the very sprite the callback handed out, not to a copy.
  EXPECT_EQ(root.GetComponent<Image>()->sprite.Get(), icon.get());
  // The entry was made with empty braces, which give a JSON null for the fields. A component with
  // nothing stored must load from that too.
  EXPECT_NE(root.GetComponent<Button>(), nullptr);

  // The same fields go back out, so a copy carries them.
  const nlohmann::json saved = ObjectData::Save(root, [](const Object& o) { return o.Name(); });
  // This callback ignores the name, since the sprite is the only asset the tree refers to.
  auto again = ObjectData::BuildTemplate(saved, [&](std::string_view) { return Handle<Object>(icon); });
  ASSERT_TRUE(again) << again.Error();
  EXPECT_EQ(again.Value()->GetComponent<CanvasScaler>()->MatchWidthOrHeight(), 1.0f);
  EXPECT_EQ(again.Value()->GetComponent<Slider>()->MaxValue(), 2.0f);
  EXPECT_EQ(again.Value()->GetComponent<Text>()->text, "加载中...");
}

// A bad field must fail the load as a whole, with a message giving both the reason and the object.
// Falling back to a default would hide the broken data.
TEST(Widgets, BadStoredFieldsRefuseTheTemplate) {
  const struct {
    nlohmann::json component;
    const char* why;
  } cases[] = {
      {Widget("CanvasScaler", {{"uiScaleMode", "Stretch"}}), "unknown scale mode 'Stretch'"},
      {Widget("CanvasScaler", {{"referenceResolution", {1, 2, 3}}}), "not an array of 2 numbers"},
      {Widget("Slider", {{"value", "half"}}), "type must be number"},
  };
  for (const auto& c : cases) {
    auto tree = ObjectData::BuildTemplate({{"name", "T"}, {"components", {c.component}}});
    EXPECT_FALSE(tree) << c.why;
    EXPECT_NE(tree.Error().find(c.why), std::string::npos) << tree.Error();
    EXPECT_NE(tree.Error().find("on 'T'"), std::string::npos) << tree.Error();
  }
}

TEST(Widgets, MatchAndSliderValuesStayInTheirRanges) {
  // Columns are the input, the expected match and the expected slider value. NaN needs its own
  // rule, because comparisons with it are false and a plain clamp would let it through; it becomes
  // 0.
  const struct {
    float in, match, value;
  } cases[] = {
      {-1, 0, 0}, {0, 0, 0}, {0.25f, 0.25f, 0.25f}, {1, 1, 1}, {100, 1, 1}, {kNaN, 0, 0},
  };
  for (const auto& c : cases) {
    // New widgets for each row, so a value left by one row cannot make the next one pass.
    CanvasScaler scaler;
    scaler.SetMatchWidthOrHeight(c.in);
    EXPECT_EQ(scaler.MatchWidthOrHeight(), c.match) << c.in;
    Slider slider;
    slider.SetValue(c.in);
    EXPECT_EQ(slider.Value(), c.value) << c.in;
  }

  Slider slider;
  // The slider starts at 0, which lies below the new minimum, so the value is lifted to 2.
  slider.SetRange(2, 10);
  EXPECT_EQ(slider.Value(), 2.0f) << "the value follows a new range";
  slider.SetValue(7);
  // With 1 below 5 the range shrinks to the single value 5, and the 7 set before comes down to it.
  slider.SetRange(5, 1);
  EXPECT_EQ(slider.MaxValue(), 5.0f) << "a maximum below the minimum is the minimum";
  EXPECT_EQ(slider.Value(), 5.0f);
}

TEST(Widgets, AnInvokeRunsTheListenersItBeganWithSoAHandlerMayRebind) {
  WidgetEvent<> click;
  std::vector<std::string> ran;
  click.AddListener([&] {
    ran.push_back("first");
    // The handler removes itself while it is running and then goes on using its captures, so
    // Invoke must keep the callable alive until it returns. The second listener also still runs in
    // this round, although it has been removed.
    click.RemoveAllListeners();
    click.AddListener([&] { ran.push_back("rebound"); });
  });
  click.AddListener([&] { ran.push_back("second"); });
  click.AddListener({});
  EXPECT_EQ(click.ListenerCount(), 2u) << "an empty listener is ignored";

  click.Invoke();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  // Only the listener added during the first round is left, so this round adds a single entry.
  click.Invoke();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "rebound"}));
}

TEST(Widgets, ToggleReportsOnlyChangesAndImageTakesItsSpritesSize) {
  Toggle toggle;
  std::vector<bool> seen;
  toggle.onValueChanged.AddListener([&](bool on) { seen.push_back(on); });
  // A new toggle is off, so this changes nothing and reports nothing. Of the four calls only the
  // second and the last are changes.
  toggle.SetIsOn(false);
  toggle.SetIsOn(true);
  toggle.SetIsOn(true);
  toggle.SetIsOn(false);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));

  Engine engine{std::make_shared<ManualClock>()};
  auto* image = engine.CreateObject("Icon")->AddComponent<Image>();
  // Without a sprite there is no size to take, so not even a layout component is added.
  image->SetNativeSize();
  EXPECT_EQ(image->Owner()->GetComponent<RectLayout>(), nullptr) << "no sprite: unchanged";
  auto sprite = std::make_shared<Sprite>("hero", 256, 128);
  image->sprite = sprite;
  image->SetNativeSize();
  ASSERT_NE(image->Owner()->GetComponent<RectLayout>(), nullptr) << "the object becomes a rectangle-layout node";
  EXPECT_EQ(image->Owner()->GetComponent<RectLayout>()->sizeDelta, (Vector2{256, 128}));
}

TEST(Widgets, TheCurrentEventSystemIsTheFirstEnabledOneStillThere) {
  Engine engine{std::make_shared<ManualClock>()};
  // The call takes no engine, so this holds only if no earlier test in the process left an enabled
  // event system behind.
  EXPECT_EQ(EventSystem::Current(), nullptr);
  SceneObject* a = engine.CreateObject("EventSystemA");
  SceneObject* b = engine.CreateObject("EventSystemB");
  auto* first = a->AddComponent<EventSystem>();
  auto* second = b->AddComponent<EventSystem>();
  EXPECT_EQ(EventSystem::Current(), first);

  // Disabling gives up the place in the order and enabling joins again at the end, so the second
  // stays current when the first comes back.
  first->SetEnabled(false);
  EXPECT_EQ(EventSystem::Current(), second);
  first->SetEnabled(true);
  EXPECT_EQ(EventSystem::Current(), second) << "enabled again: behind the other";

  SceneObject* button = engine.CreateObject("Button");
  second->SetFirstSelected(button);
  EXPECT_EQ(second->FirstSelected(), button);
  // The selected button is destroyed while the second event system still refers to it, and then
  // that system's own object goes as well.
  engine.Destroy(button);
  engine.Destroy(b);
  engine.RunFrame();
  EXPECT_EQ(EventSystem::Current(), first);
  // Deactivating the owner takes the component out just as disabling it does.
  a->SetActive(false);
  EXPECT_EQ(EventSystem::Current(), nullptr);
}

}  // namespace
}  // namespace hotstart
