#pragma once
// The scene starter: makes the game's first scene objects from their templates, taken from
// the asset bundles and, when the bundles do not have one, from the built-in resources. A game
// scene makes "SceneGame" when the game starts (LoadGame); a battle scene makes "SceneBg" and
// then "SceneBattle" as soon as the component is created. With hot update off in the build
// settings the component starts the game itself when it is created; with it on the start-up
// calls LoadGame once the game's code is loaded. An error while the objects are made at
// creation is logged, and creation goes on with the next step. Main thread only.

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/engine/Component.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/Object.h>
#include <hotstart/engine/SceneObject.h>
#include <hotstart/resources/AssetBundleManager.h>

namespace hotstart {

enum class HotSceneType : std::int32_t { Game = 0, Battle = 1 };

// Stored as its number; any other number is refused.
void to_json(nlohmann::json& json, const HotSceneType& type);
void from_json(const nlohmann::json& json, HotSceneType& type);

class HotScene : public Component {
 public:
  // Set in the scene. Stored: "hotSceneType".
  HotSceneType hotSceneType = HotSceneType::Game;

  // Makes sure the bundle configuration is loaded (it is not read again), then makes
  // "SceneGame" for a game scene; nothing for a battle scene or when it exists already.
  SceneObject* LoadGame();
  // The build settings' hot-update switch; false without an active "VerInfo" object.
  [[nodiscard]] bool IsHot() const;
  // A new top-level object named `name` from the template of that name, unless an active
  // object of that name exists; nothing when there is no template.
  SceneObject* InstantiateObj(const std::string& name);
  // The asset at `relativePath`: from the bundles by its last path segment, else from the
  // built-in resources by the whole path (templates only: other types come from the bundles
  // alone). Nothing, and nothing logged, when neither has it or an error is raised.
  template <class T>
  Handle<T> LoadAB(const std::string& relativePath);

  void BindFields(FieldVisitor& fields) override;

 protected:
  // The creation step.
  void Awake() override;
};

template <class T>
Handle<T> HotScene::LoadAB(const std::string& relativePath) {
  try {
    const size_t slash = relativePath.rfind('/');
    const std::string name = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
    if (Handle<T> asset = AssetBundleManager::Instance().LoadResouceAB<T>(name)) return asset;
    if constexpr (std::is_same_v<T, SceneObject>) {
      if (Engine* engine = GetEngine() ? GetEngine() : Engine::Current())
        return Handle<T>(engine->Resources().LoadTemplate(relativePath));
    }
  } catch (...) {  // NOLINT(bugprone-empty-catch): a template that does not load is an absent one
  }
  return {};
}

}  // namespace hotstart
