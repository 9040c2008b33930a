/*
 * Loads come down one path: the asset key is looked up in AssetDic, a miss goes to the bundle
 * manager, and CacheResource files the result or hands the bundle uses back. Synchronous methods
 * walk it inside the call. Asynchronous ones leave a record in a priority queue, which the routine
 * AsyncLoadCor takes up later before calling the waiting callers. On the way out, Release lowers
 * the count and DestoryResouceItme chooses between the unreferenced list and removal. Callers and
 * the routine share these maps, queues and counts without locks, so an uncached asset can be
 * queued only after Init, and everything stays on one thread.
 */
#include <hotstart/resources/ResourceManager.h>

#include <algorithm>
#include <exception>
#include <utility>

#include <hotstart/core/Log.h>
#include <hotstart/engine/AssetBundleRequest.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/SingletonStorage.h>

namespace hotstart {

// Pairs with the extern template declaration in the header, so the singleton's code is
// instantiated in this translation unit.
template class Singleton<ResourceManager>;

ResourceManager::ResourceManager() : ResourceManager(AssetBundleManager::Instance(), ObjectManager::Instance()) {}

ResourceManager::ResourceManager(AssetBundleManager& bundles, ObjectManager& objects)
    : m_Bundles(bundles), m_Objects(objects) {}

// The routine works on this object's members, so it has to end before they are destroyed.
ResourceManager::~ResourceManager() { StopLoader(); }

// Without a current engine the time is 0, so use times can still be written when no engine runs.
float ResourceManager::Now() {
  Engine* engine = Engine::Current();
  return engine ? static_cast<float>(engine->RealtimeSinceStartup()) : 0.0f;
}

// --- the cache

std::shared_ptr<ResouceItem> ResourceManager::GetCacheResouceItem(std::uint32_t crc, int addrefcount) {
  auto it = AssetDic.find(crc);
  if (it == AssetDic.end()) return nullptr;
  ResouceItem& item = *it->second;
  // An addrefcount of 0 leaves the count as it is, which makes this a plain presence test that
  // still renews the use time.
  item.SetRefCount(item.RefCount() + addrefcount);
  item.m_LastUseTime = Now();
  return it->second;
}

void ResourceManager::CacheResource(const std::string& path, const std::shared_ptr<ResouceItem>& item,
                                    std::uint32_t /*crc*/, const Handle<Object>& obj, int addrefcount) {
  // Room is made before the new asset is filed, so a load is also the moment at which old
  // unreferenced assets are dropped.
  WashOut();
  if (!item) {
    Log::Error("ResouceItem is null, path: " + path);
    return;
  }
  if (!obj) {
    Log::Error("ResouceLoad Fail :  " + path);
    // The load counted a use of the bundle and of each dependency exactly when the bundle loaded.
    if (item->m_AssetBundle) m_Bundles.ReleaseAsset(item.get());
    return;
  }
  item->m_Obj = obj;
  // ReleaseResouce by object compares this id, so it has to be the id of the asset just stored.
  item->m_Guid = obj->InstanceId();
  item->m_LastUseTime = Now();
  item->SetRefCount(item->RefCount() + addrefcount);
  // Filed under the item's own key, the one DestoryResouceItme later uses to find it again.
  AssetDic[item->m_Crc] = item;
}

ResouceObj* ResourceManager::LoadResource(const std::string& path, ResouceObj* resObj) {
  if (!resObj) return nullptr;
  // A key of 0 in the record means that none was set, so it is computed from the path.
  const std::uint32_t crc = resObj->m_Crc != 0 ? resObj->m_Crc : Crc32::GetCrc32(path);
  if (std::shared_ptr<ResouceItem> item = GetCacheResouceItem(crc)) {
    resObj->m_ResItem = std::move(item);
    return resObj;
  }
  std::shared_ptr<ResouceItem> item = m_Bundles.LoadResouceAssetBundle(crc);
  CacheResource(path, item, crc, LoadFromBundle<Object>(item.get()));
  // Only a fresh load takes the clear mark from the record; a cache hit above leaves the mark of
  // the earlier load.
  if (item) item->m_Clear = resObj->m_bClear;
  resObj->m_ResItem = std::move(item);
  return resObj;
}

void ResourceManager::PreloadRes(const std::string& path) {
  if (path.empty()) return;
  const std::uint32_t crc = Crc32::GetCrc32(path);
  // Asks with 0 references, so an asset that is already cached gains none from preloading.
  if (GetCacheResouceItem(crc, 0)) return;
  std::shared_ptr<ResouceItem> item = m_Bundles.LoadResouceAssetBundle(crc);
  CacheResource(path, item, crc, LoadFromBundle<Object>(item.get()));
  // CacheResource refuses an asset that did not load; the lookup keeps Release from working on an
  // item that was never filed.
  if (!item || !AssetDic.contains(item->m_Crc)) return;
  item->m_Clear = false;
  // Gives back the one reference CacheResource added: a count of 1 falls to 0 and, as destoryObj
  // is false, the item goes to the head of the unreferenced list.
  Release(item.get(), false);
}

// --- releases and references

bool ResourceManager::Release(ResouceItem* item, bool destoryObj) {
  const int count = item->RefCount();
  if (count <= 0) {
    // Giving back a reference that nobody holds would let a later caller's asset be dropped.
    item->ReportNegativeCount(count - 1);
    return false;
  }
  item->SetRefCount(count - 1);
  // Does nothing while references remain: from 2 the count falls to 1 and the item stays as it is,
  // from 1 it falls to 0 and the item is listed or dropped.
  DestoryResouceItme(item, destoryObj);
  return true;
}

void ResourceManager::ReportNotCached(const std::string& name) const {
  Log::Error("AssetDic里不存在改资源：" + name + "  可能释放了多次");
}

bool ResourceManager::ReleaseResouce(ResouceObj* resObj, bool destoryObj) {
  if (!resObj) return false;
  auto it = AssetDic.find(resObj->m_Crc);
  // A copy of the pointer, not a reference into the map, because Release may erase the map entry.
  std::shared_ptr<ResouceItem> item = it == AssetDic.end() ? nullptr : it->second;
  std::string cloneName;
  if (SceneObject* clone = resObj->m_CloneObj.Get()) {
    // The name is read before the clone is destroyed, since the error below still needs it.
    cloneName = clone->Name();
    if (Engine* engine = clone->GetEngine()) engine->Destroy(clone);
  }
  if (!item) {
    ReportNotCached(cloneName);
    return false;
  }
  return Release(item.get(), destoryObj);
}

bool ResourceManager::ReleaseResouce(const Object* obj, bool destoryObj) {
  if (!obj) return false;
  std::shared_ptr<ResouceItem> item;
  for (const auto& [crc, cached] : AssetDic)
    if (cached->m_Guid == obj->InstanceId()) item = cached;
  if (!item) {
    ReportNotCached(obj->Name());
    return false;
  }
  return Release(item.get(), destoryObj);
}

bool ResourceManager::ReleaseResouce(const std::string& path, bool destoryObj) {
  if (path.empty()) return false;
  auto it = AssetDic.find(Crc32::GetCrc32(path));
  if (it == AssetDic.end()) {
    ReportNotCached(path);
    return false;
  }
  std::shared_ptr<ResouceItem> item = it->second;
  return Release(item.get(), destoryObj);
}

int ResourceManager::IncreaseResouceRef(const ResouceObj* resObj, int count) {
  return resObj ? IncreaseResouceRef(resObj->m_Crc, count) : 0;
}

int ResourceManager::IncreaseResouceRef(std::uint32_t crc, int count) {
  const std::shared_ptr<ResouceItem> item = GetCacheResouceItem(crc, count);
  return item ? item->RefCount() : 0;
}

int ResourceManager::DecreaseResoucerRef(const ResouceObj* resObj, int count) {
  return resObj ? DecreaseResoucerRef(resObj->m_Crc, count) : 0;
}

int ResourceManager::DecreaseResoucerRef(std::uint32_t crc, int count) {
  auto it = AssetDic.find(crc);
  if (it == AssetDic.end()) return 0;
  ResouceItem& item = *it->second;
  // There is no stop at 0 and no move to the unreferenced list; a later Release refuses an item
  // whose count is 0 or below.
  item.SetRefCount(item.RefCount() - count);
  return item.RefCount();
}

std::int64_t ResourceManager::CreatGuid() { return m_Guid++; }

// --- leaving the cache

void ResourceManager::DestoryResouceItme(ResouceItem* item, bool destroyCache) {
  // Both callers that clean up in bulk, WashOut and ClearCache, rely on this test to spare assets
  // still in use.
  if (!item || item->RefCount() > 0) return;
  if (!destroyCache) {
    m_NoRefrenceAssetMapList.InsertToHead(item);
    return;
  }
  auto it = AssetDic.find(item->m_Crc);
  // Goes on only if the cache holds this very item under its key; otherwise its bundle uses would
  // be given back for an entry that is not there.
  if (it == AssetDic.end() || it->second.get() != item) return;
  // Takes over the map's ownership so that the item outlives the erase, as the lines below still
  // use the bare pointer. With the entry gone first, a cache lookup made during the calls to the
  // other managers finds nothing.
  const std::shared_ptr<ResouceItem> keep = std::move(it->second);
  AssetDic.erase(it);
  m_NoRefrenceAssetMapList.Remove(item);
  m_Bundles.ReleaseAsset(item);
  m_Objects.ClearPoolObject(item->m_Crc);
  // LoadFromBundle returns an m_Obj that is still set instead of asking the bundle, so the handle
  // must not remain for the next load.
  item->m_Obj.Reset();
  // A count driven below 0 must not follow the asset into its next load.
  item->SetRefCount(0);
}

void ResourceManager::WashOut() {
  // At 500 listed items one pass takes 250 steps and leaves 250, which ends the loop.
  while (m_NoRefrenceAssetMapList.Size() >= MAXCACHECOUNT) {
    for (int step = 0; step < MAXCACHECOUNT / 2; ++step) {
      ResouceItem* item = m_NoRefrenceAssetMapList.Back();
      if (!item) return;
      // A cache hit adds references without unlisting the item, so the list can hold assets in use
      // again. Such an item is only unlisted, and that uses up a step.
      if (item->RefCount() > 0) {
        m_NoRefrenceAssetMapList.Remove(item);
        continue;
      }
      DestoryResouceItme(item, true);
      m_NoRefrenceAssetMapList.Remove(item);  // still listed when the cache no longer held it
    }
  }
}

void ResourceManager::ClearCache() {
  // Collected first because DestoryResouceItme erases from AssetDic, which must not happen while
  // the loop walks it. The copies also keep the items alive until the end.
  std::vector<std::shared_ptr<ResouceItem>> clearable;
  for (const auto& [crc, item] : AssetDic)
    if (item->m_Clear) clearable.push_back(item);
  for (const auto& item : clearable) DestoryResouceItme(item.get(), true);
}

// --- asynchronous loads

bool ResourceManager::QueueablePriority(LoadResPriority priority, const std::string& path) {
  // The value later serves as an index into m_LoadingAssetList, so both AsyncLoadResource
  // overloads test it first, even for a cached asset.
  if (priority == LoadResPriority::RES_HIGHT || priority == LoadResPriority::RES_MIDDLE ||
      priority == LoadResPriority::RES_SLOW)
    return true;
  Log::Error("AsyncLoadResource: priority " + std::to_string(static_cast<int>(priority)) +
             " is none of the three queues; " + path + " is not queued");
  return false;
}

void ResourceManager::Init(Component* mono, bool loadFormAssetBundle) {
  if (!mono) {
    Log::Error("ResourceManager.Init: no component to run the loader on");
    return;
  }
  m_LoadFormAssetBundle = loadFormAssetBundle;
  // Runs before m_Startmono is replaced, since StopLoader needs the old component to stop the old
  // routine.
  StopLoader();
  for (auto& queue : m_LoadingAssetList) queue.emplace();
  m_Startmono = Handle<Component>(mono);
  // Raised before the routine starts, which gets the new number by value; an older routine still
  // inside a callback sees the difference and ends.
  ++m_LoaderGeneration;
  m_LoadRoutine = mono->StartRoutine(AsyncLoadCor(mono->GetEngine(), m_LoaderGeneration));
}

void ResourceManager::StopLoader() {
  // The routine gives back the record it was loading as it stops (LoadInFlight).
  if (Component* host = m_Startmono.Get()) host->StopRoutine(m_LoadRoutine);
  m_LoadRoutine = {};
  // The routine is stopped first: its LoadInFlight takes the record being loaded out of this map,
  // so the loop does not recycle that record a second time.
  for (auto& [crc, param] : m_LoadingAssetDic) RecycleRecord(param);
  m_LoadingAssetDic.clear();
  for (auto& queue : m_LoadingAssetList)
    if (queue) queue->clear();
}

void ResourceManager::RecycleRecord(AsyncLoadResParam* param) {
  // The callbacks go back while the list still names them, before the record itself is reset.
  for (AsyncCallBack* callBack : param->m_CallBackList) {
    callBack->Reset();
    m_AsyncCallBackPool.Recycle(callBack);
  }
  param->Reset();
  m_AsyncLoadResParamPool.Recycle(param);
}

AsyncLoadResParam* ResourceManager::QueuedRecord(const std::string& path, std::uint32_t crc, LoadResPriority priority,
                                                 bool sprite) {
  // A joining request keeps the first request's priority, path and sprite flag: a high request for
  // a key queued as slow waits in the slow queue. The record found may also be loading already, as
  // it leaves this map only when the load is done.
  if (auto it = m_LoadingAssetDic.find(crc); it != m_LoadingAssetDic.end()) return it->second;
  AsyncLoadResParam* param = m_AsyncLoadResParamPool.Spawn(true);
  param->m_Crc = crc;
  param->m_Path = path;
  param->m_Sprite = sprite;
  param->m_Priority = priority;
  m_LoadingAssetDic.emplace(crc, param);
  m_LoadingAssetList[static_cast<int>(priority)]->push_back(param);
  return param;
}

void ResourceManager::AsyncLoadResource(const std::string& path, OnAsyncObjFinish dealFinish, LoadResPriority priority,
                                        bool isSprite, std::any param1, std::any param2, std::any param3,
                                        std::uint32_t crc) {
  if (!QueueablePriority(priority, path)) return;
  if (crc == 0) crc = Crc32::GetCrc32(path);
  // On a hit the callback runs before this call returns, and the reference is taken even when
  // there is no callback.
  if (std::shared_ptr<ResouceItem> item = GetCacheResouceItem(crc)) {
    if (dealFinish) {
      AsyncCallBack answer;
      answer.m_DealObjFinish = std::move(dealFinish);
      answer.m_Param1 = std::move(param1);
      answer.m_Param2 = std::move(param2);
      answer.m_Param3 = std::move(param3);
      CallBack(answer, path, item, item->m_Obj.Get());
    }
    return;
  }
  if (!LoaderReady()) {
    Log::Error("AsyncLoadResource before ResourceManager.Init: " + path + " is not cached and is not queued");
    return;
  }
  AsyncLoadResParam* param = QueuedRecord(path, crc, priority, isSprite);
  AsyncCallBack* callBack = m_AsyncCallBackPool.Spawn(true);
  callBack->m_DealObjFinish = std::move(dealFinish);
  callBack->m_Param1 = std::move(param1);
  callBack->m_Param2 = std::move(param2);
  callBack->m_Param3 = std::move(param3);
  param->m_CallBackList.push_back(callBack);
}

bool ResourceManager::AsyncLoadResource(const std::string& path, ResouceObj* resObj, OnAsyncFinsih dealfinish,
                                        LoadResPriority priority) {
  if (!resObj) {
    Log::Error("AsyncLoadResource: no object record for " + path + "; nothing is queued");
    return false;
  }
  if (!QueueablePriority(priority, path)) return false;
  // The record's key is used as it stands; here it is not computed from the path.
  if (std::shared_ptr<ResouceItem> item = GetCacheResouceItem(resObj->m_Crc)) {
    resObj->m_ResItem = item;
    if (dealfinish) {
      AsyncCallBack answer;
      answer.m_DealFinish = std::move(dealfinish);
      answer.m_ResObj = resObj;
      CallBack(answer, path, item, item->m_Obj.Get());
    }
    return true;
  }
  if (!LoaderReady()) {
    Log::Error("AsyncLoadResource before ResourceManager.Init: " + path + " is not cached and is not queued");
    return false;
  }
  AsyncLoadResParam* param = QueuedRecord(path, resObj->m_Crc, priority, false);
  AsyncCallBack* callBack = m_AsyncCallBackPool.Spawn(true);
  callBack->m_DealFinish = std::move(dealfinish);
  // A bare pointer to the record is kept, so the record must stay valid until its callback has run
  // or CancleLoad has withdrawn it.
  callBack->m_ResObj = resObj;
  param->m_CallBackList.push_back(callBack);
  return true;
}

bool ResourceManager::CancleLoad(ResouceObj* res) {
  if (!res) {
    Log::Error("CancleLoad: no object record; nothing is withdrawn");
    return false;
  }
  auto it = m_LoadingAssetDic.find(res->m_Crc);
  if (it == m_LoadingAssetDic.end()) return false;
  AsyncLoadResParam* param = it->second;
  auto& queue = *m_LoadingAssetList[static_cast<int>(param->m_Priority)];
  auto queued = std::find(queue.begin(), queue.end(), param);
  if (queued == queue.end()) return false;  // loading already
  auto& list = param->m_CallBackList;
  // Runs from the back so that an erase does not shift the entries still to be visited; one record
  // may have several callbacks here.
  for (auto i = list.size(); i-- > 0;) {
    if (list[i]->m_ResObj != res) continue;
    list[i]->Reset();
    m_AsyncCallBackPool.Recycle(list[i]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // With other callers left the load stays queued and the result is false, although the callbacks
  // of res are already gone.
  if (!list.empty()) return false;
  queue.erase(queued);
  m_LoadingAssetDic.erase(it);
  param->Reset();
  m_AsyncLoadResParamPool.Recycle(param);
  return true;
}

bool ResourceManager::IsQueued(const ResouceObj* res) const {
  if (!res) return false;
  auto it = m_LoadingAssetDic.find(res->m_Crc);
  if (it == m_LoadingAssetDic.end()) return false;
  const AsyncLoadResParam* param = it->second;
  const auto& queue = *m_LoadingAssetList[static_cast<int>(param->m_Priority)];
  // A record that is loading is still in m_LoadingAssetDic but no longer in its queue, so the
  // queue decides.
  if (std::find(queue.begin(), queue.end(), param) == queue.end()) return false;
  return std::any_of(param->m_CallBackList.begin(), param->m_CallBackList.end(),
                     [res](const AsyncCallBack* callBack) { return callBack->m_ResObj == res; });
}

void ResourceManager::CallBack(AsyncCallBack& callBack, const std::string& path,
                               const std::shared_ptr<ResouceItem>& item, Object* obj) {
  try {
    if (callBack.m_DealFinish && callBack.m_ResObj) {
      ResouceObj* record = callBack.m_ResObj;
      // Set before the call so that the callback can already use the item through its record.
      record->m_ResItem = item;
      callBack.m_DealFinish(path, record, record->m_Param1, record->m_Param2, record->m_Param3);
    }
    if (callBack.m_DealObjFinish)
      callBack.m_DealObjFinish(path, obj, callBack.m_Param1, callBack.m_Param2, callBack.m_Param3);
  } catch (const std::exception& error) {
    Log::Error("asynchronous load of " + path + ": a callback failed: " + error.what());
  } catch (...) {
    Log::Error("asynchronous load of " + path + ": a callback failed with an unknown error");
  }
}

ResourceManager::LoadInFlight::~LoadInFlight() {
  // Set only between the bundle load and the hand-over to the cache, so uses that the cache owns
  // are not given back here. After a normal end both fields are null and nothing happens.
  if (counted) owner->m_Bundles.ReleaseAsset(counted.get());
  if (!param) return;
  owner->m_LoadingAssetDic.erase(param->m_Crc);
  owner->RecycleRecord(param);
}

Routine ResourceManager::AsyncLoadCor(Engine* engine, std::uint64_t generation) {
  const auto ticks = [engine] { return engine->WallTicks(); };
  LoadInFlight loading{this};
  std::vector<AsyncCallBack*> callBacks;  // the detached list of the record that completed
  std::string path;
  std::int64_t lastYieldTime = ticks();
  for (;;) {
    bool haveYield = false;
    // Each step starts again from the highest queue that has work, and slow is reached only when
    // the other two are empty. With two high, one middle and two slow records, a pass serves high,
    // high, middle and one slow; the second slow record waits for the next pass.
    for (int i = 0; i < static_cast<int>(LoadResPriority::RES_NUM); ++i) {
      if (!m_LoadingAssetList[0]->empty())
        i = 0;
      else if (!m_LoadingAssetList[1]->empty())
        i = 1;
      auto& queue = *m_LoadingAssetList[i];
      if (queue.empty()) continue;
      AsyncLoadResParam* param = queue.front();
      queue.pop_front();
      loading.param = param;
      const std::uint32_t crc = param->m_Crc;

      // A synchronous load may have cached the asset while the record waited.
      std::shared_ptr<ResouceItem> item = GetCacheResouceItem(crc, static_cast<int>(param->m_CallBackList.size()));
      // Stays empty when the load fails, and the callers then get nullptr.
      Handle<Object> obj;
      if (item) {
        obj = item->m_Obj;
      } else {
        item = m_Bundles.LoadResouceAssetBundle(crc);
        if (item && item->m_AssetBundle) {
          // Noted before the wait, because the routine may be destroyed while it is suspended and
          // the destructor must then give the uses back.
          loading.counted = item;
          auto request = item->m_AssetBundle->LoadAssetAsync(
              item->m_AssetName, param->m_Sprite ? std::optional<AssetType>(AssetType::Sprite) : std::nullopt);
          co_await request;
          if (request->IsDone()) obj = request->Asset();
          // The wait handed control back to the engine, so the time budget starts afresh.
          lastYieldTime = ticks();
        }
        // From here the uses go to CacheResource or are released below; left set, they would be
        // given back twice if the routine were stopped later.
        loading.counted = nullptr;
        // Counted after the wait because callers can join meanwhile: two waiting at the start and
        // one joining make three references.
        const int references = static_cast<int>(param->m_CallBackList.size());
        if (std::shared_ptr<ResouceItem> cached = GetCacheResouceItem(crc, references)) {
          // Cached by a synchronous load during the request: that load's bundle uses serve.
          if (item && item->m_AssetBundle) m_Bundles.ReleaseAsset(item.get());
          item = std::move(cached);
          obj = item->m_Obj;
        } else {
          CacheResource(param->m_Path, item, crc, obj, references);
        }
      }

      // Detach before calling back: a callback that asks for the same asset again starts a
      // fresh record for a later pass instead of joining this list.
      callBacks.swap(param->m_CallBackList);
      path.swap(param->m_Path);
      m_LoadingAssetDic.erase(crc);
      param->Reset();
      m_AsyncLoadResParamPool.Recycle(param);
      // The record is back in its pool, so a stop during a callback must not recycle it again.
      loading.param = nullptr;
      for (AsyncCallBack* callBack : callBacks) {
        // The object is fetched anew for each caller, as an earlier callback may have released the
        // asset.
        CallBack(*callBack, path, item, obj.Get());
        callBack->Reset();
        m_AsyncCallBackPool.Recycle(callBack);
      }
      callBacks.clear();
      if (generation != m_LoaderGeneration) co_return;  // Init ran in a callback: a new routine took over

      // Tested after each record, not during one, so a single long step can overrun the 200000
      // ticks; after 250000 ticks, for example, the rest of the pass waits for the next frame.
      if (ticks() - lastYieldTime > MAXLOADRESTIME) {
        co_await NextFrame{};
        lastYieldTime = ticks();
        haveYield = true;
      }
    }
    // A pass that has not waited for a frame does so here, or empty queues would keep the loop
    // spinning without returning to the engine. A pass that has waited goes straight on while its
    // budget lasts.
    if (!haveYield || ticks() - lastYieldTime > MAXLOADRESTIME) {
      lastYieldTime = ticks();
      co_await NextFrame{};
    }
  }
}

}  // namespace hotstart
