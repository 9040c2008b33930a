#include "updater/UpdateScene.h"

#include <filesystem>

#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/hotpatch/VerInfo.h>
#include <hotstart/platform/BuiltinResources.h>
#include <hotstart/platform/Engine.h>
#include <hotstart/platform/Log.h>
#include "updater/UpdateRoad.h"

namespace hotstart {

Result<void> UpdateScene::PlaceApplication(Engine& engine, const UpdateOptions& options) {
  std::error_code ec;
  std::filesystem::create_directories(options.persistent, ec);
  if (ec) return Result<void>::Failure("cannot make the persistent folder '" + options.persistent + "': " + ec.message());
  Application& app = engine.App();
  app.persistentDataPath = options.persistent;
  app.streamingAssetsPath = options.packed;
  app.dataPath = options.packed;
  app.platform = options.platform;
  engine.Resources().SetFolder(options.resources);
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
