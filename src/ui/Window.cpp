#include <hotstart/ui/Window.h>

#include <algorithm>

namespace hotstart {
namespace {

// Adds `widget` to `tracked` unless a live entry already holds it.
template <class T>
void Track(std::vector<Handle<T>>& tracked, T* widget) {
  if (std::ranges::none_of(tracked, [widget](const Handle<T>& h) { return h.Get() == widget; }))
    tracked.emplace_back(widget);
}

}  // namespace

bool Window::OnMessage(UIMsgID, const std::vector<std::any>&) { return true; }
void Window::Awake(const std::any&, const std::any&, const std::any&) {}
void Window::OnShow(const std::any&, const std::any&, const std::any&) {}
void Window::OnDisable() {}
void Window::OnUpdate() {}

void Window::OnClose() {
  RemoveAllButtonListener();
  RemoveAllToggleListener();
  m_AllButton.clear();
  m_AllToggle.clear();
}

void Window::AddButtonClickListener(Handle<Button> btn, std::function<void()> action) {
  Button* button = btn.Get();
  if (!button) return;
  Track(m_AllButton, button);
  button->onClick.RemoveAllListeners();
  button->onClick.AddListener(std::move(action));
  button->onClick.AddListener([self = weak_from_this()] {
    if (auto window = self.lock()) window->BtnPlaySound();
  });
}

void Window::AddToggleClickListener(Handle<Toggle> toggle, std::function<void(bool)> action) {
  Toggle* widget = toggle.Get();
  if (!widget) return;
  Track(m_AllToggle, widget);
  widget->onValueChanged.RemoveAllListeners();
  widget->onValueChanged.AddListener(std::move(action));
  widget->onValueChanged.AddListener([self = weak_from_this()](bool isOn) {
    if (auto window = self.lock()) window->TogglePlaySound(isOn);
  });
}

void Window::RemoveAllButtonListener() {
  for (const auto& button : m_AllButton)
    if (Button* b = button.Get()) b->onClick.RemoveAllListeners();
}

void Window::RemoveAllToggleListener() {
  for (const auto& toggle : m_AllToggle)
    if (Toggle* t = toggle.Get()) t->onValueChanged.RemoveAllListeners();
}

}  // namespace hotstart
