#include "engine/colour/image_sampler_impl.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvane::imaging_model {

namespace {

std::uint8_t ConvolvedSample(std::int64_t sum) {
  const std::int64_t v = (sum + (std::int64_t{1} << 21)) >> 22;
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// N × N convolution; kTaps 0 reads N from the weights.
template <int kTaps>
void ConvolveSamplerRow(const SampleRecord* records, std::int32_t count, const std::uint8_t* source,
                        std::int64_t ps, std::int64_t rs, const FilterWeightTable& weights,
                        std::uint8_t* out, std::int64_t outStep) {
  const int n = kTaps > 0 ? kTaps : weights.taps();
  for (std::int32_t k = 0; k < count; ++k, out += outStep) {
    const SampleRecord& r = records[k];
    const std::int16_t* wx = weights.Row(r.xPhase);
    const std::int16_t* wy = weights.Row(r.yPhase);
    const std::uint8_t* row = source + r.offset;
    std::int64_t sum = 0;
    for (int i = 0; i < n; ++i, row += rs) {
      std::int32_t across = 0;
      for (int j = 0; j < n; ++j) across += row[j * ps] * std::int32_t{wx[j]};
      sum += std::int64_t{across} * wy[i];
    }
    *out = ConvolvedSample(sum);
  }
}

void CopySamplerRow(const SampleRecord* records, std::int32_t count, const std::uint8_t* source,
                    std::int64_t, std::int64_t, const FilterWeightTable&, std::uint8_t* out,
                    std::int64_t outStep) {
  for (std::int32_t k = 0; k < count; ++k, out += outStep) *out = source[records[k].offset];
}

// The mean of an N × N block, rounded: a box that shrinks weighs every
// pixel alike.
void AverageSamplerRow(const SampleRecord* records, std::int32_t count, const std::uint8_t* source,
                       std::int64_t ps, std::int64_t rs, const FilterWeightTable& weights,
                       std::uint8_t* out, std::int64_t outStep) {
  const std::int32_t n = weights.taps();
  const std::uint32_t area = static_cast<std::uint32_t>(n * n);
  for (std::int32_t k = 0; k < count; ++k, out += outStep) {
    const std::uint8_t* row = source + records[k].offset;
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < n; ++i, row += rs)
      for (std::int32_t j = 0; j < n; ++j) sum += row[j * ps];
    *out = static_cast<std::uint8_t>((sum + area / 2) / area);
  }
}

}  // namespace

bool IsConvolvingFilter(const FilterDescription& f) {
  return f.taps >= 2 && !(f.kernel == FilterKernel::kBox && f.step < 1);
}

namespace {

// The largest sum of absolute weights of any phase.
std::int64_t WidestWeightSum(const FilterWeightTable& weights) {
  std::int64_t widest = 0;
  for (std::int32_t phase = -weights.phases() / 2; phase <= weights.phases() / 2; ++phase) {
    const std::int16_t* w = weights.Row(phase);
    std::int64_t sum = 0;
    for (std::int32_t j = 0; j < weights.taps(); ++j) sum += std::abs(std::int64_t{w[j]});
    widest = std::max(widest, sum);
  }
  return widest;
}

// Whether 255 x widest^2 with the rounding half fits 32 bits: every
// partial sum of a convolution with such weights does.
bool SumsFit32(std::int64_t widest) {
  return 255 * widest * widest + (std::int64_t{1} << 21) <=
         std::numeric_limits<std::int32_t>::max();
}

#if defined(__SSE2__)
// Below this widest weight sum, 255 times it fits 23 bits: a column sum
// splits into a high part (>> 8) that fits 16 bits and a low byte, and
// every product sum below fits 32 bits.
constexpr std::int64_t kWidestForSplitSums = 32896;

// The most phases whose weights are widened to 8 taps on the stack.
constexpr std::int32_t kMaxWidenedPhases = 129;

// Four windows of 4 taps at once: v01 holds windows 0 and 1 (4 16-bit
// values each), v23 windows 2 and 3, w01 and w23 their phases' weights
// alike; the four sums of products, window k in lane k.
inline __m128i FourTapSums(__m128i v01, __m128i v23, __m128i w01, __m128i w23) {
  const __m128 a = _mm_castsi128_ps(_mm_madd_epi16(v01, w01));
  const __m128 b = _mm_castsi128_ps(_mm_madd_epi16(v23, w23));
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Two 4-lane rows of 16-bit values as one vector: p in the low half, q in
// the high one.
inline __m128i TwoRows(const std::int16_t* p, const std::int16_t* q) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)));
}

// Four samples of 32-bit sums (with the rounding half) as ConvolvedSample
// makes them: >> 22, clamped to 0 .. 255 by the saturating packs; out's
// four bytes in order.
inline void StoreFourSamples(__m128i sums, std::uint8_t* out, std::int64_t outStep) {
  const __m128i words = _mm_packs_epi32(_mm_srai_epi32(sums, 22), _mm_setzero_si128());
  const auto bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
  if (outStep == 1) {
    std::memcpy(out, &bytes, 4);
    return;
  }
  for (int i = 0; i < 4; ++i) out[i * outStep] = static_cast<std::uint8_t>(bytes >> (8 * i));
}

// The planar convolution of 4 to 8 taps with each column sum split into
// its high part (>> 8) and low byte, 16 bits each: a window is then two
// loads of 8 columns and two multiply-adds against its phase's weights
// (fewer taps: widened with zeros, and the columns padded), and the sample
// is 256 times the high parts' sum plus the low bytes', the same integer
// the 32-bit column sums give. narrow: every partial sum fits 32 bits
// (SumsFit32), so the two are combined before they are added up. sums
// holds the parts: columns high parts, 8 more, then the low bytes.
template <int kTaps>
void ConvolveSplit(const SampleRecord* records, std::int32_t count, const std::uint8_t* column,
                   std::int64_t rs, const std::int16_t* wy, std::int64_t columns, std::int64_t lo,
                   const FilterWeightTable& weights, bool narrow, std::uint8_t* out,
                   std::int64_t outStep, std::int32_t* sums) {
  constexpr int kPairs = (kTaps + 1) / 2;
  // 4 taps read windows of 4 lanes: no widening, no padding.
  constexpr int kPad = kTaps < 8 && kTaps != 4 ? 8 : 0;
  std::int16_t* __restrict high = reinterpret_cast<std::int16_t*>(sums);
  std::int16_t* __restrict low = high + columns + kPad;
  const std::uint8_t* rows[kTaps];
  for (int i = 0; i < kTaps; ++i) rows[i] = column + i * rs;
  // Rows 2m and 2m + 1 interleaved against their weights' pair.
  __m128i pairs[kPairs];
  for (int m = 0; m < kPairs; ++m) {
    const auto second = 2 * m + 1 < kTaps ? static_cast<std::uint16_t>(wy[2 * m + 1]) : 0u;
    pairs[m] = _mm_set1_epi32(
        static_cast<std::int32_t>(static_cast<std::uint16_t>(wy[2 * m]) | second << 16));
  }
  const __m128i zero = _mm_setzero_si128(), byte = _mm_set1_epi32(0xFF);
  std::int64_t c = 0;
  for (; c + 8 <= columns; c += 8) {
    __m128i down0 = zero, down1 = zero;  // columns c .. c + 3, c + 4 .. c + 7
    for (int m = 0; m < kPairs; ++m) {
      const __m128i a = _mm_unpacklo_epi8(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[2 * m] + c)), zero);
      const __m128i b =
          2 * m + 1 < kTaps
              ? _mm_unpacklo_epi8(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[2 * m + 1] + c)), zero)
              : zero;
      down0 = _mm_add_epi32(down0, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pairs[m]));
      down1 = _mm_add_epi32(down1, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pairs[m]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(high + c),
                     _mm_packs_epi32(_mm_srai_epi32(down0, 8), _mm_srai_epi32(down1, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(low + c),
                     _mm_packs_epi32(_mm_and_si128(down0, byte), _mm_and_si128(down1, byte)));
  }
  for (; c < columns; ++c) {
    std::int32_t down = 0;
    for (int i = 0; i < kTaps; ++i) down += rows[i][c] * std::int32_t{wy[i]};
    high[c] = static_cast<std::int16_t>(down >> 8);
    low[c] = static_cast<std::int16_t>(down & 0xFF);
  }
  const std::int32_t half = weights.phases() / 2;
  if constexpr (kTaps == 4) {
    // Narrow only: four windows at a time, combined in 32 bits.
    const __m128i rounding = _mm_set1_epi32(1 << 21);
    std::int32_t k = 0;
    for (; k + 4 <= count; k += 4, out += 4 * outStep) {
      const SampleRecord* r = records + k;
      const std::int64_t o0 = r[0].offset - lo, o1 = r[1].offset - lo;
      const std::int64_t o2 = r[2].offset - lo, o3 = r[3].offset - lo;
      const __m128i w01 = TwoRows(weights.Row(r[0].xPhase), weights.Row(r[1].xPhase));
      const __m128i w23 = TwoRows(weights.Row(r[2].xPhase), weights.Row(r[3].xPhase));
      const __m128i h =
          FourTapSums(TwoRows(high + o0, high + o1), TwoRows(high + o2, high + o3), w01, w23);
      const __m128i l =
          FourTapSums(TwoRows(low + o0, low + o1), TwoRows(low + o2, low + o3), w01, w23);
      StoreFourSamples(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(h, 8), l), rounding), out,
                       outStep);
    }
    for (; k < count; ++k, out += outStep) {
      const std::int16_t* wx = weights.Row(records[k].xPhase);
      const std::int64_t o = records[k].offset - lo;
      std::int64_t sum = 0;
      for (int j = 0; j < 4; ++j) sum += (std::int64_t{high[o + j]} * 256 + low[o + j]) * wx[j];
      *out = ConvolvedSample(sum);
    }
    return;
  }
  // Fewer than 8 taps: the weights widened, the columns past the last read
  // as zeros (under zero weights).
  alignas(16) std::int16_t widened[kTaps < 8 ? kMaxWidenedPhases * 8 : 1];
  if constexpr (kTaps < 8) {
    for (int i = 0; i < 8; ++i) high[columns + i] = low[columns + i] = 0;
    for (std::int32_t phase = -half; phase <= half; ++phase) {
      std::int16_t* row = widened + (phase + half) * 8;
      const std::int16_t* w = weights.Row(phase);
      for (int j = 0; j < 8; ++j) row[j] = j < kTaps ? w[j] : 0;
    }
  }
  const auto total = [](__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
  };
  // A window's products: high and low parts, pairs summed (4 lanes each).
  const auto products = [&](const SampleRecord& r, __m128i& h, __m128i& l) {
    const std::int16_t* wx = kTaps < 8 ? widened + (r.xPhase + half) * 8 : weights.Row(r.xPhase);
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wx));
    const std::int64_t o = r.offset - lo;
    h = _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high + o)), w);
    l = _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low + o)), w);
  };
  std::int32_t k = 0;
  if (narrow) {
    // Four windows at a time: each one's lanes combined in 32 bits, the four
    // vectors transposed and added into one of four sums.
    const __m128i rounding = _mm_set1_epi32(1 << 21);
    for (; k + 4 <= count; k += 4, out += 4 * outStep) {
      __m128i v[4];
      for (int i = 0; i < 4; ++i) {
        __m128i h, l;
        products(records[k + i], h, l);
        v[i] = _mm_add_epi32(_mm_slli_epi32(h, 8), l);
      }
      const __m128i s01 =
          _mm_add_epi32(_mm_unpacklo_epi32(v[0], v[1]), _mm_unpackhi_epi32(v[0], v[1]));
      const __m128i s23 =
          _mm_add_epi32(_mm_unpacklo_epi32(v[2], v[3]), _mm_unpackhi_epi32(v[2], v[3]));
      const __m128i sums =
          _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
      StoreFourSamples(_mm_add_epi32(sums, rounding), out, outStep);
    }
  }
  for (; k < count; ++k, out += outStep) {
    __m128i h, l;
    products(records[k], h, l);
    *out = ConvolvedSample(narrow ? std::int64_t{total(_mm_add_epi32(_mm_slli_epi32(h, 8), l))}
                                  : std::int64_t{total(h)} * 256 + total(l));
  }
}
#endif

// ConvolveSamplerRowSeparably for a pixel stride of kStride bytes and
// kTaps taps (0: the ones given): a constant stride turns the divisions by
// it, one or two a sample, into multiplications (the vertical pass of an
// enlargement was mostly those divisions), and a constant tap count
// unrolls the products.
template <int kStride, int kTaps>
void ConvolveSeparably(const SeparableSpan& span, const SampleRecord* records, std::int32_t count,
                       const std::uint8_t* source, std::int64_t stride, std::int64_t rs,
                       const FilterWeightTable& weights, std::uint8_t* out, std::int64_t outStep,
                       std::int32_t* sums) {
  const std::int64_t ps = kStride > 0 ? kStride : stride;
  const std::int32_t n = kTaps > 0 ? kTaps : weights.taps();
  const std::int64_t lo = span.lo, columns = span.columns;
  const std::int16_t* wy = weights.Row(records[0].yPhase);
  const std::uint8_t* column = source + lo;
#if defined(__SSE2__)
  if constexpr (kStride == 1 && kTaps == 4) {
    // Four windows at a time, their parts combined in 32 bits.
    if (span.widest < kWidestForSplitSums && SumsFit32(span.widest)) {
      ConvolveSplit<4>(records, count, column, rs, wy, columns, lo, weights, true, out, outStep,
                       sums);
      return;
    }
  }
  if constexpr (kStride == 1 && kTaps >= 5) {
    // Fewer than 8 taps read 8 columns past each window: the parts need
    // 8 columns of room more, and their widened weights a bounded table.
    if (span.widest < kWidestForSplitSums &&
        (kTaps == 8 || (span.room >= 8 && weights.phases() < kMaxWidenedPhases))) {
      ConvolveSplit<kTaps>(records, count, column, rs, wy, columns, lo, weights,
                           SumsFit32(span.widest), out, outStep, sums);
      return;
    }
  }
#endif
  for (std::int64_t c = 0; c < columns; ++c, column += ps) {
    std::int32_t down = 0;
    const std::uint8_t* p = column;
    for (std::int32_t i = 0; i < n; ++i, p += rs) down += *p * std::int32_t{wy[i]};
    sums[c] = down;
  }
  for (std::int32_t k = 0; k < count; ++k, out += outStep) {
    const std::int16_t* wx = weights.Row(records[k].xPhase);
    const std::int32_t* v = sums + (records[k].offset - lo) / ps;
    std::int64_t sum = 0;
    for (std::int32_t j = 0; j < n; ++j) sum += std::int64_t{v[j]} * wx[j];
    *out = ConvolvedSample(sum);
  }
}

}  // namespace

SeparableSpan FindSeparableSpan(const SampleRecord* records, std::int32_t count, std::int64_t ps,
                                const FilterWeightTable& weights, std::int64_t capacity) {
  SeparableSpan span;
  const std::int32_t n = weights.taps();
  if (count <= 0 || ps <= 0 || n < 2) return span;
  const std::int16_t phase = records[0].yPhase;
  std::int64_t lo = records[0].offset, hi = lo;
  for (std::int32_t k = 1; k < count; ++k) {
    if (records[k].yPhase != phase) return span;
    lo = std::min(lo, records[k].offset);
    hi = std::max(hi, records[k].offset);
  }
  if (hi - lo > (capacity - n) * ps) return span;
  if (ps > 1)
    for (std::int32_t k = 0; k < count; ++k)
      if ((records[k].offset - lo) % ps != 0) return span;
  const std::int64_t columns = (hi - lo) / ps + n;
  // Windows far apart (a strong reduction) would sum columns no window
  // reads: the direct convolution is cheaper there.
  if (columns > std::int64_t{count} * n) return span;
  span.ok = true;
  span.lo = lo;
  span.columns = columns;
  span.widest = WidestWeightSum(weights);
  span.room = capacity - columns;
  return span;
}

void ConvolveSeparableSpan(const SeparableSpan& span, const SampleRecord* records,
                           std::int32_t count, const std::uint8_t* source, std::int64_t ps,
                           std::int64_t rs, const FilterWeightTable& weights, std::uint8_t* out,
                           std::int64_t outStep, std::int32_t* sums) {
  if (count <= 0) return;
  // The image painters' planes (stride 1) by tap count; interleaved
  // pixels by stride.
  using Convolution = void (*)(
      const SeparableSpan&, const SampleRecord*, std::int32_t, const std::uint8_t*, std::int64_t,
      std::int64_t, const FilterWeightTable&, std::uint8_t*, std::int64_t, std::int32_t*);
  static constexpr Convolution kPlanar[] = {&ConvolveSeparably<1, 2>, &ConvolveSeparably<1, 3>,
                                            &ConvolveSeparably<1, 4>, &ConvolveSeparably<1, 5>,
                                            &ConvolveSeparably<1, 6>, &ConvolveSeparably<1, 7>,
                                            &ConvolveSeparably<1, 8>};
  static constexpr Convolution kInterleaved[] = {&ConvolveSeparably<0, 0>, &ConvolveSeparably<1, 0>,
                                                 &ConvolveSeparably<2, 0>, &ConvolveSeparably<3, 0>,
                                                 &ConvolveSeparably<4, 0>};
  const std::int32_t n = weights.taps();
  const Convolution convolve = ps == 1 && n <= 8 ? kPlanar[n - 2]
                               : ps <= 4         ? kInterleaved[ps]
                                                 : kInterleaved[0];
  convolve(span, records, count, source, ps, rs, weights, out, outStep, sums);
}

bool ConvolveSamplerRowSeparably(const SampleRecord* records, std::int32_t count,
                                 const std::uint8_t* source, std::int64_t ps, std::int64_t rs,
                                 const FilterWeightTable& weights, std::uint8_t* out,
                                 std::int64_t outStep, std::int32_t* sums, std::int64_t capacity) {
  if (count <= 0) return true;
  if (!sums) return false;
  const SeparableSpan span = FindSeparableSpan(records, count, ps, weights, capacity);
  if (!span.ok) return false;
  ConvolveSeparableSpan(span, records, count, source, ps, rs, weights, out, outStep, sums);
  return true;
}

bool AcrossSumsFit32(const FilterWeightTable& weights) {
  return SumsFit32(WidestWeightSum(weights));
}

namespace {

// The sum across of one record of a source row that starts at offset base.
template <int kTaps>
std::int32_t AcrossSum(const SampleRecord& record, std::int64_t base, const std::uint8_t* row,
                       const FilterWeightTable& weights) {
  const std::int16_t* wx = weights.Row(record.xPhase);
  const std::uint8_t* p = row + (record.offset - base);
  std::int32_t across = 0;
  for (int j = 0; j < kTaps; ++j) across += p[j] * std::int32_t{wx[j]};
  return across;
}

// One source row convolved across, record by record.
template <int kTaps>
void ConvolveAcross(const SampleRecord* records, std::int32_t count, const std::uint8_t* row,
                    const FilterWeightTable& weights, std::int32_t* to) {
  const std::int64_t base = records[0].offset;
  for (std::int32_t k = 0; k < count; ++k)
    to[k] = AcrossSum<kTaps>(records[k], base, row, weights);
}

// The rows summed down; Sum is std::int32_t where AcrossSumsFit32 holds.
// kStep 1 is a planar output (so the loop vectorises), 0 any step.
template <int kTaps, class Sum, int kStep>
void ConvolveDown(const std::int32_t* const* rows, std::int32_t count, const std::int16_t* wy,
                  std::uint8_t* __restrict out, std::int64_t outStep) {
  const std::int64_t step = kStep > 0 ? kStep : outStep;
  const std::int32_t* __restrict r[kTaps];
  Sum w[kTaps];
  for (int i = 0; i < kTaps; ++i) r[i] = rows[i], w[i] = wy[i];
  for (std::int32_t k = 0; k < count; ++k) {
    Sum sum = Sum{1} << 21;
    for (int i = 0; i < kTaps; ++i) sum += Sum{r[i][k]} * w[i];
    out[k * step] = static_cast<std::uint8_t>(std::clamp<Sum>(sum >> 22, 0, 255));
  }
}

#if defined(__SSE2__)
// A narrow cache keeps each row split: width high parts (>> 8), then
// width low bytes, 16 bits each (AcrossSumsFit32 bounds a row's sums
// below 2^23). Rows are then summed down by multiply-adds of row pairs, and
// 256 times the high parts' sum plus the low bytes' is the same integer
// the 32-bit rows give.
template <int kTaps>
void ConvolveAcrossSplit(const SampleRecord* records, std::int32_t count, const std::uint8_t* row,
                         const FilterWeightTable& weights, std::int16_t* high, std::int16_t* low) {
  const std::int64_t base = records[0].offset;
  std::int32_t k = 0;
  if constexpr (kTaps == 4) {
    // Four windows at a time (4 bytes each, widened to 16 bits).
    const __m128i zero = _mm_setzero_si128(), byte = _mm_set1_epi32(0xFF);
    const auto two = [&](const SampleRecord& a, const SampleRecord& b) {
      std::uint32_t p = 0, q = 0;
      std::memcpy(&p, row + (a.offset - base), 4);
      std::memcpy(&q, row + (b.offset - base), 4);
      return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<std::int32_t>(p)),
                                                  _mm_cvtsi32_si128(static_cast<std::int32_t>(q))),
                               zero);
    };
    for (; k + 4 <= count; k += 4) {
      const SampleRecord* r = records + k;
      const __m128i across =
          FourTapSums(two(r[0], r[1]), two(r[2], r[3]),
                      TwoRows(weights.Row(r[0].xPhase), weights.Row(r[1].xPhase)),
                      TwoRows(weights.Row(r[2].xPhase), weights.Row(r[3].xPhase)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(high + k),
                       _mm_packs_epi32(_mm_srai_epi32(across, 8), zero));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(low + k),
                       _mm_packs_epi32(_mm_and_si128(across, byte), zero));
    }
  }
  for (; k < count; ++k) {
    const std::int32_t across = AcrossSum<kTaps>(records[k], base, row, weights);
    high[k] = static_cast<std::int16_t>(across >> 8);
    low[k] = static_cast<std::int16_t>(across & 0xFF);
  }
}

template <int kTaps>
void ConvolveDownSplit(const std::int16_t* const* highs, const std::int16_t* const* lows,
                       std::int32_t count, const std::int16_t* wy, std::uint8_t* out,
                       std::int64_t outStep) {
  constexpr int kPairs = (kTaps + 1) / 2;
  __m128i pairs[kPairs];
  for (int m = 0; m < kPairs; ++m) {
    const auto second = 2 * m + 1 < kTaps ? static_cast<std::uint16_t>(wy[2 * m + 1]) : 0u;
    pairs[m] = _mm_set1_epi32(
        static_cast<std::int32_t>(static_cast<std::uint16_t>(wy[2 * m]) | second << 16));
  }
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(1 << 21);
  const auto load = [](const std::int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  std::int32_t k = 0;
  if (outStep == 1) {
    for (; k + 8 <= count; k += 8) {
      __m128i h0 = zero, h1 = zero, l0 = zero, l1 = zero;  // samples k .. k + 3, k + 4 .. k + 7
      for (int m = 0; m < kPairs; ++m) {
        const bool two = 2 * m + 1 < kTaps;
        const __m128i ha = load(highs[2 * m] + k), hb = two ? load(highs[2 * m + 1] + k) : zero;
        const __m128i la = load(lows[2 * m] + k), lb = two ? load(lows[2 * m + 1] + k) : zero;
        h0 = _mm_add_epi32(h0, _mm_madd_epi16(_mm_unpacklo_epi16(ha, hb), pairs[m]));
        h1 = _mm_add_epi32(h1, _mm_madd_epi16(_mm_unpackhi_epi16(ha, hb), pairs[m]));
        l0 = _mm_add_epi32(l0, _mm_madd_epi16(_mm_unpacklo_epi16(la, lb), pairs[m]));
        l1 = _mm_add_epi32(l1, _mm_madd_epi16(_mm_unpackhi_epi16(la, lb), pairs[m]));
      }
      const __m128i s0 =
          _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(h0, 8), l0), half), 22);
      const __m128i s1 =
          _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(h1, 8), l1), half), 22);
      // Saturating packs clamp to 0 .. 255 as ConvolveDown does.
      const __m128i words = _mm_packs_epi32(s0, s1);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(words, words));
    }
  }
  for (; k < count; ++k) {
    std::int32_t sum = 1 << 21;
    for (int i = 0; i < kTaps; ++i)
      sum += (std::int32_t{highs[i][k]} * 256 + lows[i][k]) * std::int32_t{wy[i]};
    out[k * outStep] = static_cast<std::uint8_t>(std::clamp(sum >> 22, 0, 255));
  }
}
#endif

template <int kTaps>
void ConvolveThroughRows(const SampleRecord* records, std::int32_t count,
                         const std::uint8_t* source, std::int64_t rs,
                         const FilterWeightTable& weights, std::uint8_t* out, std::int64_t outStep,
                         AcrossRowCache& cache, std::int64_t first) {
#if defined(__SSE2__)
  if (cache.narrow) {
    const std::int16_t* highs[kTaps];
    const std::int16_t* lows[kTaps];
    const std::uint8_t* window = source + records[0].offset;
    for (int i = 0; i < kTaps; ++i, window += rs) {
      const std::int64_t slot = (first + i) % kTaps;
      auto* high = reinterpret_cast<std::int16_t*>(cache.rows + slot * cache.width);
      std::int16_t* low = high + cache.width;
      if (cache.keys[slot] != window) {
        ConvolveAcrossSplit<kTaps>(records, count, window, weights, high, low);
        cache.keys[slot] = window;
      }
      highs[i] = high;
      lows[i] = low;
    }
    ConvolveDownSplit<kTaps>(highs, lows, count, weights.Row(records[0].yPhase), out, outStep);
    return;
  }
#endif
  const std::int32_t* rows[kTaps];
  const std::uint8_t* window = source + records[0].offset;
  for (int i = 0; i < kTaps; ++i, window += rs) {
    const std::int64_t slot = (first + i) % kTaps;
    std::int32_t* row = cache.rows + slot * cache.width;
    if (cache.keys[slot] != window) {
      ConvolveAcross<kTaps>(records, count, window, weights, row);
      cache.keys[slot] = window;
    }
    rows[i] = row;
  }
  const std::int16_t* wy = weights.Row(records[0].yPhase);
  if (cache.narrow && outStep == 1)
    ConvolveDown<kTaps, std::int32_t, 1>(rows, count, wy, out, outStep);
  else if (cache.narrow)
    ConvolveDown<kTaps, std::int32_t, 0>(rows, count, wy, out, outStep);
  else
    ConvolveDown<kTaps, std::int64_t, 0>(rows, count, wy, out, outStep);
}

}  // namespace

bool ConvolveThroughAcrossRows(const SampleRecord* records, std::int32_t count,
                               const std::uint8_t* source, std::int64_t rs,
                               const FilterWeightTable& weights, std::uint8_t* out,
                               std::int64_t outStep, AcrossRowCache& cache) {
  const std::int32_t n = weights.taps();
  if (count <= 0) return true;
  if (n < 2 || n > AcrossRowCache::kMaxTaps || count > cache.width || !cache.rows || rs <= 0)
    return false;
  const std::uint8_t* window = source + records[0].offset;
  if (!cache.anchor) cache.anchor = window;
  const std::ptrdiff_t apart = window - cache.anchor;
  if (apart % rs != 0) return false;
  // The slot of the window's first row: rows apart from the anchor, modulo
  // the taps, never negative.
  const std::int64_t first = ((apart / rs) % n + n) % n;
  using Through = void (*)(const SampleRecord*, std::int32_t, const std::uint8_t*, std::int64_t,
                           const FilterWeightTable&, std::uint8_t*, std::int64_t, AcrossRowCache&,
                           std::int64_t);
  static constexpr Through kThrough[] = {&ConvolveThroughRows<2>, &ConvolveThroughRows<3>,
                                         &ConvolveThroughRows<4>, &ConvolveThroughRows<5>,
                                         &ConvolveThroughRows<6>, &ConvolveThroughRows<7>,
                                         &ConvolveThroughRows<8>};
  kThrough[n - 2](records, count, source, rs, weights, out, outStep, cache, first);
  return true;
}

bool AverageThroughColumnSums(const SampleRecord* records, std::int32_t count,
                              const std::uint8_t* source, std::int64_t rs, std::int32_t n,
                              std::uint8_t* out, std::int64_t outStep, BoxColumnSums& cache) {
  // 257 rows of 255 fit 16 bits.
  constexpr std::int32_t kMostRows = 257;
  if (count <= 0) return true;
  if (n < 1 || n > kMostRows || !cache.sums || rs <= 0) return false;
  std::int64_t lo = records[0].offset, hi = lo;
  for (std::int32_t k = 1; k < count; ++k) {
    lo = std::min(lo, records[k].offset);
    hi = std::max(hi, records[k].offset);
  }
  // Windows of one row lie within a row's width of each other.
  if (hi - lo >= rs || hi - lo > cache.capacity - n) return false;
  const std::int64_t columns = hi - lo + n;
  const std::uint8_t* top = source + lo;
  std::uint16_t* __restrict sums = cache.sums;
  const auto add = [&](const std::uint8_t* __restrict row) {
    for (std::int64_t c = 0; c < columns; ++c)
      sums[c] = static_cast<std::uint16_t>(sums[c] + row[c]);
  };
  const auto swap = [&](const std::uint8_t* __restrict leaving,
                        const std::uint8_t* __restrict entering) {
    // Modulo 2^16 the running sums stay exact: every true sum fits.
    for (std::int64_t c = 0; c < columns; ++c)
      sums[c] = static_cast<std::uint16_t>(sums[c] - leaving[c] + entering[c]);
  };
  const std::ptrdiff_t apart = cache.top ? top - cache.top : 0;
  const std::int64_t moved = apart / rs;
  if (cache.top && cache.columns == columns && apart % rs == 0 && moved > -n && moved < n) {
    // Down: the old window's first rows leave, the rows below it enter; up,
    // the other way round.
    for (std::int64_t i = 0; i < moved; ++i) swap(cache.top + i * rs, cache.top + (n + i) * rs);
    for (std::int64_t i = 0; i < -moved; ++i) swap(cache.top + (n - 1 - i) * rs, top + i * rs);
  } else {
    std::fill(sums, sums + columns, std::uint16_t{0});
    for (std::int32_t i = 0; i < n; ++i) add(top + i * rs);
  }
  cache.top = top;
  cache.columns = columns;
  const auto area = static_cast<std::uint32_t>(n * n);
  std::int32_t k = 0;
#if defined(__SSE2__)
  // Up to 128 rows a column sum fits a signed 16-bit lane: windows are
  // summed 8 columns a multiply-add by ones, the last part masked (the
  // sums have 8 entries of room past the capacity).
  if (n <= 128) {
    const __m128i ones = _mm_set1_epi16(1);
    alignas(16) std::int16_t lanes[8];
    for (int j = 0; j < 8; ++j) lanes[j] = static_cast<std::int16_t>(j < n % 8 ? -1 : 0);
    const __m128i last = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    const std::int32_t whole = n / 8 * 8;
    for (; k < count; ++k, out += outStep) {
      const std::uint16_t* v = sums + (records[k].offset - lo);
      __m128i total = _mm_setzero_si128();
      std::int32_t j = 0;
      for (; j < whole; j += 8)
        total = _mm_add_epi32(
            total, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j)), ones));
      if (j < n)
        total = _mm_add_epi32(
            total,
            _mm_madd_epi16(
                _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j)), last),
                ones));
      total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(1, 0, 3, 2)));
      total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(2, 3, 0, 1)));
      const auto sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(total));
      *out = static_cast<std::uint8_t>((sum + area / 2) / area);
    }
  }
#endif
  for (; k < count; ++k, out += outStep) {
    const std::uint16_t* v = sums + (records[k].offset - lo);
    std::uint32_t sum = 0;
    for (std::int32_t j = 0; j < n; ++j) sum += v[j];
    *out = static_cast<std::uint8_t>((sum + area / 2) / area);
  }
  return true;
}

SamplerRowFunction ChooseSamplerRowFunction(const FilterDescription& f) {
  if (f.kernel == FilterKernel::kBox && f.step < 1)
    return f.taps == 1 ? &CopySamplerRow : &AverageSamplerRow;
  switch (f.taps) {
    case 1:
      return &CopySamplerRow;
    case 2:
      return &ConvolveSamplerRow<2>;
    case 3:
      return &ConvolveSamplerRow<3>;
    case 4:
      return &ConvolveSamplerRow<4>;
    case 5:
      return &ConvolveSamplerRow<5>;
    case 6:
      return &ConvolveSamplerRow<6>;
    case 7:
      return &ConvolveSamplerRow<7>;
    case 8:
      return &ConvolveSamplerRow<8>;
    default:
      return &ConvolveSamplerRow<0>;
  }
}

template class base_image_sampler<PatternTilerImageSamplerTraits>;
template class nn_image_sampler<PatternTilerImageSamplerTraits>;
template class filtering_image_sampler<PatternTilerImageSamplerTraits>;

base_image_sampler<PatternTilerImageSamplerTraits>* MakeImageSampler(
    mvk::transient_heap& heap, const SamplingRequest& request) {
  using Traits = PatternTilerImageSamplerTraits;
  if (request.source.planar) {
    auto* filtering = heap.create<filtering_image_sampler<Traits>>(
        heap, request, 3, 5, sampler_detail::MapScale(request.map), false);
    if (filtering->canFilter()) return filtering;
    // Whatever the number of channels: a sampler that cannot filter would
    // leave its rows unwritten.
  }
  return heap.create<nn_image_sampler<Traits>>(heap, request, false);
}

namespace {

// n / 255 for n already holding the rounding half: (n + (n >> 8)) >> 8.
std::uint32_t ExtensionDivide(std::uint32_t n) { return (n + (n >> 8)) >> 8; }

// The sample of channel c at (x, y).
struct ExtensionAccess {
  const SampledRasterView& view;
  std::uint8_t& At(std::int32_t x, std::int32_t y, std::int64_t c) const {
    return view.PixelAt(x, y)[view.firstOffset + c * view.channelStride];
  }
};

// Rows of single bytes (a plane, or one channel a pixel): each inner row's
// ends filled, then the rows above and below copied whole from the nearest
// inner row; the same samples the pixel loop below gives.
void ReplicatePlaneEdges(const SampledRasterView& view, const mvk::int_rectangle& in,
                         const mvk::int_rectangle& out) {
  const auto width = static_cast<std::size_t>(std::int64_t{out.x1} - out.x0);
  const auto left = static_cast<std::size_t>(std::int64_t{in.x0} - out.x0);
  const auto right = static_cast<std::size_t>(std::int64_t{out.x1} - in.x1);
  for (std::int64_t c = 0; c < view.channelCount(); ++c) {
    const std::int64_t offset = view.firstOffset + c * view.channelStride;
    const auto at = [&](std::int32_t x, std::int32_t y) { return view.PixelAt(x, y) + offset; };
    for (std::int32_t y = in.y0; y < in.y1; ++y) {
      if (left) std::memset(at(out.x0, y), *at(in.x0, y), left);
      if (right) std::memset(at(in.x1, y), *at(in.x1 - 1, y), right);
    }
    for (std::int32_t y = out.y0; y < in.y0; ++y)
      std::memmove(at(out.x0, y), at(out.x0, in.y0), width);
    for (std::int32_t y = in.y1; y < out.y1; ++y)
      std::memmove(at(out.x0, y), at(out.x0, in.y1 - 1), width);
  }
}

void ReplicateRasterEdges(const SampledRasterView& view, const mvk::int_rectangle& in,
                          const mvk::int_rectangle& out) {
  if (view.pixelStride == 1 && (view.planar || view.channelCount() == 1))
    return ReplicatePlaneEdges(view, in, out);
  const ExtensionAccess a{view};
  const std::int64_t channels = view.channelCount();
  for (std::int32_t y = out.y0; y < out.y1; ++y) {
    const std::int32_t from = std::clamp(y, in.y0, in.y1 - 1);
    for (std::int32_t x = out.x0; x < out.x1; ++x) {
      if (y == from && x >= in.x0 && x < in.x1) {
        x = in.x1 - 1;
        continue;
      }
      const std::int32_t fromX = std::clamp(x, in.x0, in.x1 - 1);
      for (std::int64_t c = 0; c < channels; ++c) a.At(x, y, c) = a.At(fromX, from, c);
    }
  }
}

// One outer position z of an axis whose inner range is [lo, hi), repeated
// every step: the sample there from the samples at inner positions, read
// through sample(i).
template <class Sample>
std::uint8_t PeriodicExtensionSample(std::int32_t z, std::int32_t lo, std::int32_t hi, double step,
                                     Sample sample) {
  const double next = lo + step;  // where the next cell starts
  double t = z + step * std::ceil((static_cast<double>(lo) - z) / step);
  if (t < lo) t += step;
  if (t >= next) t -= step;
  // A step so large that t lost its place: nothing repeats there.
  if (!(t >= lo && t < next)) return 0;
  const double fraction = t - std::floor(t);
  const auto w = static_cast<std::uint32_t>(std::floor(255 * fraction));
  const auto fadeIn = [&] {
    const double weight = std::clamp(std::floor(255 * (t + 1 - next)), 0.0, 255.0);
    return ExtensionDivide(
        static_cast<std::uint32_t>(sample(lo)) * static_cast<std::uint32_t>(weight) + 128);
  };
  if (t < hi) {
    const auto u = static_cast<std::int32_t>(std::floor(t));
    const std::int32_t p0 = sample(u);
    if (t + 1 < hi) {
      const std::int32_t p1 = sample(u + 1);
      return static_cast<std::uint8_t>(ExtensionDivide(
          static_cast<std::uint32_t>(p0 * 255 + (p1 - p0) * static_cast<std::int32_t>(w) + 128)));
    }
    std::uint32_t v = ExtensionDivide(static_cast<std::uint32_t>(p0) * (255 - w) + 128);
    if (t + 1 > next) v += fadeIn();
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
  }
  if (t + 1 <= next) return 0;
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(fadeIn(), 255));
}

void RepeatRasterPeriodically(const SampledRasterView& view, const mvk::int_rectangle& in,
                              const mvk::int_rectangle& out, double sx, double sy) {
  const ExtensionAccess a{view};
  const std::int64_t channels = view.channelCount();
  // Left and right strips over the inner rows.
  for (std::int32_t y = in.y0; y < in.y1; ++y)
    for (std::int32_t x = out.x0; x < out.x1; ++x) {
      if (x == in.x0) x = in.x1;
      if (x >= out.x1) break;
      for (std::int64_t c = 0; c < channels; ++c)
        a.At(x, y, c) = PeriodicExtensionSample(
            x, in.x0, in.x1, sx, [&](std::int32_t i) { return std::int32_t{a.At(i, y, c)}; });
    }
  // Top and bottom strips over the whole outer width.
  for (std::int32_t y = out.y0; y < out.y1; ++y) {
    if (y == in.y0) y = in.y1;
    if (y >= out.y1) break;
    for (std::int32_t x = out.x0; x < out.x1; ++x)
      for (std::int64_t c = 0; c < channels; ++c)
        a.At(x, y, c) = PeriodicExtensionSample(
            y, in.y0, in.y1, sy, [&](std::int32_t i) { return std::int32_t{a.At(x, i, c)}; });
  }
}

}  // namespace

void ExtendRaster(const SampledRasterView& view, const mvk::int_rectangle& inner,
                  const mvk::int_rectangle& outer, int kind, const double* steps) {
  const mvk::int_rectangle out = mvk::rectangle::intersect(outer, view.bounds);
  const mvk::int_rectangle in = mvk::rectangle::intersect(inner, out);
  if (mvk::rectangle::is_empty(in) || in == out) return;
  const bool periodic = kind == kPeriodicSteps && steps && steps[0] > 0 && steps[1] > 0 &&
                        std::isfinite(steps[0]) && std::isfinite(steps[1]);
  if (periodic)
    RepeatRasterPeriodically(view, in, out, steps[0], steps[1]);
  else
    ReplicateRasterEdges(view, in, out);
}

}  // namespace morvane::imaging_model
