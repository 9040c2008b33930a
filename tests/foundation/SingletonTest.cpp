// The pool's debug checks, whatever the build type: the pools here hold this file's own types.
#define HOTSTART_POOL_CHECKS 1

#include <gtest/gtest.h>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/ClassObjectPool.h>
#include <hotstart/foundation/MonoSingleton.h>
#include <hotstart/foundation/Singleton.h>
#include <hotstart/foundation/SingletonStorage.h>

#include "support/LogCapture.h"

namespace hotstart {
namespace {

struct Counted : Singleton<Counted> {
  static inline int constructed = 0;
  static inline bool failNext = false;
  Counted() {
    if (failNext) {
      failNext = false;
      throw std::runtime_error("not yet");
    }
    ++constructed;
  }
};

TEST(Singleton, MadeOnceAndRetriedAfterAFailedConstructor) {
  Counted::failNext = true;
  EXPECT_THROW((void)Counted::Instance(), std::runtime_error);
  Counted& a = Counted::Instance();
  Counted& b = Counted::Instance();
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(Counted::constructed, 1);
}

struct Starter : MonoSingleton<Starter> {};

TEST(MonoSingleton, FirstCreatedRegistersAndTheNextTakesOverOnlyAfterItIsDestroyed) {
  Engine engine(std::make_shared<ManualClock>());
  EXPECT_EQ(Starter::Instance(), nullptr);

  SceneObject* inactive = engine.CreateObject("inactive");
  inactive->SetActive(false);
  inactive->AddComponent<Starter>();
  EXPECT_EQ(Starter::Instance(), nullptr) << "registration runs when the object first becomes active";

  auto* first = engine.CreateObject("first")->AddComponent<Starter>();
  auto* second = engine.CreateObject("second")->AddComponent<Starter>();
  EXPECT_EQ(Starter::Instance(), first);
  EXPECT_TRUE(second->Enabled());

  engine.Destroy(first->Owner());
  EXPECT_EQ(Starter::Instance(), first) << "alive until the frame ends";
  engine.RunFrame();
  EXPECT_EQ(Starter::Instance(), nullptr) << "a destroyed instance reads as absent";
  auto* third = engine.CreateObject("third")->AddComponent<Starter>();
  EXPECT_EQ(Starter::Instance(), third);
  engine.Destroy(third->Owner());
  engine.RunFrame();
}

struct Record {
  int value = 0;
};

TEST(ClassObjectPool, LimitsAndCounts) {
  ClassObjectPool<Record> pool(3);
  EXPECT_EQ(pool.IdleCount(), 3);
  std::vector<Record*> out;
  for (int i = 0; i < 4; ++i) out.push_back(pool.Spawn(true));
  EXPECT_EQ(pool.NoRecycleCount(), 4);
  EXPECT_EQ(pool.IdleCount(), 0);
  std::vector<bool> kept;
  for (Record* r : out) kept.push_back(pool.Recycle(r));
  EXPECT_EQ(kept, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(pool.NoRecycleCount(), 0);
  Record* again = pool.Spawn(true);
  EXPECT_EQ(again, out[2]) << "the last returned is handed out first";
  pool.Recycle(again);

  struct Case {
    int maxCount;
    int idleAtStart;
  };
  for (const Case& c : {Case{0, 0}, Case{-2, 0}}) {
    ClassObjectPool<Record> unlimited(c.maxCount);
    EXPECT_EQ(unlimited.IdleCount(), c.idleAtStart);
    EXPECT_EQ(unlimited.Spawn(false), nullptr);
    EXPECT_EQ(unlimited.NoRecycleCount(), 0);
    EXPECT_FALSE(unlimited.Recycle(nullptr));
    EXPECT_EQ(unlimited.NoRecycleCount(), 0);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(unlimited.Recycle(new Record()));
    EXPECT_EQ(unlimited.IdleCount(), 10);
    EXPECT_EQ(unlimited.NoRecycleCount(), -10);
  }
}

TEST(ClassObjectPool, DebugChecksRefuseAnObjectGivenBackTwice) {
  for (int maxCount : {3, 0}) {
    ClassObjectPool<Record> pool(maxCount);
    Record* a = pool.Spawn(true);
    Record* b = pool.Spawn(true);
    ASSERT_TRUE(pool.Recycle(a));
    const int idle = pool.IdleCount();
    test::LogCapture log;
    EXPECT_FALSE(pool.Recycle(a));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "ClassObjectPool: an object given back twice is refused"));
    EXPECT_EQ(pool.IdleCount(), idle);
    EXPECT_EQ(pool.NoRecycleCount(), 1) << "only b is out";
    Record* first = pool.Spawn(true);
    Record* second = pool.Spawn(true);
    EXPECT_NE(first, second) << "one object goes to one caller";
    for (Record* r : {first, second, b}) pool.Recycle(r);
  }
}

}  // namespace
}  // namespace hotstart
