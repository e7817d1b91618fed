// mvk::data_store: a random-access source of bytes that hands out the block
// starting at a given offset. Memory and sub-range stores live beside it;
// the caching and file-backed stores build on the same interface, and the
// buffered streams read any of them.
#pragma once

#include <boost/thread/mutex.hpp>
#include <compare>
#include <cstdint>
#include <set>

#include "engine/foundation/data_io/data_block.h"

namespace morvane::data_io {
class BufferedStream;
}

namespace mvk {

// A range of bytes a reader announces it will read soon.
struct byte_range {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  auto operator<=>(const byte_range&) const = default;
};

class data_store;

namespace data_store_detail {

// Under the store's mutex: the store's length, computed on first use.
std::uint64_t compute_length_once(data_store& store);

}  // namespace data_store_detail

class data_store {
 public:
  data_store(const data_store&) = delete;
  data_store& operator=(const data_store&) = delete;
  virtual ~data_store();

  // The block that starts at offset; an empty block at or past the end.
  virtual data_block get_block(const std::uint64_t& offset) = 0;
  // The total length; asked at most once, through length().
  virtual std::uint64_t compute_length();
  // A hint that these ranges are about to be read. Does nothing here.
  virtual void request_ranges(const std::set<byte_range>& ranges);
  // Whether document open may take the linearized path. Here: never.
  virtual bool use_linearized_open(std::uint64_t& offset, morvane::data_io::BufferedStream& stream);

  // The total length, computed once however many threads ask.
  std::uint64_t length();

 protected:
  // Length learnt later, through compute_length.
  data_store() = default;
  // Length known from the start.
  explicit data_store(std::uint64_t known_length) : length_known_(true), length_(known_length) {}
  // The source's length changed (a file that grew): the next length()
  // computes it again.
  void forget_length();

 private:
  friend std::uint64_t data_store_detail::compute_length_once(data_store&);

  boost::mutex mutex_;
  bool length_known_ = false;
  std::uint64_t length_ = 0;
};
}  // namespace mvk
