#pragma once
// A headless view of what the UI shows, for tests and terminal programs: the widgets of the
// UI root, then the windows under the window root in drawing order (back to front), each with
// its texts, slider values, image sprites, buttons and toggles, then the labels of the last
// immediate-mode drawing pass (Gui.h), which lie over everything. Only what is drawn counts:
// objects active in the hierarchy and enabled widgets. The first text inside a button or
// toggle is that widget's label; its other texts show as texts. Objects whose destruction is pending stay until the
// frame ends, as they do for the engine.
//
// Paths are unique: a name that several siblings share is followed by "[n]" (1 for the first
// of them in sibling order), e.g. "Canvas/WndRoot/CommonConfirm(Clone)[2]/ConfirmBtn".
// Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include <hotstart/core/Result.h>
#include <hotstart/engine/Component.h>
#include <hotstart/engine/Object.h>

namespace hotstart {

class Engine;
class SceneObject;

struct ViewItem {
  enum class Kind { Text, Slider, Image, Button, Toggle, Label };
  Kind kind = Kind::Text;
  // The widget's object, as HeadlessView::PathOf gives it.
  std::string path;
  // Text: the text; slider: the value with two decimals; image: the sprite's name or "none";
  // button: its label; toggle: "on" or "off"; immediate-mode label: its text.
  std::string value;
  // Toggle: its label; immediate-mode label: its rectangle in screen pixels and its font size,
  // "(x,y widthxheight) size n".
  std::string label;
  Handle<Component> widget;
};

struct ViewPanel {
  std::string path;
  std::vector<ViewItem> items;
};

struct ViewState {
  // The UI root's widgets outside the window root; its path is empty without a shown UI root.
  ViewPanel root;
  // The shown children of the window root, back to front: the last is drawn in front.
  std::vector<ViewPanel> windows;
  // The immediate-mode labels, in drawing order, each at the path of the object whose
  // component drew it; the path is "gui" when there are any.
  ViewPanel gui;

  // The first item at `path` in drawing order, or nullptr.
  [[nodiscard]] const ViewItem* Find(std::string_view path) const;
  // The values of every item of `kind`, in drawing order.
  [[nodiscard]] std::vector<std::string> Values(ViewItem::Kind kind) const;
};

class HeadlessView {
 public:
  // What is shown under `uiRoot` and `windowRoot`; either may be nullptr. The window root
  // may lie under the UI root or elsewhere. The labels come from the engine of either root,
  // else the current engine.
  [[nodiscard]] static ViewState Capture(const SceneObject* uiRoot, const SceneObject* windowRoot);

  // Plain text, one line per panel and per item:
  //   ui Canvas
  //     text Canvas/Status "加载中..."
  //     slider Canvas/Bar 0.25
  //   window Canvas/WndRoot/CommonConfirm(Clone) (front)
  //     button Canvas/WndRoot/CommonConfirm(Clone)/ConfirmBtn "确定"
  //   gui
  //     label Console (20,20 1600x740) size 15 "first line\nsecond line"
  // Texts are quoted with '"', '\\' and line breaks escaped.
  [[nodiscard]] static std::string Render(const ViewState& state);

  // The unique path of `object` from the scene root.
  [[nodiscard]] static std::string PathOf(const SceneObject& object);
  // The object at a path of PathOf's form (a plain name also matches the first sibling of
  // that name), or nullptr; destroyed objects are not found, inactive ones are.
  [[nodiscard]] static SceneObject* Resolve(const Engine& engine, std::string_view path);

  // Clicks the widget at `path`: a button invokes its click event, a toggle switches. Fails,
  // naming the path, when there is no such object, it is not shown, or it has no enabled
  // button or toggle. The result is the widget clicked.
  static Result<Component*> Click(const Engine& engine, std::string_view path);
};

}  // namespace hotstart
