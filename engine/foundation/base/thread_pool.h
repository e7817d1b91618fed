// A fixed-size pool of worker threads running queued tasks first in, first
// out, and the engine's one process-wide pool (one worker per processor, at
// least one). The text painters spread glyph rasterisation over it and wait
// for all tasks; a task captures its own failures, since the pool has no
// one to report them to.
#pragma once

#include <boost/thread/thread.hpp>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>

namespace mvk {

class thread_pool {
 public:
  explicit thread_pool(std::size_t workers);
  // Waits until every task has run, then ends and joins the workers.
  ~thread_pool();
  thread_pool(const thread_pool&) = delete;
  thread_pool& operator=(const thread_pool&) = delete;

  // Appends the task to the queue and wakes a worker.
  void schedule(std::function<void()> task);

  // Waits until at most threshold tasks are running or queued (0: until the
  // pool is idle). An engine thread waits outside the engine, so tasks that
  // need the engine can run meanwhile.
  void wait(std::size_t threshold = 0);

  // Grows or shrinks the pool to n workers; surplus workers end once they are
  // between tasks. False once shutdown has begun.
  bool resize(std::size_t n);

  // Workers that have not ended.
  std::size_t size();

 private:
  struct worker {
    boost::thread thread;
    bool ended = false;  // under monitor_
  };

  void run(worker* self);
  bool idle_enough(std::size_t threshold) const;
  // Joins and forgets the workers that have ended; called under the monitor.
  void join_ended(std::unique_lock<std::mutex>& lock);

  std::mutex monitor_;
  std::condition_variable task_or_terminate_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::list<worker> workers_;
  std::size_t worker_count_ = 0;  // workers not ended
  std::size_t target_ = 0;
  std::size_t running_ = 0;  // workers running a task
  bool terminate_ = false;
};

}  // namespace mvk

namespace morvane {

// The processors the process may run on, at least 1 (1 when the count
// cannot be read): what sizes the worker pool and decides whether work is
// worth spreading over it.
unsigned ProcessorCount();

// The process-wide pool, created on first use with ProcessorCount() workers,
// destroyed at exit.
mvk::thread_pool& GetGlobalThreadPool();

}  // namespace morvane
