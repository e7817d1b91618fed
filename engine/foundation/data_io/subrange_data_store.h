// A window [start, end) of another store, presented as a store of its own:
// a stream object's data inside the file is read this way.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/data_io/data_store.h"

namespace mvk {

class subrange_data_store : public data_store {
 public:
  // An end before start gives an empty window.
  subrange_data_store(std::shared_ptr<data_store> parent, std::uint64_t start, std::uint64_t end);

  data_block get_block(const std::uint64_t& offset) override;
  // The part of the window that the parent really holds.
  std::uint64_t compute_length() override;

 private:
  std::shared_ptr<data_store> parent_;
  std::uint64_t start_;
  std::uint64_t sub_length_;
};

std::shared_ptr<data_store> make_shared_subrange_data_store(std::shared_ptr<data_store> parent,
                                                            std::uint64_t start, std::uint64_t end);

}  // namespace mvk
