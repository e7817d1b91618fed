/*
 * Converts device gray, RGB, CMYK and Lab colours to device RGB or gray, with a byte path and a
 * double path chosen at compile time by kIsByteSignal. Convert handles one pixel at any sample
 * spacing; for byte rows, some converters also override ConvertRect or MakeBufferConverter, and
 * those must give the same colours as Convert. Lab goes through XYZ and sRGB, and its byte form
 * keeps earlier results in a ColorMemo. The linear flag is fixed when a converter is made and adds
 * a gamma step in the converters that apply it. The macro at the end instantiates the templates
 * for both signals.
 */
#include "engine/colour/device_converters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/colour/buffer_converters.h"
#include "engine/colour/cmyk_lattice.h"
#include "engine/colour/row_converters.h"
#include "engine/colour/unmanaged_color_space.h"

namespace morvane::color::color_detail {

namespace {

using Byte = std::uint8_t;

// 1 − 0.3 − 0.59 in double precision: a hair below 0.11, so the weights sum
// to just under 1 and white comes out as 254.
constexpr double kBlueWeight = (1.0 - 0.3) - 0.59;

// The grouping of the sums is part of the result: the byte path floors 255 times this value, so a
// difference in the last bit can move the gray by a whole step.
double GrayOfRGB(double r, double g, double b) { return (r * 0.3 + g * 0.59) + b * kBlueWeight; }

// The integer blend of CMYK and Lab to gray: about half red, a third green,
// a sixth blue.
Byte BlendGrayBytes(std::int32_t r, std::int32_t g, std::int32_t b) {
  // Green moves 84/255 of the way to blue, then red 127/255 of the way to that. Adding 128 and
  // folding in t >> 8 divides by 255 with rounding and no division. The sum equals 171g + 84b +
  // 128, so it is never negative for byte inputs. Pure red (255, 0, 0) gives t = 0, then u = 32768
  // and a gray of 128.
  std::int32_t t = 255 * g + 84 * (b - g) + 128;
  t = ((t + (t >> 8)) >> 8) & 255;
  const std::int32_t u = 255 * r + 127 * (t - r) + 128;
  return static_cast<Byte>((u + (u >> 8)) >> 8);
}

// The same two steps for doubles, without rounding to bytes: the weights come to 0.5 for red,
// 0.3335 for green and 0.1665 for blue, which add up to 1, so white stays white.
double BlendGray(double r, double g, double b) {
  const double t = g + (b - g) * 0.333;
  return r + (t - r) * 0.5;
}

// floor(255 × x), 0 below 0, 255 from 1.
Byte FloorByte(double x) {
  // Written as a negated comparison so that NaN also gives 0; neither NaN nor a negative number
  // may reach the cast to Byte. 0.5 gives 127, since 127.5 is floored.
  if (!(x > 0)) return 0;
  return static_cast<Byte>(std::floor(255.0 * std::min(x, 1.0)));
}

// The sRGB colour of a Lab colour normalised to [0, 1].
void LabToSRGB(double l, double u, double w, double (&rgb)[3]) {
  // The result is not clamped: colours outside sRGB come out below 0 or above 1, and the callers
  // bring them back with FloorByte or Clamp01.
  double xyz[3];
  LabToXYZ(l, u, w, xyz);
  XYZToSRGB(xyz, rgb);
}

// Double-signal Lab components in the space's units to the normalised
// triple.
void NormaliseLab(double L, double a, double b, const double (&ranges)[4], double& l, double& u,
                  double& w) {
  // Each component is clamped to its range before it is scaled, so the triple stays within [0, 1].
  // With a range of −128 to 127, a = 0 becomes 128/255, which LabToXYZ turns back into 0.
  l = std::min(std::max(L, 0.0), 100.0) / 100.0;
  u = (std::min(std::max(a, ranges[0]), ranges[1]) - ranges[0]) / (ranges[1] - ranges[0]);
  w = (std::min(std::max(b, ranges[2]), ranges[3]) - ranges[2]) / (ranges[3] - ranges[2]);
}

// n grays, each mapped and stored three times: a whole word a pixel from
// the value times 0x010101, the word's fourth byte overwritten by the next
// pixel, the last pixel's three bytes alone.
template <class Map>
void TripleBytes(Byte* to, const Byte* from, std::size_t n, Map map) {
  // Without this, n − 1 and 3 * n − 3 below would wrap around and address memory far outside the
  // row. TripleBytesFast relies on it when the vector loop leaves nothing.
  if (n == 0) return;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // The product copies the byte into the three low bytes without carries: 0x7F becomes
    // 0x007F7F7F.
    const std::uint32_t word = map(from[i]) * 0x010101u;
    std::memcpy(to + 3 * i, &word, 4);
  }
  // Exactly 3n bytes are written, so a row may end at the end of its buffer. Source and
  // destination must not overlap, because the output runs ahead of the input.
  to[3 * n - 3] = to[3 * n - 2] = to[3 * n - 1] = map(from[n - 1]);
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen grays a step: one load shuffled into three 16-byte stores.
// Answers the grays it left.
__attribute__((target("ssse3"))) std::size_t TripleBytesSsse3(Byte* to, const Byte* from,
                                                              std::size_t n) {
  // Each number is the index of the gray that lands in that byte. Since 16 is not a multiple of 3,
  // gray 5 is split between the first and second store and gray 10 between the second and third.
  const __m128i first = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i second = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i third = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15,
                                      15);
  // A step reads exactly 16 bytes and writes exactly 48, so nothing past the row is touched. For n
  // = 40 it runs twice and leaves 8.
  for (; n >= 16; n -= 16, from += 16, to += 48) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(v, first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_shuffle_epi8(v, second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), _mm_shuffle_epi8(v, third));
  }
  return n;
}
#endif

// Packed gray into packed RGB, through the vector loop where the processor
// has it.
void TripleBytesFast(Byte* to, const Byte* from, std::size_t n) {
#if defined(__x86_64__) || defined(__i386__)
  // The processor is asked once, on the first call, and the answer is kept for the life of the
  // program.
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) {
    const std::size_t left = TripleBytesSsse3(to, from, n);
    // n − left grays are done, so the pointers move past them, three bytes a gray on the output
    // side: for 40 grays with 8 left, to moves 96 and from 32.
    to += 3 * (n - left);
    from += n - left;
    n = left;
  }
#endif
  // Finishes the remainder after the vector loop, or does the whole row when that loop is not
  // available.
  TripleBytes(to, from, n, [](Byte v) { return v; });
}

// n CMYK byte pixels into RGB bytes through the lattice, a run of up to
// 256 pixels a call. Packed RGB takes whole words a pixel, the fourth byte
// overwritten by the next pixel, the last pixel's three bytes alone.
void CMYKRowToRGB(Byte* to, std::ptrdiff_t to_x, std::ptrdiff_t to_c, const Byte* from,
                  std::ptrdiff_t from_x, std::ptrdiff_t from_c, std::size_t n) {
  // The run length bounds the two stack arrays, so a row of any length needs no allocation.
  constexpr std::size_t kRun = 256;
  std::uint32_t words[kRun], rgb[kRun];
  const bool packed = to_x == 3 && to_c == 1;
  while (n > 0) {
    const std::size_t m = std::min(n, kRun);
    for (std::size_t i = 0; i < m; ++i, from += from_x)
      words[i] = std::uint32_t{from[0]} | std::uint32_t{from[from_c]} << 8 |
                 std::uint32_t{from[2 * from_c]} << 16 | std::uint32_t{from[3 * from_c]} << 24;
    // A word holds the first ink in its low byte and the fourth in its high byte. The answer has
    // red in bits 8 to 15, green above it and blue on top; the low byte is not used.
    ConvertCMYKToRGB(words, rgb, m);
    std::size_t i = 0;
    if (packed) {
      // Whole words but for the row's last pixel.
      for (const std::size_t whole = m == n ? m - 1 : m; i < whole; ++i, to += 3) {
        // The shift drops the unused byte and leaves red lowest, with zero in the fourth byte.
        const std::uint32_t v = rgb[i] >> 8;
        std::memcpy(to, &v, 4);
      }
    }
    // For packed rows this picks up just the final pixel, if the loop above left one; for any
    // other layout it does the whole run. With n = 300, the first run writes 256 whole words,
    // because more pixels follow, and the second writes 43 words and then three single bytes.
    for (; i < m; ++i, to += to_x) {
      to[0] = static_cast<Byte>(rgb[i] >> 8);
      to[to_c] = static_cast<Byte>(rgb[i] >> 16);
      // Only three bytes are written, so a spare byte in a four-byte pixel keeps its value. Both
      // steps are signed, so channels stored in reverse work too.
      to[2 * to_c] = static_cast<Byte>(rgb[i] >> 24);
    }
    n -= m;
  }
}

}  // namespace

// Answers the limits as {a min, a max, b min, b max}. Entries 0 and 1 of the space's list are
// skipped, and a list with fewer than six entries gives −128 to 127 for both.
void LabRanges(const UnmanagedColorSpace& space, double (&ranges)[4]) {
  const auto& r = space.Ranges();
  if (r.size() >= 6) {
    std::copy(r.begin() + 2, r.begin() + 6, ranges);
  } else {
    ranges[0] = ranges[2] = -128;
    ranges[1] = ranges[3] = 127;
  }
}

// Works on the scale of L, 0 to 100, where 100 gives 1. Above 8 it is a cube, below it a straight
// line, and the two meet there: (24/116)³ and 8 × 0.00110706 are both about 0.008856. Negative
// input mirrors the positive side.
double LabInverseF(double v) {
  if (v < 0) return -LabInverseF(-v);
  if (v > 8) {
    const double q = (v + 16) / 116;
    return q * (q * q);
  }
  return v * 0.0011070564598794539;
}

void LabToXYZ(double l, double u, double w, double (&xyz)[3]) {
  const double L = 100 * l;
  const double a = 255 * u - 128;
  const double b = 255 * w - 128;
  // a and b are added on the scale of L, so LabInverseF serves all three axes. The constants
  // −29.696 and −74.24 are −128 × 0.232 and −128 × 0.58, the same products at the lower limit. For
  // l = 1 with a and b at 0, x, L and z are all 100 and the result is (0.95047, 1, 1.08883).
  double x = L + (a < -128 ? -29.696 : std::min(a, 127.0) * 0.232);
  double z = L - (b < -128 ? -74.24 : std::min(b, 127.0) * 0.58);
  // A dark colour with a strong a or b can fall below zero here; it is cut to 0 so that X and Z
  // are never negative.
  if (x < 0) x = 0;
  if (z < 0) z = 0;
  xyz[0] = LabInverseF(x) * 0.95047;
  xyz[1] = LabInverseF(L);
  xyz[2] = LabInverseF(z) * 1.08883;
}

void XYZToSRGB(const double (&xyz)[3], double (&rgb)[3]) {
  const double X = xyz[0], Y = xyz[1], Z = xyz[2];
  rgb[0] = (X * 3.24071 + Y * -1.53726) + Z * -0.498571;
  rgb[1] = Z * 0.0415557 + (Y * 1.87599 + X * -0.969258);
  rgb[2] = Z * 1.05707 + (X * 0.0556352 + Y * -0.203996);
  // The sRGB transfer curve. Zero and negative values take the linear branch, so pow never sees a
  // negative base and a value below 0 stays below 0 for the caller to clamp.
  for (double& x : rgb)
    x = x > 0.0031308 ? std::pow(x, 0.4166666666666667) * 1.055 - 0.055 : x * 12.92;
}

ColorMemo::ColorMemo(std::size_t output_count) : output_count_(output_count) {
  // A slot counts as filled when its key matches, with no separate flag. Key 0, the input (0, 0,
  // 0), belongs to slot 0 alone, so zero marks the other slots as empty. Slot 0 starts with key 1
  // instead, which belongs to slot 1 and so can never match there.
  std::fill(std::begin(keys_), std::end(keys_), 0);
  keys_[0] = 1;
}

const std::uint8_t* ColorMemo::Find(const std::uint8_t* input) {
  // The key and slot are kept in members for the Store that follows a miss, so a lookup changes
  // the memo even when it finds nothing.
  key_ = input[0] | input[1] << 8 | input[2] << 16;
  // The low three bits of each byte choose one of 512 slots, so neighbouring colours fall into
  // different ones. Input (10, 20, 30) goes to 2 + 4 × 8 + 6 × 64 = 418; (10, 20, 38) shares that
  // slot, and the full key tells them apart.
  slot_ = (input[0] & 7) | (input[1] & 7) << 3 | (input[2] & 7) << 6;
  return keys_[slot_] == key_ ? results_ + slot_ * output_count_ : nullptr;
}

void ColorMemo::Store(const std::uint8_t* result) {
  // Files the result under the input of the last Find, so no other Find may come between. Whatever
  // held the slot is replaced.
  keys_[slot_] = key_;
  std::memcpy(results_ + slot_ * output_count_, result, output_count_);
}

template <class ST>
void IdentityConverter<ST>::Convert(void* destination, std::ptrdiff_t destination_step,
                                    const void* source, std::ptrdiff_t source_step) {
  using Sample = typename ST::Sample;
  for (std::uint64_t i = 0; i < this->OutputCount(); ++i) {
    Sample v = LoadComponent<Sample>(source, source_step, i);
    // Doubles are clamped before Linearise; bytes cannot leave their range and skip this.
    if constexpr (!kIsByteSignal<ST>) v = Clamp01(v);
    StoreComponent<Sample>(destination, destination_step, i, this->Linearise(v));
  }
}

template <class ST>
void DeviceRGBFromDeviceGray<ST>::Convert(void* destination, std::ptrdiff_t destination_step,
                                          const void* source, std::ptrdiff_t source_step) {
  using Sample = typename ST::Sample;
  Sample v = LoadComponent<Sample>(source, source_step, 0);
  if constexpr (kIsByteSignal<ST>)
    v = this->Linearise(v);
  else
    v = this->linear() ? Clamp01(std::pow(v, kGammaExponent)) : Clamp01(v);
  // Gray has equal parts of red, green and blue, so one converted value serves all three outputs.
  for (std::size_t i = 0; i < 3; ++i) StoreComponent<Sample>(destination, destination_step, i, v);
}

template <class ST>
void DeviceRGBFromDeviceGray<ST>::ConvertRect(const imaging_model::PlaneView& destination,
                                              const imaging_model::PlaneView& source,
                                              const mvk::int_rectangle& rectangle) {
  // Doubles have no table or packed form, so they use the base class's rectangle conversion.
  if constexpr (!kIsByteSignal<ST>) {
    ColorConverterImpl<ST>::ConvertRect(destination, source, rectangle);
  } else {
    const bool linear = this->linear();
    // The table is filled on the first linear rectangle and kept, so later rectangles on this
    // converter only look bytes up. A converter that is not linear never builds it.
    if (linear && !curve_made_) {
      for (int v = 0; v < 256; ++v) curve_[v] = this->Linearise(static_cast<Byte>(v));
      curve_made_ = true;
    }
    ConvertRectByRows(destination, source, rectangle,
                      [&](Byte* to, std::ptrdiff_t to_x, std::ptrdiff_t to_c, const Byte* from,
                          std::ptrdiff_t from_x, std::ptrdiff_t, std::size_t n) {
                        // Three adjacent bytes a pixel in ascending channel order, read from
                        // adjacent grays. Four-byte pixels or reversed channels fail this test and
                        // take the general loop, because the fast routines assume exactly this
                        // spacing.
                        const bool packed = to_x == 3 && to_c == 1 && from_x == 1;
                        // The vector loop can only copy bytes, so it serves plain gray; the linear
                        // case needs the table and goes through the scalar loop.
                        if (packed && !linear) {
                          TripleBytesFast(to, from, n);
                        } else if (packed) {
                          TripleBytes(to, from, n, [this](Byte v) { return curve_[v]; });
                        } else {
                          for (std::size_t i = 0; i < n; ++i, to += to_x, from += from_x) {
                            const Byte v = linear ? curve_[*from] : *from;
                            to[0] = v;
                            to[to_c] = v;
                            to[2 * to_c] = v;
                          }
                        }
                      });
  }
}

template <class ST>
void DeviceRGBFromDeviceCMYK<ST>::Convert(void* destination, std::ptrdiff_t destination_step,
                                          const void* source, std::ptrdiff_t source_step) {
  using Sample = typename ST::Sample;
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const Sample v = LoadComponent<Sample>(source, source_step, i);
    // Doubles are floored to bytes because the lattice takes byte inks: 0.5 goes in as 127. The
    // double answer is therefore always a multiple of 1/255.
    std::uint32_t ink;
    if constexpr (kIsByteSignal<ST>)
      ink = v;
    else
      ink = static_cast<std::uint32_t>(std::floor(255.0 * Clamp01(v)));
    word |= ink << (8 * i);
  }
  std::uint32_t rgb;
  ConvertCMYKToRGB(&word, &rgb, 1);
  for (std::size_t i = 0; i < 3; ++i) {
    // The shift starts at 8, as the low byte of the answer carries no colour: red, green and blue
    // come from bits 8, 16 and 24.
    const Byte b = static_cast<Byte>(rgb >> (8 * (i + 1)));
    if constexpr (kIsByteSignal<ST>)
      StoreComponent<Sample>(destination, destination_step, i, b);
    else
      StoreComponent<Sample>(destination, destination_step, i, b / 255.0);
  }
}

template <class ST>
void DeviceRGBFromDeviceCMYK<ST>::ConvertRect(const imaging_model::PlaneView& destination,
                                              const imaging_model::PlaneView& source,
                                              const mvk::int_rectangle& rectangle) {
  // Rows of bytes go through the same lattice call as Convert, in runs instead of one pixel at a
  // time, so both give the same colours.
  if constexpr (kIsByteSignal<ST>)
    ConvertRectByRows(destination, source, rectangle, CMYKRowToRGB);
  else
    ColorConverterImpl<ST>::ConvertRect(destination, source, rectangle);
}

template <class ST>
imaging_model::BufferConverter<ST>* DeviceRGBFromDeviceCMYK<ST>::MakeBufferConverter(
    const imaging_model::PlaneCursor* source, imaging_model::PlaneCursor* destination) {
  if constexpr (kIsByteSignal<ST>)
    return MakeRowBufferConverter<ST>(source, destination, CMYKRowToRGB);
  else
    return ColorConverterImpl<ST>::MakeBufferConverter(source, destination);
}

template <class ST>
void DeviceGrayFromDeviceRGB<ST>::Convert(void* destination, std::ptrdiff_t destination_step,
                                          const void* source, std::ptrdiff_t source_step) {
  using Sample = typename ST::Sample;
  double c[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const Sample v = LoadComponent<Sample>(source, source_step, i);
    // The gamma step comes before the weighting, so the gray is mixed from linear values when the
    // flag is set.
    if constexpr (kIsByteSignal<ST>)
      c[i] = (this->linear() ? BytePower(v, kGammaExponent) : v) / 255.0;
    else
      c[i] = this->linear() ? std::pow(v, kGammaExponent) : v;
  }
  // Flooring means pure red, 0.3 × 255 = 76.5, is stored as 76. Bytes cannot make the sum
  // negative, so only the upper end is limited there; doubles are clamped at both ends.
  const double a = GrayOfRGB(c[0], c[1], c[2]);
  if constexpr (kIsByteSignal<ST>)
    StoreComponent<Sample>(destination, destination_step, 0,
                           static_cast<Byte>(std::floor(255.0 * std::min(a, 1.0))));
  else
    StoreComponent<Sample>(destination, destination_step, 0, Clamp01(a));
}

template <class ST>
imaging_model::BufferConverter<ST>* DeviceGrayFromDeviceRGB<ST>::MakeBufferConverter(
    const imaging_model::PlaneCursor* source, imaging_model::PlaneCursor* destination) {
  // The buffer converter does its own mixing and never calls Convert, so it has to be told about
  // the linear flag.
  return MakeGrayFromRGBBufferConverter<ST>(source, destination, this->linear());
}

template <class ST>
void DeviceGrayFromDeviceCMYK<ST>::Convert(void* destination, std::ptrdiff_t destination_step,
                                           const void* source, std::ptrdiff_t source_step) {
  if constexpr (kIsByteSignal<ST>) {
    const std::int32_t k = LoadComponent<Byte>(source, source_step, 3);
    std::int32_t rgb[3];
    for (std::size_t i = 0; i < 3; ++i) {
      const std::int32_t ink = LoadComponent<Byte>(source, source_step, i);
      // Black is added to each ink, and a total over 255 gives 0 instead of a negative number that
      // would wrap in the cast below. Ink 100 with black 50 gives 105; ink 100 with black 200
      // gives 0.
      rgb[i] = ink > 255 - k ? 0 : 255 - ink - k;
      rgb[i] = this->Linearise(static_cast<Byte>(rgb[i]));
    }
    StoreComponent<Byte>(destination, destination_step, 0, BlendGrayBytes(rgb[0], rgb[1], rgb[2]));
  } else {
    const double k = Clamp01(LoadComponent<double>(source, source_step, 3));
    double rgb[3];
    for (std::size_t i = 0; i < 3; ++i) {
      const double ink = Clamp01(LoadComponent<double>(source, source_step, i));
      // The same subtraction on clamped doubles: ink 0.25 with black 0.5 leaves 0.25.
      rgb[i] = ink > 1 - k ? 0 : 1 - (k + ink);
      if (this->linear()) rgb[i] = std::pow(rgb[i], kGammaExponent);
    }
    StoreComponent<double>(destination, destination_step, 0, BlendGray(rgb[0], rgb[1], rgb[2]));
  }
}

template <class ST>
DeviceRGBFromLab<ST>::DeviceRGBFromLab(const UnmanagedColorSpace& source, bool linear)
    : UnmanagedColorConverter<ST>(3, linear) {
  // The limits are copied here, so converting does not go back to the source space. Only the
  // double path uses them; bytes are taken as already normalised.
  LabRanges(source, ranges_);
}

template <class ST>
void DeviceRGBFromLab<ST>::Convert(void* destination, std::ptrdiff_t destination_step,
                                   const void* source, std::ptrdiff_t source_step) {
  using Sample = typename ST::Sample;
  if constexpr (kIsByteSignal<ST>) {
    // The memo wants three adjacent bytes, while the source may space them in any way, so they are
    // gathered first.
    const Byte in[3] = {LoadComponent<Byte>(source, source_step, 0),
                        LoadComponent<Byte>(source, source_step, 1),
                        LoadComponent<Byte>(source, source_step, 2)};
    const Byte* out = memo_.Find(in);
    Byte made[3];
    if (!out) {
      double rgb[3];
      LabToSRGB(in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, rgb);
      // Quantised first and linearised as a byte, and the memo keeps the finished value, so a hit
      // needs no further work. The memo belongs to one converter, whose linear flag does not
      // change, so its entries stay valid.
      for (std::size_t i = 0; i < 3; ++i) made[i] = this->Linearise(FloorByte(rgb[i]));
      memo_.Store(made);
      out = made;
    }
    for (std::size_t i = 0; i < 3; ++i) StoreComponent<Byte>(destination, destination_step, i, out[i]);
  } else {
    double l, u, w, rgb[3];
    NormaliseLab(LoadComponent<double>(source, source_step, 0),
                 LoadComponent<double>(source, source_step, 1),
                 LoadComponent<double>(source, source_step, 2), ranges_, l, u, w);
    // Doubles are not remembered: the memo is keyed by bytes, so each pixel is worked out in full.
    LabToSRGB(l, u, w, rgb);
    for (std::size_t i = 0; i < 3; ++i)
      StoreComponent<Sample>(destination, destination_step, i, this->Linearise(Clamp01(rgb[i])));
  }
}

template <class ST>
DeviceGrayFromLab<ST>::DeviceGrayFromLab(const UnmanagedColorSpace& source, bool linear)
    : UnmanagedColorConverter<ST>(1, linear) {
  LabRanges(source, ranges_);
}

template <class ST>
void DeviceGrayFromLab<ST>::Convert(void* destination, std::ptrdiff_t destination_step,
                                    const void* source, std::ptrdiff_t source_step) {
  if constexpr (kIsByteSignal<ST>) {
    const Byte in[3] = {LoadComponent<Byte>(source, source_step, 0),
                        LoadComponent<Byte>(source, source_step, 1),
                        LoadComponent<Byte>(source, source_step, 2)};
    const Byte* out = memo_.Find(in);
    Byte gray;
    if (out) {
      gray = *out;
    } else {
      double rgb[3];
      LabToSRGB(in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, rgb);
      std::int32_t c[3];
      // The colour is rounded down to bytes before it is blended, so the gray follows the same
      // steps as a conversion to RGB bytes followed by BlendGrayBytes.
      for (std::size_t i = 0; i < 3; ++i) c[i] = this->Linearise(FloorByte(rgb[i]));
      gray = BlendGrayBytes(c[0], c[1], c[2]);
      // One byte a slot here, since this converter has a single output; the RGB one stores three.
      memo_.Store(&gray);
    }
    StoreComponent<Byte>(destination, destination_step, 0, gray);
  } else {
    double l, u, w, rgb[3];
    NormaliseLab(LoadComponent<double>(source, source_step, 0),
                 LoadComponent<double>(source, source_step, 1),
                 LoadComponent<double>(source, source_step, 2), ranges_, l, u, w);
    LabToSRGB(l, u, w, rgb);
    // Clamped before the blend, so a component outside sRGB cannot pull the gray beyond what the
    // visible colour would give.
    for (double& x : rgb) x = this->Linearise(Clamp01(x));
    StoreComponent<double>(destination, destination_step, 0, BlendGray(rgb[0], rgb[1], rgb[2]));
  }
}

template <class ST>
ColorConverter<ST>* MakeIdentityConverter(std::uint64_t components, bool linear) {
  // The converter belongs to the current heap, here and in the makers below, so callers do not
  // delete it and must not use it after that heap has released it.
  return CurrentHeap().create<IdentityConverter<ST>>(components, linear);
}
template <class ST>
ColorConverter<ST>* MakeDeviceRGBFromDeviceGray(bool linear) {
  return CurrentHeap().create<DeviceRGBFromDeviceGray<ST>>(linear);
}
template <class ST>
ColorConverter<ST>* MakeDeviceRGBFromDeviceCMYK(bool linear) {
  return CurrentHeap().create<DeviceRGBFromDeviceCMYK<ST>>(linear);
}
template <class ST>
ColorConverter<ST>* MakeDeviceRGBFromLab(const UnmanagedColorSpace& source, bool linear) {
  return CurrentHeap().create<DeviceRGBFromLab<ST>>(source, linear);
}
template <class ST>
ColorConverter<ST>* MakeDeviceGrayFromDeviceRGB(bool linear) {
  return CurrentHeap().create<DeviceGrayFromDeviceRGB<ST>>(linear);
}
template <class ST>
ColorConverter<ST>* MakeDeviceGrayFromDeviceCMYK(bool linear) {
  return CurrentHeap().create<DeviceGrayFromDeviceCMYK<ST>>(linear);
}
template <class ST>
ColorConverter<ST>* MakeDeviceGrayFromLab(const UnmanagedColorSpace& source, bool linear) {
  return CurrentHeap().create<DeviceGrayFromLab<ST>>(source, linear);
}

// The template bodies are defined here and not in a header, so the linker finds only what is
// instantiated here. A new converter needs a line for its class and one for its maker.
#define FOLIVO_DEVICE_CONVERTERS(ST)                                                      \
  template class IdentityConverter<ST>;                                                   \
  template class DeviceRGBFromDeviceGray<ST>;                                             \
  template class DeviceRGBFromDeviceCMYK<ST>;                                             \
  template class DeviceRGBFromLab<ST>;                                                    \
  template class DeviceGrayFromDeviceRGB<ST>;                                             \
  template class DeviceGrayFromDeviceCMYK<ST>;                                            \
  template class DeviceGrayFromLab<ST>;                                                   \
  template ColorConverter<ST>* MakeIdentityConverter<ST>(std::uint64_t, bool);            \
  template ColorConverter<ST>* MakeDeviceRGBFromDeviceGray<ST>(bool);                     \
  template ColorConverter<ST>* MakeDeviceRGBFromDeviceCMYK<ST>(bool);                     \
  template ColorConverter<ST>* MakeDeviceRGBFromLab<ST>(const UnmanagedColorSpace&, bool); \
  template ColorConverter<ST>* MakeDeviceGrayFromDeviceRGB<ST>(bool);                     \
  template ColorConverter<ST>* MakeDeviceGrayFromDeviceCMYK<ST>(bool);                    \
  template ColorConverter<ST>* MakeDeviceGrayFromLab<ST>(const UnmanagedColorSpace&, bool);
FOLIVO_DEVICE_CONVERTERS(imaging_model::ByteSignal)
FOLIVO_DEVICE_CONVERTERS(imaging_model::DoubleSignal)
#undef FOLIVO_DEVICE_CONVERTERS

}  // namespace morvane::color::color_detail
