/*
 * Turns the live object tree into a snapshot of the visible widgets, prints that snapshot as text,
 * and finds or clicks a widget by its path. Capture walks the UI root without the window root's
 * subtree, then each shown window, then the immediate-mode labels, and fills a ViewState; Render,
 * Find and Values read only that ViewState. PathOf and Resolve rely on one rule, counting live
 * siblings of equal name in the same order, so a change to one needs the same change in the other.
 */
#include <hotstart/engine/HeadlessView.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

#include <hotstart/core/Text.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/Gui.h>
#include <hotstart/engine/SceneObject.h>
#include <hotstart/engine/Widgets.h>

namespace hotstart {
namespace {

using Kind = ViewItem::Kind;

// Looks at the component alone; callers check separately that its object is active in the
// hierarchy.
bool Drawn(const Component& c) { return c.Enabled() && !c.IsDestroyed(); }

// The label of a button or toggle: the first drawn text of its own object, else the first
// drawn text with any text in its subtree.
const Text* LabelOf(const SceneObject& object, bool own = true) {
  if (!object.ActiveInHierarchy() || object.IsDestroyed()) return nullptr;
  // On the widget's own object even an empty text is the label and ends the search. Below it,
  // where own is false, empty texts are passed over so that a later one with content can win.
  for (const auto& component : object.Components())
    if (const auto* text = dynamic_cast<const Text*>(component.get());
        text && Drawn(*text) && (own || !text->text.empty()))
      return text;
  for (int i = 0; i < object.ChildCount(); ++i)
    if (const Text* label = LabelOf(*object.Child(i), false)) return label;
  return nullptr;
}

std::string FixedTwo(float value) {
  // 48 bytes hold the longest finite float: a sign, 39 digits, the point, two decimals and the
  // terminator make 44.
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
  return buffer;
}

class Collector {
 public:
  explicit Collector(const SceneObject* skip) : skip_(skip) {}

  // Depth first, this object first. The text that labels a button or toggle is shown as the
  // widget's label; every other text as a text.
  void Walk(const SceneObject& object, std::vector<ViewItem>& out) {
    if (&object == skip_ || object.IsDestroyed() || !object.ActiveInHierarchy()) return;
    std::string path;
    // The path is built with the first item only, since PathOf scans the siblings at every level
    // and an object may yield no item. The returned pointer is good only until the next push to
    // out.
    auto item = [&](Kind kind, const Component& widget, std::string value) {
      if (path.empty()) path = HeadlessView::PathOf(object);
      out.push_back({kind, path, std::move(value), {}, Handle<Component>(const_cast<Component*>(&widget))});
      return &out.back();
    };
    const Text* label = nullptr;
    // Buttons and toggles get a pass of their own so that their label is in labels_ before the
    // second pass meets the texts. A Text placed before the Button on the same object would
    // otherwise show up twice, as label and as text.
    for (const auto& component : object.Components()) {
      if (!Drawn(*component)) continue;
      const Component* c = component.get();
      if (const auto* button = dynamic_cast<const Button*>(c)) {
        label = LabelOf(object);
        item(Kind::Button, *button, label ? label->text : std::string());
      } else if (const auto* toggle = dynamic_cast<const Toggle*>(c)) {
        label = LabelOf(object);
        item(Kind::Toggle, *toggle, toggle->IsOn() ? "on" : "off")->label = label ? label->text : std::string();
      }
      if (label) labels_.push_back(label);
    }
    for (const auto& component : object.Components()) {
      if (!Drawn(*component)) continue;
      const Component* c = component.get();
      if (const auto* text = dynamic_cast<const Text*>(c)) {
        // The label may sit on a descendant, so labels_ outlives this call. It is matched by
        // address: two texts that read the same stay distinct.
        if (std::find(labels_.begin(), labels_.end(), text) == labels_.end()) item(Kind::Text, *text, text->text);
      } else if (const auto* slider = dynamic_cast<const Slider*>(c)) {
        item(Kind::Slider, *slider, FixedTwo(slider->Value()));
      } else if (const auto* image = dynamic_cast<const Image*>(c)) {
        const Sprite* sprite = image->sprite.Get();
        item(Kind::Image, *image, sprite ? sprite->Name() : "none");
      }
    }
    for (int i = 0; i < object.ChildCount(); ++i) Walk(*object.Child(i), out);
  }

 private:
  const SceneObject* skip_;
  // The texts that label the buttons and toggles walked so far.
  std::vector<const Text*> labels_;
};

// The siblings of `object`: its parent's children, or the engine's roots.
std::vector<const SceneObject*> SiblingsOf(const SceneObject& object) {
  // An object with neither parent nor engine gets an empty list, and SegmentOf then falls back to
  // the plain name.
  std::vector<const SceneObject*> out;
  if (const SceneObject* parent = object.Parent()) {
    for (int i = 0; i < parent->ChildCount(); ++i) out.push_back(parent->Child(i));
  } else if (const Engine* engine = object.GetEngine()) {
    for (const auto& root : engine->Roots()) out.push_back(root.get());
  }
  return out;
}

std::string SegmentOf(const SceneObject& object) {
  // Inactive siblings are counted, so hiding one does not renumber the rest; destroying one can.
  // With siblings Row, Bar, Row the last gives shared 2 and position 2, hence "Row[2]", while Bar
  // stays "Bar".
  int shared = 0, position = 0;
  for (const SceneObject* sibling : SiblingsOf(object)) {
    if (sibling->IsDestroyed() || sibling->Name() != object.Name()) continue;
    ++shared;
    if (sibling == &object) position = shared;
  }
  return shared > 1 ? object.Name() + "[" + std::to_string(position) + "]" : object.Name();
}

// The live object among `candidates` that `segment` names: exactly, else as "name[n]".
const SceneObject* Pick(const std::vector<const SceneObject*>& candidates, std::string_view segment) {
  // The exact match goes first so that an object really named "Slot[2]" is found before the
  // brackets are read as an index.
  for (const SceneObject* c : candidates)
    if (!c->IsDestroyed() && c->Name() == segment) return c;
  if (segment.empty() || segment.back() != ']') return nullptr;
  const size_t open = segment.rfind('[');
  if (open == std::string_view::npos) return nullptr;
  // For "Row[2]" open is 3 and the size 6, so one character is taken from position 4: "2".
  const std::string_view digits = segment.substr(open + 1, segment.size() - open - 2);
  int wanted = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), wanted);
  // The whole text between the brackets must be a number from 1 up: "[]", "[2x]", "[0]" and a
  // value too large for int all find nothing.
  if (error != std::errc() || end != digits.data() + digits.size() || wanted < 1) return nullptr;
  const std::string_view name = segment.substr(0, open);
  int seen = 0;
  for (const SceneObject* c : candidates)
    if (!c->IsDestroyed() && c->Name() == name && ++seen == wanted) return c;
  return nullptr;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += ch;
    }
  }
  return out + "\"";
}

void RenderItems(const std::vector<ViewItem>& items, std::string& out) {
  for (const ViewItem& item : items) {
    switch (item.kind) {
      case Kind::Text: out += "  text " + item.path + " " + Quoted(item.value); break;
      case Kind::Slider: out += "  slider " + item.path + " " + item.value; break;
      case Kind::Image: out += "  image " + item.path + " " + item.value; break;
      case Kind::Button: out += "  button " + item.path + " " + Quoted(item.value); break;
      case Kind::Toggle: out += "  toggle " + item.path + " " + item.value + " " + Quoted(item.label); break;
      case Kind::Label: out += "  label " + item.path + " " + item.label + " " + Quoted(item.value); break;
    }
    out += "\n";
  }
}

}  // namespace

const ViewItem* ViewState::Find(std::string_view path) const {
  // One object can give several items with the same path, for example a Button and an Image. Walk
  // lists buttons and toggles before an object's other widgets, so here the button is returned.
  // The pointer leads into this ViewState and must not outlive it.
  for (const ViewItem& item : root.items)
    if (item.path == path) return &item;
  for (const ViewPanel& window : windows)
    for (const ViewItem& item : window.items)
      if (item.path == path) return &item;
  for (const ViewItem& item : gui.items)
    if (item.path == path) return &item;
  return nullptr;
}

std::vector<std::string> ViewState::Values(ViewItem::Kind kind) const {
  std::vector<std::string> out;
  auto add = [&](const ViewPanel& panel) {
    for (const ViewItem& item : panel.items)
      if (item.kind == kind) out.push_back(item.value);
  };
  add(root);
  for (const ViewPanel& window : windows) add(window);
  add(gui);
  return out;
}

ViewState HeadlessView::Capture(const SceneObject* uiRoot, const SceneObject* windowRoot) {
  ViewState state;
  if (uiRoot && !uiRoot->IsDestroyed() && uiRoot->ActiveInHierarchy()) {
    state.root.path = PathOf(*uiRoot);
    // Skipping the window root keeps windows that lie under the UI root from being listed both as
    // root items and as panels.
    Collector(windowRoot).Walk(*uiRoot, state.root.items);
  }
  if (windowRoot && !windowRoot->IsDestroyed() && windowRoot->ActiveInHierarchy()) {
    Collector none(nullptr);
    for (int i = 0; i < windowRoot->ChildCount(); ++i) {
      const SceneObject& window = *windowRoot->Child(i);
      if (window.IsDestroyed() || !window.ActiveInHierarchy()) continue;
      ViewPanel panel{PathOf(window), {}};
      none.Walk(window, panel.items);
      state.windows.push_back(std::move(panel));
    }
  }
  Engine* engine = uiRoot && uiRoot->GetEngine()           ? uiRoot->GetEngine()
                   : windowRoot && windowRoot->GetEngine() ? windowRoot->GetEngine()
                                                           : Engine::Current();
  if (!engine) return state;
  for (const GuiLabel& label : engine->GuiDrawing().Labels()) {
    Component* drawer = label.drawer.Get();
    // The labels come from the last drawing pass, so a drawer may have been destroyed or switched
    // off since; its label is then left out.
    if (!drawer || !drawer->IsActiveAndEnabled()) continue;
    const GuiRect& r = label.rect;
    std::string where = "(" + text::Shortest(r.x) + "," + text::Shortest(r.y) + " " + text::Shortest(r.width) + "x" +
                        text::Shortest(r.height) + ") size " + std::to_string(label.fontSize);
    state.gui.items.push_back({Kind::Label, PathOf(*drawer->Owner()), label.text, std::move(where), label.drawer});
  }
  if (!state.gui.items.empty()) state.gui.path = "gui";
  return state;
}

std::string HeadlessView::Render(const ViewState& state) {
  std::string out;
  if (!state.root.path.empty()) {
    out += "ui " + state.root.path + "\n";
    RenderItems(state.root.items, out);
  }
  for (size_t i = 0; i < state.windows.size(); ++i) {
    out += "window " + state.windows[i].path + (i + 1 == state.windows.size() ? " (front)" : "") + "\n";
    RenderItems(state.windows[i].items, out);
  }
  if (!state.gui.items.empty()) {
    out += "gui\n";
    RenderItems(state.gui.items, out);
  }
  return out;
}

std::string HeadlessView::PathOf(const SceneObject& object) {
  std::string path = SegmentOf(object);
  for (const SceneObject* p = object.Parent(); p; p = p->Parent()) path = SegmentOf(*p) + "/" + path;
  return path;
}

SceneObject* HeadlessView::Resolve(const Engine& engine, std::string_view path) {
  std::vector<const SceneObject*> candidates;
  for (const auto& root : engine.Roots()) candidates.push_back(root.get());
  const SceneObject* current = nullptr;
  while (true) {
    const size_t slash = path.find('/');
    // For "Canvas/Bar" the first round picks Canvas among the roots, cuts seven characters and
    // loads its children; the second finds no slash, picks Bar and stops. A failed pick at any
    // level leaves current null, which is the result.
    current = Pick(candidates, path.substr(0, slash));
    if (!current || slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
    candidates.clear();
    for (int i = 0; i < current->ChildCount(); ++i) candidates.push_back(current->Child(i));
  }
  return const_cast<SceneObject*>(current);
}

Result<Component*> HeadlessView::Click(const Engine& engine, std::string_view path) {
  using Clicked = Result<Component*>;
  SceneObject* object = Resolve(engine, path);
  if (!object) return Clicked::Failure("cannot click '" + std::string(path) + "': no such object");
  // Resolve finds inactive objects too, so visibility has to be tested here.
  if (!object->ActiveInHierarchy())
    return Clicked::Failure("cannot click '" + std::string(path) + "': it is not shown");
  // Pending destruction does not stop a click: the object lives until the frame ends.
  for (const auto& component : object->Components()) {
    if (!Drawn(*component)) continue;
    if (auto* button = dynamic_cast<Button*>(component.get())) {
      // Click handlers may change this object's components, so the loop is left right after the
      // call instead of going on over the list.
      button->onClick.Invoke();
      return Clicked(button);
    }
    if (auto* toggle = dynamic_cast<Toggle*>(component.get())) {
      // Only the first enabled button or toggle in component order reacts, even if the object has
      // several.
      toggle->SetIsOn(!toggle->IsOn());
      return Clicked(toggle);
    }
  }
  return Clicked::Failure("cannot click '" + std::string(path) + "': it has no enabled button or toggle");
}

}  // namespace hotstart
