/*
 * Binds widget events and loads sprites on behalf of a window. The binding calls record each
 * widget, so that the base OnClose can later strip its listeners. Listeners and load callbacks are
 * stored outside the window and may fire after it is gone, so they hold weak references and lock
 * them only while they run. This relies on the window being owned by a shared_ptr.
 */
#include <hotstart/ui/Window.h>

#include <algorithm>

#include <hotstart/resources/ResourceManager.h>

namespace hotstart {
namespace {

// Adds `widget` to `tracked` unless a live entry already holds it.
template <class T>
void Track(std::vector<Handle<T>>& tracked, T* widget) {
  // Callers pass a widget that exists, so entries whose widget is gone, which resolve to null,
  // never match. They stay in the list until OnClose.
  if (std::ranges::none_of(tracked, [widget](const Handle<T>& h) { return h.Get() == widget; }))
    tracked.emplace_back(widget);
}

}  // namespace

bool Window::OnMessage(UIMsgID, const std::vector<std::any>&) { return true; }
void Window::Awake(const std::any&, const std::any&, const std::any&) {}
void Window::OnShow(const std::any&, const std::any&, const std::any&) {}
void Window::OnDisable() {}
void Window::OnUpdate() {}

// An override should call this base version, or the widgets keep their listeners after closing.
// The lists are cleared last because the two removals walk them.
void Window::OnClose() {
  RemoveAllButtonListener();
  RemoveAllToggleListener();
  m_AllButton.clear();
  m_AllToggle.clear();
}

template <class... Args>
std::function<void(Args...)> Window::KeptAlive(std::function<void(Args...)> action) {
  // Wrapping an empty action would give a function that looks callable but throws
  // std::bad_function_call when the event fires.
  if (!action) return {};
  // A handler that closes its window drops the manager's last owner: the window lives on
  // until the handler is done with it.
  return [self = weak_from_this(), action = std::move(action)](Args... args) {
    // Only a weak reference is stored, as a strong one would keep the window alive for as long as
    // the widget holds the listener. If the lock fails, the action still runs.
    const std::shared_ptr<Window> keep = self.lock();
    action(args...);
  };
}

void Window::AddButtonClickListener(const Handle<Button>& btn, std::function<void()> action) {
  Button* button = btn.Get();
  if (!button) return;
  Track(m_AllButton, button);
  button->onClick.RemoveAllListeners();
  button->onClick.AddListener(KeptAlive(std::move(action)));
  // The action may have closed and freed the window by the time this runs, and then the hook is
  // skipped.
  button->onClick.AddListener([self = weak_from_this()] {
    if (auto window = self.lock()) window->BtnPlaySound();
  });
}

void Window::AddToggleClickListener(const Handle<Toggle>& toggle, std::function<void(bool)> action) {
  Toggle* widget = toggle.Get();
  if (!widget) return;
  Track(m_AllToggle, widget);
  widget->onValueChanged.RemoveAllListeners();
  widget->onValueChanged.AddListener(KeptAlive(std::move(action)));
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

bool Window::ChangeImageSprite(const std::string& path, const Handle<Image>& image, bool setNativeSize) {
  // Tested before loading, because a successful load takes a reference even if there is no image
  // to show it.
  if (!image) return false;
  const Handle<Sprite> sprite = ResourceManager::Instance().LoadResource<Sprite>(path);
  Image* target = image.Get();
  if (!sprite || !target) return false;
  if (target->sprite) target->sprite = nullptr;
  target->sprite = sprite;
  if (setNativeSize) target->SetNativeSize();
  return true;
}

void Window::ChangImageSpriteAsync(const std::string& path, const Handle<Image>& image, bool setNativeSize) {
  if (!image) return;
  OnAsyncObjFinish finish = [self = weak_from_this()](const std::string& loaded, Object* obj, const std::any& param1,
                                                      const std::any& param2, const std::any& param3) {
    if (auto window = self.lock()) window->OnLoadSpriteFinish(loaded, obj, param1, param2, param3);
  };
  // OnLoadSpriteFinish reads the image and the flag back by exact type, Handle<Image> and bool.
  // Passing another type here would make its casts yield null, and the image or the native size
  // would be silently ignored.
  ResourceManager::Instance().AsyncLoadResource(path, std::move(finish), LoadResPriority::RES_MIDDLE, true, image,
                                                setNativeSize, {}, 0);
}

void Window::OnLoadSpriteFinish(const std::string&, Object* obj, const std::any& param1, const std::any& param2,
                                const std::any&) {
  if (!obj) return;
  const Handle<Sprite> sprite = HandleCast<Sprite>(Handle<Object>(obj));
  const auto* image = std::any_cast<Handle<Image>>(&param1);
  const auto* nativeSize = std::any_cast<bool>(&param2);
  // The image may have gone while the sprite loaded; the reference stays taken all the same.
  Image* target = image ? image->Get() : nullptr;
  if (!target) return;
  if (target->sprite) target->sprite = nullptr;
  target->sprite = sprite;
  if (nativeSize && *nativeSize) target->SetNativeSize();
}

}  // namespace hotstart
