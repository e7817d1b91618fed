// MD5 (RFC 1321): the digest of the standard security handler's key
// derivation for revisions 2 to 4, of the per-object keys, and of the
// CheckSum that cross-reference sections carry. The engine's own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mvk {

struct md5_context {
  std::uint32_t bit_count[2];  // low word first
  std::uint32_t state[4];
  std::uint8_t buffer[64];
  std::uint8_t digest[16];  // written by md5_final
};

void md5_init(md5_context& context);
void md5_update(md5_context& context, const std::uint8_t* bytes, std::size_t length);
// Pads, appends the bit count and writes the digest; the context must be
// initialised again before reuse.
void md5_final(md5_context& context);
// Finishes the context and returns its digest.
std::vector<std::uint8_t> md5_digest(md5_context& context);

}  // namespace mvk
