// JBIG2ArithDecoder: the adaptive binary arithmetic decoder (the MQ decoder)
// of every arithmetically coded part of a JBIG2 image, with its context
// storage. The region and dictionary decoders call decode() once per pixel,
// so it is inline here.
//
// A context is one byte: its probability state index (0 to 46) shifted left
// by one, with its more probable symbol in bit 0. One index reaches both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/codecs/jbig2/jbig2_memory.h"
#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/foundation/data_io/mq_probability_table.h"

namespace jbig2 {

class JBIG2BitReader;

class JBIG2ArithDecoder : public HeapObject {
 public:
  JBIG2ArithDecoder() = default;
  virtual ~JBIG2ArithDecoder() = default;

  // Takes the coded data from the reader's cursor to its end. The reader is
  // not advanced. INITDEC; throws mvk::unknown when there is no byte at all.
  void initDecoder(const JBIG2BitReader& reader);
  void initDecoder(const std::uint8_t* data, std::size_t length);

  // 2^bits zeroed contexts; kNoMemory when memory is short.
  int allocateContexts(int bits);
  std::uint8_t* contexts() { return contexts_.data(); }
  std::size_t context_count() const { return contexts_.size(); }
  Vector<std::uint8_t>& context_storage() { return contexts_; }

  // DECODE with the given context; a corrupt state throws std::invalid_argument.
  int decode(std::uint8_t& cx) {
    const unsigned index = cx >> 1;
    if (index >= morvane::data_io::kMQStateCount) mvk::throw_for_status(1);
    const morvane::data_io::MQState& state = morvane::data_io::kMQStates[index];
    const std::uint32_t qe = state.qe;
    const int mps = cx & 1;
    int d;
    a_ -= qe;
    if ((c_ >> 16) < qe) {
      if (a_ < qe) {
        d = mps;
        cx = static_cast<std::uint8_t>((state.nmps << 1) | mps);
      } else {
        d = 1 - mps;
        cx = static_cast<std::uint8_t>((state.nlps << 1) | (mps ^ state.switch_mps));
      }
      a_ = qe;
    } else {
      c_ -= qe << 16;
      if (a_ & 0x8000) return mps;
      if (a_ < qe) {
        d = 1 - mps;
        cx = static_cast<std::uint8_t>((state.nlps << 1) | (mps ^ state.switch_mps));
      } else {
        d = mps;
        cx = static_cast<std::uint8_t>((state.nmps << 1) | mps);
      }
    }
    do {
      if (ct_ == 0) byteIn();
      a_ <<= 1;
      c_ <<= 1;
      --ct_;
    } while (!(a_ & 0x8000));
    return d;
  }

  // Bytes fed after the end of the data (1-bits stand in for them).
  std::uint64_t bytes_past_end() const { return past_end_; }

 private:
  void byteIn();

  std::uint32_t c_ = 0;
  std::uint32_t a_ = 0;
  std::uint8_t b_ = 0;
  std::int32_t ct_ = 0;
  const std::uint8_t* next_ = nullptr;  // the byte after B
  const std::uint8_t* end_ = nullptr;
  std::uint64_t past_end_ = 0;
  Vector<std::uint8_t> contexts_;
};

// The integer decoding contexts of one symbol dictionary or text region: the
// fourteen context sets in this order, IAID sized by the symbol code length.
enum IntegerKind : int {
  kIADH = 0,
  kIADS,
  kIADT,
  kIADW,
  kIAEX,
  kIAFS,
  kIAID,
  kIAIT,
  kIARDH,
  kIARDW,
  kIARDX,
  kIARDY,
  kIARI,
  kIAAI,
  kIntegerKinds
};

class JBIG2IntegerContexts : public HeapObject {
 public:
  // Stores SBSYMCODELEN and creates the sets: kLimit for a code length of 32
  // or more, kNoMemory when memory is short.
  int allocate(std::uint32_t symbol_code_length, JBIG2ArithDecoder* decoder);

  // One integer of the given kind (not IAID); sets oob instead for OOB.
  std::int32_t decodeInteger(int kind, bool& oob);
  // A symbol identifier of SBSYMCODELEN bits.
  std::uint32_t decodeIAID();

  JBIG2ArithDecoder* decoder() const { return decoder_; }
  std::uint32_t symbol_code_length() const { return code_length_; }

 private:
  std::uint32_t code_length_ = 0;
  std::uint32_t prev_ = 0;
  Vector<std::uint8_t> sets_[kIntegerKinds];
  JBIG2ArithDecoder* decoder_ = nullptr;
};

}  // namespace jbig2
