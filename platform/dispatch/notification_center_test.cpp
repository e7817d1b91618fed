/*
 * Exercises matching, removal and error reporting on local centers, not the process-wide one.
 * Observers with a null queue run inside Post, so those tests check results right after it. The
 * queued case runs a manual-clock loop by hand, which leaves a gap between posting and delivery in
 * which to cancel an observer or drop its owner.
 */
#include "platform/dispatch/notification_center.h"

#include <gtest/gtest.h>

#include "platform/dispatch/main_loop.h"

namespace platform::dispatch {
namespace {

struct Listener {
  std::vector<std::string> heard;
};

TEST(NotificationCenter, DeliversByNameAndSenderWithUserInfo) {
  NotificationCenter center;
  int sender_a = 0, sender_b = 0;
  std::vector<std::string> heard;
  auto any = center.AddObserver("saved", nullptr, nullptr, [&](const Notification& n) {
    heard.push_back("any:" + std::to_string(*n.Info<int>("page")));
  });
  auto only_a = center.AddObserver("saved", &sender_a, nullptr,
                                   [&](const Notification&) { heard.push_back("a"); });
  auto all = center.AddObserver("", nullptr, nullptr,
                                [&](const Notification& n) { heard.push_back("all:" + n.name); });
  // Sender b matches the first and third observers only, and entries are called in registration
  // order, giving any:3 then all:saved.
  center.Post("saved", &sender_b, {{"page", 3}});
  center.Post("saved", &sender_a, {{"page", 4}});
  // Carries no page entry, for which Info would return null; only the observer with the empty name
  // matches, so nothing dereferences it.
  center.Post("closed");
  EXPECT_EQ(heard, (std::vector<std::string>{"any:3", "all:saved", "any:4", "a", "all:saved",
                                             "all:closed"}));
}

TEST(NotificationCenter, AnObserverHearsNothingOnceItsObservationIsGone) {
  NotificationCenter center;
  int calls = 0;
  {
    auto observation =
        center.AddObserver("x", nullptr, nullptr, [&](const Notification&) { ++calls; });
    center.Post("x");
  }
  center.Post("x");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(center.ObserverCount(), 0u);
}

TEST(NotificationCenter, AQueuedNotificationForAnObserverGoneMeanwhileIsDropped) {
  auto clock = std::make_shared<ManualClock>();
  MainLoop loop(MakeManualDriver(clock));
  NotificationCenter center;
  auto listener = std::make_shared<Listener>();
  auto weak = center.AddObserver<Listener>(listener, "pan", nullptr, &loop,
                                           [](Listener& l, const Notification& n) {
                                             l.heard.push_back(n.name);
                                           });
  int removed_calls = 0;
  auto removed =
      center.AddObserver("pan", nullptr, &loop, [&](const Notification&) { ++removed_calls; });
  center.Post("pan");
  EXPECT_TRUE(listener->heard.empty());  // later, on the loop
  // Both observers have a task queued by now. Cancel drops the list's reference to the second
  // entry, so its task finds the weak pointer expired, while the listener's task still runs.
  removed.Cancel();
  loop.RunUntilIdle();
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"pan"}));
  EXPECT_EQ(removed_calls, 0);
  // The owner goes while a notification waits for it.
  center.Post("pan");
  std::weak_ptr<Listener> gone = listener;
  listener.reset();
  // The observer is still registered, so the task does reach its wrapper, which fails to lock the
  // owner and skips the block.
  loop.RunUntilIdle();
  EXPECT_TRUE(gone.expired());
}

TEST(NotificationCenter, AnObserverRemovedByAnEarlierOneHearsNothing) {
  NotificationCenter center;
  int second_calls = 0;
  Observation second;
  // Post has already gathered both entries when this cancels the second, so the removed flag is
  // what keeps it from being called.
  auto first = center.AddObserver("x", nullptr, nullptr, [&](const Notification&) { second.Cancel(); });
  second = center.AddObserver("x", nullptr, nullptr, [&](const Notification&) { ++second_calls; });
  center.Post("x");
  EXPECT_EQ(second_calls, 0);
}

TEST(NotificationCenter, AThrowingObserverIsReportedAndOthersStillHear) {
  NotificationCenter center;
  std::vector<std::string> names;
  auto previous =
      SetTaskErrorReporter([&](std::string_view name, std::exception_ptr) { names.emplace_back(name); });
  int calls = 0;
  auto bad = center.AddObserver("memory warning", nullptr, nullptr,
                                [](const Notification&) { throw std::runtime_error("x"); });
  auto good = center.AddObserver("memory warning", nullptr, nullptr,
                                 [&](const Notification&) { ++calls; });
  center.Post("memory warning");
  // The reporter captures the local names, so it must be replaced before the test ends.
  SetTaskErrorReporter(previous);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(names, (std::vector<std::string>{"notification memory warning"}));
}

}  // namespace
}  // namespace platform::dispatch
