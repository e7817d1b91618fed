/*
 * Checks repeating and one-shot timers on a main loop driven by a manual clock, so that fire times
 * come out exact without real waiting. Each test schedules a timer on a shared Counter, moves the
 * loop on and compares what the action left in the counter.
 */
#include "platform/dispatch/timer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace platform::dispatch {
namespace {

struct Counter {
  int fires = 0;
  std::vector<double> times;
};

// Members are initialised in the order they are declared, and loop is built from clock, so clock
// must stay first.
struct TimerLoop {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  MainLoop loop{MakeManualDriver(clock)};
};

TEST(Timer, RepeatsOnItsGridAndCoalescesMissedFires) {
  TimerLoop t;
  auto counter = std::make_shared<Counter>();
  auto timer = Timer::Schedule<Counter>(
      0.75, true, counter,
      [&](Counter& c, Timer&) {
        ++c.fires;
        c.times.push_back(t.clock->Now());
      },
      "toast", t.loop);
  // The grid is 0.75, 1.5, 2.25 and so on; stopping at 1.6 passes only the first two points.
  t.loop.AdvanceBy(1.6);
  EXPECT_EQ(counter->times, (std::vector<double>{0.75, 1.5}));
  // The loop is busy for 2 s: the fires at 2.25, 3.0 and 3.75 make one.
  t.loop.PostAfter(0, [&] { t.clock->Advance(2.3); });
  t.loop.RunUntilIdle();
  t.loop.RunUntilIdle();
  EXPECT_EQ(counter->fires, 3);
  // The next fire stays on the grid, at 6 times 0.75, and is not counted from the late one at 3.9,
  // which would give 4.65.
  EXPECT_DOUBLE_EQ(timer->fire_time(), 4.5);
  timer->Invalidate();
  t.loop.AdvanceBy(10);
  EXPECT_EQ(counter->fires, 3);
}

TEST(Timer, OneShotFiresOnceAndIsThenInvalid) {
  TimerLoop t;
  auto counter = std::make_shared<Counter>();
  auto timer = Timer::Schedule<Counter>(
      2, false, counter, [](Counter& c, Timer&) { ++c.fires; }, "once", t.loop);
  EXPECT_TRUE(timer->IsValid());
  // Five seconds would hold two fires of a repeating 2 s timer, so a count of one shows that it
  // stopped.
  t.loop.AdvanceBy(5);
  EXPECT_EQ(counter->fires, 1);
  EXPECT_FALSE(timer->IsValid());
}

TEST(Timer, HoldsItsTargetWeaklyAndStopsOnceItIsGone) {
  TimerLoop t;
  auto counter = std::make_shared<Counter>();
  std::weak_ptr<Counter> watch = counter;
  // The test holds the timer weakly too; a shared pointer here would keep it from expiring below.
  std::weak_ptr<Timer> timer = Timer::Schedule<Counter>(
      1, true, counter, [](Counter& c, Timer&) { ++c.fires; }, "poll", t.loop);
  t.loop.AdvanceBy(1);
  EXPECT_EQ(counter->fires, 1);
  counter.reset();
  EXPECT_TRUE(watch.expired());  // the timer kept no strong reference
  t.loop.AdvanceBy(1);
  EXPECT_TRUE(timer.expired());  // it invalidated itself and the loop let it go
  EXPECT_EQ(t.loop.PendingCount(), 0u);
}

TEST(Timer, AnExceptionOutOfItsActionIsReportedAndItKeepsRepeating) {
  TimerLoop t;
  std::vector<std::string> names;
  auto previous =
      SetTaskErrorReporter([&](std::string_view name, std::exception_ptr) { names.emplace_back(name); });
  auto counter = std::make_shared<Counter>();
  auto timer = Timer::Schedule<Counter>(
      1, true, counter,
      [](Counter& c, Timer&) {
        // Only the first fire throws, so two fires and one reported name are expected.
        if (++c.fires == 1) throw std::runtime_error("first");
      },
      "autosave", t.loop);
  t.loop.AdvanceBy(2);
  // The reporter refers to the local names, so it has to be replaced before the test returns.
  SetTaskErrorReporter(previous);
  EXPECT_EQ(counter->fires, 2);
  EXPECT_EQ(names, (std::vector<std::string>{"autosave"}));
}

TEST(Timer, FireRunsNowAndKeepsARepeatingSchedule) {
  TimerLoop t;
  auto counter = std::make_shared<Counter>();
  auto timer = Timer::Schedule<Counter>(
      1, true, counter, [](Counter& c, Timer&) { ++c.fires; }, "t", t.loop);
  timer->Fire();
  EXPECT_EQ(counter->fires, 1);
  // The fire by hand at 0 did not use up the one due at 1.
  t.loop.AdvanceBy(1);
  EXPECT_EQ(counter->fires, 2);
}

}  // namespace
}  // namespace platform::dispatch
