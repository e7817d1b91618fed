// The main loop: tasks posted now or for later, run one at a time on the
// loop's thread (the thread that made it). Views, controllers, timers and
// animations all live on it.
//
// The loop runs tasks; a driver waits between them. Three drivers:
// - its own (MakeBlockingDriver): a condition variable over the platform's
//   steady clock, for programs without another event loop;
// - GLib's (MakeGLibDriver): the loop is a source of a GLib main context,
//   so a GTK window's events and our tasks interleave on one thread;
// - the manual clock (MakeManualDriver): time moves only through
//   AdvanceBy, stepping from one due task to the next, so tests see
//   timers, animations and deceleration at exact times.
//
// A task posted for an object that may go first takes it weakly (Weakly
// in executor.h, or PostFor): once the object is gone it does nothing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/dispatch/executor.h"
#include "platform/repeating_timer.h"

namespace platform::dispatch {

class MainLoop;

// Waits between a loop's tasks, in a time of its own.
class LoopDriver {
 public:
  virtual ~LoopDriver() = default;
  // Seconds, never decreasing.
  virtual double Now() const = 0;
  // Runs the loop until Quit: dispatches due tasks and waits for the next.
  virtual void Run(MainLoop& loop) = 0;
  virtual void Quit() = 0;
  // Called from any thread when a task was posted: a waiting driver wakes.
  virtual void Wake() = 0;
  // The manual clock this driver keeps, if any.
  virtual ManualClock* manual_clock() { return nullptr; }
  // Called once, on the loop's thread, when the loop takes the driver.
  virtual void Attach(MainLoop& loop) {}
};

std::unique_ptr<LoopDriver> MakeBlockingDriver(std::shared_ptr<MonotonicClock> clock = SteadyClock());
// Waits by moving the clock to the next due task (Run ends when no task is
// left to run).
std::unique_ptr<LoopDriver> MakeManualDriver(std::shared_ptr<ManualClock> clock);
// context: a GMainContext (null: the thread-default one); clock: GLib's
// waits are computed on it. Throws std::runtime_error when GLib cannot be
// loaded.
std::unique_ptr<LoopDriver> MakeGLibDriver(void* context = nullptr,
                                           std::shared_ptr<MonotonicClock> clock = SteadyClock());

class MainLoop final : public Executor {
 public:
  using TaskId = std::uint64_t;
  static constexpr double kNever = std::numeric_limits<double>::infinity();

  explicit MainLoop(std::unique_ptr<LoopDriver> driver = MakeBlockingDriver());
  ~MainLoop() override;
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // The process's main loop: the one installed by ScopedMain, else one
  // with the blocking driver made on first use, whose thread is the
  // process's main thread whichever thread used it first.
  static MainLoop& Main();
  // Whether the caller runs on the main loop's thread.
  static bool IsMainThread();
  // Makes a loop the process's main loop for a scope (tests, programs).
  class ScopedMain {
   public:
    explicit ScopedMain(MainLoop& loop);
    ~ScopedMain();
    ScopedMain(const ScopedMain&) = delete;
    ScopedMain& operator=(const ScopedMain&) = delete;

   private:
    MainLoop* previous_;
  };

  // From any thread. Post runs the task once the tasks before it have run;
  // PostAfter once delay seconds have passed (in posting order among equal
  // times). Cancel of a task that ran or is unknown does nothing.
  TaskId Post(std::function<void()> task, std::string name = "posted task");
  TaskId PostAfter(double delay, std::function<void()> task, std::string name = "timed task");
  void Cancel(TaskId id);
  // A task for target: nothing once the target is gone.
  template <class T, class Fn>
  TaskId PostFor(const std::shared_ptr<T>& target, Fn fn, std::string name = "posted task") {
    return Post(Weakly(target, std::move(fn)), std::move(name));
  }
  template <class T, class Fn>
  TaskId PostAfterFor(double delay, const std::shared_ptr<T>& target, Fn fn,
                      std::string name = "timed task") {
    return PostAfter(delay, Weakly(target, std::move(fn)), std::move(name));
  }

  void Async(std::function<void()> task, std::string name = "task") override {
    Post(std::move(task), std::move(name));
  }
  // Code on the loop's thread runs on the main loop.
  bool IsCurrent() const override;
  bool IsLoopThread() const { return std::this_thread::get_id() == thread_; }

  double Now() const { return driver_->Now(); }
  // Runs every task due now, and those they post that are due now, until
  // none is left; the number run. On the loop's thread only.
  int RunUntilIdle();
  // Manual driver only (else InvariantError): moves time on by seconds,
  // stopping at each due task's time to run what is due, then runs what is
  // due at the end.
  void AdvanceBy(double seconds);
  // Runs the loop through its driver until Quit.
  void Run();
  void Quit();

  // The driver's side: runs the tasks due now (those posted meanwhile wait
  // for the next round); the number run.
  int DispatchDue();
  // The time of the earliest task: Now() or earlier when one is due, kNever
  // when none is waiting.
  double NextDueTime() const;
  bool HasDueTask() const { return NextDueTime() <= Now(); }
  // Tasks waiting (due or not).
  std::size_t PendingCount() const;

 private:
  MainLoop(std::unique_ptr<LoopDriver> driver, std::thread::id thread);

  struct Task {
    TaskId id;
    std::string name;
    std::function<void()> fn;
  };

  // Wakes the driver for a post, unless the loop is going; the loop does
  // not let its driver go while a post is waking it.
  void WakeForPost();

  std::unique_ptr<LoopDriver> driver_;
  std::thread::id thread_;
  mutable std::mutex mutex_;
  // Posts from other threads waking the driver, which the destructor waits
  // out (a worker may post to the loop it found installed while the loop
  // is being destroyed).
  int waking_ = 0;
  std::condition_variable woken_;
  TaskId next_id_ = 1;
  std::deque<Task> ready_;
  // By (due time, id): equal times run in posting order.
  std::map<std::pair<double, TaskId>, Task> timed_;
};

}  // namespace platform::dispatch
