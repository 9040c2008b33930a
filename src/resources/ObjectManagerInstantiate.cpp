// ObjectManager: pooled instantiation and release, synchronous and asynchronous.
#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/Crc32.h>
#include <hotstart/resources/ObjectManager.h>
#include <hotstart/resources/OfflineData.h>
#include <hotstart/resources/ResourceManager.h>

namespace hotstart {

ResourceManager& ObjectManager::Resources() const { return m_Resources ? *m_Resources : ResourceManager::Instance(); }

bool ObjectManager::Ready(const std::string& path) const {
  if (m_ResourceObjClassPool) return true;
  Log::Error("ObjectManager.Init has not run: " + path + " is not instantiated");
  return false;
}

void ObjectManager::Recycle(ResouceObj* record) {
  record->Reset();
  m_ResourceObjClassPool->Recycle(record);
}

bool ObjectManager::MakeClone(ResouceObj& record) {
  auto* original = record.m_ResItem ? dynamic_cast<SceneObject*>(record.m_ResItem->m_Obj.Get()) : nullptr;
  Engine* engine = Engine::Current();
  if (!original || !engine) return false;
  SceneObject* clone = engine->Instantiate(*original);
  if (!clone) return false;
  record.m_CloneObj = Handle<SceneObject>(clone);
  record.m_CloneId = clone->InstanceId();
  record.m_OfflineData = Handle<OfflineData>(clone->GetComponent<OfflineData>());
  return true;
}

void ObjectManager::DiscardUnmade(ResouceObj* record) {
  // The load took a reference exactly when it put the asset into the cache.
  ResourceManager& resources = Resources();
  auto cached = resources.AssetDic.find(record->m_Crc);
  if (record->m_ResItem && cached != resources.AssetDic.end() && cached->second == record->m_ResItem)
    resources.ReleaseResouce(record, false);
  Recycle(record);
}

ResouceObj* ObjectManager::GetObjectFromPool(std::uint32_t crc) {
  auto it = m_ObjectPoolDic.find(crc);
  if (it == m_ObjectPoolDic.end()) return nullptr;
  auto& list = it->second;
  while (!list.empty()) {
    ResouceObj* record = list.front();
    list.pop_front();
    const SceneObject* clone = record->m_CloneObj.Get();
    ResourceManager& resources = Resources();
    if (!clone || clone->IsDestroyPending() || !resources.AssetDic.contains(crc)) {
      // Destroyed elsewhere (a scene change, game code) while pooled, or kept (m_bClear false)
      // while the cache dropped its asset: it holds no reference and has none to take, so a
      // release of it would lower another holder's count.
      DestroyPooled(record);
      continue;
    }
    resources.IncreaseResouceRef(crc, 1);
    if (OfflineData* recording = record->m_OfflineData.Get()) recording->ResetProp();
    record->m_Already = false;
    return record;
  }
  return nullptr;
}

SceneObject* ObjectManager::InstantiateObject(const std::string& path, bool setSceneObj, bool bClear) {
  if (!Ready(path)) return nullptr;
  const std::uint32_t crc = Crc32::GetCrc32(path);
  ResouceObj* record = GetObjectFromPool(crc);
  if (!record) {
    record = m_ResourceObjClassPool->Spawn(true);
    record->m_Crc = crc;
    record->m_bClear = bClear;
    Resources().LoadResource(path, record);
    if (!MakeClone(*record)) {
      DiscardUnmade(record);
      return nullptr;
    }
  }
  SceneObject* clone = record->m_CloneObj.Get();
  if (setSceneObj) clone->SetParent(SceneTrs.Get(), false);
  m_ResouceObjDic.try_emplace(clone->InstanceId(), record);
  return clone;
}

void ObjectManager::ReleaseObject(SceneObject* obj, int maxCacheCount, bool destoryCache, bool recycleParent) {
  if (!obj || obj->IsDestroyed()) return;
  auto registered = m_ResouceObjDic.find(obj->InstanceId());
  if (registered == m_ResouceObjDic.end()) {
    Log::Info(obj->Name() + "对象不是ObjectManager创建的！");
    return;
  }
  ResouceObj* record = registered->second;
  if (!record) {
    Log::Error("缓存的ResouceObj为空！");
    return;
  }
  if (record->m_Already) {
    Log::Error("该对象已经放回对象池了，检测自己是否情况引用!");
    return;
  }
  if (maxCacheCount != 0) {
    auto& list = m_ObjectPoolDic[record->m_Crc];
    if (SceneObject* clone = record->m_CloneObj.Get()) {
      // A clone taken out and given back without being placed is under the root already;
      // moving it again would only reorder the root's children, at a cost of their number.
      if (!recycleParent)
        clone->SetActive(false);
      else if (clone->Parent() != RecyclePoolTrs.Get() || !RecyclePoolTrs)
        clone->SetParent(RecyclePoolTrs.Get(), true);
    }
    if (maxCacheCount < 0 || list.size() < static_cast<std::size_t>(maxCacheCount)) {
      list.push_back(record);
      record->m_Already = true;
      Resources().DecreaseResoucerRef(record->m_Crc, 1);
      return;
    }
  }
  m_ResouceObjDic.erase(registered);
  Resources().ReleaseResouce(record, destoryCache);
  Recycle(record);
}

void ObjectManager::PreloadSceneObject(const std::string& path, int count, bool clear) {
  if (count < 1) return;
  std::vector<SceneObject*> clones;
  for (int i = 0; i < count; ++i)
    if (SceneObject* clone = InstantiateObject(path, false, clear)) clones.push_back(clone);
  for (SceneObject* clone : clones) ReleaseObject(clone);
}

OfflineData* ObjectManager::FindOfflineData(const SceneObject* obj) const {
  if (!obj) return nullptr;
  auto it = m_ResouceObjDic.find(obj->InstanceId());
  return it == m_ResouceObjDic.end() || !it->second ? nullptr : it->second->m_OfflineData.Get();
}

std::int64_t ObjectManager::InstantiateObjectAsync(const std::string& path, OnAsyncObjFinish dealFinish,
                                                   LoadResPriority priority, bool setSceneObject, std::any param1,
                                                   std::any param2, std::any param3, bool bClear) {
  if (path.empty() || !Ready(path)) return 0;
  const std::uint32_t crc = Crc32::GetCrc32(path);
  if (ResouceObj* pooled = GetObjectFromPool(crc)) {
    SceneObject* clone = pooled->m_CloneObj.Get();
    if (setSceneObject) clone->SetParent(SceneTrs.Get(), false);
    if (dealFinish) dealFinish(path, clone, param1, param2, param3);
    return pooled->m_Guid;
  }
  ResourceManager& resources = Resources();
  const std::int64_t guid = resources.CreatGuid();
  ResouceObj* record = m_ResourceObjClassPool->Spawn(true);
  record->m_Crc = crc;
  record->m_SetSceneParent = setSceneObject;
  record->m_bClear = bClear;
  record->m_DealFinish = std::move(dealFinish);
  record->m_Param1 = std::move(param1);
  record->m_Param2 = std::move(param2);
  record->m_Param3 = std::move(param3);
  record->m_Guid = guid;
  // Entered first: a cached asset is answered inside the request.
  m_AsyncResObjs[guid] = record;
  const bool accepted = resources.AsyncLoadResource(
      path, record,
      [this](const std::string& loaded, ResouceObj* resObj, const std::any& p1, const std::any& p2,
             const std::any& p3) { OnLoadResouceObjFinish(loaded, resObj, p1, p2, p3); },
      priority);
  // A request the loader refused (logged there) would wait for good. One it accepted waits
  // in its queue or joins a load in flight, or was answered already.
  if (!accepted) {
    m_AsyncResObjs.erase(guid);
    Recycle(record);
  }
  return guid;
}

void ObjectManager::OnLoadResouceObjFinish(const std::string& path, ResouceObj* resObj, const std::any&,
                                           const std::any&, const std::any&) {
  if (!resObj) return;
  if (m_CancelledAsync.erase(resObj) > 0) {
    DiscardUnmade(resObj);
    return;
  }
  const bool made = MakeClone(*resObj);
  if (auto it = m_AsyncResObjs.find(resObj->m_Guid); it != m_AsyncResObjs.end() && it->second == resObj)
    m_AsyncResObjs.erase(it);
  if (!made) {
    // Nothing to hand over: the record goes back before the caller hears of it.
    OnAsyncObjFinish dealFinish = std::move(resObj->m_DealFinish);
    const std::any p1 = std::move(resObj->m_Param1), p2 = std::move(resObj->m_Param2), p3 = std::move(resObj->m_Param3);
    DiscardUnmade(resObj);
    if (dealFinish) dealFinish(path, nullptr, p1, p2, p3);
    return;
  }
  SceneObject* clone = resObj->m_CloneObj.Get();
  if (resObj->m_SetSceneParent) clone->SetParent(SceneTrs.Get(), false);
  m_ResouceObjDic.try_emplace(clone->InstanceId(), resObj);
  if (resObj->m_DealFinish) resObj->m_DealFinish(path, clone, resObj->m_Param1, resObj->m_Param2, resObj->m_Param3);
}

void ObjectManager::CancleLoad(std::int64_t guid) {
  auto it = m_AsyncResObjs.find(guid);
  if (it == m_AsyncResObjs.end()) return;
  ResouceObj* record = it->second;
  ResourceManager& resources = Resources();
  // Other callers of the same asset keep its queued load: the loader's answer then says false
  // although this record's callback is withdrawn, so ask before.
  const bool queued = resources.IsQueued(record);
  resources.CancleLoad(record);
  m_AsyncResObjs.erase(it);
  if (queued)
    Recycle(record);
  else
    m_CancelledAsync.insert(record);  // its load has started: back to the pool when it completes
}

bool ObjectManager::IsingAsyncLoad(std::int64_t guid) const { return m_AsyncResObjs.contains(guid); }

}  // namespace hotstart
