// RC4: the stream cipher of the PDF standard security handler (revisions 2
// to 4) and of RC4-encrypted streams and strings. The engine's own code.
// Keys longer than 16 bytes count through their first 16 bytes only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvk {

struct rc4_state {
  std::uint8_t permutation[256];
  std::uint8_t i;
  std::uint8_t j;
};

// The key schedule; resets i and j. A key of length 0 leaves the state as it
// was (callers always pass at least 5 bytes).
void rc4_init(rc4_state& state, const std::uint8_t* key, std::size_t length);

// XORs the next length bytes of the keystream into output; input and output
// may be the same buffer. Keeps i and j for the next call.
void rc4_crypt(rc4_state& state, const std::uint8_t* input, std::uint8_t* output,
               std::size_t length);

}  // namespace mvk
