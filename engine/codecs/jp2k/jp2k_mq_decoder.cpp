/*
 * Runs the arithmetic and raw bit decoders. The arithmetic calls load the decoder's registers into
 * a local copy, work on that and store it back, so state changes are lost without the store.
 * JP2KMQInitDecoder must come before the first decode; it does not reset the contexts.
 */
#include "engine/codecs/jp2k/jp2k_mq_decoder.h"

#include <cstring>

void JP2KMQContexts::Reset() {
  std::memset(cx, 0, sizeof cx);
  cx[0] = 2 * 4;
  cx[kJP2KRunLengthContext] = 2 * 3;
}

void JP2KMQInitDecoder(JP2KMQDecoder* d) {
  jp2k_mq::Registers m = jp2k_mq::Load(*d);
  // Empty input is read as 0xFF.
  m.B = m.position < m.end ? *m.position : 0xFF;
  if (m.position < m.end) ++m.position;
  m.C = m.B << 16;
  jp2k_mq::ByteIn(m);
  m.C <<= 7;
  // CT drops by the same 7 that C was just shifted, keeping the two in step.
  m.CT -= 7;
  m.A = 0x8000;
  jp2k_mq::Store(*d, m);
}

int JP2KMQDecode(JP2KMQDecoder* d, int slot) {
  jp2k_mq::Registers m = jp2k_mq::Load(*d);
  const int bit = jp2k_mq::Decode(m, d->contexts.cx[slot]);
  jp2k_mq::Store(*d, m);
  return bit;
}

int JP2KMQDecodeUniform(JP2KMQDecoder* d) {
  jp2k_mq::Registers m = jp2k_mq::Load(*d);
  const int bit = jp2k_mq::DecodeUniform(m);
  jp2k_mq::Store(*d, m);
  return bit;
}

int JP2KRawDecode(JP2KCodeBlockReader* r) {
  if (r->rawBitPos >= 8) {
    // Past the end each call yields 1 and changes nothing.
    if (r->position >= r->end) return 1;
    const unsigned char previous = r->lastByte;
    r->lastByte = *r->position++;
    ++r->bytesRead;
    // After an 0xFF byte the next one carries only 7 bits, so its top bit is skipped.
    r->rawBitPos = previous == 0xFF ? 1 : 0;
  }
  return (r->lastByte >> (7 - r->rawBitPos++)) & 1;
}

std::int32_t JP2KSubbandMb(const std::int32_t* exponents, std::int32_t guardBits,
                           std::int32_t subband) {
  // Exponent 8 with 2 guard bits gives 2 + 8 - 1 = 9.
  return guardBits + exponents[subband] - 1;
}
