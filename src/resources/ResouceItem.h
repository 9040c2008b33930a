#pragma once
// One asset known to the bundle configuration: where it lives, its loaded bundle and object,
// and its reference count. Made by AssetBundleManager when it reads the configuration;
// filled further by bundle loading and the resource cache. Plain data: it owns nothing.

#include <cstdint>
#include <string>
#include <vector>

#include <hotstart/engine/AssetBundle.h>
#include <hotstart/engine/Object.h>

namespace hotstart {

class ResouceItem {
 public:
  // Asset key of the asset path; key of every table of records.
  std::uint32_t m_Crc = 0;
  // Name inside the bundle, with its extension.
  std::string m_AssetName;
  std::string m_ABName;
  // Bundles that m_ABName needs loaded beside it; empty when none.
  std::vector<std::string> m_DependAssetBundle;
  // Set when the bundle is loaded.
  Handle<AssetBundle> m_AssetBundle;
  // The loaded asset; absent until loaded.
  Handle<Object> m_Obj;
  // Instance id of m_Obj, set when the asset is cached.
  int m_Guid = 0;
  // Real time since start, in seconds, of the last load or reference.
  float m_LastUseTime = 0;

  [[nodiscard]] int RefCount() const { return m_RefCount; }
  // Stores `value`; a negative one is kept and logged as an error
  // ("refcount < 0" + value + " ," + the loaded object's name or "name is null").
  void SetRefCount(int value);
  // Logs the error that SetRefCount logs for the negative `value`, without storing it.
  void ReportNegativeCount(int value) const;

 protected:
  int m_RefCount = 0;

 public:
  // The resource cache's clearing may destroy the asset.
  bool m_Clear = true;
};

}  // namespace hotstart
