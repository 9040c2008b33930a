#pragma once
// Loads assets by project path and keeps each loaded asset in a cache, counted by
// references. A path's asset key finds its ResouceItem in the bundle configuration, whose
// bundles are loaded and from which the asset is taken. Every load adds a reference and every
// release takes one; an asset whose count falls to 0 leaves the cache at once (its bundle
// uses given back) or stays cached on the unreferenced list, a least-recently-used list from
// whose old end the wash-out destroys assets once it holds 500.
//
// Loads are synchronous, or queued by priority for the loader routine that Init starts: one
// record per asset key however many callers wait, high before middle, one slow record a pass,
// and a frame wait whenever 20 ms of wall-clock time (the engine's clock) passed since the
// last. Main thread only.

#include <any>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Object.h>
#include <hotstart/engine/Routine.h>
#include <hotstart/foundation/CMapList.h>
#include <hotstart/foundation/ClassObjectPool.h>
#include <hotstart/foundation/Crc32.h>
#include <hotstart/foundation/Singleton.h>
#include <hotstart/resources/AssetBundleManager.h>
#include <hotstart/resources/AsyncLoadResParam.h>
#include <hotstart/resources/ObjectManager.h>
#include <hotstart/resources/ResouceItem.h>
#include <hotstart/resources/ResouceObj.h>

namespace hotstart {

class Engine;

class ResourceManager : public Singleton<ResourceManager> {
 private:
  // The loader's time budget between frame waits, in wall-clock ticks of 100 ns (20 ms).
  static constexpr std::int64_t MAXLOADRESTIME = 200000;
  // Size of the unreferenced list at which the wash-out starts; it destroys in passes of half.
  static constexpr int MAXCACHECOUNT = 500;

 public:
  // Works with the bundle and object managers of the process. Public for Singleton; the
  // system uses Instance().
  ResourceManager();
  // Works with the given managers (tests).
  ResourceManager(AssetBundleManager& bundles, ObjectManager& objects);
  // Stops the loader routine; records still queued are dropped without a callback.
  ~ResourceManager();
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // Stored by Init; nothing reads it.
  bool m_LoadFormAssetBundle = false;
  // The cache: every asset loaded through this manager, by asset key.
  std::unordered_map<std::uint32_t, std::shared_ptr<ResouceItem>> AssetDic;

  // --- synchronous loads and references

  // The asset at `path` as a T, with one reference taken; absent (and no reference kept)
  // for an empty path, an asset that does not load, or a cached asset of another type.
  template <class T>
  [[nodiscard]] Handle<T> LoadResource(const std::string& path) {
    if (path.empty()) return {};
    const std::uint32_t crc = Crc32::GetCrc32(path);
    if (std::shared_ptr<ResouceItem> item = GetCacheResouceItem(crc)) {
      if (Handle<T> obj = HandleCast<T>(item->m_Obj)) return obj;
      item->SetRefCount(item->RefCount() - 1);  // not what the caller asked for: nothing taken
      return {};
    }
    std::shared_ptr<ResouceItem> item = m_Bundles.LoadResouceAssetBundle(crc);
    Handle<T> obj = LoadFromBundle<T>(item.get());
    CacheResource(path, item, crc, Handle<Object>(obj));
    return obj;
  }
  // Loads for an object record: the record's key (or `path`'s when it is 0), one reference
  // taken, the item in `resObj->m_ResItem` (absent when the configuration lacks the key; not
  // cached when the asset failed to load). Returns `resObj`; nullptr for nullptr.
  ResouceObj* LoadResource(const std::string& path, ResouceObj* resObj);
  // Loads and caches the asset without keeping a reference and marks it as not to be
  // cleared by ClearCache: it waits on the unreferenced list.
  void PreloadRes(const std::string& path);

  // Each gives back one reference of the cached asset and, at 0, drops it from the cache
  // (`destoryObj`) or puts it on the unreferenced list. False (logged) when the asset is not
  // cached, and when no reference is held (count 0 or below: refused, nothing changes).
  // By record: the record's clone is destroyed in every case once the asset is looked up.
  bool ReleaseResouce(ResouceObj* resObj, bool destoryObj = false);
  // By the loaded object (a scan of the whole cache).
  bool ReleaseResouce(const Object* obj, bool destoryObj = false);
  bool ReleaseResouce(const std::string& path, bool destoryObj = false);

  // Add `count` references (and renew the use time) / subtract them from a cached asset;
  // the new count, or 0 when the key (the record's key) is not cached. Neither touches the
  // unreferenced list or destroys anything.
  int IncreaseResouceRef(const ResouceObj* resObj, int count = 1);
  int IncreaseResouceRef(std::uint32_t crc = 0, int count = 1);
  int DecreaseResoucerRef(const ResouceObj* resObj, int count = 1);
  int DecreaseResoucerRef(std::uint32_t crc, int count = 1);

  // Drops every cached asset that may be cleared and holds no reference.
  void ClearCache();
  // 0, 1, 2, ... in order of calls.
  std::int64_t CreatGuid();

  // --- asynchronous loads

  // Makes the three queues and starts the loader routine on `mono`, which it lives with. A
  // second Init stops the earlier routine and drops every record queued or loading before
  // it (their callers are not called back).
  void Init(Component* mono, bool m_LoadFormAssetBundle = false);
  // Answers from the cache at once (one reference), or queues the load: a request for a key
  // already queued joins its record. On completion every waiting `dealFinish` gets `path`,
  // the object (nullptr when the load failed) and its three values, and holds one reference.
  // An invalid priority, or an uncached asset before Init, is refused (logged).
  void AsyncLoadResource(const std::string& path, OnAsyncObjFinish dealFinish, LoadResPriority priority,
                         bool isSprite = false, std::any param1 = {}, std::any param2 = {}, std::any param3 = {},
                         std::uint32_t crc = 0);
  // The same for an object record, by its m_Crc: on completion its m_ResItem is set and
  // `dealfinish` gets `path`, the record and the record's own three values. False when the
  // request was refused (logged): no record, an invalid priority, before Init; then
  // `dealfinish` is never called.
  bool AsyncLoadResource(const std::string& path, ResouceObj* resObj, OnAsyncFinsih dealfinish,
                         LoadResPriority priority);
  // Withdraws the record's callbacks from its asset's queued load; true when that left the
  // load without callers and it was taken off its queue. False once the load has started.
  bool CancleLoad(ResouceObj* res);
  // True while a callback for `res` waits in a queued load that has not started: what
  // CancleLoad withdraws.
  [[nodiscard]] bool IsQueued(const ResouceObj* res) const;

 protected:
  // The next identifier that CreatGuid hands out.
  std::int64_t m_Guid = 0;
  // Cached assets whose count fell to 0, newest at the head.
  CMapList<ResouceItem> m_NoRefrenceAssetMapList;
  ClassObjectPool<AsyncLoadResParam> m_AsyncLoadResParamPool{50};
  ClassObjectPool<AsyncCallBack> m_AsyncCallBackPool{100};
  // The component that runs the loader routine.
  Handle<Component> m_Startmono;
  // The three queues by priority, each in order of arrival; made by Init.
  std::array<std::optional<std::deque<AsyncLoadResParam*>>, 3> m_LoadingAssetList;
  // Queued and loading records by asset key, from the first request until the callbacks run.
  std::unordered_map<std::uint32_t, AsyncLoadResParam*> m_LoadingAssetDic;

  // While the unreferenced list holds MAXCACHECOUNT items: passes of up to half that many
  // steps, each dropping the oldest item (or only taking it off the list when it is
  // referenced again).
  void WashOut();
  // At a count of 0 or below: drops the item from the cache (`destroyCache`: bundle uses
  // given back, pooled clones dropped, count reset) or puts it at the head of the
  // unreferenced list. Nothing for nullptr or a referenced item.
  void DestoryResouceItme(ResouceItem* item, bool destroyCache = false);

 private:
  // What the loader routine holds while a record loads, given back should the routine be
  // stopped there (its host destroyed, a second Init).
  struct LoadInFlight {
    ResourceManager* owner;
    AsyncLoadResParam* param = nullptr;
    // Counted bundle uses of the load, not yet handed on to the cache.
    std::shared_ptr<ResouceItem> counted;
    ~LoadInFlight();
  };

  // Caches `obj` as the asset of `item` with `addrefcount` references, after a wash-out.
  // Without an item or an object it logs, caches nothing and gives back the bundle uses that
  // the load counted. `crc` plays no part.
  void CacheResource(const std::string& path, const std::shared_ptr<ResouceItem>& item, std::uint32_t crc,
                     const Handle<Object>& obj, int addrefcount = 1);
  // The cached item of `crc` with `addrefcount` more references and a renewed use time; it
  // stays on the unreferenced list.
  std::shared_ptr<ResouceItem> GetCacheResouceItem(std::uint32_t crc, int addrefcount = 1);

  template <class T>
  static Handle<T> LoadFromBundle(const ResouceItem* item) {
    if (!item || !item->m_AssetBundle) return {};
    if (item->m_Obj) return HandleCast<T>(item->m_Obj);
    return item->m_AssetBundle->LoadAsset<T>(item->m_AssetName);
  }
  // Takes one reference of a cached item; refused (logged as a count below 0) when none is held.
  bool Release(ResouceItem* item, bool destoryObj);
  void ReportNotCached(const std::string& name) const;
  // Real time since start, in seconds.
  static float Now();

  // Whether `priority` names one of the three queues; logs that `path` is not queued when not.
  [[nodiscard]] static bool QueueablePriority(LoadResPriority priority, const std::string& path);
  [[nodiscard]] bool LoaderReady() const { return m_LoadingAssetList[0].has_value(); }
  // The queued record of `crc`, made and queued when there is none.
  AsyncLoadResParam* QueuedRecord(const std::string& path, std::uint32_t crc, LoadResPriority priority, bool sprite);
  // Gives a record and its callbacks back to their pools.
  void RecycleRecord(AsyncLoadResParam* param);
  // Stops the loader routine, empties the queues and gives every record back.
  void StopLoader();
  Routine AsyncLoadCor(Engine* engine, std::uint64_t generation);
  // Calls one waiting caller; an error it throws is logged with the path and goes no further.
  void CallBack(AsyncCallBack& callBack, const std::string& path, const std::shared_ptr<ResouceItem>& item,
                Object* obj);

  AssetBundleManager& m_Bundles;
  ObjectManager& m_Objects;
  RoutineHandle m_LoadRoutine;
  // Counts Init calls, so a routine stopped from inside its own callbacks ends there.
  std::uint64_t m_LoaderGeneration = 0;
};

// The one instance lives in the library (SingletonStorage.h).
extern template class Singleton<ResourceManager>;

}  // namespace hotstart
