/*
 * Ready tasks wait in a deque and timed ones in a map ordered by due time; DispatchDue gathers
 * those that are due and runs them with the lock released. A driver has the due tasks run, asks
 * NextDueTime how long to wait, then sleeps or moves a manual clock. The loop's mutex guards both
 * containers and the driver pointer, so a post can meet the destructor. An atomic pointer holds
 * the loop that Main returns while one is installed.
 */
#include "platform/dispatch/main_loop.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace platform::dispatch {
namespace {

std::atomic<MainLoop*>& InstalledMain() {
  static std::atomic<MainLoop*> loop{nullptr};
  return loop;
}

class BlockingDriver final : public LoopDriver {
 public:
  explicit BlockingDriver(std::shared_ptr<MonotonicClock> clock)
      : clock_(clock ? std::move(clock) : SteadyClock()) {}
  double Now() const override { return clock_->Now(); }
  void Run(MainLoop& loop) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = false;
    }
    for (;;) {
      loop.DispatchDue();
      std::unique_lock<std::mutex> lock(mutex_);
      if (quit_) return;
      // A post may come after DispatchDue and before this lock, when nobody is waiting for the
      // notification. The flag remembers it, and the loop looks again instead of sleeping.
      if (woken_) {
        woken_ = false;
        continue;
      }
      // NextDueTime takes the loop's mutex while the driver's is held. The order must stay driver,
      // then loop, so Wake must not be called with the loop's mutex held.
      const double next = loop.NextDueTime();
      if (next == MainLoop::kNever) {
        wake_.wait(lock, [&] { return woken_ || quit_; });
      } else {
        const double wait = next - clock_->Now();
        // A long wait is cut to an hour and then worked out afresh: a task due in 5000 seconds is
        // waited for in 3600 and then 1400.
        if (wait > 0)
          wake_.wait_for(lock, std::chrono::duration<double>(std::min(wait, 3600.0)),
                         [&] { return woken_ || quit_; });
      }
      woken_ = false;
      if (quit_) return;
    }
  }
  void Quit() override {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    wake_.notify_all();
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    wake_.notify_all();
  }

 private:
  std::shared_ptr<MonotonicClock> clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool quit_ = false;
};

class ManualDriver final : public LoopDriver {
 public:
  explicit ManualDriver(std::shared_ptr<ManualClock> clock)
      : clock_(clock ? std::move(clock) : std::make_shared<ManualClock>()) {}
  double Now() const override { return clock_->Now(); }
  void Run(MainLoop& loop) override {
    quit_ = false;
    while (!quit_) {
      loop.RunUntilIdle();
      if (quit_) return;
      const double next = loop.NextDueTime();
      if (next == MainLoop::kNever) return;  // nothing left would ever run
      if (next > clock_->Now()) clock_->Advance(next - clock_->Now());
    }
  }
  void Quit() override { quit_ = true; }
  void Wake() override {}
  ManualClock* manual_clock() override { return clock_.get(); }

 private:
  std::shared_ptr<ManualClock> clock_;
  bool quit_ = false;
};

}  // namespace

std::unique_ptr<LoopDriver> MakeBlockingDriver(std::shared_ptr<MonotonicClock> clock) {
  return std::make_unique<BlockingDriver>(std::move(clock));
}

std::unique_ptr<LoopDriver> MakeManualDriver(std::shared_ptr<ManualClock> clock) {
  return std::make_unique<ManualDriver>(std::move(clock));
}

MainLoop::MainLoop(std::unique_ptr<LoopDriver> driver) : MainLoop(std::move(driver), std::this_thread::get_id()) {}

MainLoop::MainLoop(std::unique_ptr<LoopDriver> driver, std::thread::id thread)
    : driver_(driver ? std::move(driver) : MakeBlockingDriver()), thread_(thread) {
  driver_->Attach(*this);
}

MainLoop::~MainLoop() {
  MainLoop* self = this;
  // Clears the installed pointer only if it still names this loop; another loop installed
  // meanwhile stays.
  InstalledMain().compare_exchange_strong(self, nullptr);
  // The driver goes first: a GLib source must stop calling into the loop.
  // A post waking it meanwhile ends before it goes; later ones find none.
  std::unique_ptr<LoopDriver> driver;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    driver = std::move(driver_);
    woken_.wait(lock, [&] { return waking_ == 0; });
  }
  driver.reset();
}

void MainLoop::WakeForPost() {
  LoopDriver* driver = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!driver_) return;
    driver = driver_.get();
    // Counted before the lock is released, which keeps the driver alive for the Wake below: the
    // destructor waits for zero before dropping it.
    ++waking_;
  }
  driver->Wake();
  std::lock_guard<std::mutex> lock(mutex_);
  // Notified under the lock, so the destructor cannot go on and end woken_ while notify_all still
  // uses it.
  if (--waking_ == 0) woken_.notify_all();
}

// Read during static initialisation, which runs on the process's main
// thread: the fallback loop belongs to that thread whichever thread first
// asks for it, so a worker that posts early does not make itself "main".
const std::thread::id kProcessMainThread = std::this_thread::get_id();

MainLoop& MainLoop::Main() {
  if (MainLoop* loop = InstalledMain().load()) return *loop;
  // Never destroyed: workers may still post while the process exits, after
  // the statics made before their first post have gone.
  static MainLoop* const fallback = new MainLoop(MakeBlockingDriver(), kProcessMainThread);
  return *fallback;
}

bool MainLoop::IsMainThread() { return Main().IsLoopThread(); }

MainLoop::ScopedMain::ScopedMain(MainLoop& loop) : previous_(InstalledMain().exchange(&loop)) {}

// Each scope puts back the loop it found, so nested scopes have to end in the reverse order of
// their making.
MainLoop::ScopedMain::~ScopedMain() { InstalledMain().store(previous_); }

MainLoop::TaskId MainLoop::Post(std::function<void()> task, std::string name) {
  TaskId id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = next_id_++;
    ready_.push_back({id, std::move(name), std::move(task)});
  }
  WakeForPost();
  return id;
}

MainLoop::TaskId MainLoop::PostAfter(double delay, std::function<void()> task, std::string name) {
  if (!(delay > 0)) delay = 0;  // NaN and negative delays: due now
  TaskId id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = next_id_++;
    // A loop that is going runs nothing more.
    if (!driver_) return id;
    // The id in the key keeps equal due times apart: two tasks due at 5.0 with ids 7 and 8 are
    // both kept, and 7 runs first.
    timed_.emplace(std::make_pair(driver_->Now() + delay, id),
                   Task{id, std::move(name), std::move(task)});
  }
  WakeForPost();
  return id;
}

void MainLoop::Cancel(TaskId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = ready_.begin(); it != ready_.end(); ++it) {
    if (it->id == id) {
      ready_.erase(it);
      return;
    }
  }
  for (auto it = timed_.begin(); it != timed_.end(); ++it) {
    if (it->first.second == id) {
      timed_.erase(it);
      return;
    }
  }
}

// The loop's thread counts even between tasks: a Sync from it onto the loop would block the one
// thread that could run the task.
bool MainLoop::IsCurrent() const { return IsLoopThread() || Executor::IsCurrent(); }

int MainLoop::DispatchDue() {
  std::deque<Task> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const double now = driver_->Now();
    // Timed tasks that came due join the ready ones in time order.
    while (!timed_.empty() && timed_.begin()->first.first <= now) {
      ready_.push_back(std::move(timed_.begin()->second));
      timed_.erase(timed_.begin());
    }
    // Swapped out so that tasks run without the lock and may post. With A ready, B due at 3 and C
    // at 4, a call at 5 runs A, B, C; what they post goes into the emptied deque.
    due.swap(ready_);
  }
  for (const Task& task : due) RunTask(task.fn, task.name);
  return static_cast<int>(due.size());
}

int MainLoop::RunUntilIdle() {
  if (!IsLoopThread()) throw InvariantError("the main loop runs on its own thread only");
  int total = 0;
  // Stops at the first round that runs nothing, so a task that keeps posting itself without delay
  // keeps this from returning.
  for (int ran; (ran = DispatchDue()) > 0;) total += ran;
  return total;
}

void MainLoop::AdvanceBy(double seconds) {
  ManualClock* clock = driver_->manual_clock();
  if (!clock) throw InvariantError("time moves by hand only on a loop with a manual clock");
  // The end is fixed before any task runs. From 10, AdvanceBy(5) with a task due at 12 moves to 12
  // and runs it; if that posts another for 2 seconds later, it runs at 14 in the same call, and
  // the clock ends at 15.
  const double end = clock->Now() + (seconds > 0 ? seconds : 0);
  RunUntilIdle();
  for (;;) {
    const double next = NextDueTime();
    if (next > end) break;
    if (next > clock->Now()) clock->Advance(next - clock->Now());
    RunUntilIdle();
  }
  if (end > clock->Now()) clock->Advance(end - clock->Now());
  RunUntilIdle();
}

void MainLoop::Run() {
  if (!IsLoopThread()) throw InvariantError("the main loop runs on its own thread only");
  driver_->Run(*this);
}

void MainLoop::Quit() { driver_->Quit(); }

double MainLoop::NextDueTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Minus infinity lies before any clock reading, so HasDueTask holds and a driver does not wait.
  if (!ready_.empty()) return -kNever;
  return timed_.empty() ? kNever : timed_.begin()->first.first;
}

std::size_t MainLoop::PendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ready_.size() + timed_.size();
}

}  // namespace platform::dispatch
