#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>
#include <sched.h>

#include <hotstart/engine/Engine.h>
#include <hotstart/platform/WorkerPool.h>

namespace hotstart {
namespace {

using namespace std::chrono_literals;

struct Host : Component {
  int updates = 0;
  void Update() override { ++updates; }
};

// Every index runs once, on no more threads than the pool has, each thread with one buffer.
TEST(WorkerPoolTest, RunsEveryIndexOnceWithABufferPerThread) {
  WorkerPool pool(3);
  std::vector<int> runs(500);
  std::mutex mutex;
  std::map<std::thread::id, std::set<const void*>> buffers;
  auto batch = pool.Run(runs.size(), [&](std::size_t i, std::vector<std::uint8_t>& buffer) {
    ++runs[i];
    std::lock_guard lock(mutex);
    buffers[std::this_thread::get_id()].insert(&buffer);
  });
  batch->WaitAll();
  EXPECT_TRUE(batch->IsDone());
  EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), 500);
  EXPECT_LE(buffers.size(), 3u);
  EXPECT_EQ(buffers.count(std::this_thread::get_id()), 0u) << "a job ran on the caller's thread";
  for (const auto& [thread, seen] : buffers) EXPECT_EQ(seen.size(), 1u);

  auto none = pool.Run(0, [](std::size_t, std::vector<std::uint8_t>&) { ADD_FAILURE(); });
  EXPECT_TRUE(none->IsDone());
}

// A routine waiting on a batch lets the frames go on and resumes once the last job ended.
Routine AwaitBatch(std::shared_ptr<WorkerBatch> batch, bool& resumed) {
  co_await batch;
  resumed = true;
}

TEST(WorkerPoolTest, ARoutineWaitsWhileTheFramesGoOn) {
  Engine engine;
  Host* host = engine.CreateObject("host")->AddComponent<Host>();
  WorkerPool pool(2);
  std::atomic<int> ended = 0;
  auto batch = pool.Run(4, [&](std::size_t, std::vector<std::uint8_t>&) {
    std::this_thread::sleep_for(50ms);
    ++ended;
  });
  bool resumed = false;
  host->StartRoutine(AwaitBatch(batch, resumed));
  ASSERT_TRUE(engine.RunUntil([&] { return resumed; }, 20));
  EXPECT_EQ(ended.load(), 4);
  EXPECT_GE(host->updates, 2) << "the wait held the frame";
}

// Dropping a batch skips the jobs not taken and waits for those running, so what they use
// may go right after.
TEST(WorkerPoolTest, DroppingABatchSkipsTheRestAndWaitsForTheRunningJobs) {
  WorkerPool pool(1);
  std::atomic<int> started = 0;
  std::atomic<int> running = 0;
  auto batch = pool.Run(100, [&](std::size_t, std::vector<std::uint8_t>&) {
    ++started;
    ++running;
    std::this_thread::sleep_for(20ms);
    --running;
  });
  while (started.load() == 0) std::this_thread::sleep_for(1ms);
  batch->Abort();
  EXPECT_EQ(running.load(), 0);
  EXPECT_TRUE(batch->IsAborted());
  const int after = started.load();
  EXPECT_LT(after, 100);
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(started.load(), after);

  auto second = pool.Run(10, [&](std::size_t, std::vector<std::uint8_t>&) { ++started; });
  second.reset();  // dropped unawaited: the same
  auto third = pool.Run(1, [&](std::size_t, std::vector<std::uint8_t>&) {});
  third->WaitAll();
  EXPECT_TRUE(third->IsDone());
}

// As many threads as cores, at most 8; one on a one-core machine.
TEST(WorkerPoolTest, OneThreadPerCoreUpToEight) {
  cpu_set_t saved;
  ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
  const unsigned all = WorkerPool::DefaultThreads();
  EXPECT_EQ(all, std::min(8u, static_cast<unsigned>(CPU_COUNT(&saved))));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(WorkerPool::DefaultThreads(), 1u);
  ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
}  // namespace hotstart
