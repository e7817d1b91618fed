/*
 * Worker threads share one deque of tasks under a mutex: Async appends and wakes a worker, Work
 * takes from the front and runs the task with the lock released, and the destructor sets a flag
 * that lets workers leave once the deque is empty. The group and the semaphore are counters, each
 * with a mutex and a condition variable; the Leave that brings a group to zero also hands its
 * stored notifications to their executors.
 */
#include "platform/dispatch/dispatch_queue.h"

#include <algorithm>
#include <chrono>

#include "platform/dispatch/main_loop.h"

namespace platform::dispatch {

DispatchQueue::DispatchQueue(std::string label, Kind kind, int threads)
    : label_(std::move(label)), kind_(kind) {
  int count = 1;
  if (kind == Kind::kConcurrent) {
    // hardware_concurrency may return 0, hence the lower bound: 0 gives 2 threads, 16 gives 4. A
    // serial queue ignores threads.
    count = threads > 0 ? threads
                        : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 4);
  }
  threads_.reserve(count);
  // A worker starts at once and uses the mutex and the deque, so threads_ has to stay declared
  // after them.
  for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
}

DispatchQueue::~DispatchQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void DispatchQueue::Async(std::function<void()> task, std::string name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back({std::move(name), std::move(task)});
  }
  ready_.notify_one();
}

void DispatchQueue::Work() {
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopping, and everything given has run
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    RunTask(task.fn, task.name);
  }
}

DispatchQueue& DispatchQueue::Global() {
  static DispatchQueue queue("global", Kind::kConcurrent);
  return queue;
}

Executor& MainQueue() { return MainLoop::Main(); }

void DispatchGroup::Enter() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++count_;
}

void DispatchGroup::Leave() {
  std::vector<Waiter> waiters;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) throw InvariantError("a dispatch group left more often than entered");
    if (--count_ > 0) return;
    // Taken under the same lock as the count in Notify, so a notification is either in this list
    // or finds the count at zero and is posted there; none falls between.
    waiters.swap(waiters_);
  }
  empty_.notify_all();
  for (Waiter& waiter : waiters) waiter.executor->Async(std::move(waiter.task), std::move(waiter.name));
}

void DispatchGroup::Async(Executor& executor, std::function<void()> task, std::string name) {
  Enter();
  executor.Async(
      [this, task = std::move(task), name] {
        // What the task throws is caught in here, so Leave still runs and the count comes down.
        RunReportingErrors(name, task);
        Leave();
      },
      name);
}

void DispatchGroup::Notify(Executor& executor, std::function<void()> task, std::string name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ > 0) {
      waiters_.push_back({&executor, std::move(task), std::move(name)});
      return;
    }
  }
  executor.Async(std::move(task), std::move(name));
}

bool DispatchGroup::Wait(double timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeout < 0) {
    empty_.wait(lock, [&] { return count_ == 0; });
    return true;
  }
  return empty_.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return count_ == 0; });
}

void Semaphore::Signal() {
  // Notified under the lock: a waiter may return, and destroy a semaphore
  // that lives on its stack, as soon as it sees the value, which it cannot
  // do before the lock is released.
  std::lock_guard<std::mutex> lock(mutex_);
  ++value_;
  signalled_.notify_one();
}

bool Semaphore::Wait(double timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto available = [&] { return value_ > 0; };
  if (timeout < 0) {
    signalled_.wait(lock, available);
  } else if (!signalled_.wait_for(lock, std::chrono::duration<double>(timeout), available)) {
    return false;
  }
  // Taken under the lock that saw value_ above zero: with a value of 1 and two waiters, one takes
  // it and the other goes on waiting.
  --value_;
  return true;
}

}  // namespace platform::dispatch
