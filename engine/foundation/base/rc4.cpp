/*
 * Runs the RC4 key schedule, then XORs data with the keystream, all through one caller-owned state
 * that rc4_init must fill before rc4_crypt reads it. Each crypt call advances that state, so
 * decrypting needs it keyed afresh.
 */
#include "engine/foundation/base/rc4.h"

#include <algorithm>
#include <utility>

namespace mvk {

void rc4_init(rc4_state& state, const std::uint8_t* key, std::size_t length) {
  if (length == 0) return;
  const std::size_t used = std::min<std::size_t>(length, 16);
  for (int k = 0; k < 256; ++k) state.permutation[k] = static_cast<std::uint8_t>(k);
  std::uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    // The cast reduces j modulo 256, which keeps it inside the permutation.
    j = static_cast<std::uint8_t>(j + state.permutation[k] + key[k % used]);
    std::swap(state.permutation[k], state.permutation[j]);
  }
  state.i = 0;
  state.j = 0;
}

void rc4_crypt(rc4_state& state, const std::uint8_t* input, std::uint8_t* output,
               std::size_t length) {
  std::uint8_t i = state.i, j = state.j;
  std::uint8_t* s = state.permutation;
  for (std::size_t n = 0; n < length; ++n) {
    i = static_cast<std::uint8_t>(i + 1);
    j = static_cast<std::uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    output[n] = input[n] ^ s[static_cast<std::uint8_t>(s[i] + s[j])];
  }
  state.i = i;
  state.j = j;
}

}  // namespace mvk
