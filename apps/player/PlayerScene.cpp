/*
 * Prepares everything the first scene needs before it starts: the trusted key, the placed
 * application, the screen size and the scene description with the command line's settings written
 * in. Load runs the steps in order and stops at the first failure. TrustKey stands apart from it
 * and needs no engine.
 */
#include "player/PlayerScene.h"

#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include "updater/UpdateScene.h"

namespace hotstart {
namespace {

constexpr const char* kSceneResource = "HotFixScene";

// Calls `visit` with every component entry of the trees in `scene`.
template <class Visit>
void ForEachComponent(nlohmann::json& tree, const Visit& visit) {
  // Roots may come as an array or as a single object, and a "children" array takes the same branch
  // on the way down. Other kinds of value are passed over without an error.
  if (tree.is_array()) {
    for (auto& root : tree) ForEachComponent(root, visit);
    return;
  }
  if (!tree.is_object()) return;
  if (auto it = tree.find("components"); it != tree.end() && it->is_array())
    for (auto& component : *it)
      if (component.is_object()) visit(component);
  if (auto it = tree.find("children"); it != tree.end()) ForEachComponent(*it, visit);
}

}  // namespace

Result<std::optional<Ed25519PublicKey>> PlayerScene::TrustKey(const PlayerOptions& options, std::string_view builtIn) {
  using R = Result<std::optional<Ed25519PublicKey>>;
  std::string pem(builtIn);
  // Kept beside the text so that a key that does not parse is reported with where it came from.
  std::string source = "the built-in key";
  if (!options.trustKey.empty()) {
    auto file = FileTool::ReadFile(options.trustKey);
    if (!file) return R::Failure("--trust-key: " + file.Error());
    pem.assign(file->begin(), file->end());
    source = "'" + options.trustKey + "'";
  }
  // No key at all is a success with an empty optional, not a failure; only text that is present
  // but unusable fails.
  if (pem.empty()) return std::optional<Ed25519PublicKey>();
  auto key = Ed25519PublicKey::FromPem(pem);
  if (!key) return R::Failure(source + ": " + key.Error());
  return std::optional<Ed25519PublicKey>(std::move(key.Value()));
}

Result<nlohmann::json> PlayerScene::Description(Engine& engine, const PlayerOptions& options) {
  using R = Result<nlohmann::json>;
  std::string text;
  if (options.scene.empty()) {
    auto builtIn = engine.Resources().LoadText(kSceneResource);
    if (!builtIn) return R::Failure("no scene: the resource \"" + std::string(kSceneResource) + "\" is missing");
    text = std::move(*builtIn);
  } else {
    auto file = FileTool::ReadFile(options.scene);
    if (!file) return R::Failure("--scene: " + file.Error());
    text.assign(file->begin(), file->end());
  }
  // With exceptions switched off, bad JSON comes back as a discarded value, which the next line
  // turns into a failure.
  auto scene = nlohmann::json::parse(text, nullptr, false);
  if (scene.is_discarded()) return R::Failure("the scene description is no JSON");
  const UpdateOptions& update = options.update;
  ForEachComponent(scene, [&update](nlohmann::json& component) {
    const auto type = component.value("type", std::string());
    if (type == "VerInfo") {
      // Indexing creates "fields" when the component has none, and a value already in the
      // description is replaced. The scheme is put in front here, whatever hotUrl holds.
      component["fields"]["hotResURL"] = "http://" + update.hotUrl;
      component["fields"]["hotResDir"] = update.hotDir;
    } else if (type == "HotFixUI") {
      component["fields"]["isNetworkRes"] = update.networkRes;
    }
  });
  return scene;
}

// The scene is loaded last, so its objects find the application placed and the screen size set
// from the start.
Result<void> PlayerScene::Load(Engine& engine, const PlayerOptions& options) {
  if (auto placed = UpdateScene::PlaceApplication(engine, options.update); !placed) return placed;
  engine.App().screenWidth = options.screenWidth;
  engine.App().screenHeight = options.screenHeight;
  auto scene = Description(engine, options);
  if (!scene) return Result<void>::Failure(scene.Error());
  if (!engine.LoadScene(scene.Value())) return Result<void>::Failure("the scene description does not load");
  return {};
}

}  // namespace hotstart
