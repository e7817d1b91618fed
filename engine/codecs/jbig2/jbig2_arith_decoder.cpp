/*
 * Starts the arithmetic decoder on a run of coded bytes and turns its single decisions into the
 * integers and symbol identifiers of a JBIG2 image. initDecoder must run before the first decode,
 * and allocate before decodeInteger or decodeIAID, which draw on the decoder passed to it and
 * adapt the context sets as they go.
 */
#include "engine/codecs/jbig2/jbig2_arith_decoder.h"

#include <new>

#include "engine/codecs/jbig2/jbig2_bit_reader.h"

namespace jbig2 {

void JBIG2ArithDecoder::initDecoder(const JBIG2BitReader& reader) {
  initDecoder(reader.cursor(), reader.remaining());
}

void JBIG2ArithDecoder::initDecoder(const std::uint8_t* data, std::size_t length) {
  if (length == 0) mvk::throw_for_status(-1);
  MQRegisters& r = registers_;
  r.b = data[0];
  r.next = data + 1;
  r.end = data + length;
  r.past_end = 0;
  r.c = static_cast<std::uint32_t>(r.b) << 16;
  r.ct = 0;
  r.byteIn();
  r.c <<= 7;
  // ct is 8 or 7 after byteIn, so 1 or 0 shifts remain before decode fetches the next byte.
  r.ct -= 7;
  r.a = 0x8000;
}

int JBIG2ArithDecoder::allocateContexts(int bits) {
  try {
    contexts_.assign(std::size_t{1} << bits, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

int JBIG2IntegerContexts::allocate(std::uint32_t symbol_code_length, JBIG2ArithDecoder* decoder) {
  if (symbol_code_length >= 32) return kLimit;
  code_length_ = symbol_code_length;
  decoder_ = decoder;
  try {
    for (int kind = 0; kind < kIntegerKinds; ++kind)
      sets_[kind].assign(kind == kIAID ? std::size_t{1} << symbol_code_length : 512, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

std::int32_t JBIG2IntegerContexts::decodeInteger(int kind, bool& oob) {
  std::uint8_t* cx = sets_[kind].data();
  prev_ = 1;
  auto bit = [&] {
    const int d = decoder_->decode(cx[prev_]);
    // Eight decisions extend prev_ behind its leading 1; from then on bit 8 stays set and the low
    // bits hold the latest eight, so the index stays below 512.
    prev_ = prev_ < 256 ? (prev_ << 1) | d : (((prev_ << 1) | d) & 511) | 256;
    return d;
  };
  const int sign = bit();
  int bits;
  std::uint32_t offset;
  if (!bit()) {
    bits = 2, offset = 0;
  } else if (!bit()) {
    bits = 4, offset = 4;
  } else if (!bit()) {
    bits = 6, offset = 20;
  } else if (!bit()) {
    bits = 8, offset = 84;
  } else if (!bit()) {
    bits = 12, offset = 340;
  } else {
    bits = 32, offset = 4436;
  }
  std::uint32_t value = 0;
  for (int i = 0; i < bits; ++i) value = (value << 1) | static_cast<std::uint32_t>(bit());
  value += offset;
  oob = false;
  if (!sign) return static_cast<std::int32_t>(value);
  if (value == 0) {
    oob = true;
    return 0;
  }
  return static_cast<std::int32_t>(0u - value);
}

std::uint32_t JBIG2IntegerContexts::decodeIAID() {
  std::uint8_t* cx = sets_[kIAID].data();
  std::uint32_t prev = 1;
  for (std::uint32_t i = 0; i < code_length_; ++i)
    prev = (prev << 1) | static_cast<std::uint32_t>(decoder_->decode(cx[prev]));
  // Strips the leading 1 that kept codes of different depth in different contexts: with length 5,
  // identifier 17 ends as 49, and 49 - 32 = 17.
  return prev - (std::uint32_t{1} << code_length_);
}

}  // namespace jbig2
