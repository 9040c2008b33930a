#include <hotstart/resources/ObjectManager.h>

#include <algorithm>
#include <unordered_set>

#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/SingletonStorage.h>

namespace hotstart {

template class Singleton<ObjectManager>;

namespace {

// The class-pool table of the process is this manager's, from the moment the library is
// loaded; the first list made creates the manager.
[[maybe_unused]] const bool g_tableInstalled = [] {
  ClassPoolTable::Install([]() -> ClassPoolTable& { return ObjectManager::Instance(); });
  return true;
}();

}  // namespace

ObjectManager::~ObjectManager() {
  // Records in use or in flight belong to this manager; idle ones to their pool.
  std::unordered_set<ResouceObj*> records;
  for (const auto& [id, record] : m_ResouceObjDic) records.insert(record);
  for (const auto& [guid, record] : m_AsyncResObjs) records.insert(record);
  records.insert(m_CancelledAsync.begin(), m_CancelledAsync.end());
  for (ResouceObj* record : records) delete record;
}

void ObjectManager::Init(SceneObject* recycleTrs, SceneObject* sceneTrs) {
  m_ResourceObjClassPool = &GetOrCreatClassPool<ResouceObj>(1000);
  RecyclePoolTrs = Handle<SceneObject>(recycleTrs);
  SceneTrs = Handle<SceneObject>(sceneTrs);
}

void ObjectManager::DestroyPooled(ResouceObj* record) {
  // By the id the record kept: a clone that died elsewhere can no longer be asked for it.
  if (auto registered = m_ResouceObjDic.find(record->m_CloneId);
      registered != m_ResouceObjDic.end() && registered->second == record)
    m_ResouceObjDic.erase(registered);
  if (SceneObject* clone = record->m_CloneObj.Get())
    if (Engine* engine = clone->GetEngine()) engine->Destroy(clone);
  record->Reset();
  if (m_ResourceObjClassPool) {
    m_ResourceObjClassPool->Recycle(record);
  } else {
    delete record;
  }
}

void ObjectManager::ClearCache() {
  std::vector<std::uint32_t> emptied;
  for (auto& [crc, list] : m_ObjectPoolDic) {
    for (auto i = list.size(); i-- > 0;) {
      ResouceObj* record = list[i];
      if (!record->m_bClear) continue;  // a clone that died elsewhere is reclaimed too
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      DestroyPooled(record);
    }
    if (list.empty()) emptied.push_back(crc);
  }
  for (std::uint32_t crc : emptied) m_ObjectPoolDic.erase(crc);
}

void ObjectManager::ClearPoolObject(std::uint32_t crc) {
  auto it = m_ObjectPoolDic.find(crc);
  if (it == m_ObjectPoolDic.end()) return;
  auto& list = it->second;
  for (auto i = list.size(); i-- > 0;) {
    ResouceObj* record = list[i];
    if (!record->m_bClear) continue;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    DestroyPooled(record);
  }
  if (list.empty()) m_ObjectPoolDic.erase(it);
}

bool ObjectManager::IsObjectManagerCreat(const SceneObject* obj) const {
  return obj && m_ResouceObjDic.contains(obj->InstanceId());
}

}  // namespace hotstart
