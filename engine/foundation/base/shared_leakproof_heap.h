// The shared leak-proof heap of the image codecs. The JBIG2 and JPEG 2000
// decoders allocate through leakproof_malloc and friends; every block is
// tracked until it is freed or untracked, and when the last client (each
// codec stream adaptor is one for its lifetime) goes away, whatever a codec
// left behind on an error path is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace mvk {

class shared_leakproof_heap {
 public:
  shared_leakproof_heap();
  // Frees whatever is still tracked.
  ~shared_leakproof_heap();
  shared_leakproof_heap(const shared_leakproof_heap&) = delete;
  shared_leakproof_heap& operator=(const shared_leakproof_heap&) = delete;

  void* malloc(std::size_t n);
  void* calloc(std::size_t count, std::size_t size);
  void free(void* p);
  void untrack(void* p);
  void add_client();
  void remove_client();

  std::size_t tracked_count();
  std::int32_t client_count();

 private:
  struct record {
    record* next;
    record* previous;
    void* block;
  };

  void free_all_tracked();
  void unlink(record* r);

  std::mutex mutex_;
  record list_{&list_, &list_, nullptr};
  std::size_t count_ = 0;
  std::int32_t clients_ = 0;
};

// The process's leak-proof heap, created on first use. Null when memory is
// short (malloc, calloc) or the product overflows (calloc).
void* leakproof_malloc(std::size_t n);
void* leakproof_calloc(std::size_t count, std::size_t size);
// Frees a tracked or untracked block; null is ignored.
void leakproof_free(void* p);
// Stops tracking a block: it survives the last client and must be freed
// with leakproof_free (or handed on).
void leakproof_untrack(void* p);
void leakproof_add_client();
// The last client's removal frees every block still tracked.
void leakproof_remove_client();

}  // namespace mvk
