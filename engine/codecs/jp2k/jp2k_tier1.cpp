#include "engine/codecs/jp2k/jp2k_tier1.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// Flag word of a stripe column: bit r of each group belongs to row r.
// Flag word of a stripe column: bit r of each group of four belongs to row r.
// The word also keeps copies of its neighbours' significance and sign: the
// row above the stripe (the last row of the stripe above) and the row below
// (the first of the stripe below), so that a coefficient's neighbourhood is
// read from the words of its own and the two adjacent columns.
constexpr int kSign = 4, kRefined = 8, kVisited = 12;  // significance at bits 0 to 3
constexpr std::uint32_t kAboveSig = 1u << 16, kAboveSign = 1u << 17, kBelowSig = 1u << 18,
                        kBelowSign = 1u << 19, kVisitedBits = 0xFu << kVisited;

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

// Zero-coding contexts per orientation (LL and LH share one).
constexpr std::array<std::array<std::uint8_t, 512>, 4> MakeZeroTables() {
  std::array<std::array<std::uint8_t, 512>, 4> t{};
  for (int o = 0; o < 4; ++o)
    for (int i = 0; i < 512; ++i) t[o][i] = static_cast<std::uint8_t>(ZeroContext(i, o));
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

// Decodes into magnitudes of type V, kept stripe by stripe (the four rows of
// a stripe column side by side): 32-bit integers while the bit-planes fit,
// doubles for the rare code-block whose region-of-interest shift takes it
// beyond.
template <bool kCausal, class V>
class PassDecoder {
 public:
  PassDecoder(JP2KTier1Scratch* scratch, const JP2KTier1Params& p, V* work, double* values)
      : p_(p),
        mq_(&scratch->mq),
        cx_(scratch->mq.contexts.cx),
        work_(work),
        values_(values),
        zero_(kZeroTables[p.orientation].data()),
        stride_(p.width + 2),
        stripes_((p.height + 3) / 4) {
    scratch->flags.assign(static_cast<std::size_t>(stripes_ + 2) * stride_, 0);
    flags_ = scratch->flags.data() + stride_ + 1;  // stripe 0, column 0
    std::fill(work_, work_ + static_cast<std::size_t>(stripes_) * p.width * 4, V{});
  }

  void Run(const JP2KCodewordSegment* segments, std::int32_t count);

 private:
  std::uint32_t& F(int s, int c) { return flags_[s * stride_ + c]; }
  // Significance of rows -1 to 4 of a stripe column (bits 0 to 5); the row
  // below the stripe does not count in vertically causal mode.
  static int Column(std::uint32_t f) {
    int v = static_cast<int>((f >> 16 & 1) | (f & 0xF) << 1);
    if (!kCausal) v |= static_cast<int>(f >> 18 & 1) << 5;
    return v;
  }
  // Makes row r of a stripe column significant with its sign, and tells the
  // stripes above and below.
  static void Mark(std::uint32_t* word, int stride, int r, int sign, std::uint32_t& f) {
    f |= 1u << r | static_cast<std::uint32_t>(sign) << (kSign + r);
    if (r == 0) word[-stride] |= kBelowSig | (sign ? kBelowSign : 0);
    if (r == 3) word[stride] |= kAboveSig | (sign ? kAboveSign : 0);
  }
  static int Window(int left, int own, int right, int r) {
    return (left >> r & 7) | (own >> r & 7) << 3 | (right >> r & 7) << 6;
  }
  // The sign-coding pattern of row r from its own word and those of its left
  // and right neighbours.
  static int SignPattern(std::uint32_t left, std::uint32_t right, std::uint32_t own, int r) {
    std::uint32_t pattern = (left >> r & 1) << 7 | (left >> (kSign + r) & 1) << 6 |
                            (right >> r & 1) << 1 | (right >> (kSign + r) & 1);
    if (r > 0)
      pattern |= (own >> (r - 1) & 1) << 5 | (own >> (kSign + r - 1) & 1) << 4;
    else
      pattern |= (own >> 16 & 1) << 5 | (own >> 17 & 1) << 4;
    if (r < 3)
      pattern |= (own >> (r + 1) & 1) << 3 | (own >> (kSign + r + 1) & 1) << 2;
    else if (!kCausal)
      pattern |= (own >> 18 & 1) << 3 | (own >> 19 & 1) << 2;
    return static_cast<int>(pattern);
  }
  static int StripeHeight(int s, int height) { return std::min(4, height - 4 * s); }
  V& Value(int s, int c, int r) { return work_[((s * p_.width + c) << 2) + r]; }
  static V PlaneValue(int plane) {
    if constexpr (std::is_integral_v<V>)
      return V{1} << plane;
    else
      return std::ldexp(1.0, plane);
  }

  template <bool kRaw>
  void Significance(V v);
  template <bool kRaw>
  void Refinement(V v);
  void Cleanup(V v);
  void Finish(int plane);

  const JP2KTier1Params& p_;
  JP2KMQDecoder* mq_;
  std::uint8_t* cx_;
  V* work_;
  double* values_;
  const std::uint8_t* zero_;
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
  const int width = p_.width, height = p_.height, stride = stride_, stripes = stripes_;
  std::uint32_t* const flags = flags_;
  V* const work = work_;
  std::uint8_t* const cx = cx_;
  const std::uint8_t* const zero = zero_;
  JP2KCodeBlockReader* const reader = &mq_->reader;
  for (int s = 0; s < stripes; ++s) {
    const int h = StripeHeight(s, height);
    const std::uint32_t full = (1u << h) - 1;
    std::uint32_t* const row = flags + s * stride;
    V* const values = work + s * width * 4;
    int left = Column(row[-1]), own = Column(row[0]), right = Column(row[1]);
    for (int c = 0; c < width; ++c) {
      std::uint32_t f = row[c];
      if ((f & full) != full && (left | own | right) != 0) {
        for (int r = 0; r < h; ++r) {
          if (f >> r & 1) continue;
          const int window = Window(left, own, right, r);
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
          own |= 1 << (r + 1);
          values[c * 4 + r] = sign ? -v : v;
        }
        row[c] = f;
      }
      left = own;
      own = right;
      right = Column(row[c + 2]);
    }
  }
  if (!kRaw) jp2k_mq::Store(*mq_, m);
}

template <bool kCausal, class V>
template <bool kRaw>
void PassDecoder<kCausal, V>::Refinement(V v) {
  jp2k_mq::Registers m = jp2k_mq::Load(*mq_);
  const int width = p_.width, height = p_.height, stride = stride_, stripes = stripes_;
  std::uint32_t* const flags = flags_;
  V* const work = work_;
  std::uint8_t* const cx = cx_;
  JP2KCodeBlockReader* const reader = &mq_->reader;
  for (int s = 0; s < stripes; ++s) {
    const int h = StripeHeight(s, height);
    std::uint32_t* const row = flags + s * stride;
    V* const values = work + s * width * 4;
    for (int c = 0; c < width; ++c) {
      std::uint32_t f = row[c];
      // Significant before this bit-plane: not coded in its significance pass.
      const int candidates = static_cast<int>((f & 0xF) & ~(f >> kVisited)) & ((1 << h) - 1);
      if (!candidates) continue;
      for (int r = 0; r < h; ++r) {
        if (!(candidates >> r & 1)) continue;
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
        if (bit) values[c * 4 + r] += (f >> (kSign + r) & 1) ? -v : v;
      }
      row[c] = f;
    }
  }
  if (!kRaw) jp2k_mq::Store(*mq_, m);
}

template <bool kCausal, class V>
void PassDecoder<kCausal, V>::Cleanup(V v) {
  jp2k_mq::Registers m = jp2k_mq::Load(*mq_);
  const int width = p_.width, height = p_.height, stride = stride_, stripes = stripes_;
  std::uint32_t* const flags = flags_;
  V* const work = work_;
  std::uint8_t* const cx = cx_;
  const std::uint8_t* const zero = zero_;
  for (int s = 0; s < stripes; ++s) {
    const int h = StripeHeight(s, height);
    std::uint32_t* const row = flags + s * stride;
    V* const values = work + s * width * 4;
    int left = Column(row[-1]), own = Column(row[0]), right = Column(row[1]);
    for (int c = 0; c < width; ++c) {
      std::uint32_t f = row[c];
      int r = 0;
      if (h == 4 && (f & (0xF | kVisitedBits)) == 0 && (left | own | right) == 0) {
        // Run-length mode: one symbol for a stripe column that stays insignificant.
        if (!jp2k_mq::Decode(m, cx[kJP2KRunLengthContext])) {
          left = own;
          own = right;
          right = Column(row[c + 2]);
          continue;
        }
        r = jp2k_mq::DecodeUniform(m) << 1;
        r |= jp2k_mq::DecodeUniform(m);
        const int entry = kSignTable[SignPattern(row[c - 1], row[c + 1], f, r)];
        const int sign = jp2k_mq::Decode(m, cx[entry >> 1]) ^ (entry & 1);
        Mark(row + c, stride, r, sign, f);
        own |= 1 << (r + 1);
        values[c * 4 + r] = sign ? -v : v;
        ++r;
      }
      for (; r < h; ++r) {
        if ((f >> r & 1) || (f >> (kVisited + r) & 1)) continue;
        const int window = Window(left, own, right, r);
        if (!jp2k_mq::Decode(m, cx[zero[window]])) continue;
        const int entry = kSignTable[SignPattern(row[c - 1], row[c + 1], f, r)];
        const int sign = jp2k_mq::Decode(m, cx[entry >> 1]) ^ (entry & 1);
        Mark(row + c, stride, r, sign, f);
        own |= 1 << (r + 1);
        values[c * 4 + r] = sign ? -v : v;
      }
      row[c] = f & ~kVisitedBits;  // the bit-plane is done: nothing is visited any more
      left = own;
      own = right;
      right = Column(row[c + 2]);
    }
  }
  if (p_.segmentationSymbols)
    for (int i = 0; i < 4; ++i) jp2k_mq::DecodeUniform(m);
  jp2k_mq::Store(*mq_, m);
}

// The values, row by row, with the region of interest undone and, for
// irreversible coding, the midpoint reconstruction: a coefficient is known
// down to the plane of its last coded bit, and half of that plane's weight is
// added. Background coefficients lie below 2^shift, those of the region were
// scaled up by it.
template <bool kCausal, class V>
void PassDecoder<kCausal, V>::Finish(int plane) {
  const double inPlane = std::ldexp(0.5, plane), below = std::ldexp(0.5, plane + 1);
  const double region = std::ldexp(1.0, p_.roiShift), unshift = std::ldexp(1.0, -p_.roiShift);
  for (int s = 0; s < stripes_; ++s) {
    const int h = StripeHeight(s, p_.height);
    for (int c = 0; c < p_.width; ++c) {
      const std::uint32_t f = F(s, c);
      for (int r = 0; r < h; ++r) {
        double value = static_cast<double>(Value(s, c, r));
        if (f >> r & 1) {
          const bool inRegion = p_.roiShift > 0 && std::fabs(value) >= region;
          if (p_.reconstruct) {
            const double d = (f >> (kVisited + r) & 1) ? inPlane : below;
            value += value < 0 ? -d : d;
          }
          if (inRegion) value *= unshift;
        }
        values_[(4 * s + r) * p_.width + c] = value;
      }
    }
  }
}

template <bool kCausal, class V>
void PassDecoder<kCausal, V>::Run(const JP2KCodewordSegment* segments, std::int32_t count) {
  // The last pass with information: cleanup of plane 0.
  const std::int32_t maxPasses = 3 * p_.bitPlanes - 2;
  int pass = 0, type = 2, plane = p_.bitPlanes - 1;
  mq_->contexts.Reset();
  for (std::int32_t i = 0; i < count && pass < maxPasses; ++i) {
    const JP2KCodewordSegment& segment = segments[i];
    JP2KCodeBlockReader& reader = mq_->reader;
    reader.position = segment.data;
    reader.end = segment.data + segment.length;
    reader.bytesRead = 0;
    reader.lastByte = 0;
    reader.rawBitPos = 8;
    const bool raw = p_.bypass && pass >= 10 && type != 2;
    if (!raw) JP2KMQInitDecoder(mq_);
    for (int k = 0; k < segment.passes && pass < maxPasses; ++k, ++pass) {
      const bool rawPass = p_.bypass && pass >= 10 && type != 2;
      const V v = PlaneValue(plane);
      switch (type) {
        case 0:
          rawPass ? Significance<true>(v) : Significance<false>(v);
          break;
        case 1:
          rawPass ? Refinement<true>(v) : Refinement<false>(v);
          break;
        default:
          Cleanup(v);
          --plane;
          break;
      }
      type = (type + 1) % 3;
      if (p_.resetContexts) mq_->contexts.Reset();
    }
  }
  Finish(plane);
}

}  // namespace

void JP2KDecodePasses(JP2KTier1Scratch* scratch, const JP2KTier1Params& params,
                      const JP2KCodewordSegment* segments, std::int32_t segmentCount,
                      double* values) {
  std::fill(values, values + static_cast<std::size_t>(params.width) * params.height, 0.0);
  if (params.width <= 0 || params.height <= 0 || params.bitPlanes <= 0) return;
  const std::size_t work = static_cast<std::size_t>((params.height + 3) / 4) * params.width * 4;
  auto run = [&](auto causal, auto* values32) {
    using V = std::remove_pointer_t<decltype(values32)>;
    PassDecoder<decltype(causal)::value, V> decoder(scratch, params, values32, values);
    decoder.Run(segments, segmentCount);
  };
  // Magnitudes of up to 30 bit-planes fit 32-bit integers.
  if (params.bitPlanes <= 30) {
    scratch->integers.resize(work);
    if (params.verticallyCausal)
      run(std::true_type{}, scratch->integers.data());
    else
      run(std::false_type{}, scratch->integers.data());
  } else {
    scratch->reals.resize(work);
    if (params.verticallyCausal)
      run(std::true_type{}, scratch->reals.data());
    else
      run(std::false_type{}, scratch->reals.data());
  }
}
