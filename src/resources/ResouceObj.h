#pragma once
// One instantiated copy (a clone) of a cached asset, and the completion callbacks of
// asynchronous loads and instantiations. Records come from ObjectManager's record pool and
// go back to it after Reset(); they own nothing.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <hotstart/engine/Object.h>
#include <hotstart/engine/SceneObject.h>

namespace hotstart {

class OfflineData;
class ResouceItem;
class ResouceObj;

// Outcome of an asynchronous asset load or instantiation: the path as requested, the
// loaded object or the clone (nullptr when the load failed), and the caller's three values.
using OnAsyncObjFinish = std::function<void(const std::string& path, Object* obj, const std::any& param1,
                                            const std::any& param2, const std::any& param3)>;
// Outcome of an asynchronous load made for an object record whose m_ResItem the loader set.
using OnAsyncFinsih = std::function<void(const std::string& path, ResouceObj* resObj, const std::any& param1,
                                         const std::any& param2, const std::any& param3)>;

class ResouceObj {
 public:
  // Asset key of the path the clone was made from; key of the pool index.
  std::uint32_t m_Crc = 0;
  std::shared_ptr<ResouceItem> m_ResItem;
  Handle<SceneObject> m_CloneObj;
  // The clone's instance id, its key in the clone registry; readable after the clone died.
  int m_CloneId = 0;
  // The clone may be destroyed by the pool clearing while pooled.
  bool m_bClear = true;
  // Identifier of an asynchronous instantiation; 0 otherwise.
  std::int64_t m_Guid = 0;
  // True while the clone sits in a pool.
  bool m_Already = false;
  // Asynchronous instantiation only: the clone goes under the scene root, the caller's
  // callback and values.
  bool m_SetSceneParent = false;
  OnAsyncObjFinish m_DealFinish;
  std::any m_Param1;
  std::any m_Param2;
  std::any m_Param3;
  // The clone's recorded-state component, absent when it has none.
  Handle<OfflineData> m_OfflineData;

  // Every field back to its default; destroys nothing.
  void Reset();
};

}  // namespace hotstart
