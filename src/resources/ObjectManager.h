#pragma once
// The manager of instantiated objects: pools of object records and pooled clones, the
// registry of every clone it made, and the class-pool table (one ClassObjectPool per
// element type, shared by everything in the process that pools plain objects; it is the
// process's ClassPoolTable, which the pooled lists reach). Main thread only.

#include <any>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <hotstart/engine/Object.h>
#include <hotstart/engine/SceneObject.h>
#include <hotstart/foundation/ClassObjectPool.h>
#include <hotstart/foundation/ClassPoolTable.h>
#include <hotstart/foundation/Singleton.h>
#include <hotstart/resources/AsyncLoadResParam.h>
#include <hotstart/resources/ResouceObj.h>

namespace hotstart {

class OfflineData;
class ResourceManager;

class ObjectManager : public Singleton<ObjectManager>, public ClassPoolTable {
 public:
  // Pooled clones are moved under it.
  Handle<SceneObject> RecyclePoolTrs;
  // Clones asked to live in the scene are put under it.
  Handle<SceneObject> SceneTrs;

  // The tables start empty; the roots and the record pool stay unset until Init.
  // Public for Singleton and for tests; the system uses Instance().
  ObjectManager() = default;
  ~ObjectManager() override;
  ObjectManager(const ObjectManager&) = delete;
  ObjectManager& operator=(const ObjectManager&) = delete;

  // Takes the record pool (1000 records) from the class-pool table and keeps the two roots.
  void Init(SceneObject* recycleTrs, SceneObject* sceneTrs);

  // GetOrCreatClassPool<T>(maxcount) (from ClassPoolTable): the table's pool for T, made with
  // `maxcount` on the first request; the count of every later request is ignored.

  // Destroys every pooled clone whose record allows clearing; emptied keys leave the index.
  void ClearCache();
  // The same for the pooled clones of one asset key; an unknown key does nothing.
  void ClearPoolObject(std::uint32_t crc);
  // True when the clone registry holds a record for the object's instance id.
  [[nodiscard]] bool IsObjectManagerCreat(const SceneObject* obj) const;

  // --- pooled instantiation and release (after Init; before it they log and do nothing)
  // Every clone in use holds one reference on its asset, a pooled clone none.

  // A clone of the template at `path`: the longest-pooled clone of that asset, restored by
  // its recording, or a new one (`bClear` applies to new ones only). With `setSceneObj` it
  // goes under SceneTrs, keeping its local placement. nullptr when the path gives no
  // template; the reference the load took is then given back.
  SceneObject* InstantiateObject(const std::string& path, bool setSceneObj = false, bool bClear = true);
  // Takes a clone back: pooled (under RecyclePoolTrs keeping its world placement, or with
  // `recycleParent` false deactivated where it is) while the asset's pool holds fewer than a
  // positive `maxCacheCount` (a negative one: no limit), otherwise destroyed with its reference
  // given back (`destoryCache`: the asset leaves the cache at 0). An object the manager did not
  // make, or one already pooled, is only logged.
  void ReleaseObject(SceneObject* obj, int maxCacheCount = -1, bool destoryCache = false, bool recycleParent = true);
  // Makes `count` clones and pools them all, so the pool holds at least `count`.
  void PreloadSceneObject(const std::string& path, int count = 1, bool clear = false);
  // The recording of a clone the manager made; nullptr for other objects or clones without one.
  [[nodiscard]] OfflineData* FindOfflineData(const SceneObject* obj) const;

  // A pooled clone is handed to `dealFinish` at once (its identifier is the one it was made
  // with, 0 for a synchronous one); otherwise the asset is loaded at `priority` and the
  // clone made and handed over when it arrives (nullptr when the path gives no template).
  // Returns the instantiation's identifier; 0 for an empty path.
  std::int64_t InstantiateObjectAsync(const std::string& path, OnAsyncObjFinish dealFinish, LoadResPriority priority,
                                      bool setSceneObject = false, std::any param1 = {}, std::any param2 = {},
                                      std::any param3 = {}, bool bClear = true);
  // Withdraws an instantiation in flight: no clone is made and no callback runs for it. An
  // identifier that is not in flight changes nothing.
  void CancleLoad(std::int64_t guid);
  // True while the instantiation waits for its asset.
  [[nodiscard]] bool IsingAsyncLoad(std::int64_t guid) const;

  // The resource cache the manager loads through; nullptr (the default) is the process's
  // ResourceManager::Instance(). For tests that run a cache of their own.
  void SetResourceManager(ResourceManager* resources) { m_Resources = resources; }

 protected:
  // Per asset key the pooled records, the longest pooled first.
  std::unordered_map<std::uint32_t, std::deque<ResouceObj*>> m_ObjectPoolDic;
  // Every clone made and not destroyed, in use or pooled, by instance id.
  std::unordered_map<int, ResouceObj*> m_ResouceObjDic;
  ClassObjectPool<ResouceObj>* m_ResourceObjClassPool = nullptr;
  // Asynchronous instantiations in flight, by identifier.
  std::unordered_map<std::int64_t, ResouceObj*> m_AsyncResObjs;
  // Element type -> ClassObjectPool of that type; never a null pool, never two for one type.
  std::unordered_map<std::type_index, std::shared_ptr<void>> m_ClassPoolDic;

  [[nodiscard]] std::shared_ptr<void>& PoolSlot(std::type_index type) override { return m_ClassPoolDic[type]; }

  // Instantiations cancelled after their load had started: the loader still calls back for
  // them, and their records go back to the pool then.
  std::unordered_set<ResouceObj*> m_CancelledAsync;

  // Destroys the record's clone, drops it from the clone registry, resets the record and
  // gives it back to the record pool.
  void DestroyPooled(ResouceObj* record);

  // A pooled record of `crc` made ready for reuse (one reference taken, recording restored),
  // or nullptr. Clones that died while pooled are dropped on the way.
  ResouceObj* GetObjectFromPool(std::uint32_t crc);

 private:
  // The completion that InstantiateObjectAsync hands to the loader.
  void OnLoadResouceObjFinish(const std::string& path, ResouceObj* resObj, const std::any& param1,
                              const std::any& param2, const std::any& param3);
  [[nodiscard]] ResourceManager& Resources() const;
  // False (logged, naming `path`) before Init.
  [[nodiscard]] bool Ready(const std::string& path) const;
  // Clones the record's loaded template into m_CloneObj and m_OfflineData; false when the
  // asset is no template or the copy fails.
  bool MakeClone(ResouceObj& record);
  // For a record that got no clone: gives back the reference its load took (when the asset
  // was cached for it), resets it and recycles it.
  void DiscardUnmade(ResouceObj* record);
  void Recycle(ResouceObj* record);

  ResourceManager* m_Resources = nullptr;
};

// The one instance lives in the library (SingletonStorage.h).
extern template class Singleton<ObjectManager>;

}  // namespace hotstart
