#pragma once
// Immediate-mode drawing. A component draws in its OnGUI step, which the engine runs once per
// frame, after the routines, for every enabled component on an active object. The stand-in
// draws nothing: it keeps the labels of the last pass, in screen pixels, and HeadlessView shows
// them. Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Object.h>
#include <hotstart/engine/Vector3.h>

namespace hotstart {

struct GuiRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const GuiRect&) const = default;
};

// A label style; a font size of 0 is the platform's default size.
struct GuiStyle {
  int fontSize = 0;
};

// The transform from drawing units to screen pixels: each axis scaled, then moved.
struct GuiMatrix {
  Vector3 scale{1, 1, 1};
  Vector3 translation{};
  [[nodiscard]] static GuiMatrix Scale(Vector3 scale) { return {scale, {}}; }
  [[nodiscard]] GuiRect Apply(const GuiRect& rect) const;
};

struct GuiLabel {
  GuiRect rect;  // screen pixels
  std::string text;
  int fontSize = 0;
  Handle<Component> drawer;
};

// One drawing pass after another; the engine owns it.
class GuiPass {
 public:
  // The labels of the last complete pass, in drawing order.
  [[nodiscard]] const std::vector<GuiLabel>& Labels() const { return shown_; }

  // --- used by the engine
  void Begin();
  // Before each component's OnGUI: the matrix back to identity.
  void BeginDrawer(Component& drawer);
  void End();
  // --- used by Gui
  [[nodiscard]] bool Drawing() const { return drawing_; }
  GuiMatrix matrix;
  void Add(GuiLabel label) { drawn_.push_back(std::move(label)); }
  [[nodiscard]] Component* Drawer() const { return drawer_.Get(); }

 private:
  std::vector<GuiLabel> shown_;
  std::vector<GuiLabel> drawn_;
  Handle<Component> drawer_;
  bool drawing_ = false;
};

// What OnGUI calls; outside a pass the calls are logged and do nothing.
class Gui {
 public:
  static void SetMatrix(const GuiMatrix& matrix);
  [[nodiscard]] static GuiMatrix Matrix();
  // `text` in `rect` (drawing units) with `style`.
  static void Label(const GuiRect& rect, std::string_view text, const GuiStyle& style);
};

}  // namespace hotstart
