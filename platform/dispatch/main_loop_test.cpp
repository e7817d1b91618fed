#include "platform/dispatch/main_loop.h"

#include "platform/dispatch/glib_loop_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace platform::dispatch {
namespace {

struct ManualLoop {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  MainLoop loop{MakeManualDriver(clock)};
};

// Collects the task errors reported while it lives.
class ReportedErrors {
 public:
  ReportedErrors()
      : previous_(SetTaskErrorReporter([this](std::string_view name, std::exception_ptr error) {
          std::string what;
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            what = e.what();
          } catch (...) {
          }
          lines.push_back(std::string(name) + ": " + what);
        })) {}
  ~ReportedErrors() { SetTaskErrorReporter(previous_); }
  std::vector<std::string> lines;

 private:
  TaskErrorReporter previous_;
};

TEST(MainLoop, PostedTasksRunInOrderAndThoseTheyPostRunInTheSameIdleRun) {
  ManualLoop m;
  std::vector<int> order;
  m.loop.Post([&] {
    order.push_back(1);
    m.loop.Post([&] { order.push_back(3); });
  });
  m.loop.Post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());  // never on the poster's stack
  EXPECT_EQ(m.loop.RunUntilIdle(), 3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainLoop, TimedTasksRunAtTheirTimeInTimeThenPostingOrder) {
  ManualLoop m;
  std::vector<std::string> fired;
  m.loop.PostAfter(0.5, [&] { fired.push_back("b@" + std::to_string(m.clock->Now())); });
  m.loop.PostAfter(0.25, [&] { fired.push_back("a@" + std::to_string(m.clock->Now())); });
  m.loop.PostAfter(0.5, [&] { fired.push_back("c@" + std::to_string(m.clock->Now())); });
  m.loop.RunUntilIdle();
  EXPECT_TRUE(fired.empty());
  m.loop.AdvanceBy(0.3);
  EXPECT_EQ(fired, (std::vector<std::string>{"a@0.250000"}));
  m.loop.AdvanceBy(1);
  EXPECT_EQ(fired, (std::vector<std::string>{"a@0.250000", "b@0.500000", "c@0.500000"}));
  EXPECT_DOUBLE_EQ(m.clock->Now(), 1.3);
}

TEST(MainLoop, CancelledTasksNeverRun) {
  ManualLoop m;
  int runs = 0;
  const auto now = m.loop.Post([&] { ++runs; });
  const auto later = m.loop.PostAfter(1, [&] { ++runs; });
  m.loop.Cancel(now);
  m.loop.Cancel(later);
  m.loop.Cancel(12345);  // unknown: nothing
  m.loop.AdvanceBy(2);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(m.loop.PendingCount(), 0u);
}

TEST(MainLoop, AnExceptionOutOfATaskIsReportedByNameAndTheLoopGoesOn) {
  ReportedErrors errors;
  ManualLoop m;
  int after = 0;
  m.loop.Post([] { throw std::runtime_error("boom"); }, "load thumbnails");
  m.loop.PostAfter(1, [] { throw 42; }, "toast timer");
  m.loop.Post([&] { ++after; });
  m.loop.AdvanceBy(1);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(errors.lines, (std::vector<std::string>{"load thumbnails: boom", "toast timer: "}));
}

TEST(MainLoop, ATaskPostedForAnObjectAlreadyGoneDoesNothing) {
  ManualLoop m;
  int calls = 0;
  auto target = std::make_shared<int>(7);
  m.loop.PostFor(target, [&](int& value) { calls += value; });
  m.loop.PostAfterFor(1, target, [&](int& value) { calls += value; });
  m.loop.RunUntilIdle();
  EXPECT_EQ(calls, 7);
  target.reset();
  m.loop.AdvanceBy(2);
  EXPECT_EQ(calls, 7);
}

TEST(MainLoop, SyncOntoTheLoopFromItsOwnThreadFailsInsteadOfDeadlocking) {
  ManualLoop m;
  EXPECT_TRUE(m.loop.IsCurrent());
  EXPECT_THROW(m.loop.Sync([] {}), InvariantError);
}

TEST(MainLoop, OtherThreadsPostAndSyncOntoIt) {
  MainLoop loop;  // the blocking driver
  std::vector<int> seen;
  std::thread worker([&] {
    EXPECT_FALSE(loop.IsCurrent());
    loop.Sync([&] { seen.push_back(1); });
    loop.Post([&] {
      seen.push_back(2);
      loop.Quit();
    });
  });
  loop.Run();
  worker.join();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(MainLoop, ManualRunAdvancesToEachTimedTaskUntilNoneIsLeft) {
  ManualLoop m;
  int fired = 0;
  m.loop.PostAfter(5, [&] {
    ++fired;
    m.loop.PostAfter(5, [&] { ++fired; });
  });
  m.loop.Run();
  EXPECT_EQ(fired, 2);
  EXPECT_DOUBLE_EQ(m.clock->Now(), 10);
}

TEST(MainLoop, AdvanceByNeedsTheManualDriver) {
  MainLoop loop;
  EXPECT_THROW(loop.AdvanceBy(1), InvariantError);
}

TEST(MainLoop, ScopedMainInstallsTheProcessLoop) {
  ManualLoop m;
  {
    MainLoop::ScopedMain main(m.loop);
    EXPECT_EQ(&MainLoop::Main(), &m.loop);
    EXPECT_TRUE(MainLoop::IsMainThread());
    bool off_main = true;
    std::thread([&] { off_main = !MainLoop::IsMainThread(); }).join();
    EXPECT_TRUE(off_main);
  }
  EXPECT_NE(&MainLoop::Main(), &m.loop);
}

// In a fresh process (the death test runs the program again), a worker
// that asks for the process's loop first does not make its own thread the
// main one.
TEST(MainLoop, TheFallbackLoopBelongsToTheMainThreadWhoeverAsksFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool worker_main = true;
        std::thread([&] { worker_main = MainLoop::IsMainThread(); }).join();
        std::exit(!worker_main && MainLoop::IsMainThread() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A worker still posting while the process exits (a folder listing that
// ends after the window closed) finds the process's loop alive: the
// fallback loop outlives the statics torn down at exit.
TEST(MainLoop, AWorkerPostingWhileTheProcessExitsFindsTheLoopAlive) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> posting{false};
        std::thread([&posting] {
          // Bounded: the process ends long before, once exit is done.
          for (int i = 0; i < 50'000'000; ++i) {
            MainLoop::Main().Post([] {}, "posted at exit");
            posting = true;
          }
        }).detach();
        while (!posting) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// What the driver below saw, kept outside it: the driver may be gone
// while its Wake still runs (the fault the test is for).
struct HeldWake {
  std::mutex mutex;
  std::condition_variable changed;
  bool waking = false, released = false, woken = false, destroyed = false;
  bool destroyed_while_waking = false;
};
HeldWake* held_wake = nullptr;

// A driver whose Wake holds the posting thread until the test releases it.
class HoldingDriver final : public LoopDriver {
 public:
  ~HoldingDriver() override {
    std::lock_guard<std::mutex> lock(held_wake->mutex);
    held_wake->destroyed = true;
    held_wake->destroyed_while_waking = held_wake->waking && !held_wake->woken;
    held_wake->changed.notify_all();
  }
  double Now() const override { return 0; }
  void Run(MainLoop&) override {}
  void Quit() override {}
  void Wake() override {
    HeldWake& h = *held_wake;
    std::unique_lock<std::mutex> lock(h.mutex);
    h.waking = true;
    h.changed.notify_all();
    h.changed.wait(lock, [&] { return h.released; });
    h.woken = true;
  }
};

TEST(MainLoop, ALoopDestroyedWhileAWorkerPostsKeepsItsDriverUntilTheWakeEnds) {
  HeldWake h;
  held_wake = &h;
  auto* loop = new MainLoop(std::make_unique<HoldingDriver>());
  std::thread worker([&] { loop->Post([] {}, "late listing"); });
  {
    std::unique_lock<std::mutex> lock(h.mutex);
    h.changed.wait(lock, [&] { return h.waking; });
  }
  // The loop goes while the worker's post is waking its driver. The wake
  // is let go once the driver has gone, or after a moment: a destructor
  // that let the driver go at once has done so by then, one that waits
  // for the wake waits for this release.
  std::thread releasing([&] {
    std::unique_lock<std::mutex> lock(h.mutex);
    h.changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return h.destroyed; });
    h.released = true;
    h.changed.notify_all();
  });
  delete loop;
  worker.join();
  releasing.join();
  EXPECT_TRUE(h.woken);
  EXPECT_TRUE(h.destroyed);
  EXPECT_FALSE(h.destroyed_while_waking);
  held_wake = nullptr;
}

TEST(MainLoop, WithoutGLibNoGLibDriverIsMade) {
  GLibLoopLibrary table;
  std::string error;
  EXPECT_FALSE(
      LibraryTable<GLibLoopLibrary>::load("libanl.so.1", &BindGLibLoopLibrary, table, error));
  EXPECT_EQ(error, "libanl.so.1: no symbol g_main_context_ref");

  GLibLoopLibraryTable().reloadForTesting("libfolivo-no-such-glib.so.0");
  try {
    MakeGLibDriver();
    ADD_FAILURE() << "a driver without GLib";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("GLib's main loop not available: "), std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("libfolivo-no-such-glib.so.0"), std::string::npos)
        << e.what();
  }
  GLibLoopLibraryTable().reloadForTesting(kGLibSoname);
  EXPECT_NE(MakeGLibDriver(), nullptr);
}

TEST(MainLoop, GLibDriverRunsTasksFromTheContext) {
  auto clock = std::make_shared<ManualClock>();
  MainLoop loop(MakeGLibDriver(nullptr, clock));
  std::vector<int> seen;
  loop.Post([&] { seen.push_back(1); });
  loop.PostAfter(1, [&] {
    seen.push_back(3);
    loop.Quit();
  });
  loop.Post([&] {
    seen.push_back(2);
    loop.Quit();
  });
  loop.Run();  // GLib waits on the clock; the manual one does not move
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  clock->Advance(1);
  loop.Run();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  // A task from another thread wakes the context.
  std::thread worker([&] {
    loop.Post([&] {
      seen.push_back(4);
      loop.Quit();
    });
  });
  loop.Run();
  worker.join();
  EXPECT_EQ(seen.back(), 4);
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
}  // namespace platform::dispatch
