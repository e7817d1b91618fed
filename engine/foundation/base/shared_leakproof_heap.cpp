/*
 * Puts a 16-byte header in front of each block and links a separate record for it into a circular
 * list, so that blocks a codec never freed can still be found. The header leads from the caller's
 * pointer to the record, and the record leads from the list back to the block. Freeing or
 * untracking removes the record; the list is emptied when the client count falls to zero or the
 * heap is destroyed. One mutex guards the list, both counts and the tracking fields.
 */
#include "engine/foundation/base/shared_leakproof_heap.h"

#include <cstring>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/wrap_global.h"

namespace mvk {

namespace {

constexpr std::size_t kBlockHeaderSize = 16;

// The 16 bytes before the caller's data.
struct leakproof_header {
  bool tracked;
  void* tracking_record;
};
static_assert(sizeof(leakproof_header) <= kBlockHeaderSize);

leakproof_header* leakproof_header_of(void* p) {
  return reinterpret_cast<leakproof_header*>(static_cast<unsigned char*>(p) - kBlockHeaderSize);
}

}  // namespace

MVK_REGISTER_GLOBAL(shared_leakproof_heap);

shared_leakproof_heap::shared_leakproof_heap() = default;

shared_leakproof_heap::~shared_leakproof_heap() { free_all_tracked(); }

// The list is circular through the sentinel list_, so both neighbours exist even for the only
// record. r itself stays allocated for the caller to free, and the caller holds mutex_, the
// destructor aside.
void shared_leakproof_heap::unlink(record* r) {
  r->previous->next = r->next;
  r->next->previous = r->previous;
  --count_;
}

void* shared_leakproof_heap::malloc(std::size_t n) {
  if (n > kMaxAllocation) return nullptr;
  // Allocation may purge caches; it runs outside the lock so that a purged
  // entry that frees codec memory cannot deadlock on it.
  void* block = mvk::try_allocate(n + kBlockHeaderSize);
  if (!block) return nullptr;
  auto* r = static_cast<record*>(mvk::try_allocate(sizeof(record), alignof(record)));
  // Without a record the block could not be tracked, so it goes back and the caller sees a plain
  // failure.
  if (!r) {
    mvk::deallocate(block);
    return nullptr;
  }
  r->block = block;
  std::lock_guard<std::mutex> lock(mutex_);
  r->previous = &list_;
  r->next = list_.next;
  list_.next->previous = r;
  list_.next = r;
  ++count_;
  auto* header = static_cast<leakproof_header*>(block);
  header->tracked = true;
  header->tracking_record = r;
  return static_cast<unsigned char*>(block) + kBlockHeaderSize;
}

void* shared_leakproof_heap::calloc(std::size_t count, std::size_t size) {
  std::size_t product;
  // Unchecked, SIZE_MAX / 2 times 3 would wrap to a smaller product and the caller would write
  // past the block.
  if (__builtin_mul_overflow(count, size, &product)) return nullptr;
  void* p = malloc(product);
  if (p) std::memset(p, 0, product);
  return p;
}

void shared_leakproof_heap::free(void* p) {
  if (!p) return;
  leakproof_header* header = leakproof_header_of(p);
  std::lock_guard<std::mutex> lock(mutex_);
  if (header->tracked) {
    auto* r = static_cast<record*>(header->tracking_record);
    unlink(r);
    mvk::deallocate(r);
  }
  // The header sits at the block's start, so this returns header and data together.
  mvk::deallocate(header);
}

void shared_leakproof_heap::untrack(void* p) {
  if (!p) return;
  leakproof_header* header = leakproof_header_of(p);
  std::lock_guard<std::mutex> lock(mutex_);
  // A second untrack stops here, as the first one already freed the record.
  if (!header->tracked) return;
  auto* r = static_cast<record*>(header->tracking_record);
  unlink(r);
  mvk::deallocate(r);
  header->tracked = false;
  header->tracking_record = nullptr;
}

void shared_leakproof_heap::add_client() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++clients_;
}

void shared_leakproof_heap::remove_client() {
  std::lock_guard<std::mutex> lock(mutex_);
  // An unbalanced removal must not wrap the count and free the blocks of
  // clients still running.
  if (clients_ <= 0) return;
  // mutex_ is held here, so free_all_tracked must not lock it: std::mutex is not recursive.
  if (--clients_ == 0) free_all_tracked();
}

void shared_leakproof_heap::free_all_tracked() {
  while (list_.next != &list_) {
    record* r = list_.next;
    unlink(r);
    mvk::deallocate(r->block);
    mvk::deallocate(r);
  }
}

std::size_t shared_leakproof_heap::tracked_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

std::int32_t shared_leakproof_heap::client_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return clients_;
}

void* leakproof_malloc(std::size_t n) {
  return wrap_global<shared_leakproof_heap>::get().malloc(n);
}
void* leakproof_calloc(std::size_t count, std::size_t size) {
  return wrap_global<shared_leakproof_heap>::get().calloc(count, size);
}
void leakproof_free(void* p) { wrap_global<shared_leakproof_heap>::get().free(p); }
void leakproof_untrack(void* p) { wrap_global<shared_leakproof_heap>::get().untrack(p); }
void leakproof_add_client() { wrap_global<shared_leakproof_heap>::get().add_client(); }
void leakproof_remove_client() { wrap_global<shared_leakproof_heap>::get().remove_client(); }

}  // namespace mvk
