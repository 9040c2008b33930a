/*
 * Packs a small game into encrypted bundles, loads it through the bundle manager and reads the
 * tables of the object and resource managers back as one comparable value. WriteGame comes first:
 * it fills names_, loads the configuration and initialises both managers, and Snapshot then walks
 * names_ to look up each item. A test can take a snapshot before and after an operation and
 * compare the two, with Drain in between to let asynchronous loads finish.
 */
#include "support/ObjectScene.h"

#include <gtest/gtest.h>

#include <hotstart/engine/AssetBundleWriter.h>
#include <hotstart/engine/ObjectData.h>
#include <hotstart/resources/OfflineData.h>

namespace hotstart::test {
namespace {

const char* const kEnemy = R"({"name": "Enemy", "components": [{"type": "OfflineData"}], "children": [
    {"name": "Body", "position": [0, 1, 0], "components": [{"type": "PhysicsBody"}]},
    {"name": "Gun", "scale": [2, 2, 2], "children": [{"name": "Tip", "active": false, "position": [0, 0, 3]}]}]})";
const char* const kBoom = R"({"name": "Boom", "components": [{"type": "EffectOfflineData"}], "children": [
    {"name": "Flash", "components": [{"type": "ParticleEffect"}, {"type": "Trail"}]}]})";
const char* const kPanel = R"({"name": "Panel", "components": [{"type": "UIOfflineData"}], "children": [
    {"name": "Title", "components": [{"type": "ParticleEffect"}]}]})";
// Has no OfflineData component, so WriteGame packs this tree as parsed instead of passing it
// through RecordedTemplate.
const char* const kPlain = R"({"name": "Plain", "children": [{"name": "Part"}]})";

}  // namespace

// A key without a list and a key with an empty list both give an empty vector.
std::vector<SceneObject*> OpenObjectManager::Pool(std::uint32_t crc) const {
  std::vector<SceneObject*> out;
  if (auto it = m_ObjectPoolDic.find(crc); it != m_ObjectPoolDic.end())
    for (const ResouceObj* record : it->second) out.push_back(record->m_CloneObj.Get());
  return out;
}

// Leaving empty lists out makes a pool that was filled and emptied again compare equal to one that
// never existed.
std::map<std::uint32_t, std::size_t> OpenObjectManager::PoolSizes() const {
  std::map<std::uint32_t, std::size_t> out;
  for (const auto& [crc, list] : m_ObjectPoolDic)
    if (!list.empty()) out[crc] = list.size();
  return out;
}

std::ostream& operator<<(std::ostream& out, const ObjectSnapshot& s) {
  out << s.cache << " pools {";
  for (const auto& [crc, size] : s.pools) out << ' ' << crc << '=' << size;
  return out << " } registered " << s.registered << " in flight " << s.inFlight << " cancelled " << s.cancelled
             << " idle object records " << s.idleRecords;
}

// BindData has to run between building and saving: saved earlier, the tree would go out without
// its recording. A tree that cannot be built throws, so no bundle is packed from it.
nlohmann::json RecordedTemplate(const nlohmann::json& tree) {
  auto built = ObjectData::BuildTemplate(tree);
  if (!built) throw std::runtime_error(built.Error());
  for (OfflineData* recording : built.Value()->GetComponentsInChildren<OfflineData>(true)) recording->BindData();
  return ObjectData::Save(*built.Value());
}

// The link from objects to the cache is set in the body because cache is the last public member to
// be constructed and itself takes objects.
ObjectScene::ObjectScene(std::shared_ptr<Clock> clock) : scene(std::move(clock)) { objects.SetResourceManager(&cache); }

// Members are destroyed in reverse order, so cache goes before objects. Clearing the pointer first
// keeps objects from holding a destroyed cache while its own destructor runs.
ObjectScene::~ObjectScene() { objects.SetResourceManager(nullptr); }

void ObjectScene::WriteGame() {
  AssetBundleConfig config;
  names_ = {"Enemy.prefab", "Plain.prefab", "Note.txt", "Gone.prefab", "Boom.prefab", "Panel.prefab"};
  // The bundle follows from the position in names_: 0 to 3 go to "enemies", 4 to "fx" and 5 to
  // "ui". Inserting a name in the middle shifts the later ones to other bundles.
  for (std::size_t i = 0; i < names_.size(); ++i)
    BundleScene::AddEntry(config, names_[i], i < 4 ? "enemies" : (i == 4 ? "fx" : "ui"), {"shared"});
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "assetbundleconfig", BundleScene::ConfigBundle(config));

  AssetBundleWriter enemies;
  EXPECT_TRUE(enemies.AddTemplate("Enemy.prefab", RecordedTemplate(nlohmann::json::parse(kEnemy))));
  EXPECT_TRUE(enemies.AddTemplate("Plain.prefab", nlohmann::json::parse(kPlain)));
  EXPECT_TRUE(enemies.AddText("Note.txt", std::string_view("note")));
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "enemies", enemies.Finish());
  AssetBundleWriter fx;
  EXPECT_TRUE(fx.AddTemplate("Boom.prefab", RecordedTemplate(nlohmann::json::parse(kBoom))));
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "fx", fx.Finish());
  AssetBundleWriter ui;
  EXPECT_TRUE(ui.AddTemplate("Panel.prefab", RecordedTemplate(nlohmann::json::parse(kPanel))));
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "ui", ui.Finish());
  AssetBundleWriter shared;
  EXPECT_TRUE(shared.AddText("S.txt", std::string_view("s")));
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "shared", shared.Finish());
  // A failure here returns from WriteGame only; the caller carries on with both roots null and
  // neither manager initialised.
  ASSERT_TRUE(bundles.LoadAssetBundleConfig(true));

  recycleRoot = GetEngine().CreateObject("RecyclePoolTrs");
  recycleRoot->SetActive(false);
  sceneRoot = GetEngine().CreateObject("SceneTrs");
  objects.Init(recycleRoot, sceneRoot);
  cache.Init(scene.Host());
}

// The name must be in the loaded configuration, since the item found is dereferenced without a
// check.
int ObjectScene::RefCount(std::string_view assetName) const {
  return bundles.FindResourceItme(KeyOf(assetName))->RefCount();
}

ObjectSnapshot ObjectScene::Snapshot() const {
  ObjectSnapshot s;
  for (const auto& name : names_) {
    auto item = bundles.FindResourceItme(KeyOf(name));
    // A name with no item is left out of the snapshot, not recorded with a count of zero.
    if (!item) continue;
    s.cache.itemCounts[name] = item->RefCount();
    if (cache.AssetDic.contains(KeyOf(name))) s.cache.cached.insert(name);
    if (cache.IsUnreferenced(item.get())) s.cache.unreferenced.insert(name);
  }
  s.cache.bundleCounts = bundles.Counts();
  for (auto priority : {LoadResPriority::RES_HIGHT, LoadResPriority::RES_MIDDLE, LoadResPriority::RES_SLOW})
    s.cache.queued.push_back(cache.Queued(priority));
  s.cache.waiting = cache.Waiting();
  s.cache.idleRecords = cache.IdleRecords();
  s.cache.idleCallBacks = cache.IdleCallBacks();
  s.pools = objects.PoolSizes();
  s.registered = objects.Registered();
  s.inFlight = objects.InFlight();
  s.cancelled = objects.Cancelled();
  // Counts another pool than cache.idleRecords: this one holds the object manager's records, that
  // one the resource manager's load requests.
  s.idleRecords = objects.IdleRecords();
  return s;
}

// The check comes before each frame, so a cache with nothing waiting returns true without running
// one.
bool ObjectScene::Drain() {
  for (int i = 0; i < 200; ++i) {
    if (cache.Waiting() == 0) return true;
    GetEngine().RunFrame();
  }
  return false;
}

}  // namespace hotstart::test
