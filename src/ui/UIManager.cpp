/*
 * Opens, shows, hides, updates and closes windows, and pairs each with its scene object. The show,
 * hide and close calls that take a name look it up in the map and pass the result to the overload
 * taking a pointer, which ignores null and closed windows. PopUpWnd enters a window in the map and
 * the list before its first callback, and CloseWnd takes it out after the last, so a callback can
 * still find its own window. Callbacks may open or close windows, so the code keeps shared owners
 * and checks the state again after calling them.
 */
#include <hotstart/ui/UIManager.h>

#include <algorithm>

#include <hotstart/core/Log.h>
#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/SingletonStorage.h>
#include <hotstart/resources/ObjectManager.h>

namespace hotstart {

template class Singleton<UIManager>;

namespace {

// `name` with every occurrence of `suffix` removed.
std::string WithoutSuffix(std::string name, std::string_view suffix) {
  // The search resumes at the cut, so "Shop.prefab" becomes "Shop". The suffix must not be empty:
  // erasing nothing would find the same place for ever.
  for (size_t at = name.find(suffix); at != std::string::npos; at = name.find(suffix, at))
    name.erase(at, suffix.size());
  return name;
}

}  // namespace

UIManager::UIManager() : m_UIPrefabPath(kDefaultUIPrefabPath) {}

void UIManager::Init(SceneObject* uiRoot, SceneObject* wndRoot, Camera* uiCamera, EventSystem* eventSystem) {
  m_UiRoot = Handle<SceneObject>(uiRoot);
  m_WndRoot = Handle<SceneObject>(wndRoot);
  m_UICamera = Handle<Camera>(uiCamera);
  m_EventSystem = Handle<EventSystem>(eventSystem);
}

void UIManager::ShowOrHideUI(bool show) {
  if (SceneObject* root = m_UiRoot.Get()) root->SetActive(show);
}

void UIManager::SetNormalSelectObj(SceneObject* obj) {
  if (!m_EventSystem) m_EventSystem = Handle<EventSystem>(EventSystem::Current());
  if (EventSystem* system = m_EventSystem.Get()) system->SetFirstSelected(obj);
}

void UIManager::Register(const std::string& name, WindowFactory factory) {
  if (!factory) {
    Log::Error("cannot register the window class of " + name + ": no factory");
    return;
  }
  m_RegisterDic.insert_or_assign(name, std::move(factory));
}

SceneObject* UIManager::MakeWindowObject(const std::string& wndName, bool resources) const {
  // The name must carry its suffix here, since the path is plain concatenation: "Shop.prefab"
  // gives "Assets/GameData/Prefabs/UI/Shop.prefab" with the default folder. The built-in branch
  // below strips it instead.
  if (!resources) return ObjectManager::Instance().InstantiateObject(m_UIPrefabPath + wndName, false, false);
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  const SceneObject* original = engine->Resources().LoadTemplate(WithoutSuffix(wndName, kTemplateSuffix));
  return original ? engine->Instantiate(*original) : nullptr;
}

std::shared_ptr<Window> UIManager::PopUpWnd(const std::string& wndName, bool bTop, bool resources,
                                            const std::any& param1, const std::any& param2, const std::any& param3) {
  // For a window already open, `resources` is ignored: it keeps the object and the source it was
  // opened with.
  if (auto open = FindWndByName<Window>(wndName)) {
    ShowWnd(open.get(), bTop, param1, param2, param3);
    return open;
  }
  auto registered = m_RegisterDic.find(wndName);
  if (registered == m_RegisterDic.end()) {
    Log::Error("找不到窗口对应的脚本，窗口名是：" + wndName);
    return nullptr;
  }
  std::shared_ptr<Window> wnd = registered->second();
  if (!wnd) {
    Log::Error("cannot make the window class of " + wndName + ": its factory made none");
    return nullptr;
  }
  // Made last of the things that can fail: up to here neither the map nor the list has changed, so
  // an early return needs no undoing.
  SceneObject* object = MakeWindowObject(wndName, resources);
  if (!object) {
    Log::Info("创建窗口Prefab失败：" + wndName);
    return nullptr;
  }
  m_WindowList.push_back(wnd);
  m_WindowDic.insert_or_assign(wndName, wnd);
  wnd->SetSceneObject(object);
  wnd->SetTransform(object);
  wnd->SetName(wndName);
  // Known before Awake, so that a window closing itself there disposes of its object rightly.
  wnd->SetResource(resources);
  if (!wnd->IsHotFix()) wnd->Awake(param1, param2, param3);
  // The local `wnd` is still an owner, so the flag can be read even after CloseWnd dropped the
  // manager's entries.
  if (wnd->m_Closed) return nullptr;  // Awake closed it: not opened, no OnShow
  // Awake may have destroyed its object.
  if (SceneObject* placed = wnd->GetSceneObject()) {
    placed->SetParent(m_WndRoot.Get(), false);
    if (bTop) placed->SetAsLastSibling();
  }
  if (!wnd->IsHotFix()) wnd->OnShow(param1, param2, param3);
  // A window that closes itself in OnShow is still returned, but its scene object reference is
  // already cleared.
  return wnd;
}

void UIManager::ShowWnd(const std::string& name, bool bTop, const std::any& param1, const std::any& param2,
                        const std::any& param3) {
  // The temporary shared_ptr lives until the call returns, so the window outlasts an OnShow that
  // closes it. The hide and close calls by name rely on the same.
  ShowWnd(FindWndByName<Window>(name).get(), bTop, param1, param2, param3);
}

void UIManager::ShowWnd(Window* wnd, bool bTop, const std::any& param1, const std::any& param2,
                        const std::any& param3) {
  if (!wnd || wnd->m_Closed) return;
  if (SceneObject* object = wnd->GetSceneObject(); object && !object->ActiveSelf()) object->SetActive(true);
  if (SceneObject* transform = wnd->GetTransform(); bTop && transform) transform->SetAsLastSibling();
  if (!wnd->IsHotFix()) wnd->OnShow(param1, param2, param3);
}

void UIManager::HideWnd(const std::string& name) { HideWnd(FindWndByName<Window>(name).get()); }

void UIManager::HideWnd(Window* wnd) {
  if (!wnd || wnd->m_Closed) return;
  if (SceneObject* object = wnd->GetSceneObject()) object->SetActive(false);
  // The window stays in the map and the list: it remains open, keeps receiving OnUpdate and can be
  // shown again.
  if (!wnd->IsHotFix()) wnd->OnDisable();
}

void UIManager::CloseWnd(const std::string& name, bool destory) {
  CloseWnd(FindWndByName<Window>(name).get(), destory);
}

void UIManager::CloseWnd(Window* window, bool destory) {
  if (!window || window->m_Closed) return;
  // Set before the callbacks, so that an OnDisable or OnClose that calls CloseWnd on this window
  // returns at once instead of recursing.
  window->m_Closed = true;
  const std::shared_ptr<Window> keep = window->weak_from_this().lock();  // the maps may hold the last owner
  if (!window->IsHotFix()) window->OnDisable();
  window->OnClose();
  // Only the entries of this very window: a newer window of the same name stays open.
  std::erase_if(m_WindowDic, [window](const auto& entry) { return entry.second.get() == window; });
  std::erase_if(m_WindowList, [window](const auto& open) { return open.get() == window; });
  if (SceneObject* object = window->GetSceneObject()) {
    // The object must go back the way it came: MakeWindowObject instantiates built-in templates
    // directly through the engine, without ObjectManager, so only the others are released to it.
    if (window->Resource()) {
      if (Engine* engine = object->GetEngine()) engine->Destroy(object);
    } else if (destory) {
      ObjectManager::Instance().ReleaseObject(object, 0, true, true);
    } else {
      ObjectManager::Instance().ReleaseObject(object, -1, false, false);
    }
  }
  // A pooled object lives on and may serve another window, so a closed window that someone still
  // holds must not reach it.
  window->SetSceneObject(nullptr);
  window->SetTransform(nullptr);
}

void UIManager::CloseAllWnd() {
  // Closing one window may close others: walk what was open at the start.
  const auto open = m_WindowList;
  // With A, B and C open, C closes first. If that also closes A, the copy keeps A alive and
  // CloseWnd later returns on its closed flag. Windows opened by these callbacks are not in the
  // copy and stay open.
  for (auto it = open.rbegin(); it != open.rend(); ++it) CloseWnd(it->get(), false);
}

void UIManager::SwitchStateByName(const std::string& name, bool bTop, bool resource, const std::any& param1,
                                  const std::any& param2, const std::any& param3) {
  // The named window is closed too if it is open, so PopUpWnd normally builds it anew, with a
  // fresh Awake, rather than showing it again.
  CloseAllWnd();
  (void)PopUpWnd(name, bTop, resource, param1, param2, param3);
}

bool UIManager::SendMessageToWnd(const std::string& name, UIMsgID msgID, const std::vector<std::any>& paralist) {
  auto wnd = FindWndByName<Window>(name);
  return wnd && wnd->OnMessage(msgID, paralist);
}

void UIManager::OnUpdate() {
  // Indexed, with the size read each time, because OnUpdate may grow or shrink the list and
  // invalidate iterators. With A, B and C, if A closes itself at 0, B moves to 0 and the walk goes
  // on with C at 1.
  for (size_t i = 0; i < m_WindowList.size(); ++i) {
    const std::shared_ptr<Window> wnd = m_WindowList[i];  // it may close itself
    if (!wnd->IsHotFix()) wnd->OnUpdate();
  }
}

}  // namespace hotstart
