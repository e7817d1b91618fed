#include "engine/codecs/jp2k/jp2k_mq_decoder.h"

#include <algorithm>
#include <cstring>

void JP2KMQContexts::Reset() {
  std::memset(state, 0, sizeof state);
  std::memset(mps, 0, sizeof mps);
  state[0] = 4;
  state[kJP2KRunLengthContext] = 3;
}

void JP2KMQInitDecoder(JP2KMQDecoder* d) {
  JP2KCodeBlockReader& r = d->reader;
  d->B = jp2k_mq::JP2KMQNextByte(r);
  if (r.position < r.end) {
    ++r.position;
    ++r.bytesRead;
  }
  d->C = d->B << 16;
  jp2k_mq::JP2KMQByteIn(d);
  d->C <<= 7;
  d->CT -= 7;
  d->A = 0x8000;
}

int JP2KMQDecode(JP2KMQDecoder* d, std::uint8_t* state, std::uint8_t* mps) {
  return JP2KMQDecodeInline(d, state, mps);
}

int JP2KMQDecodeUniform(JP2KMQDecoder* d) {
  std::uint8_t state = jp2k_mq::kUniformState, mps = 0;
  return JP2KMQDecode(d, &state, &mps);
}

int JP2KRawDecode(JP2KCodeBlockReader* r) {
  if (r->rawBitPos >= 8) {
    if (r->position >= r->end) return 1;
    const unsigned char previous = r->lastByte;
    r->lastByte = *r->position++;
    ++r->bytesRead;
    r->rawBitPos = previous == 0xFF ? 1 : 0;
  }
  return (r->lastByte >> (7 - r->rawBitPos++)) & 1;
}

std::int32_t JP2KSubbandMb(const std::int32_t* exponents, std::int32_t guardBits,
                           std::int32_t subband) {
  return guardBits + exponents[subband] - 1;
}

std::int32_t JP2KMaxMb(const std::int32_t* exponents, std::int32_t guardBits, std::int32_t levels) {
  std::int32_t m = JP2KSubbandMb(exponents, guardBits, 0);
  for (std::int32_t b = 1; b <= 3 * levels; ++b)
    m = std::max(m, JP2KSubbandMb(exponents, guardBits, b));
  return m;
}
