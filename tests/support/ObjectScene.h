#pragma once
// Pooled-instantiation tests: a bundle scene with a small game of templates, an object
// manager that shows its tables, the resource cache it loads through (its loader running on
// the scene's host), and a snapshot of every count that a path must leave as it was.
//
// The game: "enemies" holds the recorded template Enemy.prefab (Enemy -> [Body, Gun -> [Tip]]),
// Plain.prefab (no recording) and the text Note.txt; Gone.prefab is listed there but not
// packed; "fx" holds the effect template Boom.prefab, "ui" the UI template Panel.prefab. All
// need "shared".

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <hotstart/resources/ObjectManager.h>
#include "support/ResourceScene.h"

namespace hotstart::test {

// Exposes the pool index, the clone registry, the asynchronous table and the record pool.
class OpenObjectManager : public ObjectManager {
 public:
  using ObjectManager::GetObjectFromPool;
  [[nodiscard]] std::vector<SceneObject*> Pool(std::uint32_t crc) const;
  [[nodiscard]] std::map<std::uint32_t, std::size_t> PoolSizes() const;
  [[nodiscard]] std::size_t Registered() const { return m_ResouceObjDic.size(); }
  [[nodiscard]] std::size_t InFlight() const { return m_AsyncResObjs.size(); }
  [[nodiscard]] std::size_t Cancelled() const { return m_CancelledAsync.size(); }
  [[nodiscard]] int IdleRecords() const { return m_ResourceObjClassPool->IdleCount(); }
};

struct ObjectSnapshot {
  CacheSnapshot cache;
  std::map<std::uint32_t, std::size_t> pools;  // pooled records by asset key (empty lists left out)
  std::size_t registered = 0;
  std::size_t inFlight = 0;
  std::size_t cancelled = 0;
  int idleRecords = 0;
  bool operator==(const ObjectSnapshot&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ObjectSnapshot& snapshot);

// What preparing a template does: the recording made (BindData) and stored with the tree.
[[nodiscard]] nlohmann::json RecordedTemplate(const nlohmann::json& tree);

class ObjectScene {
 public:
  explicit ObjectScene(std::shared_ptr<Clock> clock = std::make_shared<ManualClock>());
  ~ObjectScene();
  ObjectScene(const ObjectScene&) = delete;
  ObjectScene& operator=(const ObjectScene&) = delete;

  [[nodiscard]] static std::string PathOf(std::string_view assetName) { return ResourceScene::PathOf(assetName); }
  [[nodiscard]] static std::uint32_t KeyOf(std::string_view assetName) { return ResourceScene::KeyOf(assetName); }

  // Writes the game, loads its configuration and initialises both managers.
  void WriteGame();
  [[nodiscard]] Engine& GetEngine() { return scene.GetEngine(); }
  [[nodiscard]] int RefCount(std::string_view assetName) const;
  [[nodiscard]] ObjectSnapshot Snapshot() const;
  // Runs frames until nothing waits for the loader; false after 200 frames.
  bool Drain();

  BundleScene scene;
  OpenObjectManager objects;
  CountingBundleManager bundles;
  OpenResourceManager cache{bundles, objects};
  SceneObject* recycleRoot = nullptr;
  SceneObject* sceneRoot = nullptr;

 private:
  std::vector<std::string> names_;
};

}  // namespace hotstart::test
