#pragma once
// The base class of every managed window: a plain object that UIManager pairs with the scene
// object made from the window's template, fills in and drives through the virtual steps:
//   Awake, OnShow     when it is opened (PopUpWnd);
//   OnShow            on each later show;
//   OnDisable         when hidden;
//   OnUpdate          once per UIManager::OnUpdate while open, shown or hidden;
//   OnMessage         when a message is sent to it;
//   OnDisable, OnClose when it is closed.
// With IsHotFix set, UIManager calls only OnClose and OnMessage. Game code derives its window
// classes from it and registers them with UIManager::Register. A window is owned through a
// std::shared_ptr (the manager's while it is open); it holds references to its scene object
// and widgets and owns none of them. Main thread only.
//
// The properties named after engine types read through Get...() (GetSceneObject,
// GetTransform), so that a derived class can still name the types.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <hotstart/engine/Object.h>
#include <hotstart/engine/SceneObject.h>
#include <hotstart/engine/Widgets.h>

namespace hotstart {

// Identifies a message to a window; game code passes its own numbers through it.
enum class UIMsgID : std::int32_t { None = 0 };

class Window : public std::enable_shared_from_this<Window> {
 public:
  Window() = default;
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // --- properties; UIManager::PopUpWnd sets the first four
  [[nodiscard]] SceneObject* GetSceneObject() const { return m_SceneObject.Get(); }
  void SetSceneObject(SceneObject* object) { m_SceneObject = Handle<SceneObject>(object); }
  // The transform of the scene object (the object itself: it carries its placement).
  [[nodiscard]] SceneObject* GetTransform() const { return m_Transform.Get(); }
  void SetTransform(SceneObject* transform) { m_Transform = Handle<SceneObject>(transform); }
  [[nodiscard]] const std::string& Name() const { return m_Name; }
  void SetName(std::string name) { m_Name = std::move(name); }
  // True when the template came from the built-in resources: closing then destroys the object.
  [[nodiscard]] bool Resource() const { return m_Resource; }
  void SetResource(bool resource) { m_Resource = resource; }
  [[nodiscard]] bool IsHotFix() const { return m_IsHotFix; }
  void SetIsHotFix(bool isHotFix) { m_IsHotFix = isHotFix; }
  // Kept for the game code; nothing here reads it.
  [[nodiscard]] const std::string& HotFixClassName() const { return m_HotFixClassName; }
  void SetHotFixClassName(std::string name) { m_HotFixClassName = std::move(name); }

  // --- the steps; the base does nothing but for OnMessage (true) and OnClose (below)
  virtual bool OnMessage(UIMsgID msgID, const std::vector<std::any>& paralist);
  virtual void Awake(const std::any& param1 = {}, const std::any& param2 = {}, const std::any& param3 = {});
  virtual void OnShow(const std::any& param1 = {}, const std::any& param2 = {}, const std::any& param3 = {});
  virtual void OnDisable();
  virtual void OnUpdate();
  // Unbinds every tracked button and toggle and forgets them.
  virtual void OnClose();

  // --- widgets
  // As BaseItem's binding, and the widget is tracked (once) so that OnClose unbinds it. An
  // absent widget changes nothing. The window stays alive while `action` runs, also when the
  // action closes it.
  void AddButtonClickListener(const Handle<Button>& btn, std::function<void()> action);
  void AddToggleClickListener(const Handle<Toggle>& toggle, std::function<void(bool)> action);
  // Removes every listener of each tracked widget that is still there; the lists stay.
  void RemoveAllButtonListener();
  void RemoveAllToggleListener();

  // --- sprites; each load takes one reference on the cached sprite that is never given back
  // Loads the sprite at `path` now and shows it in `image` (at its native size when asked).
  // False, with the image unchanged, when the image is absent or nothing loads.
  bool ChangeImageSprite(const std::string& path, const Handle<Image>& image, bool setNativeSize = false);
  // The same through the asynchronous loader at middle priority: at once when the sprite is
  // cached, else on a later frame. A failed load leaves the image as it is; a sprite that
  // arrives after the image, or this window, has gone is dropped.
  void ChangImageSpriteAsync(const std::string& path, const Handle<Image>& image, bool setNativeSize = false);

 protected:
  // Widgets bound through this window, each once, in the order of first binding.
  std::vector<Handle<Button>> m_AllButton;
  std::vector<Handle<Toggle>> m_AllToggle;

 private:
  friend class UIManager;

  // `action` holding this window alive while it runs.
  template <class... Args>
  std::function<void(Args...)> KeptAlive(std::function<void(Args...)> action);
  // The asynchronous load's answer: `param1` the image, `param2` the native-size flag.
  void OnLoadSpriteFinish(const std::string& path, Object* obj, const std::any& param1 = {},
                          const std::any& param2 = {}, const std::any& param3 = {});
  // The sound hooks; they do nothing.
  void BtnPlaySound() {}
  void TogglePlaySound(bool /*isOn*/) {}

  Handle<SceneObject> m_SceneObject;
  Handle<SceneObject> m_Transform;
  std::string m_Name;
  bool m_Resource = false;
  bool m_IsHotFix = false;
  std::string m_HotFixClassName;
  // Set by UIManager::CloseWnd: a closed window is never shown, hidden or closed again.
  bool m_Closed = false;
};

}  // namespace hotstart
