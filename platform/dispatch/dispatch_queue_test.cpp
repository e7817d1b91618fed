#include "platform/dispatch/dispatch_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/main_loop.h"

namespace platform::dispatch {
namespace {

TEST(DispatchQueue, SerialQueueRunsTasksOneAtATimeInOrder) {
  std::vector<int> order;
  {
    DispatchQueue queue("serial");
    for (int i = 0; i < 100; ++i) queue.Async([&order, i] { order.push_back(i); });
  }  // the destructor finishes what was given
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(DispatchQueue, ConcurrentQueueRunsTasksAtOnce) {
  DispatchQueue queue("concurrent", DispatchQueue::Kind::kConcurrent, 3);
  // Three tasks that each wait for the other two: only concurrency ends them.
  Semaphore arrived(0);
  Semaphore release(0);
  DispatchGroup group;
  for (int i = 0; i < 3; ++i) {
    group.Async(queue, [&] {
      arrived.Signal();
      release.Wait();
    });
  }
  for (int i = 0; i < 3; ++i) arrived.Wait();
  EXPECT_FALSE(group.Wait(0));
  for (int i = 0; i < 3; ++i) release.Signal();
  EXPECT_TRUE(group.Wait());
}

TEST(DispatchQueue, SyncReturnsTheTasksEffectAndItsException) {
  DispatchQueue queue("serial");
  int value = 0;
  queue.Sync([&] { value = 5; });
  EXPECT_EQ(value, 5);
  EXPECT_THROW(queue.Sync([] { throw std::runtime_error("inside"); }), std::runtime_error);
}

TEST(DispatchQueue, SyncOntoTheQueueOneRunsOnFailsInsteadOfDeadlocking) {
  DispatchQueue a("a");
  DispatchQueue b("b");
  std::atomic<int> failures{0};
  a.Sync([&] {
    try {
      a.Sync([] {});
    } catch (const InvariantError&) {
      ++failures;
    }
    // Through another queue: b's task runs for a's, which waits on it.
    b.Sync([&] {
      try {
        a.Sync([] {});
      } catch (const InvariantError&) {
        ++failures;
      }
    });
  });
  EXPECT_EQ(failures.load(), 2);
}

TEST(DispatchQueue, AnExceptionOutOfAnAsyncTaskIsReportedAndTheQueueGoesOn) {
  std::vector<std::string> names;
  std::mutex mutex;
  auto previous = SetTaskErrorReporter([&](std::string_view name, std::exception_ptr) {
    std::lock_guard<std::mutex> lock(mutex);
    names.emplace_back(name);
  });
  int after = 0;
  {
    DispatchQueue queue("serial");
    queue.Async([] { throw std::runtime_error("x"); }, "decode page");
    queue.Async([&] { ++after; });
  }
  SetTaskErrorReporter(previous);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(names, (std::vector<std::string>{"decode page"}));
}

TEST(DispatchGroup, NotifyRunsOnceWhenTheLastTaskLeaves) {
  auto clock = std::make_shared<ManualClock>();
  MainLoop loop(MakeManualDriver(clock));
  DispatchGroup group;
  int notified = 0;
  group.Enter();
  group.Enter();
  group.Notify(loop, [&] { ++notified; });
  group.Leave();
  loop.RunUntilIdle();
  EXPECT_EQ(notified, 0);
  group.Leave();
  loop.RunUntilIdle();
  EXPECT_EQ(notified, 1);
  group.Notify(loop, [&] { ++notified; });  // empty now: runs soon
  loop.RunUntilIdle();
  EXPECT_EQ(notified, 2);
  EXPECT_THROW(group.Leave(), InvariantError);
}

TEST(Semaphore, CountsSignalsAndTimesOut) {
  Semaphore semaphore(1);
  EXPECT_TRUE(semaphore.Wait(0));
  EXPECT_FALSE(semaphore.Wait(0));
  semaphore.Signal();
  semaphore.Signal();
  EXPECT_TRUE(semaphore.Wait(0));
  EXPECT_TRUE(semaphore.Wait(0));
}

// A waiter owns its semaphore and may destroy it the moment Wait returns,
// while the signalling thread is still inside Signal (the sanitizers see a
// use after free when Signal touches it after the value is visible).
TEST(Semaphore, AWaiterMayDestroyItAsSoonAsWaitReturns) {
  for (int i = 0; i < 2000; ++i) {
    auto semaphore = std::make_unique<Semaphore>();
    std::thread signaller([s = semaphore.get()] { s->Signal(); });
    semaphore->Wait();
    semaphore.reset();
    signaller.join();
  }
}

TEST(OnceFlag, RunsTheInitialiserOnceAcrossThreads) {
  OnceFlag once;
  std::atomic<int> runs{0};
  {
    DispatchQueue queue("concurrent", DispatchQueue::Kind::kConcurrent, 4);
    for (int i = 0; i < 50; ++i) queue.Async([&] { once.Run([&] { ++runs; }); });
  }
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace platform::dispatch
