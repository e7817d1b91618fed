/*
 * Gives a store's default answers and computes its length on demand, with the cached value and its
 * flag guarded by the store's mutex.
 */
#include "engine/foundation/data_io/data_store.h"

#include <boost/thread/lock_guard.hpp>

namespace mvk {

data_store::~data_store() = default;

std::uint64_t data_store::compute_length() { return 0; }

void data_store::request_ranges(const std::set<byte_range>&) {}

bool data_store::use_linearized_open(std::uint64_t&, morvane::data_io::BufferedStream&) {
  return false;
}

std::uint64_t data_store::length() { return data_store_detail::compute_length_once(*this); }

void data_store::forget_length() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  length_known_ = false;
}

namespace data_store_detail {

std::uint64_t compute_length_once(data_store& store) {
  boost::lock_guard<boost::mutex> lock(store.mutex_);
  if (!store.length_known_) {
    // Runs with the mutex held, so an override must not call length() or forget_length():
    // boost::mutex is not recursive. If it throws, the flag stays false and the next caller tries
    // again.
    store.length_ = store.compute_length();
    store.length_known_ = true;
  }
  return store.length_;
}

}  // namespace data_store_detail
}  // namespace mvk
