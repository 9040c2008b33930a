/*
 * Drives the asynchronous loader of the resource cache frame by frame and checks the order, timing
 * and bookkeeping of its answers. Requests go through the Queue helpers, whose callbacks note the
 * caller and the frame; tests then run frames until nothing waits and compare frame differences,
 * since those show how the loader paces itself. Time comes from a manual clock, so the time budget
 * can be tested without real delays. Snapshots taken around failures, cancels and restarts show
 * whether records, queue entries and bundle uses were given back.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Sprite.h>
#include <hotstart/resources/ResourceManager.h>
#include "support/LogCapture.h"
#include "support/ResourceScene.h"

namespace hotstart {
namespace {

using test::ResourceScene;

constexpr auto kHigh = LoadResPriority::RES_HIGHT;
constexpr auto kMiddle = LoadResPriority::RES_MIDDLE;
constexpr auto kSlow = LoadResPriority::RES_SLOW;

// One answer of the loader: what, for whom, when.
struct Answer {
  std::string path;
  std::string caller;
  bool loaded = false;
  // Compared as differences between answers; the absolute number depends on how many frames a test
  // ran before.
  std::int64_t frame = 0;
};

// Made before the scene, whose engine runs on it.
struct ManualTime {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

// Bases are constructed in the order listed, so ManualTime has to stay ahead of ResourceScene. In
// the other order the constructor would hand over a clock pointer that is not constructed yet.
class ResourceLoaderTest : public ::testing::Test, protected ManualTime, public ResourceScene {
 protected:
  ResourceLoaderTest() : ResourceScene(clock) {}
  void SetUp() override { WriteGame(); }

  Engine& GetEngine() { return scene.GetEngine(); }
  std::int64_t FrameCount() { return GetEngine().Time().frameCount; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) GetEngine().RunFrame();
  }
  // Runs frames until nothing waits for a load; false after 200 frames.
  bool Drain() {
    // The bound turns a load that never finishes into a failed assertion instead of a hanging
    // test. With nothing waiting, no frame is run.
    for (int i = 0; i < 200; ++i) {
      if (cache.Waiting() == 0) return true;
      GetEngine().RunFrame();
    }
    return false;
  }

  // A callback that records its answer under `caller`.
  OnAsyncObjFinish Recorder(std::string caller) {
    return [this, caller](const std::string& path, Object* obj, const std::any&, const std::any&, const std::any&) {
      answers.push_back({path, caller, obj != nullptr, FrameCount()});
    };
  }
  void Queue(std::string_view name, LoadResPriority priority, std::string caller = {}) {
    cache.AsyncLoadResource(PathOf(name), Recorder(caller.empty() ? std::string(name) : caller), priority);
  }
  // The callers in the order they were answered.
  std::vector<std::string> Callers() const {
    std::vector<std::string> out;
    for (const auto& a : answers) out.push_back(a.caller);
    return out;
  }
  // Gives the first answer for that caller. The reference points into the vector, so it must not
  // be kept across further answers. A missing answer throws, which googletest reports as a failure
  // of the test.
  const Answer& AnswerOf(std::string_view caller) const {
    for (const auto& a : answers)
      if (a.caller == caller) return a;
    throw std::runtime_error("no answer for " + std::string(caller));
  }

  // An object record for the asset `name`, answered into `answers` under `caller`.
  struct RecordCall {
    ResouceObj record;
    OnAsyncFinsih finish;
  };
  // The loader keeps the address of the record until it answers, so the record lives on the heap
  // and the test must hold the pointer until then.
  std::unique_ptr<RecordCall> RecordFor(std::string_view name, std::string caller) {
    auto call = std::make_unique<RecordCall>();
    // CancleLoad is later given the record without a path, so the record carries the key of its
    // asset.
    call->record.m_Crc = KeyOf(name);
    call->finish = [this, caller](const std::string& path, ResouceObj* record, const std::any&, const std::any&,
                                  const std::any&) {
      // This form of callback gets no object, so success is read from the item attached to the
      // record.
      answers.push_back({path, caller, record->m_ResItem && record->m_ResItem->m_Obj, FrameCount()});
    };
    return call;
  }
  void Queue(RecordCall& call, std::string_view name, LoadResPriority priority = kSlow) {
    cache.AsyncLoadResource(PathOf(name), &call.record, call.finish, priority);
  }

  std::vector<Answer> answers;
};

// C is queued first but waits for both high records. Icon arrives while C is loading and cannot
// interrupt it: one frame ends the pass and one serves its own request, hence two frames after C.
TEST_F(ResourceLoaderTest, HighRecordsGoFirstAndOneSlowRecordLoadsAPass) {
  cache.Init(scene.Host());
  Queue("C.txt", kSlow);
  Queue("A.txt", kHigh);
  Queue("B.txt", kHigh);
  Frames(3);  // the high records, then the slow one's request starts
  ASSERT_EQ(Callers(), (std::vector<std::string>{"A.txt", "B.txt"}));
  Queue("Icon.png", kHigh);  // while the slow record loads
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Callers(), (std::vector<std::string>{"A.txt", "B.txt", "C.txt", "Icon.png"}));
  EXPECT_EQ(AnswerOf("B.txt").frame, AnswerOf("A.txt").frame + 1) << "no frame wait between high records";
  EXPECT_EQ(AnswerOf("Icon.png").frame, AnswerOf("C.txt").frame + 2) << "taken at the start of the next pass";
  for (const auto& a : answers) EXPECT_TRUE(a.loaded) << a.caller;
}

// With one slow record a pass, each answer comes two frames after the one before: if A is answered
// in frame n, the fifth comes in n + 8. Lost.txt fails to load and still keeps that pace.
TEST_F(ResourceLoaderTest, SlowRecordsLoadOneAPassWithAFrameBetweenPasses) {
  cache.Init(scene.Host());
  const std::vector<std::string> names = {"A.txt", "B.txt", "C.txt", "Icon.png", "Lost.txt"};
  for (const auto& name : names) Queue(name, kSlow);
  ASSERT_TRUE(Drain());
  ASSERT_EQ(Callers(), names);
  for (std::size_t i = 1; i < answers.size(); ++i)
    EXPECT_EQ(answers[i].frame, answers[i - 1].frame + 2) << "request frame and pass-end frame, " << names[i];
}

// Work in a callback counts towards the loader's budget. After 19.9 ms the next high record
// follows one frame later, its request frame; after 20.1 ms the loader first gives up a frame,
// which makes two.
TEST_F(ResourceLoaderTest, TheTimeBudgetWaitsAFrameOnceMoreThan20MsPassed) {
  struct Case {
    double callbackSeconds;
    std::int64_t framesToNext;
  };
  for (const Case& c : {Case{0.0199, 1}, Case{0.0201, 2}}) {
    answers.clear();
    cache.Init(scene.Host());
    cache.AsyncLoadResource(
        PathOf("A.txt"),
        [&](const std::string&, Object*, const std::any&, const std::any&, const std::any&) {
          answers.push_back({"", "A", true, FrameCount()});
          clock->Advance(c.callbackSeconds);  // the callback's work, on the engine's wall clock
        },
        kHigh);
    Queue("B.txt", kHigh, "B");
    ASSERT_TRUE(Drain());
    ASSERT_EQ(Callers(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(AnswerOf("B").frame - AnswerOf("A").frame, c.framesToNext) << c.callbackSeconds;
    // Drops both assets from the cache. If they stayed, the second case would be answered inside
    // the calls and measure no frames.
    ASSERT_TRUE(cache.ReleaseResouce(PathOf("A.txt"), true));
    ASSERT_TRUE(cache.ReleaseResouce(PathOf("B.txt"), true));
  }
}

// The first request fixes the queue, so the later high and middle requests for A do not move it
// forward and B, queued last, is answered first. The callers of A follow in the order they joined,
// each with its own reference, while the bundle counts one use per asset.
TEST_F(ResourceLoaderTest, ThreeCallersOfOnePathShareOneLoadAtTheFirstPriority) {
  cache.Init(scene.Host());
  Queue("A.txt", kSlow, "first");
  Queue("A.txt", kHigh, "second");
  Queue("A.txt", kMiddle, "third");
  Queue("B.txt", kHigh, "other");
  EXPECT_EQ(cache.Queued(kSlow), 1);
  EXPECT_EQ(cache.Queued(kHigh), 1);
  EXPECT_EQ(cache.Queued(kMiddle), 0);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Callers(), (std::vector<std::string>{"other", "first", "second", "third"}));
  EXPECT_EQ(RefCount("A.txt"), 3);
  EXPECT_EQ(bundles.Count("ui"), 2) << "one use for A, one for B";
  EXPECT_EQ(cache.IdleRecords(), 50);
  EXPECT_EQ(cache.IdleCallBacks(), 100);
}

// Queues are needed only for assets that have to be loaded. A cached one is answered within the
// call, even without a loader, and still gains a reference: 1 from the direct load, 2 after the
// request.
TEST_F(ResourceLoaderTest, CachedAssetsAreAnsweredAtOnceAndSpritesLoadAsSprites) {
  ASSERT_TRUE(cache.LoadResource<TextAsset>(PathOf("A.txt")));
  Queue("A.txt", kMiddle, "before Init");  // no queues yet, but the cache answers
  ASSERT_EQ(Callers(), (std::vector<std::string>{"before Init"}));
  EXPECT_EQ(RefCount("A.txt"), 2);

  cache.Init(scene.Host());
  Object* icon = nullptr;
  cache.AsyncLoadResource(
      PathOf("Icon.png"),
      [&](const std::string&, Object* obj, const std::any& p1, const std::any&, const std::any&) {
        icon = obj;
        EXPECT_EQ(std::any_cast<int>(p1), 7);
      },
      kMiddle, true, 7);
  ASSERT_TRUE(Drain());
  ASSERT_NE(dynamic_cast<Sprite*>(icon), nullptr);
}

// A true result means the whole load was withdrawn. False covers several outcomes: nothing was
// queued, another caller still needs the load, or the request has already started. In the second
// of these the caller is removed all the same, so "one" gets no answer; in the third, "late" is
// answered as usual.
TEST_F(ResourceLoaderTest, CancelWithdrawsOnlyTheCallersOfAQueuedLoad) {
  cache.Init(scene.Host());
  const auto idle = Snapshot();
  auto only = RecordFor("A.txt", "only");
  Queue(*only, "A.txt");
  EXPECT_TRUE(cache.CancleLoad(&only->record));
  EXPECT_EQ(Snapshot(), idle);
  EXPECT_FALSE(cache.CancleLoad(&only->record)) << "nothing queued any more";

  auto one = RecordFor("A.txt", "one");
  auto two = RecordFor("A.txt", "two");
  Queue(*one, "A.txt");
  Queue(*two, "A.txt");
  EXPECT_FALSE(cache.CancleLoad(&one->record));
  auto late = RecordFor("B.txt", "late");
  Queue(*late, "B.txt", kHigh);
  // B is high and A slow, so this frame starts B and leaves A queued.
  Frames(1);  // B's request is in flight
  EXPECT_FALSE(cache.CancleLoad(&late->record));
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Callers(), (std::vector<std::string>{"late", "two"}));
  EXPECT_EQ(RefCount("A.txt"), 1);
  EXPECT_EQ(two->record.m_ResItem, Item("A.txt"));
  EXPECT_FALSE(one->record.m_ResItem);
}

TEST_F(ResourceLoaderTest, AFailedLoadAnswersEveryCallerWithNothingAndKeepsNoCount) {
  cache.Init(scene.Host());
  // With A holding its bundles, they are loaded before and after the failures, so the snapshots
  // compare the use counts the failed loads should have returned.
  ASSERT_TRUE(cache.LoadResource<TextAsset>(PathOf("A.txt")));  // ui and shared stay loaded
  const auto before = Snapshot();
  Queue("Lost.txt", kSlow, "lost 1");
  Queue("Lost.txt", kHigh, "lost 2");
  Queue("Broken.txt", kMiddle, "broken");
  Queue("Nope.txt", kHigh, "unknown");
  auto record = RecordFor("Lost.txt", "record");
  Queue(*record, "Lost.txt");
  test::LogCapture log;
  ASSERT_TRUE(Drain());
  // Three callers share Lost.txt, one of them with a record, and Broken.txt and Nope.txt have one
  // each.
  EXPECT_EQ(answers.size(), 5u);
  for (const auto& a : answers) EXPECT_FALSE(a.loaded) << a.caller;
  EXPECT_TRUE(log.Contains(LogLevel::Error, "ResouceLoad Fail :  " + PathOf("Lost.txt")));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "ResouceItem is null, path: " + PathOf("Nope.txt")));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(record->record.m_ResItem, Item("Lost.txt")) << "the item as found, not cached";
}

// --- mended faults

TEST_F(ResourceLoaderTest, AnAssetCachedWhileItsRecordWaitedIsNotLoadedOrCountedAgain) {
  cache.Init(scene.Host());
  struct Case {
    const char* what;
    int framesBeforeSyncLoad;  // 0: still queued; 1: its request is in flight
  };
  for (const Case& c : {Case{"queued", 0}, Case{"loading", 1}}) {
    answers.clear();
    Queue("A.txt", kHigh);
    Frames(c.framesBeforeSyncLoad);
    // The direct load overtakes the waiting record, which must then find the asset cached and add
    // its caller's reference without taking the bundles again: 2 references, 1 use of each bundle.
    Handle<TextAsset> a = cache.LoadResource<TextAsset>(PathOf("A.txt"));
    ASSERT_TRUE(a) << c.what;
    ASSERT_TRUE(Drain()) << c.what;
    ASSERT_EQ(answers.size(), 1u) << c.what;
    EXPECT_TRUE(answers[0].loaded) << c.what;
    EXPECT_EQ(RefCount("A.txt"), 2) << c.what;
    EXPECT_EQ(bundles.Count("ui"), 1) << c.what << ": one use for one cached asset";
    EXPECT_EQ(bundles.Count("shared"), 1) << c.what;
    ASSERT_TRUE(cache.ReleaseResouce(PathOf("A.txt")));
    // The second release gives back the last reference and drops the asset. A bundle count of -1
    // means unloaded; a use counted twice would have kept it loaded.
    ASSERT_TRUE(cache.ReleaseResouce(PathOf("A.txt"), true));
    EXPECT_EQ(bundles.Count("ui"), -1) << c.what << ": nothing pinned";
  }
}

// The callback asks again for the path that is just being answered. If that request joined the
// list in progress, all four calls would run in one pass; instead it is queued anew, so each call
// comes in a later frame than the last.
TEST_F(ResourceLoaderTest, ACallbackThatAsksAgainForAFailedPathIsAnsweredInALaterPass) {
  cache.Init(scene.Host());
  int calls = 0;
  std::vector<std::int64_t> frames;
  // Captures itself by reference, so the variable has to live until the last answer, which the
  // Drain below sees to.
  OnAsyncObjFinish again = [&](const std::string& path, Object* obj, const std::any&, const std::any&,
                               const std::any&) {
    EXPECT_EQ(obj, nullptr);
    frames.push_back(FrameCount());
    if (++calls < 4) cache.AsyncLoadResource(path, again, kHigh);
  };
  cache.AsyncLoadResource(PathOf("Lost.txt"), again, kHigh);
  Frames(2);
  EXPECT_EQ(calls, 1) << "the new request did not join the list being answered";
  EXPECT_EQ(cache.Waiting(), 1u);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(calls, 4);
  for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i], frames[i - 1]);
}

// Init stops the running loader, whatever stage it is in: A has started and its bundles are
// counted, B and C are still queued, and all of it is given back before the new loader begins.
TEST_F(ResourceLoaderTest, ASecondInitStopsTheFirstLoaderAndDropsItsRecords) {
  cache.Init(scene.Host());
  const auto idle = Snapshot();
  Queue("A.txt", kHigh);
  Frames(1);  // A's request is in flight, its bundle uses counted
  Queue("B.txt", kSlow);
  Queue("C.txt", kSlow);
  cache.Init(scene.Host());
  EXPECT_EQ(Snapshot(), idle) << "no record, no queue entry, no bundle use left behind";
  // Time enough for the old loader to answer, had it survived.
  Frames(5);
  EXPECT_TRUE(answers.empty());

  Queue("B.txt", kSlow);
  Queue("C.txt", kSlow);
  ASSERT_TRUE(Drain());
  ASSERT_EQ(Callers(), (std::vector<std::string>{"B.txt", "C.txt"}));
  // Two loaders running side by side would each take a slow record, and the gap would shrink.
  EXPECT_EQ(answers[1].frame, answers[0].frame + 2) << "one loader: one slow record a pass";
}

// Here Init replaces the very loader that is running the callback. The old one must not touch its
// queues again after the callback returns, so B and its two callers are dropped and C is served by
// the new loader alone.
TEST_F(ResourceLoaderTest, InitFromACallbackHandsOverToTheNewLoader) {
  cache.Init(scene.Host());
  cache.AsyncLoadResource(
      PathOf("A.txt"),
      [&](const std::string&, Object*, const std::any&, const std::any&, const std::any&) {
        answers.push_back({"", "A", true, FrameCount()});
        cache.Init(scene.Host());
      },
      kHigh);
  Queue("B.txt", kHigh, "B");
  Queue("B.txt", kHigh, "B2");
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Callers(), (std::vector<std::string>{"A"})) << "B was dropped by the second Init";
  Queue("C.txt", kHigh);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Callers(), (std::vector<std::string>{"A", "C.txt"}));
  // The idle counts show that neither the dropped requests nor the interrupted one kept a record
  // or callback entry.
  EXPECT_EQ(cache.IdleRecords(), 50);
  EXPECT_EQ(cache.IdleCallBacks(), 100);
}

// The loader runs on a component, so destroying that component's object ends it in the middle of a
// request. What it held must be returned at that moment, because no later frame will do it.
TEST_F(ResourceLoaderTest, DestroyingTheHostWhileARecordLoadsGivesTheRecordBack) {
  SceneObject* hostObject = GetEngine().CreateObject("Loader");
  cache.Init(hostObject->AddComponent<Component>());
  const auto idle = Snapshot();
  Queue("A.txt", kHigh);
  Frames(1);
  GetEngine().Destroy(hostObject);
  // Carries out the destruction without running a frame, so the loader gets no chance to finish A
  // first.
  GetEngine().ApplyPendingDestroys();
  EXPECT_EQ(Snapshot(), idle);

  // The queues still accept requests without a loader; they wait there until the next Init, which
  // discards them.
  Queue("A.txt", kHigh, "after");
  EXPECT_EQ(cache.Waiting(), 1u) << "queued afresh, not joined to a record that never loads";
  cache.Init(scene.Host());
  EXPECT_EQ(cache.Waiting(), 0u) << "a new Init drops what was queued before it";
  Queue("A.txt", kHigh, "after");
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Callers(), (std::vector<std::string>{"after"}));
}

// Each misuse has to be refused before anything is counted or queued, and the log line has to say
// which path was meant.
TEST_F(ResourceLoaderTest, CallerErrorsAreLoggedWithThePathAndChangeNothing) {
  auto record = RecordFor("A.txt", "record");
  auto recordB = RecordFor("B.txt", "record B");
  const std::string b = PathOf("B.txt");
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"before Init", [&] { Queue("B.txt", kHigh); },
       "AsyncLoadResource before ResourceManager.Init: " + b + " is not cached and is not queued"},
      {"record form before Init", [&] { Queue(*recordB, "B.txt"); },
       "AsyncLoadResource before ResourceManager.Init: " + b + " is not cached and is not queued"},
      {"Init without a component", [&] { cache.Init(nullptr); },
       "ResourceManager.Init: no component to run the loader on"},
      {"invalid priority", [&] { Queue("A.txt", LoadResPriority::RES_NUM); },
       "AsyncLoadResource: priority 3 is none of the three queues; " + PathOf("A.txt") + " is not queued"},
      {"invalid record priority", [&] { Queue(*record, "A.txt", static_cast<LoadResPriority>(-1)); },
       "AsyncLoadResource: priority -1 is none of the three queues; " + PathOf("A.txt") + " is not queued"},
      {"no record", [&] { cache.AsyncLoadResource(b, nullptr, OnAsyncFinsih{}, kHigh); },
       "AsyncLoadResource: no object record for " + b + "; nothing is queued"},
      {"cancel without a record", [&] { EXPECT_FALSE(cache.CancleLoad(nullptr)); },
       "CancleLoad: no object record; nothing is withdrawn"},
  };
  // An invalid priority must be refused even for a cached asset: answering from the cache first
  // would raise its count and change the snapshot.
  ASSERT_TRUE(cache.LoadResource<TextAsset>(PathOf("A.txt")));  // a cached asset must not be counted either
  bool initialised = false;
  for (const auto& c : cases) {
    // The case names control the setup: Init runs before the first case whose name does not
    // contain "Init". Cases that need an uninitialised cache must carry that word and stand at the
    // front of the list.
    if (!initialised && std::string_view(c.what).find("Init") == std::string_view::npos) {
      cache.Init(scene.Host());
      initialised = true;
    }
    // Taken after the possible Init, so the comparison covers the faulty call alone.
    const auto before = Snapshot();
    test::LogCapture log;
    c.call();
    EXPECT_EQ(Snapshot(), before) << c.what;
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.line)) << c.what;
  }
  EXPECT_TRUE(answers.empty());
}

// The exception is caught for each callback: the caller after the throwing one is still answered,
// and a later request for B shows the loader still running. The one that threw keeps its reference
// too, which makes 3 for A.
TEST_F(ResourceLoaderTest, AThrowingCallbackStopsNeitherTheOthersNorTheLoader) {
  cache.Init(scene.Host());
  Queue("A.txt", kHigh, "before");
  cache.AsyncLoadResource(
      PathOf("A.txt"),
      [](const std::string&, Object*, const std::any&, const std::any&, const std::any&) {
        throw std::runtime_error("boom");
      },
      kHigh);
  Queue("A.txt", kHigh, "after");
  test::LogCapture log;
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Callers(), (std::vector<std::string>{"before", "after"}));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "asynchronous load of " + PathOf("A.txt") + ": a callback failed: boom"));
  EXPECT_EQ(RefCount("A.txt"), 3);
  Queue("B.txt", kSlow);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Callers().back(), "B.txt");
}

}  // namespace
}  // namespace hotstart
