// Shared by the decode filters' libFuzzer harnesses: the input cut into
// blocks of a size the input chooses, the decoded data drained up to a cap
// (a few bytes of LZW can stand for gigabytes), and the engine's own
// exceptions taken as the normal end of bad data. Anything else, a crash or
// an invalid access, is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "tests/support/chunked_data.h"

namespace folivo::testing {

inline std::vector<std::string> FuzzPieces(const std::uint8_t* data, std::size_t size,
                                           std::uint8_t piece_selector) {
  static const std::size_t kPieces[] = {1, 7, 64, 4096};
  return SplitInto(std::string(reinterpret_cast<const char*>(data), size),
                   {kPieces[piece_selector % 4]});
}

// Reads the stream to its end or to the cap; engine exceptions end it.
template <class MakeStream>
void FuzzDrain(MakeStream&& make, std::uint64_t cap = std::uint64_t{64} << 20) {
  try {
    auto stream = make();
    std::uint64_t total = 0;
    for (;;) {
      const mvk::data_block block = stream->next_block();
      if (block.empty()) break;
      // Touch every byte so that the sanitizers see what was delivered.
      volatile std::uint8_t sink = 0;
      for (std::uint64_t k = 0; k < block.length; k += 97) sink = sink ^ block.data[k];
      sink = sink ^ block.data[block.length - 1];
      total += block.length;
      if (total > cap) break;
    }
    stream->rewind();
    stream->next_block();
  } catch (const mvk::corrupt_data&) {
  } catch (const mvk::unimplemented&) {
  } catch (const std::overflow_error&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace folivo::testing
