#pragma once
// Resource-cache tests: a bundle scene with a small game (its configuration and encrypted
// bundles), a bundle manager and a resource manager that show their counts, and a snapshot of
// every count that a failure path must leave as it was.
//
// The game: "ui" holds A.txt, B.txt and the sprite Icon.png, "fx" holds C.txt, all three need
// "shared"; Broken.txt lives in the missing bundle "gone" and Lost.txt is listed in "ui" but
// not packed there. WriteMany adds Many<i>.txt, each in its own bundle "many<i>".

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <hotstart/foundation/Crc32.h>
#include <hotstart/resources/AssetBundleManager.h>
#include <hotstart/resources/ObjectManager.h>
#include <hotstart/resources/ResourceManager.h>
#include "support/BundleScene.h"

namespace hotstart::test {

// Exposes the loaded-bundle table.
class CountingBundleManager : public AssetBundleManager {
 public:
  // The bundle's count, or -1 when it is not loaded.
  [[nodiscard]] int Count(std::string_view name) const {
    auto it = m_AssetBundleItemDic.find(Crc32::GetCrc32(name));
    return it == m_AssetBundleItemDic.end() ? -1 : it->second->RefCount;
  }
  [[nodiscard]] std::map<std::uint32_t, int> Counts() const {
    std::map<std::uint32_t, int> out;
    for (const auto& [key, record] : m_AssetBundleItemDic) out[key] = record->RefCount;
    return out;
  }
  [[nodiscard]] std::size_t TableSize() const { return m_ResouceItemDic.size(); }
};

// Exposes the unreferenced list, the queues and the record pools.
class OpenResourceManager : public ResourceManager {
 public:
  using ResourceManager::DestoryResouceItme;
  using ResourceManager::ResourceManager;
  using ResourceManager::WashOut;

  [[nodiscard]] int Unreferenced() const { return m_NoRefrenceAssetMapList.Size(); }
  [[nodiscard]] bool IsUnreferenced(const ResouceItem* item) const { return m_NoRefrenceAssetMapList.Find(item); }
  [[nodiscard]] const ResouceItem* Oldest() const { return m_NoRefrenceAssetMapList.Back(); }
  // Records queued at `priority`; -1 before Init.
  [[nodiscard]] int Queued(LoadResPriority priority) const {
    const auto& queue = m_LoadingAssetList[static_cast<int>(priority)];
    return queue ? static_cast<int>(queue->size()) : -1;
  }
  [[nodiscard]] std::size_t Waiting() const { return m_LoadingAssetDic.size(); }
  [[nodiscard]] int IdleRecords() const { return m_AsyncLoadResParamPool.IdleCount(); }
  [[nodiscard]] int IdleCallBacks() const { return m_AsyncCallBackPool.IdleCount(); }
  [[nodiscard]] std::int64_t NextGuid() const { return m_Guid; }
};

// Every count a failure path must not change.
struct CacheSnapshot {
  std::map<std::string, int> itemCounts;  // by asset name, the configuration's items
  std::set<std::string> cached;
  std::set<std::string> unreferenced;
  std::map<std::uint32_t, int> bundleCounts;
  std::vector<int> queued;
  std::size_t waiting = 0;
  int idleRecords = 0;
  int idleCallBacks = 0;
  bool operator==(const CacheSnapshot&) const = default;
};
std::ostream& operator<<(std::ostream& out, const CacheSnapshot& snapshot);

class ResourceScene {
 public:
  explicit ResourceScene(std::shared_ptr<Clock> clock = std::make_shared<RealClock>());

  // The asset path of an asset name, as the configuration lists it.
  [[nodiscard]] static std::string PathOf(std::string_view assetName) {
    return "Assets/GameData/" + std::string(assetName);
  }
  [[nodiscard]] static std::uint32_t KeyOf(std::string_view assetName) { return Crc32::GetCrc32(PathOf(assetName)); }

  // Writes the game (and `many` assets Many<i>.txt) and loads its configuration.
  void WriteGame(int many = 0);
  [[nodiscard]] std::shared_ptr<ResouceItem> Item(std::string_view assetName) const {
    return bundles.FindResourceItme(KeyOf(assetName));
  }
  [[nodiscard]] int RefCount(std::string_view assetName) const { return Item(assetName)->RefCount(); }
  [[nodiscard]] bool Cached(std::string_view assetName) const { return cache.AssetDic.contains(KeyOf(assetName)); }
  [[nodiscard]] CacheSnapshot Snapshot() const;

  BundleScene scene;
  ObjectManager objects;
  CountingBundleManager bundles;
  OpenResourceManager cache{bundles, objects};

 private:
  std::vector<std::string> names_;
};

}  // namespace hotstart::test
