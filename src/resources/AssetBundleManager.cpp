/*
 * Turns asset keys and names into loaded, use-counted bundles in two stages. LoadAssetBundleConfig
 * fills the item table, reached by key through a map and by name through an ordered list; until
 * then the look-ups find nothing. LoadResouceAssetBundle then counts a use of the item's bundle
 * and of its dependencies through LoadAssetBundle, and ReleaseAsset gives those uses back. Items
 * naming the same bundle share one record, which returns to the pool when its count runs out.
 */
#include <hotstart/resources/AssetBundleManager.h>

#include <algorithm>
#include <filesystem>

#include <hotstart/core/Log.h>
#include <hotstart/core/Text.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/Crc32.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/foundation/PathRules.h>
#include <hotstart/foundation/SingletonStorage.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/resources/AssetBundleConfig.h>
#include <hotstart/resources/ObjectManager.h>

namespace hotstart {

// Matches the extern template declaration in the header; without this instantiation the members it
// suppresses elsewhere would have no definition to link to.
template class Singleton<AssetBundleManager>;

namespace {

// Without a current engine the paths are built from a default Application, so callers need no null
// check.
const Application& App() {
  static const Application defaults;
  Engine* engine = Engine::Current();
  return engine ? engine->App() : defaults;
}

// Why the bundle file `name` at `path` gave no plain bytes.
std::string UndecryptedBundle(const std::string& name, const std::string& path) {
  // Reads the file again, undecrypted, to tell the causes apart. Called only after a decrypting
  // read failed, so once the file exists and is a container, the pass phrase is the cause left to
  // report.
  auto content = AES::AESFileByte(path);
  if (!content) return "the bundle '" + name + "' is missing at " + path;
  if (!AES::IsContainer(*content)) return "the bundle '" + name + "' at " + path + " is no encrypted container";
  return "the bundle '" + name + "' at " + path + " does not decrypt under the bundle pass phrase in use";
}

}  // namespace

AssetBundleManager::AssetBundleManager()
    : m_AssetBundleItemPool(ObjectManager::Instance().GetOrCreatClassPool<AssetBundleItem>(500)) {}

// The pool belongs to ObjectManager and is held by reference, so it must still exist here. Each
// record is emptied before it goes back.
AssetBundleManager::~AssetBundleManager() {
  for (auto& [key, record] : m_AssetBundleItemDic) {
    record->Rest();
    m_AssetBundleItemPool.Recycle(record);
  }
}

std::string AssetBundleManager::ABLoadPath() { return App().persistentDataPath + "/Origin/"; }

std::string AssetBundleManager::ABStreamPath() { return HotPatchManager::ABStreamPath(); }

// --- configuration

bool AssetBundleManager::LoadAssetBundleConfig(bool IsLoadNetBaseAssect) {
  // Only a successful load is kept; after a failed one the flag is still false, and the next call
  // tries again even without forcing.
  if (m_ConfigLoaded && !IsLoadNetBaseAssect) return true;
  init = true;
  m_ConfigLoaded = false;
  m_ReadError.clear();
  // Cleared before anything is read, so a forced reload that fails leaves an empty table, not the
  // old one. Items that callers still hold live on through their shared pointers.
  m_ResouceItemDic.clear();
  m_ResouceItemOrder.clear();

  const std::string path = ConfigPath();
  const ConfigText text = ReadConfigText(path);
  if (!text) return false;
  // The entries are views into the text asset's bytes, so `text` has to stay in scope until
  // FillTable has copied them.
  auto config = ReadAssetBundleConfigView(text.text->GetBytes());
  if (!config) {
    Log::Error("cannot read the bundle configuration at " + path + ": " + config.Error());
    m_ReadError = "the bundle configuration at " + path + " cannot be read: " + config.Error();
    return false;
  }
  FillTable(config.Value());
  Log::Info("LoadAssetBundleConfig finish");
  m_ConfigLoaded = true;
  return true;
}

std::string AssetBundleManager::ConfigPath() const {
  std::string path = HotPatchManager::Instance().BundleReadPath(m_ABConfigABName);
  std::error_code ec;
  // The error_code overload does not throw; a path that cannot be examined counts as absent and
  // leads to the packed folder.
  if (!std::filesystem::exists(path, ec)) {
    path = HotPatchManager::PackedBundlePath(m_ABConfigABName);
    Log::Info("configPath 11=" + path);
  }
  return path;
}

AssetBundleManager::ConfigText AssetBundleManager::ReadConfigText(const std::string& path) {
  auto bytes = AES::AESFileByteDecrypt(path, CryptoSettings::BundlePassPhrase());
  if (!bytes) {
    Log::Warning("AssetBundleConfig is no exist!");
    m_ReadError = UndecryptedBundle(m_ABConfigABName, path);
    return {};
  }
  auto bundle = AssetBundle::LoadFromMemory(std::move(*bytes), m_ABConfigABName);
  Handle<TextAsset> text = bundle ? bundle->LoadAsset<TextAsset>(m_ABConfigABName) : Handle<TextAsset>{};
  if (!text) {
    if (bundle) bundle->Unload(true);
    Log::Error("AssetBundleConfig is no exist!");
    m_ReadError = "the bundle configuration at " + path + " holds no text asset '" + m_ABConfigABName + "'";
    return {};
  }
  // The bundle's bytes go now; the text asset lives on with the bundle object until the
  // table is filled. Read once: a forced reload must not find this bundle still loaded.
  bundle->Unload(false);
  return {std::move(bundle), text};
}

void AssetBundleManager::FillTable(const AssetBundleConfigView& config) {
  m_ResouceItemDic.reserve(config.size());
  m_ResouceItemOrder.reserve(config.size());
  for (std::size_t i = 0; i < config.size(); ++i) {
    const ABBaseView entry = config[i];
    // Assigning to the item copies the texts out of the views, so the table does not depend on the
    // configuration bytes afterwards.
    auto item = std::make_shared<ResouceItem>();
    item->m_Crc = entry.Crc;
    item->m_AssetName = entry.AssetName;
    item->m_ABName = entry.ABName;
    item->m_DependAssetBundle.assign(entry.ABDependce.begin(), entry.ABDependce.end());
    // The first entry of a key wins: keys 7, 9, 7 give two items, and the third entry is logged
    // and left out of both the map and the list. `item` is copied here, not moved, because the log
    // line and the list still need it.
    auto [it, added] = m_ResouceItemDic.try_emplace(entry.Crc, item);
    if (!added) {
      Log::Error("重复的Crc 资源名:" + item->m_AssetName + " ab包名：" + item->m_ABName);
      continue;
    }
    m_ResouceItemOrder.push_back(std::move(item));
    // A bad name only warns. The item stays findable, and LoadAssetBundle refuses the name when it
    // is asked for.
    if (!IsPlainSegment(entry.ABName))
      Log::Warning("bundle configuration entry '" + text::Printable(entry.AssetName) + "' names the bundle '" +
                   text::Printable(entry.ABName) + "', which is no plain file name; it loads as a missing bundle");
    for (const auto& dependency : entry.ABDependce)
      if (!IsPlainSegment(dependency))
        Log::Warning("bundle configuration entry '" + text::Printable(entry.AssetName) + "' depends on the bundle '" +
                     text::Printable(dependency) + "', which is no plain file name; it loads as a missing bundle");
  }
}

// --- look-ups

std::shared_ptr<ResouceItem> AssetBundleManager::FindResourceItme(std::uint32_t crc) const {
  auto it = m_ResouceItemDic.find(crc);
  return it == m_ResouceItemDic.end() ? nullptr : it->second;
}

std::shared_ptr<ResouceItem> AssetBundleManager::FindResourceItme(const std::string& assetName) const {
  // With "hero.prefab" listed before "hero.png", "hero" finds the prefab, and the other can be
  // reached only by its key.
  for (const auto& item : m_ResouceItemOrder)
    if (AssetBundleFormat::StripExtension(item->m_AssetName) == assetName) return item;
  return nullptr;
}

// --- bundles

std::shared_ptr<ResouceItem> AssetBundleManager::LoadResouceAssetBundle(std::uint32_t crc) {
  auto item = FindResourceItme(crc);
  if (!item) {
    Log::Error("LoadResourceAssetBundle error: can not find crc " + std::to_string(crc) + " in AssetBundleConfig");
    return nullptr;
  }
  item->m_AssetBundle = LoadAssetBundle(item->m_ABName);
  // Without its bundle the item is of no use; counting its dependencies would pin them.
  if (!item->m_AssetBundle) return item;
  // A dependency that cannot be loaded is logged by LoadAssetBundle and does not stop the item
  // from being returned.
  for (const auto& dependency : item->m_DependAssetBundle) (void)LoadAssetBundle(dependency);
  return item;
}

std::shared_ptr<ResouceItem> AssetBundleManager::LoadResouceAssetBundle(const std::string& assetname) {
  auto item = FindResourceItme(assetname);
  // Unlike the look-up by key, an unknown name is not logged here.
  if (!item) return nullptr;
  item->m_AssetBundle = LoadAssetBundle(item->m_ABName);
  if (!item->m_AssetBundle) return nullptr;
  for (const auto& dependency : item->m_DependAssetBundle) (void)LoadAssetBundle(dependency);
  return item;
}

Handle<AssetBundle> AssetBundleManager::LoadAssetBundle(const std::string& name) {
  // Checked before the name becomes part of a path, since it can come from a downloaded
  // configuration.
  if (!IsPlainSegment(name)) {
    Log::Warning(" Load AssetBundle Error:" + text::Printable(name) + " (no plain file name)");
    return {};
  }
  const std::uint32_t key = Crc32::GetCrc32(name);
  AssetBundleItem* record = nullptr;
  if (auto it = m_AssetBundleItemDic.find(key); it != m_AssetBundleItemDic.end()) {
    record = it->second;
    if (record->assetBundle && !record->assetBundle->IsDestroyed()) {
      // Already loaded: only the count rises, and no file is read.
      ++record->RefCount;
      return Handle<AssetBundle>(record->assetBundle);
    }
    // Unloaded behind the manager's back: the record keeps counting the uses it has handed
    // out (their releases still come) and takes the bundle read again.
  }
  const std::string path = HotPatchManager::Instance().BundleReadPath(name);
  auto bundle = ReadBundle(name, path);
  if (!bundle) {
    Log::Warning(" Load AssetBundle Error:" + path + ": " + m_ReadError);
    return {};
  }
  // A new record is taken only after the read succeeded, so a failed load leaves no record without
  // uses behind. A kept record goes on from its old count: at 2 with a destroyed bundle, reloading
  // makes 3, and the two earlier releases still leave 1.
  if (!record) record = m_AssetBundleItemDic.emplace(key, m_AssetBundleItemPool.Spawn(true)).first->second;
  record->assetBundle = std::move(bundle);
  ++record->RefCount;
  return Handle<AssetBundle>(record->assetBundle);
}

// Returns nullptr on failure with the reason in m_ReadError, which LoadAssetBundle puts into its
// warning.
std::shared_ptr<AssetBundle> AssetBundleManager::ReadBundle(const std::string& name, const std::string& path) {
  m_ReadError.clear();
  // Nothing is logged here: the caller's one line carries m_ReadError.
  auto bytes = AES::ContainerContent(path, CryptoSettings::BundlePassPhrase());
  if (!bytes) {
    m_ReadError = UndecryptedBundle(name, path);
    return nullptr;
  }
  auto bundle = AssetBundle::TryLoadFromMemory(std::move(bytes).Value(), name);
  if (!bundle) {
    m_ReadError = "the bundle '" + name + "' at " + path + " cannot be read: " + bundle.Error();
    return nullptr;
  }
  return std::move(bundle.Value());
}

// Mirrors one successful LoadResouceAssetBundle, so call it once for each; an extra call would
// take away a use that another holder counts on.
void AssetBundleManager::ReleaseAsset(const ResouceItem* item) {
  if (!item) return;
  for (const auto& dependency : item->m_DependAssetBundle) UnLoadAssetBundle(dependency);
  UnLoadAssetBundle(item->m_ABName);
}

void AssetBundleManager::UnLoadAssetBundle(const std::string& name) {
  auto it = m_AssetBundleItemDic.find(Crc32::GetCrc32(name));
  if (it == m_AssetBundleItemDic.end()) return;
  AssetBundleItem* record = it->second;
  // From 2 the count drops to 1 and the bundle stays; from 1 it reaches 0 and the record is taken
  // down.
  if (--record->RefCount > 0) return;
  // The record goes at 0 even when its bundle died elsewhere, so the next load reads anew.
  if (record->assetBundle && !record->assetBundle->IsDestroyed()) record->assetBundle->Unload(true);
  // Emptied before recycling, so the pool does not keep the bundle object alive or hand out an old
  // count. `record` was copied out of the map entry earlier, so it stays usable after the erase.
  record->Rest();
  m_AssetBundleItemDic.erase(it);
  m_AssetBundleItemPool.Recycle(record);
}

}  // namespace hotstart
