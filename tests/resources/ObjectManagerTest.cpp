/*
 * Checks how the object manager keeps pooled clones, and how the records and reference counts
 * behind them behave. A derived class fills the protected pool tables directly: each record stands
 * in the list of its crc and in the index by clone instance id, and clearing must keep both in
 * step with the record pool. Clones are destroyed only when the engine runs a frame, so the tests
 * check the tables right after a call and the handles after RunFrame.
 */
#include <gtest/gtest.h>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/resources/ObjectManager.h>
#include <hotstart/resources/ResouceItem.h>

#include "support/LogCapture.h"

namespace hotstart {
namespace {

struct Node {
  int value = 0;
};

// Puts clones into the pools the way pooled release will.
class PoolingObjectManager : public ObjectManager {
 public:
  // `clone` must not be null, as its instance id is read here. `clear` decides whether ClearCache
  // and ClearPoolObject may remove the record.
  ResouceObj* Pool(std::uint32_t crc, SceneObject* clone, bool clear) {
    ResouceObj* record = m_ResourceObjClassPool->Spawn(true);
    record->m_Crc = crc;
    record->m_CloneObj = Handle<SceneObject>(clone);
    // The id is stored beside the handle because the handle reads empty once the clone is
    // destroyed, while the registration under this id remains.
    record->m_CloneId = clone->InstanceId();
    record->m_bClear = clear;
    record->m_Already = true;
    m_ObjectPoolDic[crc].push_back(record);
    m_ResouceObjDic[clone->InstanceId()] = record;
    return record;
  }
  // Takes the pooled records of `crc` out without clearing them, as reuse would.
  void Forget(std::uint32_t crc) {
    for (ResouceObj* record : m_ObjectPoolDic[crc]) {
      // Matches on the record and not on the clone's id, so it also works for clones that are
      // already dead. It has to come before Reset and Recycle, after which the record belongs to
      // the pool again.
      std::erase_if(m_ResouceObjDic, [record](const auto& entry) { return entry.second == record; });
      record->Reset();
      m_ResourceObjClassPool->Recycle(record);
    }
    m_ObjectPoolDic.erase(crc);
  }
  [[nodiscard]] bool HasKey(std::uint32_t crc) const { return m_ObjectPoolDic.contains(crc); }
  // Gives 0 both for an absent key and for an empty list; HasKey tells the two apart.
  [[nodiscard]] std::size_t Pooled(std::uint32_t crc) const {
    auto it = m_ObjectPoolDic.find(crc);
    return it == m_ObjectPoolDic.end() ? 0 : it->second.size();
  }
  [[nodiscard]] int IdleRecords() const { return m_ResourceObjClassPool->IdleCount(); }
  [[nodiscard]] std::size_t Registered() const { return m_ResouceObjDic.size(); }
};

class ObjectManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { manager.Init(engine.CreateObject("Recycle"), engine.CreateObject("Scene")); }

  // Pools one clone per flag under `crc`; returns handles to the clones in pooling order.
  std::vector<Handle<SceneObject>> PoolClones(std::uint32_t crc, std::vector<bool> clearFlags) {
    std::vector<Handle<SceneObject>> clones;
    for (bool clear : clearFlags) {
      SceneObject* clone = engine.CreateObject("clone" + std::to_string(crc), manager.RecyclePoolTrs.Get());
      manager.Pool(crc, clone, clear);
      clones.emplace_back(clone);
    }
    return clones;
  }

  // Declared before the manager because SetUp creates the manager's two root objects in it, and so
  // that it is destroyed after the manager.
  Engine engine{std::make_shared<ManualClock>()};
  PoolingObjectManager manager;
};

TEST_F(ObjectManagerTest, ClassPoolTableKeepsOnePoolPerType) {
  auto& first = manager.GetOrCreatClassPool<Node>(500);
  // The size counts only when the pool is made: asking for 100 gives back the pool of 500, which
  // was filled completely at creation.
  auto& second = manager.GetOrCreatClassPool<Node>(100);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.MaxCount(), 500);
  EXPECT_EQ(second.IdleCount(), 500);
  EXPECT_NE(static_cast<void*>(&manager.GetOrCreatClassPool<ResouceItem>(1)), static_cast<void*>(&first));
  EXPECT_EQ(manager.IdleRecords(), 1000) << "Init takes the record pool of 1000";
  // Init has already made the pool for this type, so the 5 has no effect.
  EXPECT_EQ(manager.GetOrCreatClassPool<ResouceObj>(5).MaxCount(), 1000);
}

TEST_F(ObjectManagerTest, ClearCacheDestroysOnlyClearableClones) {
  // Key 1 has two records that may be cleared and one that may not; key 2 has two that may. That
  // makes 2 + 2 = 4 records to return, with one left under key 1.
  auto a = PoolClones(1, {true, false, true});
  auto b = PoolClones(2, {true, true});
  // Read after pooling, since each pooled clone takes a record out of the idle ones.
  const int idleBefore = manager.IdleRecords();

  manager.ClearCache();
  EXPECT_EQ(manager.Pooled(1), 1u);
  EXPECT_FALSE(manager.HasKey(2)) << "an emptied key leaves the index";
  EXPECT_EQ(manager.IdleRecords(), idleBefore + 4) << "cleared records go back to the record pool";
  EXPECT_FALSE(manager.IsObjectManagerCreat(a[0].Get()));
  EXPECT_TRUE(manager.IsObjectManagerCreat(a[1].Get()));

  // The handles are checked only after this frame, because destruction takes effect at its end.
  engine.RunFrame();
  EXPECT_FALSE(a[0]);
  EXPECT_TRUE(a[1]);
  EXPECT_FALSE(a[2]);
  EXPECT_FALSE(b[0]);
  EXPECT_FALSE(b[1]);
}

TEST_F(ObjectManagerTest, ClearPoolObjectClearsOneKey) {
  auto a = PoolClones(1, {true, false});
  auto b = PoolClones(2, {true});
  manager.ClearPoolObject(99);  // no pool: nothing changes
  EXPECT_EQ(manager.Pooled(1), 2u);
  EXPECT_EQ(manager.Pooled(2), 1u);

  manager.ClearPoolObject(1);
  EXPECT_EQ(manager.Pooled(1), 1u) << "a key with an uncleared record keeps its list";
  EXPECT_EQ(manager.Pooled(2), 1u);
  manager.ClearPoolObject(2);
  EXPECT_FALSE(manager.HasKey(2));
  engine.RunFrame();
  EXPECT_FALSE(a[0]);
  EXPECT_TRUE(a[1]);
  EXPECT_FALSE(b[0]);
}

TEST_F(ObjectManagerTest, ClearingARecordWhoseCloneDiedElsewhereStillUnregistersIt) {
  // Lambdas without captures convert to plain function pointers, so both ways of clearing run
  // through the same checks. The pool holds key 1 only, so both must give the same numbers.
  const std::pair<const char*, void (*)(ObjectManager&)> clearings[] = {
      {"ClearPoolObject", [](ObjectManager& m) { m.ClearPoolObject(1); }},
      {"ClearCache", [](ObjectManager& m) { m.ClearCache(); }},
  };
  for (const auto& [name, clear] : clearings) {
    auto a = PoolClones(1, {true, false});
    const int idleBefore = manager.IdleRecords();
    const std::size_t registeredBefore = manager.Registered();
    // Both clones are destroyed without the manager's knowledge, and the frame empties their
    // handles before the clearing starts. The clearable record must still leave the index and
    // return to the pool; the other stays although its clone is dead.
    engine.Destroy(a[0].Get());
    engine.Destroy(a[1].Get());
    engine.RunFrame();
    clear(manager);
    EXPECT_EQ(manager.Pooled(1), 1u) << name << ": only the record that may not be cleared stays";
    EXPECT_EQ(manager.Registered(), registeredBefore - 1) << name;
    EXPECT_EQ(manager.IdleRecords(), idleBefore + 1) << name;
    manager.Forget(1);  // the next row starts from an empty pool
  }
}

TEST_F(ObjectManagerTest, OwnershipTest) {
  auto a = PoolClones(1, {true});
  // Created straight in the engine and so registered nowhere in the manager, unlike the pooled
  // clone.
  SceneObject* foreign = engine.CreateObject("foreign");
  EXPECT_TRUE(manager.IsObjectManagerCreat(a[0].Get()));
  EXPECT_FALSE(manager.IsObjectManagerCreat(foreign));
  EXPECT_FALSE(manager.IsObjectManagerCreat(nullptr));
}

TEST(ResouceItem, NegativeRefCountIsKeptAndLogged) {
  auto object = SceneObject::MakeDetached("Attack");
  struct Case {
    std::shared_ptr<Object> obj;
    std::string line;
  };
  // The count follows the 0 of the message without a space, so -1 reads "refcount < 0-1". Without
  // an object there is no name to print, and fixed words take its place.
  for (const auto& c :
       std::vector<Case>{{object, "refcount < 0-1 ,Attack"}, {nullptr, "refcount < 0-1 ,name is null"}}) {
    ResouceItem item;
    item.m_Obj = Handle<Object>(c.obj);
    test::LogCapture log;
    item.SetRefCount(-1);
    EXPECT_EQ(item.RefCount(), -1);
    EXPECT_EQ(log.Lines(), (std::vector<test::LogCapture::Line>{{LogLevel::Error, c.line}}));
  }
  ResouceItem item;
  test::LogCapture log;
  // Zero is the lowest count that is accepted without an error line.
  item.SetRefCount(0);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(ResouceObj, ResetRestoresEveryDefault) {
  auto clone = SceneObject::MakeDetached("c");
  ResouceObj record;
  record.m_Crc = 7;
  record.m_ResItem = std::make_shared<ResouceItem>();
  record.m_CloneObj = Handle<SceneObject>(clone);
  record.m_CloneId = clone->InstanceId();
  // The default here is true, so the test sets false. Fields are first given values other than
  // their defaults, since a Reset that skipped one would otherwise go unnoticed.
  record.m_bClear = false;
  record.m_Guid = 9;
  record.m_Already = true;
  record.m_SetSceneParent = true;
  record.m_DealFinish = [](const std::string&, Object*, const std::any&, const std::any&, const std::any&) {};
  record.m_Param1 = 1;
  record.m_Param3 = std::string("x");
  record.Reset();
  EXPECT_EQ(record.m_Crc, 0u);
  EXPECT_EQ(record.m_ResItem, nullptr);
  EXPECT_FALSE(record.m_CloneObj);
  EXPECT_EQ(record.m_CloneId, 0);
  EXPECT_TRUE(record.m_bClear);
  EXPECT_EQ(record.m_Guid, 0);
  EXPECT_FALSE(record.m_Already);
  EXPECT_FALSE(record.m_SetSceneParent);
  EXPECT_FALSE(record.m_DealFinish);
  EXPECT_FALSE(record.m_Param1.has_value());
  EXPECT_FALSE(record.m_Param3.has_value());
}

}  // namespace
}  // namespace hotstart
