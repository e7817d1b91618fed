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

// The decoder's registers and its place in the data, as a value. The
// decoder keeps them as a member; a region's loop takes a copy into a local
// (JBIG2ArithDecoder::Local), which the compiler keeps in machine registers:
// members must be reloaded after every store through a context byte, which
// may alias them.
struct MQRegisters {
  std::uint32_t c = 0;
  std::uint32_t a = 0;
  std::uint8_t b = 0;
  std::int32_t ct = 0;
  const std::uint8_t* next = nullptr;  // the byte after B
  const std::uint8_t* end = nullptr;
  std::uint64_t past_end = 0;

  // DECODE with the given context; a corrupt state throws std::invalid_argument.
  int decode(std::uint8_t& cx) {
    const unsigned index = cx >> 1;
    if (index >= morvane::data_io::kMQStateCount) mvk::throw_for_status(1);
    const morvane::data_io::MQState& state = morvane::data_io::kMQStates[index];
    const std::uint32_t qe = state.qe;
    const int mps = cx & 1;
    int d;
    a -= qe;
    if ((c >> 16) < qe) {
      if (a < qe) {
        d = mps;
        cx = static_cast<std::uint8_t>((state.nmps << 1) | mps);
      } else {
        d = 1 - mps;
        cx = static_cast<std::uint8_t>((state.nlps << 1) | (mps ^ state.switch_mps));
      }
      a = qe;
    } else {
      c -= qe << 16;
      if (a & 0x8000) return mps;
      if (a < qe) {
        d = 1 - mps;
        cx = static_cast<std::uint8_t>((state.nlps << 1) | (mps ^ state.switch_mps));
      } else {
        d = mps;
        cx = static_cast<std::uint8_t>((state.nmps << 1) | mps);
      }
    }
    do {
      if (ct == 0) byteIn();
      a <<= 1;
      c <<= 1;
      --ct;
    } while (!(a & 0x8000));
    return d;
  }

  // BYTEIN.
  void byteIn() {
    if (next >= end) {
      c += 0xFF00;
      ct = 8;
      ++past_end;
      return;
    }
    if (b == 0xFF) {
      if (*next > 0x8F) {
        // A marker: from here on only 1-bits, and the reader stays put.
        c += 0xFF00;
        ct = 8;
        ++past_end;
        return;
      }
      b = *next++;
      c += static_cast<std::uint32_t>(b) << 9;
      ct = 7;
      return;
    }
    b = *next++;
    c += static_cast<std::uint32_t>(b) << 8;
    ct = 8;
  }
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
  int decode(std::uint8_t& cx) { return registers_.decode(cx); }

  // Bytes fed after the end of the data (1-bits stand in for them).
  std::uint64_t bytes_past_end() const { return registers_.past_end; }

  // The registers in a local for a loop of decodes, handed back when it
  // goes (exception or not). The decoder must not be used meanwhile.
  class Local {
   public:
    explicit Local(JBIG2ArithDecoder& decoder)
        : decoder_(decoder), registers_(decoder.registers_) {}
    ~Local() { decoder_.registers_ = registers_; }
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;
    int decode(std::uint8_t& cx) { return registers_.decode(cx); }

   private:
    JBIG2ArithDecoder& decoder_;
    MQRegisters registers_;
  };

 private:
  MQRegisters registers_;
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
