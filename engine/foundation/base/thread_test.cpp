#include "engine/foundation/base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "engine/foundation/base/context_lock.h"

namespace morvane {
namespace {

struct Steps {
  std::atomic<int> ran{0};
  std::atomic<int> interrupted{0};
};

// Waits on the hand-off until it is signalled or the thread is stopped.
struct PausingWork {
  Steps* steps;
  detail::ThreadHandoff* resume;
  detail::ThreadHandoff* paused;
  void operator()() const {
    ++steps->ran;
    paused->Signal();
    try {
      resume->Wait();
    } catch (const boost::thread_interrupted&) {
      ++steps->interrupted;
      throw;
    }
    paused->Signal();
  }
};

// engine: the maker holds a context lock, so the thread is an engine
// thread taking turns with it.
void RunCases(bool engine) {
  std::optional<ContextLock> lock;
  if (engine) lock.emplace();
  MorvaneContext& context = GetMorvaneContext();
  {
    // Started: runs to its end.
    Steps steps;
    detail::ThreadHandoff resume, paused;
    {
      ThreadImpl<PausingWork> thread(context, 131072, PausingWork{&steps, &resume, &paused});
      thread.Start();
      paused.Wait();
      resume.Signal();
      paused.Wait();
    }
    EXPECT_EQ(steps.ran, 1) << engine;
    EXPECT_EQ(steps.interrupted, 0);
  }
  {
    // Destroyed before it began (on an engine maker, before it could even
    // join the engine): it never runs, and the destructor still returns.
    Steps steps;
    detail::ThreadHandoff resume, paused;
    { ThreadImpl<PausingWork> thread(context, 0, PausingWork{&steps, &resume, &paused}); }
    EXPECT_EQ(steps.ran, 0) << engine;
  }
  {
    // Destroyed while paused: interrupted at its wait.
    Steps steps;
    detail::ThreadHandoff resume, paused;
    {
      ThreadImpl<PausingWork> thread(context, 0, PausingWork{&steps, &resume, &paused});
      thread.Start();
      paused.Wait();
      EXPECT_FALSE(thread.finished());
    }
    EXPECT_EQ(steps.ran, 1) << engine;
    EXPECT_EQ(steps.interrupted, 1) << engine;
  }
}

TEST(Thread, RunsStopsUnstartedAndInterruptsPausedOnPlainAndEngineThreads) {
  RunCases(false);
  RunCases(true);
}

}  // namespace
}  // namespace morvane
