#pragma once
// Knows, for every asset in a bundle, which bundle holds it and which bundles that one
// needs (the bundle configuration), and loads and unloads bundles with reference counts.
// Bundles are "AESEncrypt" containers, read from the download folder when the current patch
// set lists them, else from the copy folder; only the configuration falls back to the
// packed folder. Bundle names come from a downloaded configuration: a name that is not one
// plain file name loads as a missing bundle. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <hotstart/engine/AssetBundle.h>
#include <hotstart/foundation/ClassObjectPool.h>
#include <hotstart/foundation/Singleton.h>
#include <hotstart/resources/AssetBundleItem.h>
#include <hotstart/resources/ResouceItem.h>

namespace hotstart {

class AssetBundleManager : public Singleton<AssetBundleManager> {
 public:
  // Takes the bundle-record pool (500) from ObjectManager's class-pool table.
  // Public for Singleton and for tests; the system uses Instance().
  AssetBundleManager();
  ~AssetBundleManager();
  AssetBundleManager(const AssetBundleManager&) = delete;
  AssetBundleManager& operator=(const AssetBundleManager&) = delete;

  // The copy folder: persistent data path + "/Origin/".
  [[nodiscard]] static std::string ABLoadPath();
  // The packed folder: "jar:file://" + data path + "!/assets/AssetBundle/" on Android, else
  // the streaming-assets path + "/AssetBundle/".
  [[nodiscard]] static std::string ABStreamPath();

  // Loads the configuration table; true once one is loaded. Without `IsLoadNetBaseAssect`
  // a loaded table is kept and nothing is read; with it the table is read anew.
  bool LoadAssetBundleConfig(bool IsLoadNetBaseAssect = false);

  // The item of `crc` with its bundle and dependencies loaded (one more use of each);
  // nullptr (logged) for an unknown key. When its bundle cannot be loaded the item comes
  // back without a bundle and no use is counted.
  [[nodiscard]] std::shared_ptr<ResouceItem> LoadResouceAssetBundle(std::uint32_t crc);
  // The same for the item found by asset name; nullptr also when its bundle cannot be loaded.
  [[nodiscard]] std::shared_ptr<ResouceItem> LoadResouceAssetBundle(const std::string& assetname);

  // One asset of type T by asset name without extension; its bundle uses stay counted on
  // success and are given back when there is no such asset of that type.
  template <class T>
  [[nodiscard]] Handle<T> LoadResouceAB(const std::string& abname) {
    auto item = LoadResouceAssetBundle(abname);
    if (!item || !item->m_AssetBundle) return {};
    Handle<T> asset = item->m_Obj ? HandleCast<T>(item->m_Obj) : item->m_AssetBundle->LoadAsset<T>(item->m_AssetName);
    if (!asset) ReleaseAsset(item.get());
    return asset;
  }
  // Every asset of type T in the item's bundle; empty (uses given back) when there is none.
  template <class T>
  [[nodiscard]] std::vector<Handle<T>> LoadResouceAllAB(const std::string& abname) {
    auto item = LoadResouceAssetBundle(abname);
    if (!item || !item->m_AssetBundle) return {};
    auto assets = item->m_AssetBundle->LoadAllAssets<T>();
    if (assets.empty()) ReleaseAsset(item.get());
    return assets;
  }

  // Loads the bundle `name` or counts one more use of it; absent (logged) when it cannot be read.
  Handle<AssetBundle> LoadAssetBundle(const std::string& name);
  // Gives back one use of each dependency, then of the item's bundle; nothing for nullptr.
  void ReleaseAsset(const ResouceItem* item);
  // Why the last bundle read, or the last configuration load, failed to read its file (a
  // missing file, a container that does not decrypt under the bundle pass phrase in use, a
  // file that is no container or holds no bundle), naming the bundle; "" after a read that
  // succeeded.
  [[nodiscard]] const std::string& ReadError() const { return m_ReadError; }

  // The configuration's item; loads nothing.
  [[nodiscard]] std::shared_ptr<ResouceItem> FindResourceItme(std::uint32_t crc) const;
  // The first item, in configuration order, whose asset name without its last extension is
  // `assetName` exactly; a linear scan.
  [[nodiscard]] std::shared_ptr<ResouceItem> FindResourceItme(const std::string& assetName) const;

 protected:
  std::string m_ABConfigABName = "assetbundleconfig";
  // The configuration table by asset key, and the same items in configuration order.
  std::unordered_map<std::uint32_t, std::shared_ptr<ResouceItem>> m_ResouceItemDic;
  std::vector<std::shared_ptr<ResouceItem>> m_ResouceItemOrder;
  // Loaded bundles by the asset key of the bundle name.
  std::unordered_map<std::uint32_t, AssetBundleItem*> m_AssetBundleItemDic;
  ClassObjectPool<AssetBundleItem>& m_AssetBundleItemPool;

 private:
  // Gives back one use of the bundle `name`; at 0 or below the record goes, and a live
  // bundle is unloaded with every asset loaded from it.
  void UnLoadAssetBundle(const std::string& name);
  [[nodiscard]] std::string ConfigPath() const;
  // The configuration bundle, already unloaded, and its text asset, which lives as long as
  // the bundle object.
  struct ConfigText {
    std::shared_ptr<AssetBundle> bundle;
    Handle<TextAsset> text;
    explicit operator bool() const { return bundle && text; }
  };
  // Decrypts the configuration bundle and loads its text asset; logs and gives an empty
  // ConfigText when it cannot.
  [[nodiscard]] ConfigText ReadConfigText(const std::string& path);
  void FillTable(const class AssetBundleConfigView& config);
  [[nodiscard]] std::shared_ptr<AssetBundle> ReadBundle(const std::string& name, const std::string& path);

  // A configuration load has been started.
  bool init = false;
  // A configuration has been loaded; the table is in use.
  bool m_ConfigLoaded = false;
  std::string m_ReadError;
};

// The one instance lives in the library (SingletonStorage.h).
extern template class Singleton<AssetBundleManager>;

}  // namespace hotstart
