// A test's thread joined under a failure guard: threads of a test meet only
// through the code under test, and a lost wake-up or a deadlock there aborts
// the test program after a minute instead of hanging it. A Boost thread, so
// that tests can interrupt it.
#pragma once

#include <boost/thread/thread.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>

namespace folivo::testing {

class GuardedThread {
 public:
  template <class F>
  explicit GuardedThread(F body)
      : done_(finished_.get_future()), thread_([this, body = std::move(body)]() mutable {
          struct signal {
            std::promise<void>& finished;
            ~signal() { finished.set_value(); }
          } on_exit{finished_};
          body();
        }) {}
  ~GuardedThread() {
    if (thread_.joinable()) JoinOrAbort();
  }
  GuardedThread(const GuardedThread&) = delete;
  GuardedThread& operator=(const GuardedThread&) = delete;

  void interrupt() { thread_.interrupt(); }

  void JoinOrAbort() {
    if (done_.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      std::fprintf(stderr, "a test thread is still blocked after a minute\n");
      std::abort();
    }
    thread_.join();
  }

 private:
  std::promise<void> finished_;
  std::future<void> done_;
  boost::thread thread_;
};

}  // namespace folivo::testing
