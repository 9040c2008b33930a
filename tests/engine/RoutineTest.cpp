/*
 * Drives coroutines that are started on a component and resumed by the engine's frames. A routine
 * runs at once up to its first co_await, then goes on when a frame, game time, an operation or
 * another routine lets it. The tests step the frames and a manual clock by hand, so the order of
 * events is exact and no real time passes. They also cover what ends a routine early, an error
 * inside one, and the named delayed calls.
 */
#include <gtest/gtest.h>

#include <deque>

#include <hotstart/core/IoSource.h>
#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>

#include "support/LogCapture.h"

namespace hotstart {
namespace {

// Adds nothing to Component; it only gives the routines something to run on.
struct Host : Component {};

// Completes one queued operation per Poll, like a transfer finishing while the frame waits.
class StepIo final : public IoSource {
 public:
  // The queue and the awaiting routine share the operation, so it stays alive whichever lets go
  // first.
  std::shared_ptr<ManualOperation> Begin() {
    auto op = std::make_shared<ManualOperation>();
    queue_.push_back(op);
    return op;
  }
  void Poll() override {
    if (queue_.empty()) return;
    // This copy of the pointer keeps the operation alive after the pop, until Finish returns.
    auto op = queue_.front();
    queue_.pop_front();
    op->Finish();
  }
  bool Busy() const override { return !queue_.empty(); }
  // Returns at once, so a frame that waits for I/O goes straight to its next poll without
  // sleeping.
  void Wait(double) override { ++waits; }
  int waits = 0;

 private:
  std::deque<std::shared_ptr<ManualOperation>> queue_;
};

class RoutineTest : public ::testing::Test {
 protected:
  // The order of these members matters: the engine is built from the clock and the host from the
  // engine.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Engine engine{clock};
  Host* host = engine.CreateObject("host")->AddComponent<Host>();
};

// The log is held by reference across the waits, so it must outlive the routine.
Routine Steps(std::vector<std::string>& log) {
  log.push_back("first");
  co_await NextFrame{};
  log.push_back("second");
  co_await WaitSeconds{1.0};
  log.push_back("third");
}

TEST_F(RoutineTest, RunsAtOnceUpToTheFirstWaitThenByFrameAndGameTime) {
  std::vector<std::string> log;
  RoutineHandle routine = host->StartRoutine(Steps(log));
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
  // This frame resumes the routine after NextFrame, and the one-second wait starts here. The next
  // frames see 0.6 s, too early, and then 1.2 s, which is past it.
  engine.RunFrame();
  EXPECT_EQ(log.size(), 2u);
  clock->Advance(0.6);
  engine.RunFrame();
  EXPECT_EQ(log.size(), 2u);
  clock->Advance(0.6);
  engine.RunFrame();
  EXPECT_EQ(log.size(), 3u);
  EXPECT_TRUE(routine.Ended());
}

// The operation is taken by value so the coroutine frame owns a share of it while suspended. A
// reference could dangle there.
Routine WaitOn(std::shared_ptr<ManualOperation> op, bool& after) {
  co_await op;
  after = true;
}

TEST_F(RoutineTest, StopsForGoodWhenTheHostIsDeactivatedOrDestroyedButNotWhenDisabled) {
  enum class Action { Deactivate, DestroyHost, DestroyObject, Disable };
  struct Case {
    Action action;
    bool stops;
  };
  for (const Case& c : {Case{Action::Deactivate, true}, Case{Action::DestroyHost, true},
                        Case{Action::DestroyObject, true}, Case{Action::Disable, false}}) {
    SceneObject* object = engine.CreateObject("h");
    auto* h = object->AddComponent<Host>();
    auto op = std::make_shared<ManualOperation>();
    bool after = false;
    RoutineHandle routine = h->StartRoutine(WaitOn(op, after));
    switch (c.action) {
      case Action::Deactivate: object->SetActive(false); break;
      case Action::DestroyHost: engine.Destroy(h); break;
      case Action::DestroyObject: engine.Destroy(object); break;
      case Action::Disable: h->SetEnabled(false); break;
    }
    // This frame comes before Finish so that a destroy has taken effect by then. In the stopping
    // cases Finish must no longer wake the routine.
    engine.RunFrame();
    op->Finish();
    engine.RunFrame();
    // Ended holds in all four cases, whether the routine was stopped or ran to its end; the next
    // two checks tell these apart.
    EXPECT_EQ(routine.Ended(), true) << static_cast<int>(c.action);
    EXPECT_EQ(op->IsAborted(), c.stops) << "the awaited operation is aborted when the routine stops";
    EXPECT_EQ(after, !c.stops) << static_cast<int>(c.action);
  }
}

Routine Child(std::vector<int>& order) {
  order.push_back(1);
  co_await NextFrame{};
  co_await NextFrame{};
  order.push_back(3);
}

Routine Parent(Host* other, std::vector<int>& order) {
  order.push_back(0);
  // The child runs at once to its own first wait and records 1 before the parent suspends; control
  // then returns to the test, which records 2.
  co_await other->StartRoutine(Child(order));
  order.push_back(4);
}

TEST_F(RoutineTest, StartAndWaitAcrossHosts) {
  auto* other = engine.CreateObject("other")->AddComponent<Host>();
  std::vector<int> order;
  RoutineHandle parent = host->StartRoutine(Parent(other, order));
  order.push_back(2);
  // The child needs two frames to reach 3. The parent adds 4 only once the child has ended.
  for (int i = 0; i < 3; ++i) engine.RunFrame();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(parent.Ended());

  // The waiting routine also goes on when the one it waits for is stopped with its host.
  order.clear();
  parent = host->StartRoutine(Parent(other, order));
  other->Owner()->SetActive(false);
  engine.RunFrame();
  // The stopped child never records 3, yet the parent still reaches 4.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 4}));
}

Routine Chain(StepIo& io, int count, int& done) {
  for (int i = 0; i < count; ++i) {
    // Each operation begins only after the one before has finished, so the queue never holds more
    // than one for this routine.
    co_await io.Begin();
    ++done;
  }
}

TEST_F(RoutineTest, AChainOfCompletionsResumesWithinOneFrame) {
  StepIo io;
  engine.AddIoSource(&io);
  int done = 0;
  host->StartRoutine(Chain(io, 50, done));
  // RunFrameFor waits for I/O while the frame has time; the manual clock never runs out.
  engine.RunFrameFor(1e9);
  EXPECT_EQ(done, 50);
  EXPECT_EQ(engine.Time().frameCount, 1);
  // The engine was given the address of a local and outlives it, so the source must be taken out
  // before the test returns.
  engine.RemoveIoSource(&io);
}

Routine Throws(bool& reached) {
  co_await NextFrame{};
  // Set after the wait, so the throw happens inside RunFrame and not in StartRoutine.
  reached = true;
  throw std::runtime_error("bad data");
}

TEST_F(RoutineTest, AnErrorEndsOnlyItsRoutineAndStartingOnAnInactiveHostStartsNothing) {
  test::LogCapture log;
  bool reached = false;
  std::vector<std::string> steps;
  RoutineHandle bad = host->StartRoutine(Throws(reached));
  RoutineHandle good = host->StartRoutine(Steps(steps));
  engine.RunFrame();
  EXPECT_TRUE(reached);
  EXPECT_TRUE(bad.Ended());
  EXPECT_FALSE(good.Ended());
  EXPECT_TRUE(log.ContainsSubstring("routine on 'host' failed:"));
  EXPECT_TRUE(log.ContainsSubstring("bad data"));

  host->Owner()->SetActive(false);
  std::vector<std::string> never;
  RoutineHandle none = host->StartRoutine(Steps(never));
  EXPECT_TRUE(none.Ended());
  // Not even the part before the first wait has run.
  EXPECT_TRUE(never.empty());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot start a routine on 'host': the object is inactive"));
}

TEST_F(RoutineTest, NamedCallsRunOnGameTimeAndCancelByName) {
  int once = 0, repeated = 0;
  host->Invoke(
      "once", [&] { ++once; }, 0.5);
  host->InvokeRepeating(
      "tick", [&] { ++repeated; }, 0.0, 1.0);
  EXPECT_TRUE(host->IsInvoking("tick"));
  // The frame runs before the clock moves, so the five frames see 0, 0.5, 1, 1.5 and 2 s. The
  // single call falls in the second.
  for (int i = 0; i < 5; ++i) {
    engine.RunFrame();
    clock->Advance(0.5);
  }
  EXPECT_EQ(once, 1);
  EXPECT_EQ(repeated, 3);  // at 0, 1 and 2 s
  host->CancelInvoke("tick");
  EXPECT_FALSE(host->IsInvoking("tick"));
  clock->Advance(5);
  engine.RunFrame();
  EXPECT_EQ(repeated, 3);
}

}  // namespace
}  // namespace hotstart
