/*
 * Tests how the shared memory pool indexes cache entries and purges them, using a small fake cache
 * whose entries own real heap blocks. An entry registers itself when built and unregisters when
 * destroyed, and the cache logs the names of destroyed entries in order. Because the pool outlives
 * each test, expectations are measured from a reading taken at the start.
 */
#include "engine/foundation/base/resource_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace mvk {
namespace {

// A cache of the simplest kind: the test holds the "map" (a vector of owning
// references); an entry agrees to go when only the map holds it.
class FakeCache;

class FakeEntry : public cache_detail::cache_entry_base {
 public:
  // Cost, stamp and size are set before add_to_index, because from then on a purge can score the
  // entry by them.
  FakeEntry(FakeCache* cache, std::string name, std::size_t bytes, std::uint64_t cost,
            std::vector<std::string>* destroyed)
      : cache_(cache), name_(std::move(name)), destroyed_(destroyed) {
    block_ = allocate_without_purge(bytes, 8);
    bytes_ = bytes;
    this->cost = cost;
    access_stamp = next_access_stamp();
    update_size();
    default_resource_pool().add_to_index(this);
  }
  ~FakeEntry() override {
    // Unregistering comes first: it subtracts byte_size from the total and keeps a purge from
    // reaching an entry that is being torn down.
    default_resource_pool().remove_from_index(this);
    deallocate(block_);
    destroyed_->push_back(name_);
  }
  std::shared_ptr<cache_entry_base> try_evict() override;
  void update_size() override {
    // Adds only the change in size, so repeated calls do not count an entry twice. A shrinking
    // size wraps in unsigned arithmetic and still leaves the right total.
    const std::uint64_t old = byte_size.exchange(bytes_ + 16);
    default_resource_pool().total() += bytes_ + 16 - old;
  }

 private:
  FakeCache* cache_;
  std::string name_;
  std::vector<std::string>* destroyed_;
  void* block_;
  std::size_t bytes_;
};

class FakeCache {
 public:
  std::vector<std::shared_ptr<FakeEntry>> entries;
  // The returned reference pins the entry for as long as the caller keeps it; a caller that drops
  // it leaves the entry evictable.
  std::shared_ptr<FakeEntry> add(std::string name, std::size_t bytes, std::uint64_t cost) {
    entries.push_back(std::make_shared<FakeEntry>(this, std::move(name), bytes, cost, &destroyed));
    return entries.back();
  }
  std::vector<std::string> destroyed;
};

std::shared_ptr<cache_detail::cache_entry_base> FakeEntry::try_evict() {
  auto& entries = cache_->entries;
  auto it = std::find_if(entries.begin(), entries.end(),
                         [this](const auto& e) { return e.get() == this; });
  if (it == entries.end() || it->use_count() != 1) return nullptr;
  // The reference is moved out before the slot is erased, so the entry outlives this call.
  // Destroying it here would take the index lock that the purge already holds.
  std::shared_ptr<cache_entry_base> last = std::move(*it);
  entries.erase(it);
  return last;
}

class ResourcePool : public ::testing::Test {
 protected:
  void TearDown() override {
    // Entries go first because their destructors append to destroyed, which is declared after
    // entries and so would be gone before them.
    cache.entries.clear();
    set_memory_limits(kDefaultReclaimThreshold, kDefaultReclaimAmount, kNoLimit, kNoLimit);
  }
  FakeCache cache;
};

TEST_F(ResourcePool, IndexKeepsTheTotalOfEntrySizes) {
  const std::uint64_t total = default_resource_pool().total();
  const std::size_t size = default_resource_pool().index_size();
  cache.add("a", 1000, 1);
  cache.add("b", 500, 1);
  EXPECT_EQ(default_resource_pool().index_size(), size + 2);
  EXPECT_EQ(default_resource_pool().total(), total + 1016 + 516);
  cache.entries.clear();
  EXPECT_EQ(default_resource_pool().total(), total);
  EXPECT_EQ(default_resource_pool().index_size(), size);
}

TEST_F(ResourcePool, DefaultLimitsDoNotPurgeSmallUse) {
  cache.add("a", 4096, 1);
  void* p = allocate(4096);
  deallocate(p);
  EXPECT_TRUE(cache.destroyed.empty());
}

TEST_F(ResourcePool, LoweringTheThresholdBelowUsePurgesAtOnce) {
  const std::uint64_t base = memory_in_use();
  for (int i = 0; i < 8; ++i) cache.add("e" + std::to_string(i), 100000, 10);
  // Only two 100000-byte blocks fit in 250000, so at least six of the eight must go.
  set_memory_limits(base + 250000, 0, kNoLimit, kNoLimit);
  EXPECT_LE(memory_in_use(), base + 250000);
  EXPECT_GE(cache.destroyed.size(), 6u);
  EXPECT_LE(cache.entries.size(), 2u);
}

TEST_F(ResourcePool, CheapestPerByteGoesFirst) {
  const std::uint64_t base = memory_in_use();
  cache.add("costly", 100000, 1000000);
  cache.add("cheap", 100000, 10);
  cache.add("middle", 100000, 1000);
  // Two steps are needed: an age of 0 or 1 has logarithm 0 and scores infinity, which would put
  // middle behind costly. Now the ages are 4, 3 and 2.
  next_access_stamp();  // all three are now older than the purge's reading
  next_access_stamp();
  // At least 150000 bytes must go. Cheap yields 100016, so middle follows and costly stays.
  ASSERT_TRUE(reclaim_memory(base + 150000));
  // Victims are destroyed newest first once chosen.
  EXPECT_EQ(cache.destroyed, (std::vector<std::string>{"middle", "cheap"}));
}

TEST_F(ResourcePool, EntryInUseSurvivesEveryPurge) {
  const std::uint64_t base = memory_in_use();
  auto held = cache.add("held", 100000, 1);
  cache.add("free", 100000, 1);
  // The answer is not checked, since the held entry keeps use above base.
  reclaim_memory(base);
  EXPECT_EQ(cache.destroyed, std::vector<std::string>{"free"});
  ASSERT_EQ(cache.entries.size(), 1u);
  held.reset();  // now only the cache holds it
  reclaim_memory(base);
  EXPECT_EQ(cache.destroyed.size(), 2u);
}

TEST_F(ResourcePool, AllocationPurgesWhenOverTheThreshold) {
  const std::uint64_t base = memory_in_use();
  cache.add("a", 100000, 1);
  cache.add("b", 100000, 1);
  set_memory_limits(base + 250000, 50000, kNoLimit, kNoLimit);
  EXPECT_TRUE(cache.destroyed.empty());
  // Use would reach about 300000 over base, past 250000. The purge then aims for 250000 - 50000 -
  // 100000 = 100000 over base, which costs at least one entry.
  void* p = allocate(100000);  // would pass the threshold: room is made first
  EXPECT_FALSE(cache.destroyed.empty());
  deallocate(p);
}

}  // namespace
}  // namespace mvk
