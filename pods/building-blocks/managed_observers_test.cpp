/*
 * Registers observers through a BBObserverManager and checks when they are called and when they
 * stop. A Watcher owns its manager, so ending the Watcher ends what was registered through it. The
 * fixture installs a hand-driven main loop: handlers added without a queue argument wait there
 * until RunUntilIdle, while a null queue argument has them run inside Post. Key-value handlers run
 * inside the change announcements and need no loop.
 */
#include "pods/building-blocks/managed_observers.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/dispatch/main_loop.h"
#include "pods/building-blocks/prefs.h"
#include "pods/building-blocks/test_folders.h"

namespace pods {
namespace {

using platform::dispatch::MainLoop;
using platform::dispatch::Notification;
using platform::dispatch::NotificationCenter;

// An observable object with managed observers, as a view controller would be.
class Watcher : public platform::dispatch::Observable {
 public:
  void Handle(const Notification&) { ++handled; }
  void Touch() {
    WillChange("value");
    DidChange("value");
  }
  int handled = 0;
  // Declared last, so it is destroyed first, while the counter and the Observable base its
  // handlers may use still exist.
  BBObserverManager observers{this, this};
};

class ManagedObservers : public ::testing::Test {
 protected:
  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  // Members are built in this order and destroyed in reverse: the loop needs the clock, and main_
  // needs the loop it installs.
  MainLoop loop_{platform::dispatch::MakeManualDriver(clock_)};
  MainLoop::ScopedMain main_{loop_};
};

TEST_F(ManagedObservers, FreeingTheOwnerEndsItsRegistrations) {
  int calls = 0;
  // The default centre serves the whole process, so counts are compared with this starting figure
  // and not with zero.
  const std::size_t before = NotificationCenter::Default().ObserverCount();
  {
    Watcher watcher;
    watcher.observers.addManagedObserverForName("ManagedTestNote", [&](const Notification&) { ++calls; });
    // One registration per name: with the one above, that makes three.
    watcher.observers.addManagedObserverForNames({"ManagedTestA", "ManagedTestB"}, nullptr,
                                                 &Watcher::Handle);
    EXPECT_EQ(NotificationCenter::Default().ObserverCount(), before + 3);
    NotificationCenter::Default().Post("ManagedTestNote");
    NotificationCenter::Default().Post("ManagedTestB");
    loop_.RunUntilIdle();  // delivered on the main queue
    EXPECT_EQ(calls, 1);
    // Only ManagedTestB was posted, so the two-name registration counts once.
    EXPECT_EQ(watcher.handled, 1);
    // Posted, then the owner goes before the main queue delivers.
    NotificationCenter::Default().Post("ManagedTestNote");
  }
  EXPECT_EQ(NotificationCenter::Default().ObserverCount(), before);
  // Runs the delivery still queued when the owner went. It must be dropped, as the handler would
  // otherwise raise calls to 2; the post after it finds no registration.
  loop_.RunUntilIdle();
  NotificationCenter::Default().Post("ManagedTestNote");
  loop_.RunUntilIdle();
  EXPECT_EQ(calls, 1);
}

TEST_F(ManagedObservers, RemoveTwiceAndTwoObserversOfOneName) {
  Watcher watcher;
  int first = 0, second = 0;
  // Null sender, null queue: delivery happens during Post, which is why no loop runs before the
  // counts are read.
  auto a = watcher.observers.addManagedObserverForName("ManagedTestTwo", nullptr, nullptr,
                                                       [&](const Notification&) { ++first; });
  auto b = watcher.observers.addManagedObserverForName("ManagedTestTwo", nullptr, nullptr,
                                                       [&](const Notification&) { ++second; });
  NotificationCenter::Default().Post("ManagedTestTwo");
  EXPECT_EQ(first + second, 2);
  a->remove();
  // Removal may be repeated, through the handle or the manager, and a null is accepted. None of
  // these may disturb b, so the count stays at 1.
  a->remove();
  watcher.observers.remove(a.get());
  watcher.observers.remove(nullptr);
  EXPECT_EQ(watcher.observers.count(), 1u);
  NotificationCenter::Default().Post("ManagedTestTwo");
  // The first post reached both observers and the second only b, which gives 1 and 2.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

TEST_F(ManagedObservers, TheSenderAndQueueForms) {
  Watcher watcher;
  int from_one = 0;
  // A sender is matched by address. Both hold 0, so a comparison by value could not tell them
  // apart.
  const int sender_one = 0, sender_two = 0;
  platform::dispatch::DispatchQueue queue("managed observers test");
  // Atomic because the handler runs on the queue while the test's own thread reads the count.
  std::atomic<int> on_queue{0};
  watcher.observers.addManagedObserverForName("ManagedTestSender", &sender_one,
                                              [&](const Notification&) { ++from_one; });
  watcher.observers.addManagedObserverForNames({"ManagedTestSender"}, nullptr, &queue,
                                               [&](const Notification&) { ++on_queue; });
  NotificationCenter::Default().Post("ManagedTestSender", &sender_two);
  NotificationCenter::Default().Post("ManagedTestSender", &sender_one);
  loop_.RunUntilIdle();
  // An empty block used as a barrier: the two handlers queued by the posts must have run before
  // on_queue is read.
  queue.Sync([] {});
  EXPECT_EQ(from_one, 1);
  EXPECT_EQ(on_queue.load(), 2);
}

TEST_F(ManagedObservers, KeyValueObserversOfTheOwner) {
  int did = 0, prior = 0;
  {
    Watcher watcher;
    // Serves as an identity: the handler must get this very address back as ctx.
    int context = 0;
    watcher.observers.addManagedObserverForKeyPath(
        "value", kBBObservingNone, &context,
        [&](const std::string& key, const void* object, const BBKeyValueChange& change, void* ctx) {
          EXPECT_EQ(key, "value");
          EXPECT_EQ(object, &watcher);
          EXPECT_EQ(ctx, &context);
          // The conditional picks which counter to raise. This observer did not ask for prior
          // calls, so a stray one would push prior past 2 below.
          ++(change.prior ? prior : did);
        });
    // With kBBObservingPrior the handler is called before the change as well as after it; the
    // later calls are ignored here. "other" never changes, so two touches give prior = 2.
    watcher.observers.addManagedObserverForKeyPaths(
        {"other", "value"}, kBBObservingPrior, nullptr,
        [&](const std::string&, const void*, const BBKeyValueChange& change, void*) {
          if (change.prior) ++prior;
        });
    watcher.Touch();
    watcher.Touch();
  }
  EXPECT_EQ(did, 2);
  EXPECT_EQ(prior, 2);
}

// The shared preferences are never freed, so no owner's end will drop this observer. It has to be
// removed by hand before heard, which its handler captures by reference, goes out of scope.
TEST_F(ManagedObservers, PreferencesObserversLiveWithThePreferences) {
  testing::TestFolders folders;
  const BBPref<PrefKind::kBoolean> key{"managedTestFlag"};
  int heard = 0;
  auto observer = BBPrefs::shared().observerManager().addManagedObserverForKeyPath(
      "managedTestFlag", kBBObservingNone, nullptr,
      [&](const std::string&, const void*, const BBKeyValueChange&, void*) { ++heard; });
  key.set(true);
  // An equal value is announced too. Each set is heard once, after the write, so the two sets give
  // 2 and the one after remove() adds nothing.
  key.set(true);
  observer->remove();
  key.set(false);
  EXPECT_EQ(heard, 2);
}

TEST_F(ManagedObservers, ObserversOfASharedObjectAreAddedFromManyThreads) {
  Watcher watcher;
  std::vector<std::thread> threads;
  // One vector per thread, so the handles need no lock and the manager is the only thing the
  // threads contend for.
  std::vector<std::shared_ptr<BBManagedObserver>> added[4];
  // t is captured by value because the loop goes on changing it while the threads run.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        added[t].push_back(watcher.observers.addManagedObserverForName("ManagedTestThreads", nullptr, nullptr,
                                                                       [](const Notification&) {}));
      for (int i = 0; i < 25; ++i) added[t][i]->remove();
    });
  for (auto& thread : threads) thread.join();
  // Each thread adds 50 and removes 25, so 4 * 25 = 100 remain.
  EXPECT_EQ(watcher.observers.count(), 100u);
}

TEST(ManagedObserversDeathTest, ADottedKeyPathStopsTheProgram) {
  // The threadsafe style runs the test afresh in a new process instead of merely forking, which
  // matters in a program that has started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Watcher watcher;
  EXPECT_DEATH(watcher.observers.addManagedObserverForKeyPath(
                   "value.inner", kBBObservingNone, nullptr,
                   [](const std::string&, const void*, const BBKeyValueChange&, void*) {}),
               "managed_observers.cpp:[0-9]+: .*BBManagedObserverKVO.*broken invariant: a key path of more "
               "than one key: value.inner");
}

}  // namespace
}  // namespace pods
