/*
 * Runs queued tasks on worker threads that share one monitor with the callers. Callers append
 * tasks and signal task_or_terminate_; workers take them from the front, run them with the monitor
 * released and signal idle_, on which wait and the destructor sleep. Lowering target_ is how
 * resize and the destructor ask workers to end, and join_ended then reaps their threads.
 */
#include "engine/foundation/base/thread_pool.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/foundation/base/baton_release_scope.h"

namespace mvk {

thread_pool::thread_pool(std::size_t workers) { resize(workers); }

thread_pool::~thread_pool() {
  wait(0);
  std::unique_lock lock(monitor_);
  terminate_ = true;
  target_ = 0;
  task_or_terminate_.notify_all();
  idle_.wait(lock, [this] { return worker_count_ == 0; });
  join_ended(lock);
}

void thread_pool::schedule(std::function<void()> task) {
  std::lock_guard lock(monitor_);
  queue_.push_back(std::move(task));
  task_or_terminate_.notify_one();
}

bool thread_pool::idle_enough(std::size_t threshold) const {
  return running_ + queue_.size() <= threshold;
}

void thread_pool::wait(std::size_t threshold) {
  // Declared before the lock, so it is destroyed after it: the monitor is free again before the
  // engine is taken back.
  morvane::detail::BatonReleaseScope outside_the_engine;
  std::unique_lock lock(monitor_);
  idle_.wait(lock, [&] { return idle_enough(threshold); });
}

bool thread_pool::resize(std::size_t n) {
  std::unique_lock lock(monitor_);
  if (terminate_) return false;
  target_ = n;
  if (n < worker_count_) task_or_terminate_.notify_all();
  join_ended(lock);
  while (worker_count_ < target_) {
    // List nodes never move, so the pointer given to the thread stays valid while other workers
    // come and go.
    worker& w = workers_.emplace_back();
    try {
      w.thread = boost::thread([this, &w] { run(&w); });
    } catch (...) {
      workers_.pop_back();
      throw;
    }
    ++worker_count_;
  }
  return true;
}

std::size_t thread_pool::size() {
  std::lock_guard lock(monitor_);
  return worker_count_;
}

void thread_pool::run(worker* self) {
  std::unique_lock lock(monitor_);
  // Each leaving worker lowers worker_count_, so just the surplus goes: with target_ 1 and four
  // workers the count falls 4, 3, 2, 1 and the last one stays.
  while (target_ >= worker_count_) {
    if (queue_.empty()) {
      task_or_terminate_.wait(lock);
      continue;
    }
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    try {
      if (task) task();
    } catch (...) {
      // The worker carries on; the task should have kept its failure.
    }
    task = nullptr;  // its captures die outside the monitor
    lock.lock();
    --running_;
    idle_.notify_all();
  }
  --worker_count_;
  self->ended = true;
  idle_.notify_all();
}

void thread_pool::join_ended(std::unique_lock<std::mutex>& lock) {
  std::vector<boost::thread> ended;
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->ended) {
      ended.push_back(std::move(it->thread));
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  if (ended.empty()) return;
  // Joining can block, so the monitor is released meanwhile; callers must read the pool's state
  // afresh afterwards.
  lock.unlock();
  for (boost::thread& t : ended) t.join();
  lock.lock();
}

}  // namespace mvk

namespace morvane {

unsigned ProcessorCount() { return std::max(1u, std::thread::hardware_concurrency()); }

mvk::thread_pool& GetGlobalThreadPool() {
  static mvk::thread_pool pool(ProcessorCount());
  return pool;
}

}  // namespace morvane
