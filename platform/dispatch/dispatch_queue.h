// Dispatch queues: a serial queue runs its tasks one at a time in order on
// a thread of its own; a concurrent queue runs them on a few threads at
// once, started in order. A queue finishes the tasks it was given before
// its destructor returns. The main loop is the main queue (MainQueue).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/executor.h"

namespace platform::dispatch {

class DispatchQueue final : public Executor {
 public:
  enum class Kind { kSerial, kConcurrent };

  // threads: a concurrent queue's threads (0: the hardware's, 2 to 4).
  explicit DispatchQueue(std::string label, Kind kind = Kind::kSerial, int threads = 0);
  ~DispatchQueue() override;
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  void Async(std::function<void()> task, std::string name = "task") override;
  const std::string& label() const { return label_; }
  Kind kind() const { return kind_; }

  // A process-wide concurrent queue for background work.
  static DispatchQueue& Global();

 private:
  struct Task {
    std::string name;
    std::function<void()> fn;
  };
  void Work();

  std::string label_;
  Kind kind_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The main loop as an executor.
Executor& MainQueue();

// Tasks counted together: Notify runs once every entered task has left.
class DispatchGroup {
 public:
  void Enter();
  // More Leaves than Enters: InvariantError.
  void Leave();
  // Enters, runs task on the executor, leaves when it is done.
  void Async(Executor& executor, std::function<void()> task, std::string name = "group task");
  // Runs task on the executor once the group is empty (soon, when it is
  // empty now). Each notification runs once.
  void Notify(Executor& executor, std::function<void()> task, std::string name = "group notify");
  // Waits until the group is empty, at most timeout seconds; true when it is.
  bool Wait(double timeout = -1);

 private:
  struct Waiter {
    Executor* executor;
    std::function<void()> task;
    std::string name;
  };
  std::mutex mutex_;
  std::condition_variable empty_;
  long count_ = 0;
  std::vector<Waiter> waiters_;
};

// A counting semaphore.
class Semaphore {
 public:
  explicit Semaphore(long value = 0) : value_(value) {}
  void Signal();
  // Takes one, waiting at most timeout seconds (negative: for ever); false
  // when the time ran out.
  bool Wait(double timeout = -1);

 private:
  std::mutex mutex_;
  std::condition_variable signalled_;
  long value_;
};

// Runs an initialiser once per flag, other callers waiting for it.
class OnceFlag {
 public:
  void Run(const std::function<void()>& init) { std::call_once(flag_, init); }

 private:
  std::once_flag flag_;
};

}  // namespace platform::dispatch
