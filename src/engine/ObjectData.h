#pragma once
// The data form of an object tree, shared by templates, scene data and copies:
//
//   {"name": "Canvas", "active": true, "position": [0,0,0], "rotation": [0,0,0,1], "scale": [1,1,1],
//    "components": [{"type": "Text", "enabled": true, "fields": {...}}],
//    "children": [ ...same form... ]}
//
// Every key but "name" is optional. Component types are looked up in ComponentRegistry.
// References inside "fields" are {"object": i} or {"object": i, "component": j} (i: the
// object's position in a depth-first walk of the tree, root 0; j: its component's index),
// {"asset": "name"} (resolved by the loader's AssetResolver) or null.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <hotstart/core/Result.h>
#include <hotstart/engine/Object.h>

namespace hotstart {

class Engine;
class SceneObject;

using AssetResolver = std::function<Handle<Object>(std::string_view name)>;
// Names an asset that a saved reference points at; "" when it is no asset.
using AssetNamer = std::function<std::string(const Object& asset)>;

class ObjectData {
 public:
  // The deepest object a tree may hold, in levels below its root; a deeper tree is refused.
  static constexpr int kMaxDepth = 64;

  // A detached tree (a template) from its data form; its components get no steps.
  [[nodiscard]] static Result<std::shared_ptr<SceneObject>> BuildTemplate(const nlohmann::json& data,
                                                                          const AssetResolver& assets = {});

  // The data form of a tree. References that leave the tree become {"asset": name} when
  // `namer` names them, else null.
  [[nodiscard]] static nlohmann::json Save(const SceneObject& root, const AssetNamer& namer = {});

  // For the engine: builds a tree of `engine`'s scene (not yet attached, no steps run).
  // References leaving `original`'s tree keep pointing at the same objects.
  [[nodiscard]] static Result<std::shared_ptr<SceneObject>> Copy(const SceneObject& original, Engine* engine);
  [[nodiscard]] static Result<std::shared_ptr<SceneObject>> Build(const nlohmann::json& data, Engine* engine,
                                                                  const AssetResolver& assets);

  // For the builder: appends `child` to a tree that is not attached to a scene yet.
  static void Adopt(SceneObject& parent, std::shared_ptr<SceneObject> child);
};

}  // namespace hotstart
