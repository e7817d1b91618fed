#include "engine/foundation/base/thread_handoff.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>
#include <optional>
#include <string>

#include "engine/foundation/base/baton_release_scope.h"
#include "engine/foundation/base/context_lock.h"
#include "tests/support/guarded_thread.h"

namespace morvane::detail {
namespace {

using folivo::testing::GuardedThread;

// Two threads taking turns through a pair of hand-offs write their steps
// into one string: a step out of turn would show up in it. engine: the
// creator and the second thread hold context locks.
std::string PingPong(bool engine) {
  std::optional<ContextLock> lock;
  if (engine) lock.emplace();
  ThreadHandoff toSecond, toFirst;
  EXPECT_EQ(toSecond.creator_is_engine_thread(), engine);
  std::string steps;
  GuardedThread second([&] {
    std::optional<ContextLock> inner;
    if (engine) inner.emplace();
    for (int i = 0; i < 3; ++i) {
      toSecond.Wait();
      steps += 'b';
      toFirst.Signal();
    }
  });
  for (int i = 0; i < 3; ++i) {
    steps += 'a';
    toSecond.Signal();
    toFirst.Wait();
  }
  {
    const BatonReleaseScope release;
    second.JoinOrAbort();
  }
  return steps;
}

TEST(ThreadHandoff, TurnsAlternateOnPlainAndEngineThreads) {
  EXPECT_EQ(PingPong(false), "ababab");
  EXPECT_EQ(PingPong(true), "ababab");
}

TEST(ThreadHandoff, SignalBeforeWaitIsKeptAndConsumedOnce) {
  ThreadHandoff pulse;
  pulse.Signal();
  pulse.Wait();  // returns at once
  ThreadHandoff level(true);
  level.Signal();
  level.Wait();
  level.Wait();  // plain mode keeps the flag set
  pulse.Signal();
  pulse.Clear();
  bool woke = false;
  GuardedThread waiter([&] {
    try {
      pulse.Wait();
      woke = true;
    } catch (const boost::thread_interrupted&) {
    }
  });
  waiter.interrupt();  // a cleared signal does not wake it; interruption does
  waiter.JoinOrAbort();
  EXPECT_FALSE(woke);
}

TEST(ThreadHandoff, EngineWaiterIsInterruptedThroughItsRecord) {
  ContextLock lock;
  ThreadHandoff handoff;
  ThreadLocalStore* record = nullptr;
  ThreadHandoff started;
  bool interrupted = false;
  GuardedThread waiter([&] {
    const ContextLock inner;
    record = CurrentRingRecord();
    started.Signal();
    try {
      handoff.Wait();
    } catch (const boost::thread_interrupted&) {
      interrupted = true;
    }
  });
  started.Wait();
  RequestInterruption(*record);
  {
    const BatonReleaseScope release;
    waiter.JoinOrAbort();
  }
  EXPECT_TRUE(interrupted);
}

}  // namespace
}  // namespace morvane::detail
