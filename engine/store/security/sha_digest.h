// SHA-1 and SHA-2 digests for the standard security handler of revisions 5
// and 6: the digest is picked by the size of the output asked for. A thin
// layer over libcrypto, which stands in for the platform's crypto library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvane::pdf::security {

// output_length 20 gives SHA-1, 48 SHA-384, 64 SHA-512, anything else
// SHA-256 (32 bytes written). An input of 2^32 bytes or more is
// std::overflow_error; a failure of the library mvk::unknown.
void ShaDigest(const std::uint8_t* bytes, std::size_t length, std::uint8_t* output,
               std::size_t output_length);

}  // namespace morvane::pdf::security
