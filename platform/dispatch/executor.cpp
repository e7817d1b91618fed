/*
 * A thread-local list names the executors the calling thread works for, and one mutex guards the
 * process's error reporter. RunTask adds its executor to the list for the length of a task and
 * sends what the task throws to the reporter. Sync refuses an executor found on the list;
 * otherwise it passes the caller's list along with the task, blocks on a future and rethrows the
 * task's exception.
 */
#include "platform/dispatch/executor.h"

#include <algorithm>
#include <future>
#include <iostream>
#include <mutex>
#include <typeinfo>

namespace platform::dispatch {
namespace {

std::mutex& ReporterMutex() {
  static std::mutex mutex;
  return mutex;
}

TaskErrorReporter& Reporter() {
  static TaskErrorReporter reporter;
  return reporter;
}

void ReportToStandardError(std::string_view name, std::exception_ptr error) {
  std::string what = "unknown exception";
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::cerr << "folivo: " << name << " failed: " << what << "\n";
}

}  // namespace

TaskErrorReporter SetTaskErrorReporter(TaskErrorReporter reporter) {
  std::lock_guard<std::mutex> lock(ReporterMutex());
  std::swap(Reporter(), reporter);
  return reporter;
}

void ReportTaskError(std::string_view name, std::exception_ptr error) {
  TaskErrorReporter reporter;
  {
    std::lock_guard<std::mutex> lock(ReporterMutex());
    // Copied, then called without the lock: the mutex is not recursive, so a reporter that calls
    // SetTaskErrorReporter would otherwise deadlock.
    reporter = Reporter();
  }
  if (!reporter) {
    ReportToStandardError(name, error);
    return;
  }
  try {
    reporter(name, error);
  } catch (...) {
    // A reporter that fails has nobody left to report to.
    ReportToStandardError(name, error);
  }
}

bool RunReportingErrors(std::string_view name, const std::function<void()>& task) {
  try {
    if (task) task();
    return true;
  } catch (...) {
    ReportTaskError(name, std::current_exception());
    return false;
  }
}

namespace detail {

std::vector<const Executor*>& RunningExecutors() {
  thread_local std::vector<const Executor*> running;
  return running;
}

RunningScope::RunningScope(std::vector<const Executor*> chain, const Executor* executor)
    : saved_(std::move(RunningExecutors())) {
  chain.push_back(executor);
  RunningExecutors() = std::move(chain);
}

RunningScope::~RunningScope() { RunningExecutors() = std::move(saved_); }

}  // namespace detail

bool Executor::IsCurrent() const {
  const auto& running = detail::RunningExecutors();
  return std::find(running.begin(), running.end(), this) != running.end();
}

void Executor::RunTask(const std::function<void()>& task, std::string_view name) const {
  // The list is copied into the argument before the constructor moves it into saved_, so a task
  // run inside another adds to the list instead of replacing it.
  detail::RunningScope scope(detail::RunningExecutors(), this);
  RunReportingErrors(name, task);
}

void Executor::Sync(const std::function<void()>& task, std::string name) {
  if (IsCurrent())
    throw InvariantError("a synchronous call (" + name +
                         ") onto the queue it is made from would wait for itself");
  // The task runs as a part of the caller: it may not wait on the caller's
  // executors either.
  auto chain = detail::RunningExecutors();
  std::promise<void> done;
  std::future<void> result = done.get_future();
  Async(
      [&task, &done, chain = std::move(chain), this] {
        // The caller's chain plus this executor replaces the thread's own list. When a task on a
        // calls b.Sync, the list inside is a, b, so a.Sync from there throws.
        detail::RunningScope scope(chain, this);
        try {
          task();
          done.set_value();
        } catch (...) {
          // Caught here, the exception goes to the caller through result.get() and not to the
          // reporter.
          done.set_exception(std::current_exception());
        }
      },
      std::move(name));
  result.get();
}

}  // namespace platform::dispatch
