// The one rule both memory stores share: a request at an offset gets the
// rest of their single block from there on.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/foundation/data_io/data_block.h"

namespace mvk {

inline data_block memory_block_from(const data_block& whole, std::uint64_t offset) {
  const std::uint64_t start = std::min(offset, whole.length);
  return {whole.data + start, whole.length - start, whole.owner};
}

}  // namespace mvk
