/*
 * Collects labels during a drawing pass. The engine brackets the pass with Begin and End and calls
 * BeginDrawer before each component's OnGUI; the static Gui calls find that pass through the
 * current engine.
 */
#include <hotstart/engine/Gui.h>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>

namespace hotstart {
namespace {

// The pass in progress of the current engine, or nullptr (logged) outside one.
GuiPass* Current(const char* call) {
  Engine* engine = Engine::Current();
  GuiPass* pass = engine ? &engine->GuiDrawing() : nullptr;
  if (pass && pass->Drawing()) return pass;
  Log::Warning(std::string("Gui::") + call + " outside an OnGUI step does nothing");
  return nullptr;
}

}  // namespace

GuiRect GuiMatrix::Apply(const GuiRect& rect) const {
  // Only the position is moved: with scale 2 and translation 10, x 5 becomes 20 and width 20
  // becomes 40.
  return {rect.x * scale.x + translation.x, rect.y * scale.y + translation.y, rect.width * scale.x,
          rect.height * scale.y};
}

void GuiPass::Begin() {
  drawn_.clear();
  drawing_ = true;
}

void GuiPass::BeginDrawer(Component& drawer) {
  drawer_ = Handle<Component>(&drawer);
  matrix = {};
}

void GuiPass::End() {
  // Labels() gives the previous pass until this point, so a reader does not get a half-drawn one.
  shown_ = std::move(drawn_);
  drawn_.clear();
  drawer_.Reset();
  drawing_ = false;
}

void Gui::SetMatrix(const GuiMatrix& matrix) {
  if (GuiPass* pass = Current("SetMatrix")) pass->matrix = matrix;
}

GuiMatrix Gui::Matrix() {
  Engine* engine = Engine::Current();
  return engine && engine->GuiDrawing().Drawing() ? engine->GuiDrawing().matrix : GuiMatrix{};
}

void Gui::Label(const GuiRect& rect, std::string_view text, const GuiStyle& style) {
  if (GuiPass* pass = Current("Label"))
    pass->Add({pass->matrix.Apply(rect), std::string(text), style.fontSize, Handle<Component>(pass->Drawer())});
}

}  // namespace hotstart
