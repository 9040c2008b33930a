#include "updater/UpdateScene.h"

#include <filesystem>

#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/hotpatch/VerInfo.h>
#include <hotstart/platform/BuiltinResources.h>
#include <hotstart/platform/Engine.h>
#include <hotstart/platform/Log.h>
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
  HotPatchManager::cdnHost = options.cdnListHost;
  return {};
}

UpdateRoad* UpdateScene::Build(Engine& engine, const UpdateOptions& options) {
  if (auto placed = PlaceApplication(engine, options); !placed) {
    Log::Error(placed.Error());
    return nullptr;
  }

  SceneObject* settings = engine.CreateObject(VerInfo::kObjectName);
  auto* verInfo = settings->AddComponent<VerInfo>();
  verInfo->hotResURL = "http://" + options.hotUrl;
  verInfo->hotResDir = options.hotDir;

  return engine.CreateObject("HotFixUI")->AddComponent<UpdateRoad>();
}

}  // namespace hotstart
