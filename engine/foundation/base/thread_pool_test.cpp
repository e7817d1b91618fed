/*
 * Checks the pool through its public calls: task order, waiting with and without a threshold,
 * resizing, throwing tasks, shutdown and waiting from an engine thread. Plain variables written by
 * tasks are read only after wait returns, because the monitor it shares with the workers orders
 * those writes before the read.
 */
#include "engine/foundation/base/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <stdexcept>
#include <vector>

#include "engine/foundation/base/context_lock.h"
#include "tests/support/guarded_thread.h"

namespace mvk {
namespace {

using folivo::testing::GuardedThread;

TEST(ThreadPool, OneWorkerRunsTasksInTheOrderScheduled) {
  thread_pool pool(1);
  std::vector<int> order;  // touched by the one worker only
  for (int i = 0; i < 100; ++i) pool.schedule([&order, i] { order.push_back(i); });
  pool.wait();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(ThreadPool, WaitOnAnIdlePoolReturnsAtOnce) {
  thread_pool pool(2);
  GuardedThread waiter([&] { pool.wait(0); });
  waiter.JoinOrAbort();
}

TEST(ThreadPool, WaitWithAThresholdLeavesThatManyTasks) {
  thread_pool pool(1);
  std::latch release(1);
  std::atomic<int> done{0};
  pool.schedule([&] {
    release.wait();
    ++done;
  });
  for (int i = 0; i < 3; ++i) pool.schedule([&] { ++done; });
  // The first task is held by the latch, so one running plus three queued, or four queued if the
  // worker has not begun, gives 4 either way and the wait returns with nothing done.
  GuardedThread waiter([&] { pool.wait(4); });  // four tasks pending or running
  waiter.JoinOrAbort();
  EXPECT_EQ(done, 0);
  release.count_down();
  pool.wait(0);
  EXPECT_EQ(done, 4);
}

TEST(ThreadPool, ShrinkingEndsTheSurplusWorkers) {
  thread_pool pool(4);
  ASSERT_TRUE(pool.resize(1));
  // A worker compares target_ with worker_count_ before it takes a task, so the first three to get
  // the monitor end and only the fourth reaches the queue.
  std::set<boost::thread::id> ids;  // one worker left, so no lock needed
  for (int i = 0; i < 50; ++i) pool.schedule([&] { ids.insert(boost::this_thread::get_id()); });
  pool.wait();
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_EQ(pool.size(), 1u);
  ASSERT_TRUE(pool.resize(3));
  // Workers are counted when resize creates them, not when they first run, so the size is exact at
  // once.
  EXPECT_EQ(pool.size(), 3u);
}

TEST(ThreadPool, ATaskThatThrowsDoesNotCostAWorker) {
  thread_pool pool(1);
  bool ran = false;
  pool.schedule([] { throw std::runtime_error("task failed"); });
  // boost::thread_interrupted does not derive from std::exception, so this passes only because the
  // worker catches everything.
  pool.schedule([] { throw boost::thread_interrupted(); });
  pool.schedule([&] { ran = true; });
  pool.wait();
  EXPECT_TRUE(ran);
  EXPECT_EQ(pool.size(), 1u);
}

TEST(ThreadPool, DestructionRunsEveryQueuedTask) {
  std::atomic<int> done{0};
  {
    thread_pool pool(2);
    // The counter is declared outside the block and so outlives the pool, whose destructor still
    // runs tasks that use it.
    for (int i = 0; i < 20; ++i) pool.schedule([&] { ++done; });
  }
  EXPECT_EQ(done, 20);
}

// A task that needs the engine can run while an engine thread waits for it.
TEST(ThreadPool, EngineThreadWaitsOutsideTheEngine) {
  thread_pool pool(2);
  bool task_ran = false;
  GuardedThread engine_thread([&] {
    morvane::ContextLock lock;
    pool.schedule([&] {
      morvane::ContextLock task_lock;
      task_ran = true;
    });
    pool.wait();  // would deadlock if it kept the engine
    EXPECT_TRUE(task_ran);
    EXPECT_NE(morvane::GetTimeSliceBudget(), nullptr);  // back in the engine
  });
  engine_thread.JoinOrAbort();
}

TEST(ThreadPool, ProcessPoolHasAWorkerPerProcessor) {
  mvk::thread_pool& pool = morvane::GetGlobalThreadPool();
  EXPECT_GE(pool.size(), 1u);
  EXPECT_EQ(pool.size(), morvane::ProcessorCount());
  EXPECT_EQ(morvane::ProcessorCount(), std::max(1u, boost::thread::hardware_concurrency()));
  std::atomic<bool> ran{false};
  pool.schedule([&] { ran = true; });
  pool.wait();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace mvk
