/*
 * Runs the cache map against the default memory pool, with values that hold real heap bytes. Other
 * code may already have charged that pool, so tests note its total and index size first and
 * compare differences. Entries come in through get, insert or assign, are held or let go, and
 * leave by purge, eviction, erase or clear; the checks then cover what survives, who keeps it
 * alive and what is still charged.
 */
#include "engine/foundation/base/cache_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/scoped_cost_timer.h"
#include "tests/support/guarded_thread.h"

namespace mvk::cache_detail {
namespace {

// A cached value holding real engine-heap bytes, so that purges see it.
struct blob {
  explicit blob(std::size_t n, int id = 0) : bytes(n, 'x'), id(id) {}
  // Virtual because the two-thread test destroys a derived blob through a unique_ptr<blob> and
  // counts its destructor calls.
  virtual ~blob() = default;
  std::vector<char, allocator<char>> bytes;
  int id;
};

struct blob_traits {
  using key_type = int;
  using value_type = std::unique_ptr<blob>;
  // Counts size, not capacity, so the tests can expect exact totals: a vector resized from 300 to
  // 50 reports 50 even if it keeps its storage.
  static std::uint64_t size_of(const value_type& v) { return v ? v->bytes.size() : 0; }
};

using blob_map = cache_map<blob_traits>;

std::unique_ptr<blob> make_blob(std::size_t n, int id = 0) { return std::make_unique<blob>(n, id); }

// The owner of a map clears it when done (entries and map hold each other).
struct owned_map {
  explicit owned_map(blob_map::create_function create = {})
      : map(blob_map::create(std::move(create))) {}
  ~owned_map() { map->clear(); }
  blob_map* operator->() const { return map.get(); }
  std::shared_ptr<blob_map> map;
};

class CacheMap : public ::testing::Test {
 protected:
  // The limits outlive a test, and the many-threads test lowers them, so the defaults are put back
  // after each one.
  void TearDown() override {
    set_memory_limits(kDefaultReclaimThreshold, kDefaultReclaimAmount, kNoLimit, kNoLimit);
  }
  memory_pool& pool = default_resource_pool();
};

TEST_F(CacheMap, MissBuildsOnceThenHits) {
  int builds = 0;
  owned_map map([&](const int& key) {
    ++builds;
    return make_blob(10, key);
  });
  auto first = map->get(7);
  auto second = map->get(7);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ((*first)->id, 7);
  EXPECT_EQ(map->size(), 1u);
}

TEST_F(CacheMap, EntryIsChargedToThePoolUntilItGoes) {
  const std::uint64_t total = pool.total();
  const std::size_t indexed = pool.index_size();
  {
    owned_map map([](const int&) { return make_blob(1000); });
    // The returned references are dropped at once; the map's own references keep both entries
    // charged, 1000 bytes each.
    map->get(1);
    map->get(2);
    EXPECT_EQ(pool.total(), total + 2000);
    EXPECT_EQ(pool.index_size(), indexed + 2);
  }
  EXPECT_EQ(pool.total(), total);
  EXPECT_EQ(pool.index_size(), indexed);
}

TEST_F(CacheMap, MapWithoutCreateFunctionRefusesAMiss) {
  owned_map map;
  // The empty function throws during the build, before insert, so key 1 stays absent and the next
  // call is again a miss.
  EXPECT_THROW(map->get(1), std::bad_function_call);
  auto value = map->get(1, [](const int&) { return make_blob(4); });
  EXPECT_EQ(map->get(1).get(), value.get());  // a hit needs no function
}

TEST_F(CacheMap, FailedBuildCachesNothing) {
  owned_map map;
  const std::size_t indexed = pool.index_size();
  // The exception leaves get_entry before an entry exists, so nothing is charged or indexed and
  // there is nothing to undo.
  EXPECT_THROW(
      map->get(1, [](const int&) -> std::unique_ptr<blob> { throw std::runtime_error(""); }),
      std::runtime_error);
  EXPECT_EQ(map->size(), 0u);
  EXPECT_EQ(pool.index_size(), indexed);
}

TEST_F(CacheMap, ValueStillReferencedSurvivesPurge) {
  owned_map map([](const int& key) { return make_blob(100000, key); });
  auto held = map->get(1);
  map->get(2);
  // Key 2 has only the map's reference and can go. Sharing the value of key 1 also shares its
  // entry, so that use count is 2 and evict refuses it.
  reclaim_memory(0);
  EXPECT_EQ(map->size(), 1u);
  EXPECT_TRUE(map->find(1, false));
  EXPECT_EQ((*held)->bytes.size(), 100000u);  // still readable
  held.reset();
  reclaim_memory(0);
  EXPECT_EQ(map->size(), 0u);
}

TEST_F(CacheMap, ClearedEntryLivesOnWhileHeld) {
  const std::uint64_t total = pool.total();
  // A bare map instead of owned_map, so that map.reset() below leaves the held entry as the map's
  // only owner.
  auto map = blob_map::create([](const int&) { return make_blob(500); });
  auto held = map->get(1);
  map->clear();
  EXPECT_EQ(map->size(), 0u);
  EXPECT_EQ((*held)->bytes.size(), 500u);
  reclaim_memory(0);  // no longer in the map: the purge leaves it to its holder
  EXPECT_EQ((*held)->bytes.size(), 500u);
  std::weak_ptr<blob_map> weak_map = map;
  map.reset();
  EXPECT_FALSE(weak_map.expired());  // the held entry keeps its map
  // Destroying the entry takes its 500 bytes off the total and then releases the last reference to
  // the map.
  held.reset();
  EXPECT_TRUE(weak_map.expired());
  EXPECT_EQ(pool.total(), total);
}

TEST_F(CacheMap, TwoThreadsMissingOnTheSameKeyBothBuildAndOneWins) {
  const std::uint64_t total = pool.total();
  const std::size_t indexed = pool.index_size();
  std::atomic<int> builds{0};
  // Declared before the map because the winning value still increments it when it is destroyed at
  // the end of the test.
  std::atomic<int> destroyed{0};
  struct counted_blob : blob {
    counted_blob(std::atomic<int>* d) : blob(3000), destroyed(d) {}
    ~counted_blob() override { ++*destroyed; }
    std::atomic<int>* destroyed;
  };
  // Neither build returns before both have started, so both threads missed.
  std::latch both_building(2);
  owned_map map([&](const int&) {
    ++builds;
    both_building.arrive_and_wait();
    return std::unique_ptr<blob>(new counted_blob(&destroyed));
  });
  blob_map::value_ref results[2];
  std::thread a([&] { results[0] = map->get(5); });
  std::thread b([&] { results[1] = map->get(5); });
  a.join();
  b.join();
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(results[0].get(), results[1].get());
  EXPECT_EQ(map->size(), 1u);
  EXPECT_EQ(destroyed, 1);  // the losing value, already gone
  // Both entries were charged, 6000 bytes at the peak; the loser's destructor took its 3000 back
  // and removed its index record.
  EXPECT_EQ(pool.total(), total + 3000);
  EXPECT_EQ(pool.index_size(), indexed + 1);
}

TEST_F(CacheMap, LookUpWithoutTouchLeavesTheStamp) {
  owned_map map;
  auto entry = map->insert(1, make_blob(10), 100, true);
  const std::uint64_t stamp = entry->access_stamp;
  // An untouched insert leaves 0, so a nonzero stamp shows that insert did touch the entry.
  ASSERT_NE(stamp, 0u);
  map->get(1, false);
  map->find(1, false);
  map->find_at_or_before(3, false);
  EXPECT_EQ(entry->access_stamp, stamp);
  map->get(1);
  EXPECT_GT(entry->access_stamp, stamp);
}

TEST_F(CacheMap, UntouchedLookUpsDoNotProtectFromPurge) {
  owned_map map;
  // Same cost and size: only the stamps tell the entries apart.
  map->insert(1, make_blob(100000), 1000, true);
  map->insert(2, make_blob(100000), 1000, true);
  for (int i = 0; i < 5; ++i) map->get(1, false);  // read, but not touched
  map->get(2);                                     // touched: now the younger
  // Moves the engine-wide stamp on by two, so neither entry carries the newest stamp when the
  // purge runs.
  next_access_stamp();
  next_access_stamp();
  // The target lies 50000 bytes below present use, so evicting one value of 100000 is enough and
  // the other can stay.
  reclaim_memory(memory_in_use() - 50000);
  EXPECT_FALSE(map->find(1, false));
  EXPECT_TRUE(map->find(2, false));
}

TEST_F(CacheMap, InsertKeepsTheEntryAlreadyThere) {
  owned_map map;
  auto first = map->insert(4, make_blob(8, 1), 1, false);
  // The second blob gets an entry of its own, charged and indexed, which is dropped once key 4
  // proves taken.
  auto second = map->insert(4, make_blob(8, 2), 1, false);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->value()->id, 1);
  EXPECT_EQ(first->access_stamp, 0u);  // inserted without touch
}

TEST_F(CacheMap, FindAtOrBeforeGivesTheGreatestKeyNotAbove) {
  owned_map map;
  map->insert(0, make_blob(1, 0), 1, false);
  map->insert(4096, make_blob(1, 1), 1, false);
  // The first key above 4095 is 4096, and one step back gives 0. For 4096 itself the search
  // reaches the end and steps back to 4096.
  EXPECT_EQ(map->find_at_or_before(4095, false).first, 0);
  EXPECT_EQ(map->find_at_or_before(4096, false).first, 4096);
  auto [key, entry] = map->find_at_or_before(99999, false);
  EXPECT_EQ(key, 4096);
  EXPECT_EQ(entry->value()->id, 1);
  // Tests the entry, not the key: a failed search returns a default key of 0, which is also a real
  // key here.
  EXPECT_FALSE(map->find_at_or_before(-1, false).second);
}

TEST_F(CacheMap, CostTimerAddsToALiveEntryAndIgnoresAGoneOne) {
  owned_map map;
  auto entry = map->insert(1, make_blob(10), 5, false);
  {
    scoped_cost_timer timer(entry);
    std::this_thread::yield();
  }
  // The bound includes 5 because the timed scope may be too short to add a tick.
  EXPECT_GE(entry->cost, 5u);
  std::weak_ptr<cache_entry_base> gone;
  {
    auto doomed = map->insert(2, make_blob(10), 5, false);
    gone = doomed;
  }
  // The map still holds the entry although doomed is gone, so the timer starts on a live one;
  // clear() then releases the last reference.
  scoped_cost_timer late(gone);
  map->clear();  // the entry dies before the timer ends
  EXPECT_TRUE(gone.expired());
}

TEST_F(CacheMap, ValueGrowthIsReportedToThePool) {
  owned_map map;
  const std::uint64_t total = pool.total();
  auto entry = map->insert(1, make_blob(100), 1, false);
  EXPECT_EQ(pool.total(), total + 100);
  entry->value()->bytes.resize(300);
  entry->update_size();
  EXPECT_EQ(pool.total(), total + 300);
  entry->value()->bytes.resize(50);
  // Shrinking from 300 to 50 adds 50 - 300 in unsigned arithmetic, which wraps and so lowers the
  // total by 250.
  entry->update_size();
  EXPECT_EQ(pool.total(), total + 50);
}

TEST_F(CacheMap, AssignReplacesTheEntryAndTheOldOneLivesOnWithItsHolder) {
  const std::uint64_t total = pool.total();
  owned_map map;
  auto old_entry = map->insert(1, make_blob(100, 1), 1, false);
  auto fresh = map->assign(1, make_blob(200, 2), 1, true);
  EXPECT_EQ(map->find(1, false), fresh);
  EXPECT_EQ(old_entry->value()->id, 1);  // still readable by its holder
  // The replaced entry stays charged while held: 100 for the old value plus 200 for the new one.
  EXPECT_EQ(pool.total(), total + 300);
  old_entry.reset();
  EXPECT_EQ(pool.total(), total + 200);
  EXPECT_EQ(map->assign(2, make_blob(1, 3), 1, false)->value()->id, 3);  // a new key
  EXPECT_EQ(map->size(), 2u);
}

TEST_F(CacheMap, EvictingAKeyTakesOnlyAnUnheldEntry) {
  owned_map map;
  auto held = map->insert(1, make_blob(10), 1, false);
  map->insert(2, make_blob(10), 1, false);
  // The held reference makes the use count 2, so key 1 is refused; key 3 below is refused because
  // it is absent.
  EXPECT_FALSE(map->try_evict_key(1));
  EXPECT_TRUE(map->try_evict_key(2));
  EXPECT_FALSE(map->try_evict_key(3));
  EXPECT_EQ(map->size(), 1u);
  held.reset();
  EXPECT_TRUE(map->try_evict_key(1));
  EXPECT_EQ(map->size(), 0u);
}

TEST_F(CacheMap, EraseIfTakesOutWhatThePredicateNames) {
  const std::uint64_t total = pool.total();
  owned_map map;
  for (int key = 0; key < 6; ++key) map->insert(key, make_blob(10, key), 1, false);
  auto held = map->find(4, false);
  EXPECT_EQ(map->erase_if([](const int& key, const std::unique_ptr<blob>& value) {
    return key % 2 == 0 && value->id == key;
  }),
            3u);
  EXPECT_EQ(map->size(), 3u);
  EXPECT_FALSE(map->find(2, false));
  EXPECT_EQ(held->value()->id, 4);  // held outside the map, alive
  // Keys 0, 2 and 4 left the map, but the held entry 4 is still charged: with 1, 3 and 5 that
  // makes four times 10 bytes.
  EXPECT_EQ(pool.total(), total + 40);
  reclaim_memory(0);  // out of the map: the purge leaves it to its holder
  EXPECT_EQ(held->value()->id, 4);
}

// Look-ups, builds and purges from several threads at once: a lock-order
// fault (an entry destroyed under its map's lock, a purge from inside the map
// lock) deadlocks here.
TEST_F(CacheMap, LookUpsAndPurgesFromManyThreadsAtOnce) {
  owned_map map([](const int& key) { return make_blob(20000, key); });
  const std::uint64_t base = memory_in_use();
  // All 64 keys would need 1280000 bytes, far above the 400000 of headroom set here, so builds can
  // start purges besides the explicit calls.
  set_memory_limits(base + 400000, 100000, kNoLimit, kNoLimit);
  std::vector<std::unique_ptr<folivo::testing::GuardedThread>> threads;
  for (int t = 0; t < 4; ++t) {
    threads.push_back(std::make_unique<folivo::testing::GuardedThread>([&map, t] {
      for (int i = 0; i < 1500; ++i) {
        // 7 and 64 share no factor, so 64 steps visit every key once; t * 13 starts the threads at
        // keys 0, 13, 26 and 39.
        const int key = (i * 7 + t * 13) % 64;
        auto value = map->get(key, (i + t) % 3 != 0);
        // The reference in value keeps the entry from eviction, so the blob stays readable while
        // other threads purge.
        ASSERT_EQ((*value)->id, key);
        if (i % 97 == 0) reclaim_memory(0);
      }
    }));
  }
  for (auto& thread : threads) thread->JoinOrAbort();
}

}  // namespace
}  // namespace mvk::cache_detail
