#include "engine/codecs/jp2k/jp2k_tier1.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// Flag word of a stripe column. Significance and sign each take six bits:
// the row above the stripe (a copy of the last row of the stripe above), the
// stripe's four rows, the row below (a copy of the first row of the stripe
// below); so the low six bits are the column's significance as the
// neighbourhood windows read it, and a coefficient's neighbourhood comes from
// the words of its own and the two adjacent columns. Refined and visited
// bits follow, four each. Row r's own bits are at kSig + r, kSign + r, ...
constexpr int kSig = 1, kSign = 7, kRefined = 12, kVisited = 16;
constexpr std::uint32_t kAboveSig = 1u << 0, kAboveSign = 1u << 6, kBelowSig = 1u << 5,
                        kBelowSign = 1u << 11, kOwnSigBits = 0xFu << kSig,
                        kVisitedBits = 0xFu << kVisited;

// Neighbourhood index of a coefficient: three 3-bit windows (left, own,
// right column), each bit 0 the row above, bit 1 the row, bit 2 the row below.
constexpr int ZeroContext(int index, int orientation) {
  const int left = index & 7, own = (index >> 3) & 7, right = (index >> 6) & 7;
  int h = ((left >> 1) & 1) + ((right >> 1) & 1);
  int v = (own & 1) + ((own >> 2) & 1);
  const int d = (left & 1) + ((left >> 2) & 1) + (right & 1) + ((right >> 2) & 1);
  if (orientation == kJP2KBandHL) std::swap(h, v);
  if (orientation == kJP2KBandHH) {
    const int hv = h + v;
    if (d >= 3) return 8;
    if (d == 2) return hv >= 1 ? 7 : 6;
    if (d == 1) return hv >= 2 ? 5 : hv == 1 ? 4 : 3;
    return hv >= 2 ? 2 : hv == 1 ? 1 : 0;
  }
  if (h == 2) return 8;
  if (h == 1) return v >= 1 ? 7 : d >= 1 ? 6 : 5;
  if (v == 2) return 4;
  if (v == 1) return 3;
  return d >= 2 ? 2 : d == 1 ? 1 : 0;
}

// The passes keep the significance of three adjacent columns interleaved:
// bit 3 p + k is row p (from the row above the stripe) of the left (k = 0),
// own (1) or right (2) column. Row r's neighbourhood is then the nine bits
// from 3 r, and moving one column on is a shift and a mask.
constexpr std::array<std::uint32_t, 64> MakeSpread() {
  std::array<std::uint32_t, 64> t{};
  for (int v = 0; v < 64; ++v)
    for (int p = 0; p < 6; ++p) t[v] |= static_cast<std::uint32_t>(v >> p & 1) << (3 * p);
  return t;
}
constexpr auto kSpread = MakeSpread();
constexpr std::uint32_t kKeepLeftAndOwn = 0x1B6DB;  // k = 0 and 1 of each row

// Zero-coding contexts per orientation (LL and LH share one), indexed by the
// interleaved nine bits.
constexpr std::array<std::array<std::uint8_t, 512>, 4> MakeZeroTables() {
  std::array<std::array<std::uint8_t, 512>, 4> t{};
  for (int o = 0; o < 4; ++o) {
    for (int i = 0; i < 512; ++i) {
      int index = 0;
      for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 3; ++k) index |= (i >> (3 * p + k) & 1) << (3 * k + p);
      t[o][i] = static_cast<std::uint8_t>(ZeroContext(index, o));
    }
  }
  return t;
}
constexpr auto kZeroTables = MakeZeroTables();

// Sign coding: pattern bit 7 left significant, 6 left negative, 5 above
// significant, 4 above negative, 3 below significant, 2 below negative,
// 1 right significant, 0 right negative; entry context * 2 + XOR bit.
constexpr std::array<std::uint8_t, 256> MakeSignTable() {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    auto contribution = [&](int sigBit, int negBit) {
      return (i >> sigBit & 1) ? ((i >> negBit & 1) ? -1 : 1) : 0;
    };
    const int h = std::clamp(contribution(7, 6) + contribution(1, 0), -1, 1);
    const int v = std::clamp(contribution(5, 4) + contribution(3, 2), -1, 1);
    // Horizontal contribution 1 or -1: contexts 13, 12, 11 by the vertical one
    // (mirrored, with XOR 1, for -1); none: 10 for a vertical one, else 9.
    int context = 9, x = 0;
    if (h != 0) {
      context = 12 + h * v;
      x = h < 0;
    } else if (v != 0) {
      context = 10;
      x = v < 0;
    }
    t[i] = static_cast<std::uint8_t>(context * 2 + x);
  }
  return t;
}
constexpr auto kSignTable = MakeSignTable();

constexpr int kRefineFirstContext = 14, kRefineNeighbourContext = 15, kRefineLaterContext = 16;

// The weight of one bit of bit-plane p.
template <class V>
V PlaneValue(int p) {
  if constexpr (std::is_integral_v<V>) {
    // Below plane 0 only the rounding half away from zero of the sum counts:
    // a bit of plane -1 rounds up, lower ones cannot.
    return p >= 0 ? V{1} << p : p == -1 ? 1 : 0;
  } else {
    return std::ldexp(V{1}, p);
  }
}

// The passes of one call over the flags and coefficients of a code-block.
template <bool kCausal, class V>
class PassDecoder {
 public:
  PassDecoder(JP2KTier1Flags* flags, JP2KMQDecoder* mq, const JP2KTier1Call& call, V* out,
              std::int64_t stride)
      : call_(call),
        mq_(mq),
        cx_(mq->contexts.cx),
        out_(out),
        outStride_(stride),
        zero_(kZeroTables[call.orientation].data()),
        width_(flags->width),
        height_(flags->height),
        stride_(flags->width + 2),
        stripes_((flags->height + 3) / 4),
        flags_(flags->Word(0, 0)) {}

  void Run(JP2KTier1Call* call);

 private:
  // Significance of rows -1 to 4 of a stripe column (bits 0 to 5); the row
  // below the stripe does not count in vertically causal mode.
  static int Column(std::uint32_t f) { return static_cast<int>(f & (kCausal ? 0x1F : 0x3F)); }
  // Makes row r of a stripe column significant with its sign, and tells the
  // stripes above and below.
  static void Mark(std::uint32_t* word, int stride, int r, int sign, std::uint32_t& f) {
    f |= 1u << (kSig + r) | static_cast<std::uint32_t>(sign) << (kSign + r);
    if (r == 0) word[-stride] |= kBelowSig | (sign ? kBelowSign : 0);
    if (r == 3) word[stride] |= kAboveSig | (sign ? kAboveSign : 0);
  }
  // The interleaved significance of three columns, and its step to the next
  // column, whose right neighbour's word is next; kOwnRow << 3 r marks row r
  // of the own column significant.
  static std::uint32_t Around(std::uint32_t left, std::uint32_t own, std::uint32_t right) {
    return kSpread[Column(left)] | kSpread[Column(own)] << 1 | kSpread[Column(right)] << 2;
  }
  static std::uint32_t Slide(std::uint32_t around, std::uint32_t next) {
    return (around >> 1 & kKeepLeftAndOwn) | kSpread[Column(next)] << 2;
  }
  static constexpr std::uint32_t kOwnRow = 2u << 3;
  // The refinement pass's neighbourhood of row r: left, own and right column
  // in three bits each.
  static int Window(int left, int own, int right, int r) {
    return (left >> r & 7) | (own >> r & 7) << 3 | (right >> r & 7) << 6;
  }
  // The sign-coding pattern of row r from its own word and those of its left
  // and right neighbours.
  static int SignPattern(std::uint32_t left, std::uint32_t right, std::uint32_t own, int r) {
    // Above: bits kSig + r - 1 and kSign + r - 1 (the copies for row 0);
    // below: kSig + r + 1 and kSign + r + 1, which causal mode ignores for
    // row 3.
    std::uint32_t below = own;
    if (kCausal && r == 3) below = 0;
    const std::uint32_t pattern = (left >> (kSig + r) & 1) << 7 | (left >> (kSign + r) & 1) << 6 |
                                  (own >> r & 1) << 5 | (own >> (kSign - 1 + r) & 1) << 4 |
                                  (below >> (kSig + 1 + r) & 1) << 3 |
                                  (below >> (kSign + 1 + r) & 1) << 2 |
                                  (right >> (kSig + r) & 1) << 1 | (right >> (kSign + r) & 1);
    return static_cast<int>(pattern);
  }
  static int StripeHeight(int s, int height) { return std::min(4, height - 4 * s); }
  // The output row of stripe s, row r.
  V* Row(int s, int r) const { return out_ + (4 * s + r) * outStride_; }

  template <bool kRaw>
  void Significance(V v);
  template <bool kRaw>
  void Refinement(V v);
  void Cleanup(V v);
  // Points the reader at the next segment, which starts where the current
  // one ends, and starts decoding it.
  void NextSegment(std::int32_t length, bool raw);
  void StartSegment(bool raw);

  const JP2KTier1Call& call_;
  JP2KMQDecoder* mq_;
  std::uint8_t* cx_;
  V* out_;
  std::int64_t outStride_;
  const std::uint8_t* zero_;
  int width_, height_;
  int stride_;
  int stripes_;
  std::uint32_t* flags_;
};

// The pass decoders copy what they use into locals: the context bytes they
// store may alias anything, and the compiler would reload members after each.
template <bool kCausal, class V>
template <bool kRaw>
void PassDecoder<kCausal, V>::Significance(V v) {
  jp2k_mq::Registers m = jp2k_mq::Load(*mq_);
  const int width = width_, height = height_, stride = stride_, stripes = stripes_;
  std::uint32_t* const flags = flags_;
  std::uint8_t* const cx = cx_;
  const std::uint8_t* const zero = zero_;
  JP2KCodeBlockReader* const reader = &mq_->reader;
  for (int s = 0; s < stripes; ++s) {
    const int h = StripeHeight(s, height);
    const std::uint32_t full = (1u << h) - 1;
    std::uint32_t* const row = flags + s * stride;
    V* const rows[4] = {Row(s, 0), Row(s, 1), Row(s, 2), Row(s, 3)};
    std::uint32_t around = Around(row[-1], row[0], row[1]);
    for (int c = 0; c < width; ++c) {
      std::uint32_t f = row[c];
      // The rows not yet significant, when anything around is.
      std::uint32_t todo = ~(f >> kSig) & full;
      if (todo && around != 0) {
        do {
          const int r = __builtin_ctz(todo);
          todo &= todo - 1;
          const int window = around >> (3 * r) & 0x1FF;
          if (window == 0) continue;
          f |= 1u << (kVisited + r);
          const int bit = kRaw ? JP2KRawDecode(reader) : jp2k_mq::Decode(m, cx[zero[window]]);
          if (!bit) continue;
          int sign;
          if (kRaw) {
            sign = JP2KRawDecode(reader);
          } else {
            const int entry = kSignTable[SignPattern(row[c - 1], row[c + 1], f, r)];
            sign = jp2k_mq::Decode(m, cx[entry >> 1]) ^ (entry & 1);
          }
          Mark(row + c, stride, r, sign, f);
          around |= kOwnRow << (3 * r);
          rows[r][c] = sign ? -v : v;
        } while (todo);
        row[c] = f;
      }
      around = Slide(around, row[c + 2]);
    }
  }
  if (!kRaw) jp2k_mq::Store(*mq_, m);
}

template <bool kCausal, class V>
template <bool kRaw>
void PassDecoder<kCausal, V>::Refinement(V v) {
  jp2k_mq::Registers m = jp2k_mq::Load(*mq_);
  const int width = width_, height = height_, stride = stride_, stripes = stripes_;
  std::uint32_t* const flags = flags_;
  std::uint8_t* const cx = cx_;
  JP2KCodeBlockReader* const reader = &mq_->reader;
  for (int s = 0; s < stripes; ++s) {
    const int h = StripeHeight(s, height);
    std::uint32_t* const row = flags + s * stride;
    V* const rows[4] = {Row(s, 0), Row(s, 1), Row(s, 2), Row(s, 3)};
    for (int c = 0; c < width; ++c) {
      std::uint32_t f = row[c];
      // Significant before this bit-plane: not coded in its significance pass.
      std::uint32_t candidates = (f >> kSig) & ~(f >> kVisited) & ((1u << h) - 1);
      if (!candidates) continue;
      do {
        const int r = __builtin_ctz(candidates);
        candidates &= candidates - 1;
        int bit;
        if (kRaw) {
          bit = JP2KRawDecode(reader);
        } else if (f >> (kRefined + r) & 1) {
          bit = jp2k_mq::Decode(m, cx[kRefineLaterContext]);
        } else {
          const int window = Window(Column(row[c - 1]), Column(f), Column(row[c + 1]), r);
          bit = jp2k_mq::Decode(
              m, cx[(window & ~(2 << 3)) ? kRefineNeighbourContext : kRefineFirstContext]);
        }
        f |= 1u << (kRefined + r) | 1u << (kVisited + r);
        if (bit) rows[r][c] += (f >> (kSign + r) & 1) ? -v : v;
      } while (candidates);
      row[c] = f;
    }
  }
  if (!kRaw) jp2k_mq::Store(*mq_, m);
}

template <bool kCausal, class V>
void PassDecoder<kCausal, V>::Cleanup(V v) {
  jp2k_mq::Registers m = jp2k_mq::Load(*mq_);
  const int width = width_, height = height_, stride = stride_, stripes = stripes_;
  std::uint32_t* const flags = flags_;
  std::uint8_t* const cx = cx_;
  const std::uint8_t* const zero = zero_;
  for (int s = 0; s < stripes; ++s) {
    const int h = StripeHeight(s, height);
    std::uint32_t* const row = flags + s * stride;
    V* const rows[4] = {Row(s, 0), Row(s, 1), Row(s, 2), Row(s, 3)};
    std::uint32_t around = Around(row[-1], row[0], row[1]);
    for (int c = 0; c < width; ++c) {
      std::uint32_t f = row[c];
      int first = 0;  // the first row still to code
      if (h == 4 && (f & (kOwnSigBits | kVisitedBits)) == 0 && around == 0) {
        // Run-length mode: one symbol for a stripe column that stays insignificant.
        if (!jp2k_mq::Decode(m, cx[kJP2KRunLengthContext])) {
          around = Slide(around, row[c + 2]);
          continue;
        }
        int r = jp2k_mq::DecodeUniform(m) << 1;
        r |= jp2k_mq::DecodeUniform(m);
        const int entry = kSignTable[SignPattern(row[c - 1], row[c + 1], f, r)];
        const int sign = jp2k_mq::Decode(m, cx[entry >> 1]) ^ (entry & 1);
        Mark(row + c, stride, r, sign, f);
        around |= kOwnRow << (3 * r);
        rows[r][c] = sign ? -v : v;
        first = r + 1;
      }
      // The rows from first on neither significant nor visited in this plane.
      std::uint32_t todo = ~((f >> kSig) | (f >> kVisited)) & ((1u << h) - 1) & (~0u << first);
      while (todo) {
        const int r = __builtin_ctz(todo);
        todo &= todo - 1;
        if (!jp2k_mq::Decode(m, cx[zero[around >> (3 * r) & 0x1FF]])) continue;
        const int entry = kSignTable[SignPattern(row[c - 1], row[c + 1], f, r)];
        const int sign = jp2k_mq::Decode(m, cx[entry >> 1]) ^ (entry & 1);
        Mark(row + c, stride, r, sign, f);
        around |= kOwnRow << (3 * r);
        rows[r][c] = sign ? -v : v;
      }
      row[c] = f & ~kVisitedBits;  // the bit-plane is done: nothing is visited any more
      around = Slide(around, row[c + 2]);
    }
  }
  if (call_.segmentationSymbols)
    for (int i = 0; i < 4; ++i) jp2k_mq::DecodeUniform(m);
  jp2k_mq::Store(*mq_, m);
}

template <bool kCausal, class V>
void PassDecoder<kCausal, V>::StartSegment(bool raw) {
  JP2KCodeBlockReader& reader = mq_->reader;
  if (raw) {
    // Raw bits start at a byte boundary; the byte before the segment decides
    // whether the first byte's top bit was stuffed.
    reader.rawBitPos = 8;
    reader.lastByte = reader.position[-1];
  } else {
    JP2KMQInitDecoder(mq_);
  }
}

template <bool kCausal, class V>
void PassDecoder<kCausal, V>::NextSegment(std::int32_t length, bool raw) {
  JP2KCodeBlockReader& reader = mq_->reader;
  reader.position = reader.end;
  reader.end = reader.position + std::max(length, 0);
  StartSegment(raw);
}

template <bool kCausal, class V>
void PassDecoder<kCausal, V>::Run(JP2KTier1Call* call) {
  int pass = call->passIndex, type = call->passType, plane = call->plane;
  std::int32_t next = 0;
  for (std::int32_t k = 0; k < call->passes; ++k) {
    const bool raw = call->bypass && pass >= 10 && type != 2;
    if (k == 0 && call->startsSegment) StartSegment(raw);
    const V v = PlaneValue<V>(plane);
    switch (type) {
      case 0:
        raw ? Significance<true>(v) : Significance<false>(v);
        break;
      case 1:
        raw ? Refinement<true>(v) : Refinement<false>(v);
        break;
      default:
        Cleanup(v);
        break;
    }
    // A codeword segment ends after every pass when each is terminated, and
    // in bypass mode after the cleanup passes from the fourth bit-plane on
    // and after each raw refinement pass.
    const bool ends = call->terminateEachPass ||
                      (call->bypass && ((type == 2 && pass >= 9) || (raw && type == 1)));
    if (type == 2) --plane;
    type = (type + 1) % 3;
    ++pass;
    if (call->resetContexts) mq_->contexts.Reset();
    if (ends && k + 1 < call->passes) {
      const std::int32_t length = next < call->nextSegmentCount ? call->nextSegments[next] : 0;
      ++next;
      NextSegment(length, call->bypass && pass >= 10 && type != 2);
    }
  }
  call->passIndex = pass;
  call->passType = type;
  call->plane = plane;
}

template <class V>
void Decode(JP2KTier1Flags* flags, JP2KMQDecoder* mq, JP2KTier1Call* call, V* out,
            std::int64_t stride) {
  if (call->passes <= 0 || flags->width <= 0 || flags->height <= 0) return;
  if (call->verticallyCausal) {
    PassDecoder<true, V>(flags, mq, *call, out, stride).Run(call);
  } else {
    PassDecoder<false, V>(flags, mq, *call, out, stride).Run(call);
  }
}

}  // namespace

void JP2KTier1Flags::SetUp(std::int32_t w, std::int32_t h) {
  width = w;
  height = h;
  words.assign(static_cast<std::size_t>((h + 3) / 4 + 2) * (w + 2), 0);
}

void JP2KDecodePasses(JP2KTier1Flags* flags, JP2KMQDecoder* mq, JP2KTier1Call* call,
                      std::int32_t* out, std::int64_t stride) {
  Decode(flags, mq, call, out, stride);
}

void JP2KDecodePasses(JP2KTier1Flags* flags, JP2KMQDecoder* mq, JP2KTier1Call* call, float* out,
                      std::int64_t stride) {
  Decode(flags, mq, call, out, stride);
}

void JP2KFinishCodeBlock(JP2KTier1Flags* flags, std::int32_t roiShift, std::int32_t* out,
                         std::int64_t stride) {
  if (roiShift <= 0) return;
  // Background magnitudes stay below 2^roiShift; those of the region were
  // scaled up by it.
  const std::int64_t region = std::int64_t{1} << std::min(roiShift, 62);
  for (std::int32_t y = 0; y < flags->height; ++y) {
    std::int32_t* row = out + y * stride;
    for (std::int32_t x = 0; x < flags->width; ++x) {
      const std::int64_t v = row[x];
      if (v >= region || -v >= region) row[x] = static_cast<std::int32_t>(v / region);
    }
  }
}

void JP2KFinishCodeBlock(JP2KTier1Flags* flags, std::int32_t plane, std::int32_t roiShift,
                         bool reconstruct, float step, float* out, std::int64_t stride) {
  // A coefficient is known down to the plane of its last coded bit: the
  // current plane when it was visited there, else the one above. Half of
  // that plane's weight is added, the midpoint of what the undecoded bits
  // leave open.
  const float inPlane = reconstruct ? std::ldexp(0.5f, plane) : 0;
  const float above = reconstruct ? std::ldexp(0.5f, plane + 1) : 0;
  const float region = roiShift > 0 ? std::ldexp(1.0f, roiShift) : 0;
  const float unshift = roiShift > 0 ? std::ldexp(1.0f, -roiShift) : 1;
  const int stripes = (flags->height + 3) / 4;
  for (int s = 0; s < stripes; ++s) {
    const int h = std::min(4, flags->height - 4 * s);
    for (int c = 0; c < flags->width; ++c) {
      const std::uint32_t f = *flags->Word(s, c);
      if (!(f & kOwnSigBits)) continue;
      for (int r = 0; r < h; ++r) {
        if (!(f >> (kSig + r) & 1)) continue;
        float& value = out[(4 * s + r) * stride + c];
        const bool inRegion = roiShift > 0 && std::fabs(value) >= region;
        const float d = (f >> (kVisited + r) & 1) ? inPlane : above;
        value += (f >> (kSign + r) & 1) ? -d : d;
        if (inRegion) value *= unshift;
        value *= step;
      }
    }
  }
}
