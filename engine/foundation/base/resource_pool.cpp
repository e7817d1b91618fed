#include "engine/foundation/base/resource_pool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/foundation/base/wrap_global.h"

namespace mvk {
namespace {

std::atomic<std::uint64_t> g_access_stamp{0};

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? kNoLimit : sum;
}

// Hands what purges freed back to the system. Cache entries are built on
// whichever thread asked for them (the pool's threads each allocate from an
// arena of their own) and purged from another; the freed blocks lie in the
// middle of arenas that only their own thread allocates from again, so
// without this the process grows past its cache limit by every thread's
// share of it. A trim walks every arena and gives back every free page,
// which later allocations fault in again: done once purges have freed
// kTrimAfter since the last one, the process stays within about that much
// of its cache limit, at a fraction of the cost of trimming after every
// purge. The trim is the whole process's, so is the count.
#if defined(__GLIBC__)
constexpr std::uint64_t kTrimAfter = std::uint64_t{16} << 20;
std::atomic<std::uint64_t> g_freed_since_trim{0};
#endif

void return_freed_memory(std::uint64_t freed) {
#if defined(__GLIBC__)
  if (g_freed_since_trim.fetch_add(freed) + freed < kTrimAfter) return;
  g_freed_since_trim.store(0);
  malloc_trim(0);
#else
  (void)freed;
#endif
}

}  // namespace

MVK_REGISTER_GLOBAL(memory_pool);

std::uint64_t next_access_stamp() { return g_access_stamp.fetch_add(1) + 1; }
std::uint64_t current_access_stamp() { return g_access_stamp.load(); }

memory_pool& default_resource_pool() { return wrap_global<memory_pool>::get(); }

namespace memory_detail {
memory_pool& get_memory_resource_pool() { return wrap_global<memory_pool>::get(); }
}  // namespace memory_detail

resource_pool<memory_resource_traits>::resource_pool()
    : context_(&memory_detail::get_memory_context()), in_use_(context_->counted_bytes) {
  make_room(0);
}

resource_pool<memory_resource_traits>::resource_pool(std::atomic<std::uint64_t>& in_use,
                                                     std::uint64_t reclaim_threshold,
                                                     std::uint64_t reclaim_amount,
                                                     std::uint64_t hard_limit)
    : context_(nullptr),
      in_use_(in_use),
      reclaim_threshold_(reclaim_threshold),
      reclaim_amount_(reclaim_amount),
      hard_limit_(hard_limit) {}

bool resource_pool<memory_resource_traits>::make_room(std::uint64_t n) {
  const std::uint64_t threshold = reclaim_threshold_.load();
  const std::uint64_t amount = reclaim_amount_.load();
  const std::uint64_t limit = std::max(threshold, saturating_add(last_purge_mark_.load(), amount));
  if (saturating_add(in_use_.load(), n) <= limit) return true;
  const std::uint64_t room = std::max(threshold, amount) - amount;
  purge(room - std::min(n, room));
  return saturating_add(in_use_.load(), n) < hard_limit_.load();
}

bool resource_pool<memory_resource_traits>::purge(std::uint64_t target) {
  std::lock_guard purge_guard(purge_lock_);
  const std::uint64_t before = in_use_.load();
  if (before <= target) return true;
  const std::uint64_t now = current_access_stamp();
  bool gave_up_something = false;
  std::vector<std::shared_ptr<cache_detail::cache_entry_base>> victims;
  for (;;) {
    const std::uint64_t counted = in_use_.load();
    if (counted <= target) break;
    const std::uint64_t wanted = counted - target;
    std::uint64_t given = 0;
    {
      std::lock_guard index_guard(index_lock_);
      sort_buffer_.clear();
      sort_buffer_.reserve(index_.size());
      for (const auto& [entry, size] : index_) {
        const std::uint64_t stamp = entry->access_stamp.load();
        const double age = stamp >= now ? 1.0 : static_cast<double>(now - stamp);
        const double cost = static_cast<double>(entry->cost.load());
        const double bytes = static_cast<double>(std::max<std::uint64_t>(size->load(), 1));
        double score = cost / bytes / std::log(std::max(age, 1.0));
        // A fresh entry with no cost is 0/0: take it last, like any fresh one.
        if (std::isnan(score)) score = std::numeric_limits<double>::infinity();
        sort_buffer_.push_back({score, entry, size});
      }
      std::sort(sort_buffer_.begin(), sort_buffer_.end(),
                [](const scored& a, const scored& b) { return a.score < b.score; });
      for (const scored& s : sort_buffer_) {
        if (given >= wanted) break;
        if (auto victim = s.entry->try_evict()) {
          given += s.size->load();
          victims.push_back(std::move(victim));
        }
      }
    }
    // Outside the index lock: each victim's destructor takes it.
    const bool round_gave_up = !victims.empty();
    while (!victims.empty()) victims.pop_back();
    if (!round_gave_up) break;
    gave_up_something = true;
    // The round took every entry it could and still fell short: another
    // would scan the whole index again for what the victims' going freed
    // (their parts), which the next purge takes.
    if (given < wanted) break;
  }
  const std::uint64_t reached = in_use_.load();
  if (gave_up_something && context_) return_freed_memory(before - std::min(before, reached));
  last_purge_mark_.store(reached);
  return gave_up_something || reached <= target;
}

bool resource_pool<memory_resource_traits>::set_limits(std::uint64_t reclaim_threshold,
                                                       std::uint64_t reclaim_amount,
                                                       std::uint64_t hard_limit,
                                                       std::uint64_t large_block_threshold) {
  reclaim_threshold_.store(reclaim_threshold);
  reclaim_amount_.store(reclaim_amount);
  hard_limit_.store(hard_limit);
  const bool answer = make_room(0);
  if (context_) context_->large_block_threshold.store(large_block_threshold);
  return answer;
}

void resource_pool<memory_resource_traits>::add_to_index(cache_detail::cache_entry_base* entry) {
  add_to_index(entry, &entry->byte_size);
}

void resource_pool<memory_resource_traits>::add_to_index(cache_detail::cache_entry_base* entry,
                                                         const std::atomic<std::uint64_t>* size) {
  std::lock_guard guard(index_lock_);
  index_.emplace(entry, size);
}

bool resource_pool<memory_resource_traits>::remove_from_index(
    cache_detail::cache_entry_base* entry) {
  std::lock_guard guard(index_lock_);
  auto it = index_.find(entry);
  if (it == index_.end()) return false;
  total_.fetch_sub(it->second->load());
  index_.erase(it);
  return true;
}

std::size_t resource_pool<memory_resource_traits>::index_size() {
  std::lock_guard guard(index_lock_);
  return index_.size();
}

void resource_pool<memory_resource_traits>::note_freed(std::uint64_t counted_bytes) {
  const std::uint64_t mark = last_purge_mark_.load();
  if (mark != 0 && counted_bytes < mark - std::min(reclaim_amount_.load(), mark))
    last_purge_mark_.store(0);
}

}  // namespace mvk
