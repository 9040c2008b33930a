#include "updater/UpdateScene.h"

#include <filesystem>

#include <hotstart/core/Log.h>
#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/engine/Camera.h>
#include <hotstart/engine/Canvas.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/EventSystem.h>
#include <hotstart/engine/Widgets.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/hotpatch/VerInfo.h>
#include <hotstart/launcher/CommonConfirm.h>
#include <hotstart/launcher/HotFixUI.h>
#include "updater/DialogTemplate.h"
#include "updater/UpdateRoad.h"

namespace hotstart {
namespace {

// `path` made absolute against the working folder and normalised, without a trailing "/": the
// packed reader takes absolute paths only, and every folder the road names is then the same
// whatever the working folder.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) return path;
  std::string text = full.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

template <class T>
T* Widget(Engine& engine, const char* name, SceneObject* parent) {
  return engine.CreateObject(name, parent)->AddComponent<T>();
}

}  // namespace

Result<void> UpdateScene::PlaceApplication(Engine& engine, const UpdateOptions& options) {
  const std::string persistent = Absolute(options.persistent);
  std::error_code ec;
  std::filesystem::create_directories(persistent, ec);
  if (ec) return Result<void>::Failure("cannot make the persistent folder '" + persistent + "': " + ec.message());
  Application& app = engine.App();
  app.persistentDataPath = persistent;
  app.streamingAssetsPath = Absolute(options.packed);
  app.dataPath = app.streamingAssetsPath;
  app.platform = options.platform;
  engine.Resources().SetFolder(Absolute(options.resources));
  HotPatchManager::Config().cdnHost = options.cdnListHost;
  return {};
}

UpdateRoad* UpdateScene::Build(Engine& engine, const UpdateOptions& options) {
  if (auto placed = PlaceApplication(engine, options); !placed) {
    Log::Error(placed.Error());
    return nullptr;
  }
  // The dialogs of the road, also where the game's resources do not carry the template.
  engine.Resources().SetFallbackTemplate(CommonConfirm::kTemplateName, nlohmann::json::parse(kDialogTemplate));

  auto* verInfo = engine.CreateObject(VerInfo::kObjectName)->AddComponent<VerInfo>();
  verInfo->hotResURL = "http://" + options.hotUrl;
  verInfo->hotResDir = options.hotDir;

  // The first scene's UI: the canvas with its roots and the hot-update window on the loading
  // panel, which waits, inactive, for the road to begin.
  SceneObject* canvas = engine.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<CanvasScaler>();
  SceneObject* wndRoot = engine.CreateObject("WndRoot", canvas);
  (void)Widget<Camera>(engine, "UICamera", canvas);
  (void)Widget<EventSystem>(engine, "EventSystem", canvas);
  SceneObject* panel = engine.CreateObject("PnlDownLoad", wndRoot);
  panel->SetActive(false);
  auto* window = panel->AddComponent<HotFixUI>();
  window->Slider = Handle<Slider>(Widget<Slider>(engine, "Slider", panel));
  window->m_DownTopText = Handle<Text>(Widget<Text>(engine, "DownTopText", panel));
  window->m_DownSpeedText = Handle<Text>(Widget<Text>(engine, "DownSpeedText", panel));
  SceneObject* marker = engine.CreateObject("Marker", panel);
  marker->localPosition = {-450, 0, 0};
  window->loadDataTrans = Handle<SceneObject>(marker);

  auto* road = engine.CreateObject("HotStartUpdate")->AddComponent<UpdateRoad>();
  road->SetWindow(window);
  return road;
}

}  // namespace hotstart
