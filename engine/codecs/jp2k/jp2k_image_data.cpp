/*
 * Carries a component plane from decoded samples to output pixels. A plane is set up around a
 * handle, converted from signed samples to unsigned ones, brought to full size by interpolation or
 * replication, and finally interleaved with the other channels; the YCbCr conversions work in
 * place on raw sample arrays. Conversion, upsampling and replication each fill a fresh handle,
 * free the old one if the plane owns it, and store the new one in the same JP2KImageData.
 * Conversion belongs before upsampling, because the integer upsampling paths read one- and
 * two-byte samples as unsigned. For 8-bit planes, JP2KUpsampleInterleave8 joins the last two steps
 * and works row by row through JP2KByteRowUpsampler.
 */
#include "engine/codecs/jp2k/jp2k_image_data.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/codecs/jp2k/jp2k_exception.h"

// Every product is formed in 64 bits with an overflow check, so 70000 x 70000 samples give
// 4900000000 and do not wrap as 32-bit arithmetic would. A zero dimension is valid and gives 0; a
// negative one, or a size above kJP2KMaxAllocation, raises the out-of-memory error, so callers
// need no check of the result.
std::int64_t JP2KCheckedPlaneSize(std::int64_t width, std::int64_t height, std::int64_t bytes) {
  std::int64_t area, size;
  if (width < 0 || height < 0 || bytes < 0 || __builtin_mul_overflow(width, height, &area) ||
      __builtin_mul_overflow(area, bytes, &size) || size > kJP2KMaxAllocation)
    JP2K_THROW(kJP2KOutOfMemory);
  return size;
}

// With a handle, the plane takes it as it is and does not compare its size with the dimensions, so
// the caller must pass a matching one. The previous d->handle is overwritten without being freed,
// and external is left alone.
void JP2KImageDataSetUp(JP2KImageData* d, std::int32_t width, std::int32_t height,
                        std::int32_t bytesPerSample, std::int32_t sampleType, JP2KHandle handle) {
  if (!handle) {
    // Size check and allocation come before any write to d, so an exception from either leaves the
    // plane as it was.
    const std::int64_t size = JP2KCheckedPlaneSize(width, height, bytesPerSample);
    handle = JP2KAllocHandle(size);
    JP2KMemset(JP2KLockHandle(handle), 0, size);
    JP2KUnlockHandle(handle);
  }
  d->handle = handle;
  d->width = width;
  d->height = height;
  d->bytesPerSample = bytesPerSample;
  d->sampleType = sampleType;
}

// Clearing the handle makes a second call do nothing. The memory is freed only when the plane owns
// it; a plane marked external just loses its reference.
void JP2KImageDataRelease(JP2KImageData* d) {
  if (!d || !d->handle) return;
  JP2KUnlockHandle(d->handle);
  if (!d->external) JP2KFreeHandle(d->handle);
  d->handle = nullptr;
  d->external = 0;
}

void* JP2KImageDataLock(JP2KImageData* d) { return d ? JP2KLockHandle(d->handle) : nullptr; }
void JP2KImageDataUnlock(JP2KImageData* d) {
  if (d) JP2KUnlockHandle(d->handle);
}

namespace {

// The plane's samples as signed values: floats rounded half away from zero.
template <class F>
void ForEachSample(const JP2KImageData* d, const void* samples, std::int64_t count, F f) {
  // The float test has to come before the width tests, since a float sample is four bytes wide too
  // and would otherwise be read as an integer.
  if (d->sampleType == kJP2KSampleFloat) {
    const auto* s = static_cast<const float*>(samples);
    for (std::int64_t i = 0; i < count; ++i) f(i, static_cast<double>(s[i]));
  } else if (d->bytesPerSample == 4) {
    const auto* s = static_cast<const std::int32_t*>(samples);
    for (std::int64_t i = 0; i < count; ++i) f(i, static_cast<double>(s[i]));
  } else if (d->bytesPerSample == 2) {
    const auto* s = static_cast<const std::int16_t*>(samples);
    for (std::int64_t i = 0; i < count; ++i) f(i, static_cast<double>(s[i]));
  } else {
    const auto* s = static_cast<const std::int8_t*>(samples);
    for (std::int64_t i = 0; i < count; ++i) f(i, static_cast<double>(s[i]));
  }
}

}  // namespace

// Maps signed samples of nominal `precision` bits, centred on zero, to unsigned samples of `bits`
// bits. Only the plane's storage changes, not its width or height. A null or empty plane counts as
// success, so absent components need no special case in the caller.
int JP2KImageDataConvert(JP2KImageData* d, std::int32_t precision, std::int32_t bits,
                         std::int32_t vmax, std::int32_t vmin, bool keep) {
  if (!d || !d->handle) return kJP2KSuccess;
  // Up to 38 bits, the powers of two below and their differences by one are exact in a double.
  if (precision < 1 || precision > 38 || bits < 1 || bits > 32) return kJP2KInvalidArgument;
  const std::int64_t count = JP2KCheckedPlaneSize(d->width, d->height, 1);
  const double top = std::ldexp(1.0, precision) - 1;  // 2^P - 1
  const double shift = std::ldexp(1.0, precision - 1);
  // Rounds, moves the zero level to mid-range and clamps. With precision 8, shift is 128 and top
  // is 255: -128 gives 0, 0 gives 128, and an overshoot of 140 gives 255 instead of wrapping when
  // it is narrowed later.
  auto levelShift = [&](double s) {
    return std::clamp(static_cast<double>(JP2KRound(s)) + shift, 0.0, top);
  };
  const void* source = JP2KLockHandle(d->handle);
  JP2KHandle fresh;
  if (bits == 8) {
    fresh = JP2KAllocHandle(count);
    auto* out = static_cast<std::uint8_t*>(JP2KLockHandle(fresh));
    if (precision == 8 && d->sampleType == kJP2KSampleFloat) {
      // Round half away from zero, then clamp: for the clamped range this is
      // truncation of x + 0.5 clamped to [0, 255]. Written as selections,
      // which the compiler vectorises; a NaN gives 0.
      const auto* f = static_cast<const float*>(source);
      for (std::int64_t i = 0; i < count; ++i) {
        // Adding 0.5 makes the later truncation round: 1.4 becomes 129.9 and is stored as 129,
        // -0.6 becomes 127.9 and is stored as 127.
        float x = (f[i] + 128.0f) + 0.5f;
        x = x > 0.0f ? x : 0.0f;
        x = x < 255.0f ? x : 255.0f;
        out[i] = static_cast<std::uint8_t>(static_cast<int>(x));
      }
    } else if (precision == 8 && d->bytesPerSample == 4) {
      const auto* v = static_cast<const std::int32_t*>(source);
      for (std::int64_t i = 0; i < count; ++i) {
        const std::int32_t s = v[i];  // clamped before the shift, which cannot overflow then
        out[i] = static_cast<std::uint8_t>((s > 127 ? 127 : s < -128 ? -128 : s) + 128);
      }
    } else if (precision == 8) {
      ForEachSample(d, source, count, [&](std::int64_t i, double s) {
        out[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(JP2KRound(s + 128), 0, 255));
      });
    } else {
      // Stretches 0..top onto vmin..vmax; the precision 8 branches above do not use that range.
      // With precision 12 and the range 0..255, a sample of 0 shifts to 2048, and 2048 * 255 /
      // 4095 = 127.53 is stored as 128.
      const double scale = (static_cast<double>(vmax) - vmin) / top;
      ForEachSample(d, source, count, [&](std::int64_t i, double s) {
        out[i] = static_cast<std::uint8_t>(JP2KRound(vmin + scale * levelShift(s)));
      });
    }
    JP2KUnlockHandle(fresh);
  } else if (bits == 16) {
    fresh = JP2KAllocHandle(JP2KCheckedPlaneSize(d->width, d->height, 2));
    auto* out = static_cast<std::uint16_t*>(JP2KLockHandle(fresh));
    double m = vmax;
    // A vmax beyond what `precision` bits can hold is replaced by the largest sample value, so the
    // samples keep their own scale here and are only moved up by the shift below.
    if (precision <= 15 && vmax >= std::ldexp(1.0, precision)) m = top;
    const bool identity = vmin == 0 && m == top;
    // Left-aligns short samples in the 16-bit word. With precision 12, vmin 0 and vmax 65535, m
    // becomes 4095, the mapping is the identity and up is 4: a sample of 0 gives 2048 << 4 =
    // 32768, and the maximum gives 4095 << 4 = 65520.
    const int up = precision < 16 ? 16 - precision : 0;
    ForEachSample(d, source, count, [&](std::int64_t i, double s) {
      const double v = levelShift(s);
      const std::int64_t value =
          identity ? static_cast<std::int64_t>(v) : JP2KRound(vmin + (m - vmin) * v / top);
      out[i] = static_cast<std::uint16_t>(value << up);
    });
    JP2KUnlockHandle(fresh);
  } else {
    // Packed rows of `bits` per sample, most significant bit first.
    const std::int64_t rowBytes = (static_cast<std::int64_t>(d->width) * bits + 7) / 8;
    fresh = JP2KAllocHandle(JP2KCheckedPlaneSize(rowBytes, d->height, 1));
    auto* out = static_cast<std::uint8_t*>(JP2KLockHandle(fresh));
    // The loop below only sets bits with OR, so the buffer must start at zero; this also leaves
    // the padding at the end of each row zero.
    JP2KMemset(out, 0, rowBytes * d->height);
    const double scale = (static_cast<double>(vmax) - vmin) / top;
    ForEachSample(d, source, count, [&](std::int64_t i, double s) {
      const std::uint64_t value =
          static_cast<std::uint64_t>(JP2KRound(vmin + scale * levelShift(s)));
      // A width of 0 cannot cause a division by zero, because count is then 0 and the lambda is
      // not called.
      const std::int64_t row = i / d->width, column = i % d->width;
      // With width 5 and 4 bits, sample 6 is row 1, column 1: bit 1 * 3 * 8 + 4 = 28, the low half
      // of byte 3.
      std::int64_t bit = row * rowBytes * 8 + column * bits;
      for (int b = bits - 1; b >= 0; --b, ++bit)
        if (value >> b & 1) out[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    });
    JP2KUnlockHandle(fresh);
  }
  JP2KUnlockHandle(d->handle);
  // With keep set, the old handle survives but d no longer refers to it, so the caller must hold
  // its own copy in order to free it.
  if (!keep && !d->external) JP2KFreeHandle(d->handle);
  d->handle = fresh;
  // The new buffer was allocated here, so the plane owns it even if the old one was external.
  d->external = 0;
  d->bytesPerSample = bits / 8;
  d->sampleType = kJP2KSampleInteger;
  return kJP2KSuccess;
}

// Precomputes everything that depends only on x, so that Row does no division per pixel. The
// source is borrowed and must stay locked and alive for as long as Row is called.
JP2KByteRowUpsampler::JP2KByteRowUpsampler(const std::uint8_t* source, std::int32_t sourceWidth,
                                           std::int32_t sourceHeight, std::int32_t width,
                                           std::int32_t factorX, std::int32_t factorY)
    : source_(source),
      sw_(sourceWidth),
      sh_(sourceHeight),
      width_(width),
      X_(factorX),
      Y_(factorY) {
  // Bad dimensions or a missing source leave source_ null and the buffers unallocated; Row tests
  // source_ first and then writes a flat row.
  if (!source || sw_ <= 0 || sh_ <= 0 || width <= 0 || X_ <= 0 || Y_ <= 0) {
    source_ = nullptr;
    return;
  }
  // Division by 2 XY as a multiplication: exact for every dividend below 2^32.
  const std::uint64_t divisor = 2 * static_cast<std::uint64_t>(X_) * Y_;
  shift_ = 32 + (64 - __builtin_clzll(divisor));
  // Rounded up, since rounding down would miss exact multiples. For factors 3 and 1 the divisor is
  // 6, shift_ is 35 and the reciprocal is 5726623062: a dividend of 6 gives 1, whereas 5726623061
  // would give 0.
  reciprocal_ = ((std::uint64_t{1} << shift_) + divisor - 1) / divisor;
  // For the usual small factors, floats (which the compiler vectorises) give
  // the same quotient: the dividend plus one half is then an exact float
  // below 2^20, at least 1 / (4 XY) away from a multiple of 2 XY, and the
  // product by the rounded reciprocal is off by at most 2^-23 relative,
  // which is under 2^-14 at quotients below 256, too little to cross one.
  if (divisor <= 2048) inverse_ = 1.0f / static_cast<float>(divisor);
  column_.resize(static_cast<std::size_t>(width));
  weight_.resize(column_.size());
  for (std::int32_t x = 0; x < width; ++x) {
    column_[x] = std::min(x / X_, sw_ - 1);
    // The weight is the distance past the left source sample, from 0 to X - 1. With factor 2 and 3
    // source columns, x = 3 gives column 1 and weight 1; x = 5 falls in the last column, where
    // weight 0 repeats the edge sample.
    weight_[x] = column_[x] < sw_ - 1 ? x - X_ * column_[x] : 0;
  }
  // One allocation holds two rows. upper_ and lower_ point into it and trade places in Row, so
  // neither stands for a fixed half.
  across_.resize(2 * static_cast<std::size_t>(width));
  upper_ = across_.data();
  lower_ = upper_ + width;
}

// Interpolates source row j horizontally and leaves the result multiplied by X, so it stays an
// exact integer; Row divides once at the end. With factor 2 and neighbours 10 and 20, the middle
// output is 1 * 10 + 1 * 20 = 30, which is 2 * 15.
void JP2KByteRowUpsampler::Across(std::int64_t j, std::int32_t* h) const {
  // Locals: h may alias the members.
  const std::uint8_t* row = source_ + j * sw_;
  const std::int32_t* column = column_.data();
  const std::int32_t* weight = weight_.data();
  const std::int32_t width = width_, X = X_, last = sw_ - 1;
  for (std::int32_t x = 0; x < width; ++x) {
    const std::int32_t i = column[x], a = weight[x];
    // In the last column the right neighbour is the sample itself, which keeps the read inside the
    // row even though its weight is 0.
    h[x] = (X - a) * row[i] + a * row[std::min(i + 1, last)];
  }
}

// Blends the two horizontally interpolated source rows around y. They are cached by row number, so
// y may come in any order, but ascending calls are cheapest.
void JP2KByteRowUpsampler::Row(std::int64_t y, std::uint8_t* out) {
  if (!source_) {
    JP2KMemset(out, 128, width_);
    return;
  }
  const std::int64_t j = std::min<std::int64_t>(y / Y_, sh_ - 1);
  const std::int32_t b = j < sh_ - 1 ? static_cast<std::int32_t>(y - Y_ * j) : 0;
  const std::int64_t j1 = std::min<std::int64_t>(j + 1, sh_ - 1);
  // With factor 2, output rows 0 and 1 use source rows 0 and 1, and output row 2 uses 1 and 2: the
  // old lower row becomes the upper one by a swap, and only row 2 is computed.
  if (upperRow_ != j) {
    if (lowerRow_ == j) {
      std::swap(upper_, lower_);
      std::swap(upperRow_, lowerRow_);
    } else {
      Across(j, upper_);
      upperRow_ = j;
    }
  }
  if (lowerRow_ != j1) {
    Across(j1, lower_);
    lowerRow_ = j1;
  }
  // The weights are doubled so that adding XY amounts to half of the divisor 2 XY and the quotient
  // rounds to nearest. With both factors 2, b = 1 and cached values 30 and 50, the sum is 2 * 30 +
  // 2 * 50 + 4 = 164, and 164 / 8 truncates to 20, the mean of the four samples.
  const std::int32_t top = 2 * (Y_ - b), bottom = 2 * b, XY = X_ * Y_;
  if (inverse_ > 0) {
    const float topF = static_cast<float>(top), bottomF = static_cast<float>(bottom);
    const float bias = static_cast<float>(XY) + 0.5f, inverse = inverse_;
    const std::int32_t* upper = upper_;
    const std::int32_t* lower = lower_;
    const std::int32_t width = width_;  // a local: out may alias any member
    for (std::int32_t x = 0; x < width; ++x) {
      const float twice =
          topF * static_cast<float>(upper[x]) + bottomF * static_cast<float>(lower[x]) + bias;
      out[x] = static_cast<std::uint8_t>(static_cast<std::int32_t>(twice * inverse));
    }
    return;
  }
  // Larger factors, with 2 XY above 2048, take this integer route, which evaluates the same
  // rounded quotient.
  for (std::int32_t x = 0; x < width_; ++x) {
    const auto twice = static_cast<std::uint64_t>(top * upper_[x] + bottom * lower_[x] + XY);
    out[x] = static_cast<std::uint8_t>((twice * reciprocal_) >> shift_);
  }
}

// Bilinear enlargement in which output sample x lies x / factorX source samples from the left
// edge; past the last source row or column the edge value repeats. The plane ends up with the
// requested size and keeps its sample type.
int JP2KImageDataUpsample(JP2KImageData* d, std::int32_t width, std::int32_t height,
                          std::int32_t factorX, std::int32_t factorY) {
  const std::int32_t bytes = d->bytesPerSample > 0 ? d->bytesPerSample : 1;
  const std::int64_t size = JP2KCheckedPlaneSize(width, height, bytes);
  // Allocated before the source is touched, so a failure here leaves d unchanged.
  JP2KHandle fresh = JP2KAllocHandle(size);
  auto* out = static_cast<std::uint8_t*>(JP2KLockHandle(fresh));
  const std::int32_t sw = d->width, sh = d->height;
  if (!d->handle || sw <= 0 || sh <= 0 || width <= 0 || height <= 0 || factorX <= 0 ||
      factorY <= 0) {
    // With nothing to interpolate, every byte becomes 128, the mid-level of an 8-bit sample.
    JP2KMemset(out, 128, size);
  } else if (bytes == 1 && d->sampleType == kJP2KSampleInteger) {
    JP2KByteRowUpsampler rows(static_cast<const std::uint8_t*>(JP2KLockHandle(d->handle)), sw, sh,
                              width, factorX, factorY);
    for (std::int64_t y = 0; y < height; ++y) rows.Row(y, out + y * width);
    // The upsampler reads the source directly, so it can be unlocked and freed only after the last
    // row.
    JP2KUnlockHandle(d->handle);
    if (!d->external) JP2KFreeHandle(d->handle);
  } else {
    const void* source = JP2KLockHandle(d->handle);
    // Reads one- and two-byte samples as unsigned, the form JP2KImageDataConvert leaves them in,
    // whereas ForEachSample takes the same widths as signed decoder values.
    auto sample = [&](std::int64_t x, std::int64_t y) -> double {
      const std::int64_t i = y * sw + x;
      if (d->sampleType == kJP2KSampleFloat) return static_cast<const float*>(source)[i];
      switch (bytes) {
        case 4:
          return static_cast<const std::int32_t*>(source)[i];
        case 2:
          return static_cast<const std::uint16_t*>(source)[i];
        default:
          return static_cast<const std::uint8_t*>(source)[i];
      }
    };
    for (std::int64_t y = 0; y < height; ++y) {
      const std::int64_t j = std::min<std::int64_t>(y / factorY, sh - 1);
      // w and u are the fractions of the way to the next row and column: with factor 2, y = 3
      // gives j = 1 and w = 0.5. In the last row or column the fraction is 0.
      const double w = j < sh - 1 ? static_cast<double>(y - factorY * j) / factorY : 0.0;
      for (std::int64_t x = 0; x < width; ++x) {
        const std::int64_t i = std::min<std::int64_t>(x / factorX, sw - 1);
        const double u = i < sw - 1 ? static_cast<double>(x - factorX * i) / factorX : 0.0;
        const std::int64_t i1 = std::min<std::int64_t>(i + 1, sw - 1);
        const std::int64_t j1 = std::min<std::int64_t>(j + 1, sh - 1);
        const double v = (1 - u) * (1 - w) * sample(i, j) + u * (1 - w) * sample(i1, j) +
                         (1 - u) * w * sample(i, j1) + u * w * sample(i1, j1);
        const std::int64_t o = y * width + x;
        if (d->sampleType == kJP2KSampleFloat) {
          reinterpret_cast<float*>(out)[o] = static_cast<float>(v);
        } else if (bytes == 4) {
          reinterpret_cast<std::int32_t*>(out)[o] = static_cast<std::int32_t>(JP2KRound(v));
        } else if (bytes == 2) {
          reinterpret_cast<std::uint16_t*>(out)[o] = static_cast<std::uint16_t>(JP2KRound(v));
        } else {
          out[o] = static_cast<std::uint8_t>(JP2KRound(v));
        }
      }
    }
    JP2KUnlockHandle(d->handle);
    if (!d->external) JP2KFreeHandle(d->handle);
  }
  JP2KUnlockHandle(fresh);
  d->handle = fresh;
  d->external = 0;
  d->width = width;
  d->height = height;
  if (d->bytesPerSample <= 0) d->bytesPerSample = 1;
  return kJP2KSuccess;
}

// Enlarges by repeating samples instead of blending them, so no value appears that the source did
// not contain.
int JP2KImageDataReplicate(JP2KImageData* d, std::int32_t width, std::int32_t height,
                           std::int32_t factorX, std::int32_t factorY) {
  const std::int32_t sw = d->width, sh = d->height;
  if (!d->handle || sw <= 0 || sh <= 0 || width <= 0 || height <= 0 || factorX <= 0 ||
      factorY <= 0)
    return JP2KImageDataUpsample(d, width, height, factorX, factorY);  // the plane of 128s
  const std::int64_t bytes = d->bytesPerSample > 0 ? d->bytesPerSample : 1;
  const std::int64_t size = JP2KCheckedPlaneSize(width, height, static_cast<std::int32_t>(bytes));
  JP2KHandle fresh = JP2KAllocHandle(size);
  auto* out = static_cast<std::uint8_t*>(JP2KLockHandle(fresh));
  const auto* source = static_cast<const std::uint8_t*>(JP2KLockHandle(d->handle));
  // Each output sample copies the bytes of the source sample whose block
  // holds it: whole samples, whatever their width or type.
  JP2KVector<std::int64_t> column(static_cast<std::size_t>(width));
  // Byte offsets within a source row, worked out once for all rows. With factor 2, 3 source
  // columns and 2-byte samples, x = 3 gives offset 2, and x = 7 is held at the last column, offset
  // 4.
  for (std::int64_t x = 0; x < width; ++x)
    column[x] = std::min<std::int64_t>(x / factorX, sw - 1) * bytes;
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* row = source + std::min<std::int64_t>(y / factorY, sh - 1) * sw * bytes;
    std::uint8_t* target = out + y * width * bytes;
    for (std::int64_t x = 0; x < width; ++x)
      std::copy_n(row + column[x], bytes, target + x * bytes);
  }
  JP2KUnlockHandle(d->handle);
  if (!d->external) JP2KFreeHandle(d->handle);
  JP2KUnlockHandle(fresh);
  d->handle = fresh;
  d->external = 0;
  d->width = width;
  d->height = height;
  d->bytesPerSample = static_cast<std::int32_t>(bytes);
  return kJP2KSuccess;
}

namespace {

// Converts in place: y receives red, cb green and cr blue. All three inputs of a pixel are read
// before the first is overwritten.
template <class T>
int YCbCrToRGB(T* y, T* cb, T* cr, std::int32_t width, std::int32_t height, double centre,
               double top) {
  if (!y || !cb || !cr) return kJP2KInvalidArgument;
  const std::int64_t count = JP2KCheckedPlaneSize(width, height, 1);
  for (std::int64_t i = 0; i < count; ++i) {
    const double Y = y[i], Cb = cb[i] - centre, Cr = cr[i] - centre;
    // Clamping comes before the cast, which would otherwise wrap. In 8 bits, Y 128, Cb 128 and Cr
    // 228 give 268.2, 56.586 and 128, stored as 255, 57 and 128.
    auto clamp = [&](double v) { return static_cast<T>(std::clamp<double>(JP2KRound(v), 0, top)); };
    y[i] = clamp(Y + 1.402 * Cr);
    cb[i] = clamp(Y - 0.34413 * Cb - 0.71414 * Cr);
    cr[i] = clamp(Y + 1.772 * Cb);
  }
  return kJP2KSuccess;
}

}  // namespace

int JP2KYCbCrToRGB8(std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr, std::int32_t width,
                    std::int32_t height) {
  return YCbCrToRGB(y, cb, cr, width, height, 128, 255);
}

int JP2KYCbCrToRGB16(std::uint16_t* y, std::uint16_t* cb, std::uint16_t* cr, std::int32_t width,
                     std::int32_t height) {
  // The samples must span the full 16-bit range with neutral chroma at 32768, which is where
  // JP2KImageDataConvert puts a zero sample when it left-aligns.
  return YCbCrToRGB(y, cb, cr, width, height, 32768, 65535);
}

namespace {

// count pixels of n 8-bit channels into o, n bytes a pixel.
void InterleaveBytes(const std::uint8_t* const* channels, std::int32_t n, std::int64_t count,
                     std::uint8_t* o) {
  const std::uint8_t* s0 = channels[0];
  const std::uint8_t* s1 = n > 1 ? channels[1] : nullptr;
  const std::uint8_t* s2 = n > 2 ? channels[2] : nullptr;
  if (n == 3) {
    // The common colour images: one pass, pixel by pixel.
    for (std::int64_t i = 0; i < count; ++i) {
      o[3 * i] = s0[i];
      o[3 * i + 1] = s1[i];
      o[3 * i + 2] = s2[i];
    }
  } else if (n == 4) {
    const std::uint8_t* s3 = channels[3];
    for (std::int64_t i = 0; i < count; ++i) {
      o[4 * i] = s0[i];
      o[4 * i + 1] = s1[i];
      o[4 * i + 2] = s2[i];
      o[4 * i + 3] = s3[i];
    }
  } else {
    // Other channel counts go channel by channel, each pass writing every n-th byte.
    for (std::int32_t c = 0; c < n; ++c) {
      const std::uint8_t* s = channels[c];
      for (std::int64_t i = 0; i < count; ++i) o[i * n + c] = s[i];
    }
  }
}

}  // namespace

// Joins separately stored channels into one new buffer, which the caller owns on success. On a
// returned error *out is null.
int JP2KInterleave(const void* const* channels, std::int32_t n, const std::int32_t* bits,
                   std::int32_t width, std::int32_t height, JP2KHandle* out) {
  *out = nullptr;
  if (n < 0 || !bits || !channels) return kJP2KInvalidArgument;
  std::int64_t rowBytes = 0;
  for (std::int32_t c = 0; c < n; ++c) {
    if (bits[c] <= 0 || bits[c] > 32 || !channels[c]) return kJP2KInvalidArgument;
    // Each channel's rows are padded to whole bytes, and the output stride is the sum of these
    // lengths. Two 1-bit channels of width 3 give a stride of 2 bytes, although the 6 interleaved
    // bits fit in the first.
    rowBytes += (static_cast<std::int64_t>(width) * bits[c] + 7) / 8;
  }
  const std::int64_t size = JP2KCheckedPlaneSize(rowBytes, height, 1);
  JP2KHandle handle;
  // An allocation failure becomes a return code, while the size check above throws.
  try {
    handle = JP2KAllocHandle(size);
  } catch (const IJP2KException&) {
    return kJP2KOutOfMemory;
  }
  auto* o = static_cast<std::uint8_t*>(JP2KLockHandle(handle));
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  bool same = true;
  for (std::int32_t c = 1; c < n; ++c) same = same && bits[c] == bits[0];
  if (n == 1) {
    // A single channel already has the output layout, row padding included, so it is copied whole.
    JP2KMemcpy(o, channels[0], size);
  } else if (same && bits[0] == 8) {
    // Rows of 8-bit samples have no padding, so the image can be treated as one run of pixels.
    InterleaveBytes(reinterpret_cast<const std::uint8_t* const*>(channels), n, pixels, o);
  } else if (same && bits[0] == 16) {
    auto* o16 = reinterpret_cast<std::uint16_t*>(o);
    for (std::int32_t c = 0; c < n; ++c) {
      const auto* s = static_cast<const std::uint16_t*>(channels[c]);
      for (std::int64_t i = 0; i < pixels; ++i) o16[i * n + c] = s[i];
    }
  } else {
    // Bit by bit: each row's samples pixel by pixel, channel by channel, most
    // significant bit first, the row padded to a byte.
    JP2KMemset(o, 0, size);
    for (std::int64_t y = 0; y < height; ++y) {
      std::int64_t bit = y * rowBytes * 8;
      for (std::int64_t x = 0; x < width; ++x) {
        for (std::int32_t c = 0; c < n; ++c) {
          const auto* s = static_cast<const std::uint8_t*>(channels[c]);
          const std::int64_t sourceRow = (static_cast<std::int64_t>(width) * bits[c] + 7) / 8;
          // Source rows begin on byte boundaries, the layout JP2KImageDataConvert packs; bit 0 is
          // the top bit of the first byte.
          std::int64_t sourceBit = y * sourceRow * 8 + x * bits[c];
          for (int b = 0; b < bits[c]; ++b, ++bit, ++sourceBit)
            if (s[sourceBit / 8] >> (7 - sourceBit % 8) & 1)
              o[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        }
      }
    }
  }
  JP2KUnlockHandle(handle);
  *out = handle;
  return kJP2KSuccess;
}

// Enlarges and interleaves 8-bit planes one output row at a time, so no full-size copy of a
// subsampled plane is needed. The source planes are only read and stay with the caller.
int JP2KUpsampleInterleave8(const JP2KImageData* const* planes, std::int32_t n,
                            const std::int32_t* factorX, const std::int32_t* factorY,
                            std::int32_t width, std::int32_t height, JP2KHandle* out) {
  *out = nullptr;
  if (n <= 0 || !planes || !factorX || !factorY || width < 0 || height < 0)
    return kJP2KInvalidArgument;
  const std::int64_t size = JP2KCheckedPlaneSize(static_cast<std::int64_t>(width) * n, height, 1);
  // One row of working space per channel, because all channels of a row must be ready before they
  // are interleaved.
  JP2KVector<std::uint8_t> scratch(static_cast<std::size_t>(JP2KCheckedPlaneSize(width, n, 1)));
  JP2KVector<JP2KByteRowUpsampler> upsamplers;
  // Reserving keeps the upsamplers in place while they are added; each holds pointers into its own
  // row buffer.
  upsamplers.reserve(static_cast<std::size_t>(n));
  JP2KVector<const std::uint8_t*> sources(static_cast<std::size_t>(n));
  JP2KVector<bool> direct(static_cast<std::size_t>(n));
  for (std::int32_t c = 0; c < n; ++c) {
    const JP2KImageData* d = planes[c];
    if (!d || d->bytesPerSample != 1 || d->sampleType != kJP2KSampleInteger)
      return kJP2KInvalidArgument;
    sources[c] = d->handle ? static_cast<const std::uint8_t*>(JP2KLockHandle(d->handle)) : nullptr;
    // A plane already at full size is read straight from its own memory, without passing through
    // the upsampler.
    direct[c] = factorX[c] == 1 && factorY[c] == 1 && sources[c] && d->width == width &&
                d->height == height;
    // Direct planes get an idle upsampler too, so that index c matches in every array. A plane
    // without a handle gets one with no source, which yields rows of 128.
    upsamplers.emplace_back(direct[c] ? nullptr : sources[c], d->width, d->height, width,
                            factorX[c], factorY[c]);
  }
  // The handle stays null if the allocation throws, so control still reaches the loop that unlocks
  // the source planes before the error is returned.
  JP2KHandle handle = nullptr;
  try {
    handle = JP2KAllocHandle(size);
  } catch (const IJP2KException&) {
  }
  if (handle) {
    auto* o = static_cast<std::uint8_t*>(JP2KLockHandle(handle));
    JP2KVector<const std::uint8_t*> rows(static_cast<std::size_t>(n));
    for (std::int64_t y = 0; y < height; ++y) {
      for (std::int32_t c = 0; c < n; ++c) {
        if (direct[c]) {
          rows[c] = sources[c] + y * width;
        } else {
          std::uint8_t* row = scratch.data() + static_cast<std::int64_t>(c) * width;
          upsamplers[c].Row(y, row);
          rows[c] = row;
        }
      }
      InterleaveBytes(rows.data(), n, width, o + y * width * n);
    }
    JP2KUnlockHandle(handle);
  }
  for (std::int32_t c = 0; c < n; ++c)
    if (planes[c]->handle) JP2KUnlockHandle(planes[c]->handle);
  if (!handle) return kJP2KOutOfMemory;
  *out = handle;
  return kJP2KSuccess;
}
