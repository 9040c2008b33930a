/*
 * Creates a scene's starting objects by name, each through InstantiateObj, which looks up a
 * template with LoadAB and copies it. Awake makes the battle objects and, with hot update off,
 * calls LoadGame itself; otherwise that call is left to the start-up.
 */
#include <hotstart/launcher/HotScene.h>

#include <exception>
#include <functional>
#include <typeinfo>

#include <hotstart/core/Log.h>
#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/hotpatch/VerInfo.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(HotScene);

namespace {

// Runs `step`; an error it raises is logged as "<what> failed: <kind>: <message>".
void Guarded(const std::string& what, const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    Log::Error(what + " failed: " + DescribeError(e));
  } catch (...) {
    Log::Error(what + " failed: unknown error");
  }
}

}  // namespace

void to_json(nlohmann::json& json, const HotSceneType& type) { json = static_cast<std::int32_t>(type); }

void from_json(const nlohmann::json& json, HotSceneType& type) {
  const auto value = json.get<std::int32_t>();
  // Tested before the cast, so a stored 2 throws and `type` keeps its old value.
  if (value != 0 && value != 1)
    throw nlohmann::json::other_error::create(501, "no scene kind " + std::to_string(value), &json);
  type = static_cast<HotSceneType>(value);
}

void HotScene::BindFields(FieldVisitor& f) { f.Field("hotSceneType", hotSceneType); }

void HotScene::Awake() {
  if (hotSceneType == HotSceneType::Battle) {
    // Each object has its own guard, so a failed background does not prevent the battle object.
    Guarded("making SceneBg", [this] { InstantiateObj("SceneBg"); });
    Guarded("making SceneBattle", [this] { InstantiateObj("SceneBattle"); });
  }
  Guarded("starting the game scene", [this] {
    if (!IsHot()) LoadGame();
  });
}

SceneObject* HotScene::LoadGame() {
  AssetBundleManager::Instance().LoadAssetBundleConfig(false);
  return hotSceneType == HotSceneType::Game ? InstantiateObj("SceneGame") : nullptr;
}

bool HotScene::IsHot() const {
  const VerInfo* settings = VerInfo::Find();
  return settings && settings->isHot;
}

SceneObject* HotScene::InstantiateObj(const std::string& name) {
  Engine* engine = GetEngine() ? GetEngine() : Engine::Current();
  if (!engine) return nullptr;
  // An existing object gives nullptr and not that object, so a null result does not by itself mean
  // failure.
  if (engine->FindByName(name)) return nullptr;
  Handle<SceneObject> original = LoadAB<SceneObject>(name);
  if (!original) return nullptr;
  SceneObject* copy = engine->Instantiate(*original);
  if (!copy) return nullptr;
  // The exact name matters: the FindByName test above relies on it to prevent a second copy.
  copy->SetName(name);
  return copy;
}

}  // namespace hotstart
