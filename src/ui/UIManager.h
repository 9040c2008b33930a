#pragma once
// The one window manager: the UI roots, the registry of window classes by name, and the open
// windows by name and in opening order.
//
// A managed window is a Window object of the class registered for its name and a scene object
// made from the window's template, under the window root. The template comes, per call, from
// the window template folder (the folder text followed by the window name, the template's
// asset path in the bundle configuration, made through ObjectManager's pooled instantiation)
// or from the built-in resources (the window name without the template suffix). Names are
// compared exactly. A name is open at most once; an open window is in both the map and the
// list. The game code calls everything here; it calls ObjectManager::Init before it opens a
// window from the template folder. Main thread only.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <hotstart/engine/Camera.h>
#include <hotstart/engine/EventSystem.h>
#include <hotstart/engine/Object.h>
#include <hotstart/engine/SceneObject.h>
#include <hotstart/foundation/Singleton.h>
#include <hotstart/ui/Window.h>

namespace hotstart {

class UIManager : public Singleton<UIManager> {
 public:
  // The file suffix of window templates.
  static constexpr std::string_view kTemplateSuffix = ".prefab";
  // The window template folder until SetUIPrefabPath: the game's window templates, relative to
  // the project.
  static constexpr std::string_view kDefaultUIPrefabPath = "Assets/GameData/Prefabs/UI/";

  // Makes a new window object of one class.
  using WindowFactory = std::function<std::shared_ptr<Window>()>;

  // The UI root (the canvas), shown and hidden by ShowOrHideUI.
  Handle<SceneObject> m_UiRoot;
  // Every window and dialog object is parented under it.
  Handle<SceneObject> m_WndRoot;

  // Public for Singleton; the system uses Instance().
  UIManager();
  UIManager(const UIManager&) = delete;
  UIManager& operator=(const UIManager&) = delete;

  // --- roots
  // Stores the four as given; may be called again (open windows keep their parent).
  void Init(SceneObject* uiRoot, SceneObject* wndRoot, Camera* uiCamera, EventSystem* eventSystem);
  // Activates or deactivates the UI root's object; nothing without one.
  void ShowOrHideUI(bool show);
  // Makes `obj` (nullptr clears) the event system's first-selected object. Without a stored
  // event system the current one is taken and kept; with none at all nothing changes.
  void SetNormalSelectObj(SceneObject* obj);
  // The folder text put in front of window names; nothing is appended, so end it with "/".
  void SetUIPrefabPath(std::string path) { m_UIPrefabPath = std::move(path); }

  // --- registry
  // Windows opened later under `name` are made as T (derived from Window); open ones stay.
  template <class T>
  void Register(const std::string& name) {
    static_assert(std::is_base_of_v<Window, T>, "a window class derives from Window");
    Register(name, [] { return std::make_shared<T>(); });
  }
  // The same with a factory of game code; an empty factory is refused (logged).
  void Register(const std::string& name, WindowFactory factory);

  // The open window of that name as a T; none when it is not open or not a T.
  template <class T = Window>
  [[nodiscard]] std::shared_ptr<T> FindWndByName(const std::string& name) const {
    auto it = m_WindowDic.find(name);
    return it == m_WindowDic.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }

  // --- windows
  // Opens `wndName`: an open one is shown again (ShowWnd) and returned; otherwise a new window
  // of its registered class with its scene object from the template source (`resources`: the
  // built-in resources), Awake before it is placed under the window root and OnShow after
  // (neither for IsHotFix), drawn in front with `bTop`. None (logged) when the name is not
  // registered or no scene object comes out; none, without OnShow, when Awake closed it.
  std::shared_ptr<Window> PopUpWnd(const std::string& wndName, bool bTop = true, bool resources = false,
                                   const std::any& param1 = {}, const std::any& param2 = {},
                                   const std::any& param3 = {});
  // Activates the window's object, brings it to the front with `bTop` and calls OnShow (also
  // when it was shown). Nothing for none, a name not open, or a window closed already.
  void ShowWnd(const std::string& name, bool bTop = true, const std::any& param1 = {}, const std::any& param2 = {},
               const std::any& param3 = {});
  void ShowWnd(Window* wnd, bool bTop = true, const std::any& param1 = {}, const std::any& param2 = {},
               const std::any& param3 = {});
  // Deactivates the window's object and calls OnDisable; the same nothing-cases as ShowWnd.
  void HideWnd(const std::string& name);
  void HideWnd(Window* wnd);
  // OnDisable (not for IsHotFix), OnClose, out of the map and the list, and the scene object
  // disposed of: destroyed when it came from the built-in resources, else given back to
  // ObjectManager, destroyed with `destory` or pooled (deactivated in place) without. A window
  // closes once: closing it again, or a window that is not open, does nothing.
  void CloseWnd(const std::string& name, bool destory = false);
  void CloseWnd(Window* window, bool destory = false);
  // Closes every open window, the most recently opened first, none destroyed.
  void CloseAllWnd();
  // CloseAllWnd, then PopUpWnd.
  void SwitchStateByName(const std::string& name, bool bTop = true, bool resource = false, const std::any& param1 = {},
                         const std::any& param2 = {}, const std::any& param3 = {});
  // The open window's OnMessage result; false when the name is not open.
  bool SendMessageToWnd(const std::string& name, UIMsgID msgID = UIMsgID::None,
                        const std::vector<std::any>& paralist = {});
  // OnUpdate of every open window (not IsHotFix) by position: one opened meanwhile is reached,
  // the one after a window closed meanwhile moves into its place and misses this walk.
  void OnUpdate();

 private:
  // The scene object of a new window, or nullptr.
  [[nodiscard]] SceneObject* MakeWindowObject(const std::string& wndName, bool resources) const;

  Handle<Camera> m_UICamera;
  Handle<EventSystem> m_EventSystem;
  std::string m_UIPrefabPath;
  std::map<std::string, WindowFactory, std::less<>> m_RegisterDic;
  std::map<std::string, std::shared_ptr<Window>, std::less<>> m_WindowDic;
  std::vector<std::shared_ptr<Window>> m_WindowList;
};

// The one instance lives in the library (SingletonStorage.h).
extern template class Singleton<UIManager>;

}  // namespace hotstart
