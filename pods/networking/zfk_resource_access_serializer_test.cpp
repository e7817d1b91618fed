/*
 * Checks that waiters share an access, that each is served once, and that cancellation works at
 * different moments. The accessor here only stores its end function, so a test decides when an
 * access finishes. The first test runs a table of cases and blocks the task queue to reach the
 * moment between the end of an access and its delivery; the second overlaps accesses of two
 * resources.
 */
#include "pods/networking/zfk_resource_access_serializer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <set>
#include <string>
#include <thread>

#include "pods/building-blocks/categories.h"

namespace pods {
namespace {

class Token : public ZFKResourceProtocol {
 public:
  explicit Token(bool available) : available_(available) {}
  bool resourceAvailable() const override { return available_; }

 private:
  bool available_;
};

// Does not derive from ZFKResourceProtocol, so it cannot say it is available and always needs an
// access.
class Plain : public ZFKResource {};

// An accessor the test ends by hand.
struct Accesses {
  // Accessors add to the list on the task queue while the test thread polls it.
  std::mutex mutex;
  std::vector<ZFKResourceAccessSerializer::AccessEnd> ends;
  int count() {
    const std::lock_guard lock(mutex);
    return static_cast<int>(ends.size());
  }
  void End(int index, std::optional<platform::Error> error) {
    ZFKResourceAccessSerializer::AccessEnd end;
    {
      const std::lock_guard lock(mutex);
      // Copied under the lock and called after it, so the accessor is not kept waiting while the
      // end runs. An index with no access throws.
      end = ends.at(index);
    }
    end(error);
  }
};

// Bounded: 10 seconds at most.
template <class Predicate>
bool Eventually(Predicate predicate) {
  for (int i = 0; i < 2000; ++i) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return predicate();
}

std::string Describe(const std::optional<platform::Error>& error) {
  if (!error) return "ok";
  if (IsUserCancelled(*error)) return "cancelled";
  // The domain shows that the accessor's own error reached the waiter: the failing row expects
  // "Refresh" three times.
  return error->domain();
}

TEST(ResourceAccess, OneAccessAtATimeWhateverTheWaitersDo) {
  const struct {
    const char* name;
    std::shared_ptr<ZFKResource> resource;
    int waiters;
    std::set<int> cancel_while_running;
    std::set<int> cancel_after_end;
    bool fails;
    int accesses;
    std::vector<std::string> results;
    int cancel_callbacks;
  } rows[] = {
      {"available", std::make_shared<Token>(true), 2, {}, {}, false, 0, {"ok", "ok"}, 0},
      {"not declaring", std::make_shared<Plain>(), 1, {}, {}, false, 1, {"ok"}, 0},
      {"three stale", std::make_shared<Token>(false), 3, {}, {}, true, 1, {"Refresh", "Refresh", "Refresh"}, 0},
      {"one of two cancelled", std::make_shared<Token>(false), 2, {0}, {}, false, 1, {"cancelled", "ok"}, 0},
      {"both cancelled", std::make_shared<Token>(false), 2, {0, 1}, {}, false, 1, {"cancelled", "cancelled"}, 1},
      {"cancelled after the end", std::make_shared<Token>(false), 2, {}, {1}, false, 1, {"ok", "cancelled"}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform::dispatch::DispatchQueue tasks("tasks");
    Accesses accesses;
    std::mutex results_mutex;
    // Sized beforehand, so that each waiter writes to its own slot and the order of serving does
    // not matter.
    std::vector<std::string> results(row.waiters);
    std::atomic<int> served{0}, cancel_callbacks{0};
    auto serializer = ZFKResourceAccessSerializer::initWithAccessor(
        [&accesses](const ZFKResourceAccessSerializer::Resource&, ZFKResourceAccessSerializer::AccessEnd end) {
          const std::lock_guard lock(accesses.mutex);
          accesses.ends.push_back(std::move(end));
        },
        &tasks, [&cancel_callbacks](const ZFKResourceAccessSerializer::Resource&) { ++cancel_callbacks; });

    std::vector<std::shared_ptr<ZFKResourceRequestTask>> waiters;
    for (int i = 0; i < row.waiters; ++i)
      waiters.push_back(serializer->serializeAccessForResource(row.resource, [&, i](const auto& error) {
        const std::lock_guard lock(results_mutex);
        // Appended, not assigned: a waiter served twice would read "okok" and fail the comparison.
        results[i] += Describe(error);
        ++served;
      }));
    if (row.accesses == 0) {
      EXPECT_EQ(served.load(), row.waiters);  // before the call returned
      // A resource that is available leaves no waiter to cancel.
      EXPECT_EQ(waiters[0], nullptr);
    } else {
      ASSERT_TRUE(Eventually([&] { return accesses.count() == 1; }));
      EXPECT_TRUE(serializer->accessInProgressForResource(row.resource));
      for (int i : row.cancel_while_running) {
        serializer->cancelRequest(waiters[i]);
        waiters[i]->setCancelled(true);  // again: nothing more
      }
      tasks.Sync([] {});
      // Held back while the access ends, so that a waiter can be cancelled in between.
      std::mutex gate;
      std::unique_lock held(gate);
      // This task blocks the queue until the test lets go of the gate, so the delivery that End
      // queues has to wait behind it.
      tasks.Async([&gate] { const std::lock_guard wait(gate); });
      accesses.End(0, row.fails ? std::optional(platform::Error("Refresh", 1)) : std::nullopt);
      // True once End has taken the list off the map. A cancellation from here on finds no list,
      // so only the flag tells the delivery to pass the cancelled error; the cancel callback stays
      // at 0.
      ASSERT_TRUE(Eventually([&] { return !serializer->accessInProgressForResource(row.resource); }));
      for (int i : row.cancel_after_end) waiters[i]->setCancelled(true);
      held.unlock();
      ASSERT_TRUE(Eventually([&] { return served.load() == row.waiters; }));
      // A waiter counts itself as served inside a queue task, before a cancel callback in the same
      // task has run. This waits for that task to finish before the counts are compared and the
      // gate is destroyed.
      tasks.Sync([] {});
    }
    EXPECT_EQ(accesses.count(), row.accesses);
    EXPECT_EQ(results, row.results);
    EXPECT_EQ(cancel_callbacks.load(), row.cancel_callbacks);
  }
}

// Two resources have accesses open together, and ending one leaves the other running. Asking again
// for the ended one must start a third access, since its list is gone.
TEST(ResourceAccess, ALaterRequestStartsANewAccessAndResourcesAreApart) {
  platform::dispatch::DispatchQueue tasks("tasks");
  Accesses accesses;
  std::vector<const ZFKResource*> accessed;
  auto serializer = ZFKResourceAccessSerializer::initWithAccessor(
      [&](const ZFKResourceAccessSerializer::Resource& resource, ZFKResourceAccessSerializer::AccessEnd end) {
        const std::lock_guard lock(accesses.mutex);
        accesses.ends.push_back(std::move(end));
        accessed.push_back(resource.get());
      },
      &tasks);
  auto a = std::make_shared<Token>(false), b = std::make_shared<Token>(false);
  std::atomic<int> served{0};
  auto count = [&served](const auto&) { ++served; };
  serializer->serializeResourceAccess(a, count);
  serializer->serializeResourceAccess(b, count);
  ASSERT_TRUE(Eventually([&] { return accesses.count() == 2; }));  // both at once
  accesses.End(0, std::nullopt);
  ASSERT_TRUE(Eventually([&] { return served.load() == 1; }));
  // The accessor fills both vectors together, so accessed[0] is the resource whose access was just
  // ended, whichever came first.
  serializer->serializeResourceAccess(accessed[0] == a.get() ? std::shared_ptr<ZFKResource>(a) : b, count);
  ASSERT_TRUE(Eventually([&] { return accesses.count() == 3; }));
  accesses.End(1, std::nullopt);
  accesses.End(2, std::nullopt);
  ASSERT_TRUE(Eventually([&] { return served.load() == 3; }));
  // Waits for the last delivery to finish before the locals its callbacks refer to go away.
  tasks.Sync([] {});
}

}  // namespace
}  // namespace pods
