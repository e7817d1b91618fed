/*
 * Serves small requests by moving used_ forward in the block at current_, and large ones from a
 * separate list of single allocations. Blocks after current_ are spares left by a released mark
 * and are tried before a new block is made. Destructor records form a stack headed by cleanup_; a
 * release or reset pops them while their memory is still held, and only then rewinds current_ or
 * frees chunks.
 */
#include "engine/foundation/base/transient_heap.h"

#include <algorithm>

#include "engine/foundation/base/engine_heap.h"

namespace mvk {

namespace {

constexpr std::size_t kChunkHeaderSize = 32;

unsigned char* align_up(unsigned char* p, std::size_t alignment) {
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  // The mask works only for a power of two: address 0x1009 at alignment 16 becomes 0x1018, then
  // 0x1010, so p moves on by 7.
  const std::uintptr_t aligned = (address + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
  return p + (aligned - address);
}

// Bytes a request needs in a fresh block, whose data is at least 8-aligned.
std::size_t space_needed(std::size_t n, std::size_t alignment) {
  // The worst padding from an 8-aligned start is alignment - 8: 100 bytes at alignment 64 need
  // 156.
  return alignment <= 8 ? n : n + alignment - 8;
}

}  // namespace

// The sentinel linked to itself is the empty list, which spares push_back and unlink a null case.
transient_heap::chunk_list::chunk_list() : sentinel{&sentinel, &sentinel, 0, nullptr} {}

void transient_heap::chunk_list::push_back(chunk* c) {
  c->next = &sentinel;
  c->previous = sentinel.previous;
  sentinel.previous->next = c;
  sentinel.previous = c;
  ++count;
}

void transient_heap::chunk_list::unlink(chunk* c) {
  c->previous->next = c->next;
  c->next->previous = c->previous;
  --count;
}

transient_heap::transient_heap(std::size_t block_size, std::size_t large_threshold,
                               std::size_t max_block_size)
    : block_size_((block_size + 7) & ~std::size_t{7}),
      max_block_size_(std::max(block_size_, (max_block_size + 7) & ~std::size_t{7})),
      large_threshold_(std::max<std::size_t>(
          8, std::min(large_threshold, std::max(block_size, max_block_size)))),
      current_(blocks_.end()) {}

std::size_t transient_heap::next_block_size() const {
  // The second block is as large as the first, each later one twice the
  // last: every block as large as all before it together, so that a heap
  // just past its first block takes twice that, not three times.
  std::size_t size = block_size_;
  // With a block size of 1024 and a largest of 8192 the blocks are 1024, 1024, 2048, 4096, 8192,
  // then 8192 each. The final min trims a doubling that overshoots.
  for (std::size_t k = 1; k < blocks_.count && size < max_block_size_; ++k) size *= 2;
  return std::min(size, max_block_size_);
}

transient_heap::~transient_heap() { reset(); }

void* transient_heap::allocate_slow(std::size_t size, std::size_t alignment) {
  if (is_shared()) {
    std::lock_guard<std::mutex> lock(mutex_);
    return allocate_unlocked(size, alignment);
  }
  return allocate_unlocked(size, alignment);
}

void* transient_heap::allocate_bytes(std::uint64_t n) {
  if (n > kMaxAllocation) throw std::bad_alloc();
  return allocate(static_cast<std::size_t>(n), 1);
}

transient_heap::chunk* transient_heap::new_block(std::size_t capacity) {
  if (capacity > kMaxAllocation) throw std::bad_alloc();
  auto* block = static_cast<chunk*>(mvk::allocate(capacity + kChunkHeaderSize));
  block->capacity = capacity;
  block->data = reinterpret_cast<unsigned char*>(block) + kChunkHeaderSize;
  // Callers come here only when no block follows current_, so the new block lands directly after
  // it.
  blocks_.push_back(block);
  return block;
}

void transient_heap::ensure_current_block() {
  if (current_ != blocks_.end()) return;
  current_ = new_block(next_block_size());
  used_ = 0;
}

void* transient_heap::try_place(std::size_t n, std::size_t alignment) {
  // The block's own capacity bounds the space, so a block made larger than
  // the block size for an over-aligned request can take that request.
  unsigned char* start = current_->data + used_;
  unsigned char* result = align_up(start, alignment);
  const std::size_t end = static_cast<std::size_t>(result - current_->data);
  // Padding alone can pass the block's end, so that is tested first; otherwise the subtraction
  // would wrap. On failure used_ is unchanged.
  if (end > current_->capacity || current_->capacity - end < n) return nullptr;
  used_ = end + n;
  return result;
}

void* transient_heap::allocate_unlocked(std::size_t n, std::size_t alignment) {
  if (alignment == 0) alignment = 1;
  if (n > kMaxAllocation || alignment > 4096 || (alignment & (alignment - 1)) != 0)
    throw std::bad_alloc();
  const std::size_t need = space_needed(n, alignment);
  if (n < large_threshold_) {
    ensure_current_block();
    for (;;) {
      if (void* p = try_place(n, alignment)) return p;
      chunk* next = current_->next;
      if (next != blocks_.end()) {
        // Testing need rather than n guarantees that the retry fits whatever the padding, so the
        // loop ends. The unused rest of the block left behind stays idle until a release rewinds
        // to it.
        if (need <= next->capacity) {
          current_ = next;
          used_ = 0;
          continue;
        }
        // The spare blocks are too small for this request.
        free_blocks_after(current_);
      }
      // A request of 1000 bytes at alignment 4096 needs 5088, which may exceed the regular block
      // size.
      current_ = new_block(std::max(next_block_size(), need));
      used_ = 0;
    }
  }
  auto* header = static_cast<chunk*>(mvk::allocate(need + kChunkHeaderSize));
  header->capacity = n;
  header->data = align_up(reinterpret_cast<unsigned char*>(header) + kChunkHeaderSize, alignment);
  large_.push_back(header);
  return header->data;
}

void transient_heap::register_destructor(destructor_record* record, void* object, std::size_t count,
                                         destroy_function destroy) {
  record->object = object;
  record->count = count;
  record->destroy = destroy;
  // Filling the record needs no lock; only linking it touches the shared list head.
  if (is_shared()) {
    std::lock_guard<std::mutex> lock(mutex_);
    record->next = cleanup_;
    cleanup_ = record;
    return;
  }
  record->next = cleanup_;
  cleanup_ = record;
}

void transient_heap::free_chunk(chunk_list& list, chunk* c) {
  list.unlink(c);
  mvk::deallocate(c);
}

void transient_heap::free_blocks_after(chunk* c) {
  while (c->next != blocks_.end()) free_chunk(blocks_, c->next);
}

void transient_heap::run_destructors_until(destructor_record* stop) {
  while (cleanup_ != stop && cleanup_ != nullptr) {
    destructor_record* record = cleanup_;
    // The head moves on before the call, so a record registered by the destructor itself goes on
    // top of the remaining ones and is run by this same loop.
    cleanup_ = record->next;
    record->destroy(record->object, record->count);
  }
}

void transient_heap::reset() {
  run_destructors_until(nullptr);
  while (!blocks_.empty()) free_chunk(blocks_, blocks_.sentinel.next);
  while (!large_.empty()) free_chunk(large_, large_.sentinel.next);
  current_ = blocks_.end();
  used_ = 0;
}

std::uint64_t transient_heap::bytes_held() const {
  std::uint64_t total = 0;
  for (const chunk* c = blocks_.sentinel.next; c != blocks_.end(); c = c->next)
    total += c->capacity;
  for (const chunk* c = large_.sentinel.next; c != large_.end(); c = c->next) total += c->capacity;
  return total;
}

transient_heap::mark::mark(transient_heap& heap) : heap_(heap) {
  // Guarantees that block_ is a real block, so the release can rewind to it and follow its next
  // pointer.
  heap.ensure_current_block();
  cleanup_ = heap.cleanup_;
  block_ = heap.current_;
  used_ = heap.used_;
  last_large_ = heap.large_.empty() ? nullptr : heap.large_.sentinel.previous;
}

transient_heap::mark::~mark() {
  heap_.run_destructors_until(cleanup_);
  // With blocks B, C and D after the marked one, B is kept as the spare while C and D are freed.
  heap_.current_ = block_;
  heap_.used_ = used_;
  // One spare block after the current one makes mark, allocate, release
  // allocation-free in steady state.
  if (block_->next != heap_.blocks_.end()) heap_.free_blocks_after(block_->next);
  // Large allocations are listed oldest first, so freeing from the tail stops at the last one the
  // mark saw, or empties the list if there was none.
  chunk* keep = last_large_ ? last_large_ : heap_.large_.end();
  while (heap_.large_.sentinel.previous != keep)
    heap_.free_chunk(heap_.large_, heap_.large_.sentinel.previous);
}

}  // namespace mvk
