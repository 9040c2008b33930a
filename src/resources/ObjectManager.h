#pragma once
// The manager of instantiated objects: pools of object records and pooled clones, the
// registry of every clone it made, and the class-pool table (one ClassObjectPool per
// element type, shared by everything in the process that pools plain objects; it is the
// process's ClassPoolTable, which the pooled lists reach). Main thread only.

#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <hotstart/foundation/ClassObjectPool.h>
#include <hotstart/foundation/ClassPoolTable.h>
#include <hotstart/foundation/Singleton.h>
#include <hotstart/platform/Object.h>
#include <hotstart/platform/SceneObject.h>
#include <hotstart/resources/ResouceObj.h>

namespace hotstart {

class ObjectManager : public Singleton<ObjectManager>, public ClassPoolTable {
 public:
  // Pooled clones are moved under it.
  Handle<SceneObject> RecyclePoolTrs;
  // Clones asked to live in the scene are put under it.
  Handle<SceneObject> SceneTrs;

  // The tables start empty; the roots and the record pool stay unset until Init.
  // Public for Singleton and for tests; the system uses Instance().
  ObjectManager() = default;
  ~ObjectManager();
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

 protected:
  // Per asset key the pooled records, the longest pooled first.
  std::unordered_map<std::uint32_t, std::vector<ResouceObj*>> m_ObjectPoolDic;
  // Every clone made and not destroyed, in use or pooled, by instance id.
  std::unordered_map<int, ResouceObj*> m_ResouceObjDic;
  ClassObjectPool<ResouceObj>* m_ResourceObjClassPool = nullptr;
  // Asynchronous instantiations in flight, by identifier.
  std::unordered_map<std::int64_t, ResouceObj*> m_AsyncResObjs;
  // Element type -> ClassObjectPool of that type; never a null pool, never two for one type.
  std::unordered_map<std::type_index, std::shared_ptr<void>> m_ClassPoolDic;

  [[nodiscard]] std::shared_ptr<void>& PoolSlot(std::type_index type) override { return m_ClassPoolDic[type]; }

  // Destroys the record's clone, drops it from the clone registry, resets the record and
  // gives it back to the record pool.
  void DestroyPooled(ResouceObj* record);
};

}  // namespace hotstart
