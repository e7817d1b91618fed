// Where work runs: the main loop and the dispatch queues are executors. A
// task is a function with a name; an exception out of it is caught where
// it runs and reported by that name (ReportTaskError), so one failing
// callback never ends the process or stops the tasks after it.
//
// Sync waits for a task on another executor. Called from a task that runs
// on that executor (or that waits, through Sync, on one that does) it would
// wait for itself for ever; it throws InvariantError instead.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dispatch {

// A call the toolkit's invariants forbid (a synchronous call onto one's own
// queue, manual time on a loop without a manual clock).
class InvariantError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Receives what a task, a callback or an observer threw, with its name.
using TaskErrorReporter = std::function<void(std::string_view name, std::exception_ptr error)>;
// Replaces the reporter (none: the default, a line on standard error
// "folivo: NAME failed: WHAT"); returns the one it replaces.
TaskErrorReporter SetTaskErrorReporter(TaskErrorReporter reporter);
void ReportTaskError(std::string_view name, std::exception_ptr error);
// Runs task, reporting what it throws by name; false when it threw.
bool RunReportingErrors(std::string_view name, const std::function<void()>& task);

class Executor {
 public:
  virtual ~Executor() = default;
  // Runs task there, later; never on the caller's stack.
  virtual void Async(std::function<void()> task, std::string name = "task") = 0;
  // Runs task there and returns when it has run; what it throws is thrown
  // here. InvariantError when the caller runs on this executor.
  void Sync(const std::function<void()>& task, std::string name = "sync task");
  // Whether the calling thread runs a task of this executor, or waits in
  // Sync from one that does.
  virtual bool IsCurrent() const;

 protected:
  // Runs a task as this executor's (IsCurrent holds inside), reporting
  // what it throws.
  void RunTask(const std::function<void()>& task, std::string_view name) const;
};

// A task that runs fn on the target while the target lives, and does
// nothing once it is gone.
template <class T, class Fn>
std::function<void()> Weakly(const std::shared_ptr<T>& target, Fn fn) {
  return [weak = std::weak_ptr<T>(target), fn = std::move(fn)]() mutable {
    if (std::shared_ptr<T> strong = weak.lock()) fn(*strong);
  };
}

namespace detail {
// The executors the calling thread runs on, innermost last.
std::vector<const Executor*>& RunningExecutors();
// Marks the thread as running on the executors of chain plus one, for a
// scope.
class RunningScope {
 public:
  RunningScope(std::vector<const Executor*> chain, const Executor* executor);
  ~RunningScope();
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  std::vector<const Executor*> saved_;
};
}  // namespace detail

}  // namespace platform::dispatch
