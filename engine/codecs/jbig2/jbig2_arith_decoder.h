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

namespace jbig2 {

class JBIG2BitReader;

// One row of the probability estimation table.
struct ArithState {
  std::uint16_t qe;
  std::uint8_t nmps, nlps, switch_mps;
};

// Qe, NMPS, NLPS and SWITCH of states 0 to 46, as the format's table gives them.
inline constexpr ArithState kArithStates[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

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
    if (index >= 47) mvk::throw_for_status(1);
    const ArithState& state = kArithStates[index];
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
