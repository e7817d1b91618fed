// The MQ arithmetic decoder of tier-1 and the raw reader of bypassed passes.
// Both read one codeword segment of a code-block through a
// JP2KCodeBlockReader; past the segment's end they feed fill (0xFF bytes to
// the MQ decoder, 1 bits to the raw reader) and never fail. The pass decoders
// expand the decoder inline over registers held in locals.
#pragma once

#include <array>
#include <cstdint>

#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"
#include "engine/foundation/data_io/mq_probability_table.h"

// Context slots: 0 to 8 zero coding, 9 to 13 sign coding, 14 to 16 magnitude
// refinement, 17 run length. The uniform context needs no slot: it always
// stands in the last state, which never changes.
inline constexpr int kJP2KContextSlots = 32;
inline constexpr int kJP2KRunLengthContext = 17;

// A context is one byte: its probability state times two plus its MPS.
struct JP2KMQContexts {
  std::int32_t log2Slots = 5;
  std::uint8_t cx[kJP2KContextSlots];
  // Slot 0 at state 4, the run-length slot at state 3, every other at 0.
  void Reset();
};

struct JP2KMQDecoder {
  std::uint32_t C = 0;
  std::uint32_t A = 0;
  std::uint32_t B = 0;  // last byte read
  std::int32_t CT = 0;
  JP2KCodeBlockReader reader;
  JP2KMQContexts contexts;
};

namespace jp2k_mq {

// The states with their MPS folded in: entry 2 s + mps, and the context
// bytes each outcome leads to.
struct Transition {
  std::uint32_t qe;
  std::uint8_t mps;
  std::uint8_t onMps, onLps;
};

constexpr std::array<Transition, 94> MakeTransitions() {
  std::array<Transition, 94> t{};
  for (int s = 0; s < morvane::data_io::kMQStateCount; ++s) {
    for (int mps = 0; mps < 2; ++mps) {
      const morvane::data_io::MQState& e = morvane::data_io::kMQStates[s];
      t[2 * s + mps] = {e.qe, static_cast<std::uint8_t>(mps),
                        static_cast<std::uint8_t>(2 * e.nmps + mps),
                        static_cast<std::uint8_t>(2 * e.nlps + (e.switch_mps ? 1 - mps : mps))};
    }
  }
  return t;
}
inline constexpr std::array<Transition, 94> kTransitions = MakeTransitions();
inline constexpr std::uint8_t kUniform = 2 * 46;

// The decoder's registers, copied into locals for the length of a pass.
struct Registers {
  std::uint32_t C, A, B;
  std::int32_t CT;
  const std::uint8_t* position;
  const std::uint8_t* end;
};

inline Registers Load(const JP2KMQDecoder& d) {
  return {d.C, d.A, d.B, d.CT, d.reader.position, d.reader.end};
}
inline void Store(JP2KMQDecoder& d, const Registers& m) {
  d.C = m.C;
  d.A = m.A;
  d.B = m.B;
  d.CT = m.CT;
  d.reader.position = m.position;
}

inline void ByteIn(Registers& m) {
  const std::uint32_t next = m.position < m.end ? *m.position : 0xFF;
  if (m.B == 0xFF) {
    if (next > 0x8F) {
      // A marker or the end of the segment: feed 1 bits from here on.
      m.C += 0xFF00;
      m.CT = 8;
      return;
    }
    ++m.position;
    m.B = next;
    m.C += next << 9;
    m.CT = 7;
  } else {
    if (m.position < m.end) ++m.position;
    m.B = next;
    m.C += next << 8;
    m.CT = 8;
  }
}

inline void Renormalize(Registers& m) {
  // All the doublings at once when the bits they consume are at hand.
  const int n = __builtin_clz(m.A) - 16;
  if (n <= m.CT) {
    m.A <<= n;
    m.C <<= n;
    m.CT -= n;
    return;
  }
  do {
    if (m.CT == 0) ByteIn(m);
    m.A <<= 1;
    m.C <<= 1;
    --m.CT;
  } while ((m.A & 0x8000) == 0);
}

// DECODE of the context cx.
inline int Decode(Registers& m, std::uint8_t& cx) {
  const Transition& t = kTransitions[cx];
  int bit;
  m.A -= t.qe;
  if ((m.C >> 16) < t.qe) {
    // The lower sub-interval: the LPS, unless the conditional exchange swaps them.
    if (m.A < t.qe) {
      bit = t.mps;
      cx = t.onMps;
    } else {
      bit = 1 - t.mps;
      cx = t.onLps;
    }
    m.A = t.qe;
  } else {
    m.C -= t.qe << 16;
    if (m.A & 0x8000) return t.mps;
    // The upper sub-interval: the MPS, unless the conditional exchange swaps them.
    if (m.A < t.qe) {
      bit = 1 - t.mps;
      cx = t.onLps;
    } else {
      bit = t.mps;
      cx = t.onMps;
    }
  }
  Renormalize(m);
  return bit;
}

inline int DecodeUniform(Registers& m) {
  std::uint8_t cx = kUniform;
  return Decode(m, cx);
}

}  // namespace jp2k_mq

// INITDEC over the decoder's reader.
void JP2KMQInitDecoder(JP2KMQDecoder* d);
// DECODE of one context slot.
int JP2KMQDecode(JP2KMQDecoder* d, int slot);
// DECODE in the uniform context.
int JP2KMQDecodeUniform(JP2KMQDecoder* d);
// One bit of a bypassed (raw) segment; 1 past the end.
int JP2KRawDecode(JP2KCodeBlockReader* r);

// Subband's magnitude bit-planes: guard bits + exponent - 1.
std::int32_t JP2KSubbandMb(const std::int32_t* exponents, std::int32_t guardBits,
                           std::int32_t subband);
