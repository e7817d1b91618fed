/*
 * Shifts offsets by start_ to read from the parent, and trims both the length and the blocks so
 * that nothing past the window shows.
 */
#include "engine/foundation/data_io/subrange_data_store.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/base/engine_pointers.h"

namespace mvk {

subrange_data_store::subrange_data_store(std::shared_ptr<data_store> parent, std::uint64_t start,
                                         std::uint64_t end)
    : parent_(std::move(parent)), start_(start), sub_length_(end > start ? end - start : 0) {}

std::uint64_t subrange_data_store::compute_length() {
  const std::uint64_t parent_length = parent_->length();
  // Checked first because the unsigned subtraction below would wrap. A window [100, 200) over 150
  // bytes has length 50, one over 80 bytes has 0.
  if (start_ >= parent_length) return 0;
  return std::min(sub_length_, parent_length - start_);
}

data_block subrange_data_store::get_block(const std::uint64_t& offset) {
  const std::uint64_t own_length = length();
  if (offset >= own_length) return {};
  data_block block = parent_->get_block(start_ + offset);
  // The parent's block may run on past the window's end.
  block.length = std::min(block.length, own_length - offset);
  return block;
}

std::shared_ptr<data_store> make_shared_subrange_data_store(std::shared_ptr<data_store> parent,
                                                            std::uint64_t start,
                                                            std::uint64_t end) {
  return make_engine_shared<subrange_data_store>(std::move(parent), start, end);
}

}  // namespace mvk
