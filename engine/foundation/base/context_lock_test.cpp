#include "engine/foundation/base/context_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <latch>
#include <vector>

#include "engine/foundation/base/baton_aware_condition.h"
#include "engine/foundation/base/baton_release_scope.h"
#include "tests/support/guarded_thread.h"

namespace morvane {
namespace {

using detail::BatonAwareCondition;
using detail::BatonAwareWait;

using folivo::testing::GuardedThread;

// Threads of these tests synchronise only through the engine and latches;
// time bounds them only as failure guards (GuardedThread, BeforeDeadline).
bool BeforeDeadline(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::steady_clock::now() < deadline;
}

auto Deadline() { return std::chrono::steady_clock::now() + std::chrono::seconds(30); }

ThreadLocalStore* Holder() { return GetMorvaneContext().schedule().holder; }

TEST(ContextLock, NestedLockTakesNothing) {
  ContextLock outer;
  ASSERT_TRUE(outer.outermost());
  ThreadLocalStore* record = detail::CurrentRingRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Holder(), record);
  TimeSliceBudget* budget = GetTimeSliceBudget();
  {
    ContextLock inner;  // would deadlock if it locked the engine mutex again
    EXPECT_FALSE(inner.outermost());
    EXPECT_EQ(detail::CurrentRingRecord(), record);
    EXPECT_EQ(Holder(), record);
  }
  EXPECT_EQ(Holder(), record);
  EXPECT_EQ(GetTimeSliceBudget(), budget);
}

TEST(ContextLock, OutermostLockLeavesTheRingEmpty) {
  {
    ContextLock lock;
    EXPECT_NE(GetTimeSliceBudget(), nullptr);
  }
  EXPECT_EQ(detail::CurrentRingRecord(), nullptr);
  EXPECT_EQ(GetTimeSliceBudget(), nullptr);
  ContextLock again;
  EXPECT_EQ(Holder(), detail::CurrentRingRecord());
}

// What engine work allocates under a lock is released when the lock ends,
// with its destructors run while the engine is still held.
TEST(ContextLock, EndOfALockReleasesItsTransientData) {
  struct probe {
    ContextLock* lock;
    bool* engine_held;
    ~probe() { *engine_held = lock->engine_lock().owns_lock(); }
  };
  bool engine_held = false;
  {
    ContextLock lock;
    mvk::transient_heap* heap = mvk::thread_transient_heap();
    ASSERT_NE(heap, nullptr);
    heap->create<probe>(&lock, &engine_held);
    {
      ContextLock nested;
      heap->allocate(100000);  // a large allocation, released with the nested lock
      EXPECT_EQ(heap->large_count(), 1u);
    }
    EXPECT_EQ(heap->large_count(), 0u);
  }
  EXPECT_TRUE(engine_held);
  EXPECT_EQ(mvk::thread_transient_heap(), nullptr);
}

TEST(ContextLock, ChargingOutsideTheEngineIsFree) {
  ASSERT_EQ(GetTimeSliceBudget(), nullptr);
  for (int i = 0; i < 1000; ++i) {
    ConsumeTimeSlice(nullptr, 2'000'000'000);
    ConsumeTimeSlice(100'000);
  }
  HandOver();  // nothing to hand over
}

TEST(ContextLock, AloneInTheRingAHandOverOnlyRefillsTheBudget) {
  ContextLock lock;
  TimeSliceBudget* budget = GetTimeSliceBudget();
  *budget = 5;
  ConsumeTimeSlice(budget, 3);
  EXPECT_EQ(*budget, 2);
  ConsumeTimeSlice(budget, 10'000);
  EXPECT_EQ(*budget, kTimeSliceUnits);
  EXPECT_EQ(Holder(), detail::CurrentRingRecord());
}

TEST(ContextLock, JoiningTakesTheTurnAndThePreviousHolderComesNext) {
  ThreadLocalStore a, b, c;
  ThreadLocalStore* head = nullptr;
  detail::JoinRing(&a, &head);
  EXPECT_EQ(head, &a);
  EXPECT_EQ(a.next, &a);
  detail::JoinRing(&b, &head);
  detail::JoinRing(&c, &head);
  EXPECT_EQ(head, &c);
  EXPECT_EQ(c.next, &b);
  EXPECT_EQ(b.next, &a);
  EXPECT_EQ(a.next, &c);
  EXPECT_EQ(a.previous, &b);

  EXPECT_TRUE(detail::LeaveRing(&c));  // the head: the turn moves on
  EXPECT_EQ(head, &b);
  EXPECT_FALSE(detail::LeaveRing(&a));
  EXPECT_EQ(head, &b);
  EXPECT_EQ(b.next, &b);
  EXPECT_EQ(a.ring, nullptr);

  ThreadLocalStore* other = nullptr;
  detail::JoinRing(&b, &other);  // moving rings leaves the first one
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(other, &b);
  detail::LeaveRing(&b);
  EXPECT_EQ(other, nullptr);
}

// Two engine threads that both charge work: once both are in the ring, each
// runs exactly one budget's worth of steps (1,000,000 / 10,000) and then waits
// until the other has handed the baton back.
TEST(ContextLock, TwoEngineThreadsTakeTurns) {
  constexpr int kSteps = 1000;
  int steps[2] = {0, 0};
  std::vector<int> log;  // whose step, in order; under the engine mutex
  bool b_in = false;
  BatonAwareCondition b_arrived;
  std::latch a_in(1);
  const auto deadline = Deadline();
  auto work = [&](int self) {
    TimeSliceBudget* budget = GetTimeSliceBudget();
    while ((steps[0] < kSteps || steps[1] < kSteps) && BeforeDeadline(deadline)) {
      log.push_back(self);
      ++steps[self];
      ConsumeTimeSlice(budget, 10'000);
    }
  };
  GuardedThread a([&] {
    ContextLock lock;
    a_in.count_down();
    while (!b_in) BatonAwareWait(b_arrived);
    work(0);
  });
  a_in.wait();
  GuardedThread b([&] {
    ContextLock lock;  // gets in while a waits
    b_in = true;
    b_arrived.notify_all();
    work(1);  // alone at first; a comes back in at a hand-over
  });
  a.JoinOrAbort();
  b.JoinOrAbort();

  EXPECT_GE(steps[0], kSteps);
  EXPECT_GE(steps[1], kSteps);
  std::vector<int> runs;  // lengths of runs of one thread's steps
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (i == 0 || log[i] != log[i - 1]) runs.push_back(0);
    ++runs.back();
  }
  // b's first run (alone), a's first (the budget b left it), then turns, and
  // a last run that ends when both are done.
  ASSERT_GE(runs.size(), 8u);
  EXPECT_EQ(runs[1], 1);
  for (std::size_t i = 2; i + 1 < runs.size(); ++i) EXPECT_EQ(runs[i], 100) << "run " << i;
}

// a holds its place in the ring and waits for its turn; b has the turn and
// leaves the ring without handing over, by ending its lock or by blocking.
// Either way a must be woken: nothing else will hand it the turn.
class LeavingWithTheTurn : public ::testing::TestWithParam<bool> {};

TEST_P(LeavingWithTheTurn, WakesTheNextThread) {
  const bool b_blocks = GetParam();
  bool b_in = false, a_joined = false, a_resumed = false, released = false;
  BatonAwareCondition b_arrived, release;
  std::latch a_in(1);
  const auto deadline = Deadline();
  GuardedThread a([&] {
    ContextLock lock;
    a_in.count_down();
    while (!b_in) BatonAwareWait(b_arrived);
    a_joined = true;  // back in the ring, as holder, with b next
    HandOver();       // b's turn; a waits for its own
    a_resumed = true;
    released = true;
    release.notify_all();
  });
  a_in.wait();
  GuardedThread b([&] {
    ContextLock lock;
    b_in = true;
    b_arrived.notify_all();
    while (!a_joined && BeforeDeadline(deadline)) ConsumeTimeSlice(10'000);
    if (b_blocks) {
      while (!released) BatonAwareWait(release);
    }
  });
  a.JoinOrAbort();
  b.JoinOrAbort();
  EXPECT_TRUE(a_joined);
  EXPECT_TRUE(a_resumed);
}

INSTANTIATE_TEST_SUITE_P(ByEndingTheLockOrBlocking, LeavingWithTheTurn, ::testing::Bool());

TEST(ContextLock, NoWakeUpIsLostBetweenTwoWaitingThreads) {
  constexpr int kRounds = 2000;
  int turn = 0;
  int played[2] = {0, 0};
  BatonAwareCondition changed;
  auto player = [&](int self) {
    ContextLock lock;
    for (int i = 0; i < kRounds; ++i) {
      while (turn != self) BatonAwareWait(changed);
      ++played[self];
      turn = 1 - self;
      changed.notify_all();
    }
  };
  GuardedThread zero([&] { player(0); });
  GuardedThread one([&] { player(1); });
  zero.JoinOrAbort();
  one.JoinOrAbort();
  EXPECT_EQ(played[0], kRounds);
  EXPECT_EQ(played[1], kRounds);
  EXPECT_EQ(turn, 0);
}

TEST(ContextLock, BoostInterruptionEndsABatonAwareWait) {
  std::latch waiting(1);
  bool interrupted = false, back_in_the_engine = false;
  BatonAwareCondition never;
  GuardedThread a([&] {
    ContextLock lock;
    waiting.count_down();
    try {
      for (;;) BatonAwareWait(never);
    } catch (const boost::thread_interrupted&) {
      interrupted = true;
      back_in_the_engine = GetTimeSliceBudget() && Holder() == detail::CurrentRingRecord();
    }
  });
  waiting.wait();
  a.interrupt();
  a.JoinOrAbort();
  EXPECT_TRUE(interrupted);
  EXPECT_TRUE(back_in_the_engine);
  ContextLock lock;  // the engine is free again
  EXPECT_EQ(Holder(), detail::CurrentRingRecord());
}

TEST(ContextLock, RequestedInterruptionWakesAWaitingThread) {
  std::latch waiting(1);
  ThreadLocalStore* record = nullptr;
  bool interrupted = false;
  BatonAwareCondition never;
  GuardedThread a([&] {
    ContextLock lock;
    record = detail::CurrentRingRecord();
    waiting.count_down();
    try {
      for (;;) BatonAwareWait(never);
    } catch (const boost::thread_interrupted&) {
      interrupted = true;
    }
  });
  waiting.wait();
  {
    ContextLock lock;  // a is blocked now: it let the engine go to wait
    RequestInterruption(*record);
  }
  a.JoinOrAbort();
  EXPECT_TRUE(interrupted);
}

TEST(ContextLock, RequestedInterruptionThrowsAtTheNextHandOverOnce) {
  ContextLock lock;
  TimeSliceBudget* budget = GetTimeSliceBudget();
  RequestInterruption(*detail::CurrentRingRecord());
  EXPECT_NO_THROW(ConsumeTimeSlice(budget, 1));  // not a hand-over
  EXPECT_THROW(ConsumeTimeSlice(budget, kTimeSliceUnits), boost::thread_interrupted);
  EXPECT_EQ(*budget, kTimeSliceUnits);
  EXPECT_NO_THROW(HandOver());  // the request was delivered
}

TEST(ContextLock, RequestedInterruptionEndsAWaitBeforeItBlocks) {
  ContextLock lock;
  BatonAwareCondition never;
  RequestInterruption(*detail::CurrentRingRecord());
  EXPECT_THROW(BatonAwareWait(never), boost::thread_interrupted);
  EXPECT_EQ(Holder(), detail::CurrentRingRecord());
}

TEST(ContextLock, BoostInterruptionIsDeliveredAtAHandOver) {
  std::latch in(1), interrupted(1);
  bool threw = false, quiet_until_then = true;
  GuardedThread a([&] {
    ContextLock lock;
    in.count_down();
    interrupted.wait();
    // Boost's interruption is off inside the engine but at its own points.
    try {
      boost::this_thread::interruption_point();
    } catch (const boost::thread_interrupted&) {
      quiet_until_then = false;
    }
    try {
      HandOver();
    } catch (const boost::thread_interrupted&) {
      threw = true;
    }
  });
  in.wait();
  a.interrupt();
  interrupted.count_down();
  a.JoinOrAbort();
  EXPECT_TRUE(quiet_until_then);
  EXPECT_TRUE(threw);
}

TEST(ContextLock, ReleaseScopeLetsAnotherThreadIn) {
  ContextLock lock;
  ThreadLocalStore* self = detail::CurrentRingRecord();
  bool ran = false;
  GuardedThread other([&] {
    ContextLock inside;
    ran = true;
  });
  {
    detail::BatonReleaseScope outside;
    EXPECT_EQ(GetTimeSliceBudget(), nullptr);
    other.JoinOrAbort();  // would deadlock while this thread held the engine
  }
  EXPECT_TRUE(ran);
  EXPECT_EQ(Holder(), self);
  EXPECT_NE(GetTimeSliceBudget(), nullptr);
}

}  // namespace
}  // namespace morvane
