#include "engine/codecs/jp2k/jp2k_image_data.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/codecs/jp2k/jp2k_exception.h"

std::int64_t JP2KCheckedPlaneSize(std::int64_t width, std::int64_t height, std::int64_t bytes) {
  std::int64_t area, size;
  if (width < 0 || height < 0 || bytes < 0 || __builtin_mul_overflow(width, height, &area) ||
      __builtin_mul_overflow(area, bytes, &size) || size > kJP2KMaxAllocation)
    JP2K_THROW(kJP2KOutOfMemory);
  return size;
}

void JP2KImageDataSetUp(JP2KImageData* d, std::int32_t width, std::int32_t height,
                        std::int32_t bytesPerSample, std::int32_t sampleType, JP2KHandle handle) {
  if (!handle) {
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

int JP2KImageDataConvert(JP2KImageData* d, std::int32_t precision, std::int32_t bits,
                         std::int32_t vmax, std::int32_t vmin, bool keep) {
  if (!d || !d->handle) return kJP2KSuccess;
  if (precision < 1 || precision > 38 || bits < 1 || bits > 32) return kJP2KInvalidArgument;
  const std::int64_t count = JP2KCheckedPlaneSize(d->width, d->height, 1);
  const double top = std::ldexp(1.0, precision) - 1;  // 2^P - 1
  const double shift = std::ldexp(1.0, precision - 1);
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
      // truncation of x + 0.5 after clamping x to [-1, 256].
      const auto* f = static_cast<const float*>(source);
      for (std::int64_t i = 0; i < count; ++i) {
        const float x = std::clamp(f[i] + 128.0f, -1.0f, 256.0f);
        out[i] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(x + 0.5f), 0, 255));
      }
    } else if (precision == 8 && d->bytesPerSample == 4) {
      const auto* v = static_cast<const std::int32_t*>(source);
      for (std::int64_t i = 0; i < count; ++i)
        out[i] =
            static_cast<std::uint8_t>(std::clamp<std::int64_t>(std::int64_t{v[i]} + 128, 0, 255));
    } else if (precision == 8) {
      ForEachSample(d, source, count, [&](std::int64_t i, double s) {
        out[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(JP2KRound(s + 128), 0, 255));
      });
    } else {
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
    if (precision <= 15 && vmax >= std::ldexp(1.0, precision)) m = top;
    const bool identity = vmin == 0 && m == top;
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
    JP2KMemset(out, 0, rowBytes * d->height);
    const double scale = (static_cast<double>(vmax) - vmin) / top;
    ForEachSample(d, source, count, [&](std::int64_t i, double s) {
      const std::uint64_t value =
          static_cast<std::uint64_t>(JP2KRound(vmin + scale * levelShift(s)));
      const std::int64_t row = i / d->width, column = i % d->width;
      std::int64_t bit = row * rowBytes * 8 + column * bits;
      for (int b = bits - 1; b >= 0; --b, ++bit)
        if (value >> b & 1) out[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    });
    JP2KUnlockHandle(fresh);
  }
  JP2KUnlockHandle(d->handle);
  if (!keep && !d->external) JP2KFreeHandle(d->handle);
  d->handle = fresh;
  d->external = 0;
  d->bytesPerSample = bits / 8;
  d->sampleType = kJP2KSampleInteger;
  return kJP2KSuccess;
}

int JP2KImageDataUpsample(JP2KImageData* d, std::int32_t width, std::int32_t height,
                          std::int32_t factorX, std::int32_t factorY) {
  const std::int32_t bytes = d->bytesPerSample > 0 ? d->bytesPerSample : 1;
  const std::int64_t size = JP2KCheckedPlaneSize(width, height, bytes);
  JP2KHandle fresh = JP2KAllocHandle(size);
  auto* out = static_cast<std::uint8_t*>(JP2KLockHandle(fresh));
  const std::int32_t sw = d->width, sh = d->height;
  if (!d->handle || sw <= 0 || sh <= 0 || width <= 0 || height <= 0 || factorX <= 0 ||
      factorY <= 0) {
    JP2KMemset(out, 128, size);
  } else if (bytes == 1 && d->sampleType == kJP2KSampleInteger) {
    // Bytes: the same weights in integers, exact, with the rounding half up.
    const auto* source = static_cast<const std::uint8_t*>(JP2KLockHandle(d->handle));
    const std::int32_t X = factorX, Y = factorY, XY = X * Y;
    // Division by 2 XY as a multiplication: exact for every dividend below 2^32.
    const std::uint64_t divisor = 2 * static_cast<std::uint64_t>(XY);
    const int shift = 32 + (64 - __builtin_clzll(divisor));
    const std::uint64_t reciprocal = ((std::uint64_t{1} << shift) + divisor - 1) / divisor;
    JP2KVector<std::int32_t> column(static_cast<std::size_t>(width)), weight(column.size());
    for (std::int32_t x = 0; x < width; ++x) {
      column[x] = std::min(x / X, sw - 1);
      weight[x] = column[x] < sw - 1 ? x - X * column[x] : 0;
    }
    // Each source row is interpolated across once, into one of two rows
    // (X times the value), which the output rows between them then share.
    JP2KVector<std::int32_t> across(2 * static_cast<std::size_t>(width));
    std::int32_t* upper = across.data();
    std::int32_t* lower = upper + width;
    std::int64_t upperRow = -1, lowerRow = -1;
    auto interpolate = [&](std::int64_t j, std::int32_t* h) {
      const std::uint8_t* row = source + j * sw;
      for (std::int32_t x = 0; x < width; ++x) {
        const std::int32_t i = column[x], a = weight[x];
        h[x] = (X - a) * row[i] + a * row[std::min(i + 1, sw - 1)];
      }
    };
    for (std::int64_t y = 0; y < height; ++y) {
      const std::int64_t j = std::min<std::int64_t>(y / Y, sh - 1);
      const std::int32_t b = j < sh - 1 ? static_cast<std::int32_t>(y - Y * j) : 0;
      const std::int64_t j1 = std::min<std::int64_t>(j + 1, sh - 1);
      if (upperRow != j) {
        if (lowerRow == j) {
          std::swap(upper, lower);
          std::swap(upperRow, lowerRow);
        } else {
          interpolate(j, upper);
          upperRow = j;
        }
      }
      if (lowerRow != j1) {
        interpolate(j1, lower);
        lowerRow = j1;
      }
      std::uint8_t* o = out + y * width;
      const std::int32_t top = 2 * (Y - b), bottom = 2 * b;
      for (std::int32_t x = 0; x < width; ++x) {
        const auto twice = static_cast<std::uint64_t>(top * upper[x] + bottom * lower[x] + XY);
        o[x] = static_cast<std::uint8_t>((twice * reciprocal) >> shift);
      }
    }
    JP2KUnlockHandle(d->handle);
    if (!d->external) JP2KFreeHandle(d->handle);
  } else {
    const void* source = JP2KLockHandle(d->handle);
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

namespace {

template <class T>
int YCbCrToRGB(T* y, T* cb, T* cr, std::int32_t width, std::int32_t height, double centre,
               double top) {
  if (!y || !cb || !cr) return kJP2KInvalidArgument;
  const std::int64_t count = JP2KCheckedPlaneSize(width, height, 1);
  for (std::int64_t i = 0; i < count; ++i) {
    const double Y = y[i], Cb = cb[i] - centre, Cr = cr[i] - centre;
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
  return YCbCrToRGB(y, cb, cr, width, height, 32768, 65535);
}

int JP2KInterleave(const void* const* channels, std::int32_t n, const std::int32_t* bits,
                   std::int32_t width, std::int32_t height, JP2KHandle* out) {
  *out = nullptr;
  if (n < 0 || !bits || !channels) return kJP2KInvalidArgument;
  std::int64_t rowBytes = 0;
  for (std::int32_t c = 0; c < n; ++c) {
    if (bits[c] <= 0 || bits[c] > 32 || !channels[c]) return kJP2KInvalidArgument;
    rowBytes += (static_cast<std::int64_t>(width) * bits[c] + 7) / 8;
  }
  const std::int64_t size = JP2KCheckedPlaneSize(rowBytes, height, 1);
  JP2KHandle handle;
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
    JP2KMemcpy(o, channels[0], size);
  } else if (same && bits[0] == 8 && (n == 3 || n == 4)) {
    // The common colour images: one pass, pixel by pixel.
    const auto* s0 = static_cast<const std::uint8_t*>(channels[0]);
    const auto* s1 = static_cast<const std::uint8_t*>(channels[1]);
    const auto* s2 = static_cast<const std::uint8_t*>(channels[2]);
    if (n == 3) {
      for (std::int64_t i = 0; i < pixels; ++i) {
        o[3 * i] = s0[i];
        o[3 * i + 1] = s1[i];
        o[3 * i + 2] = s2[i];
      }
    } else {
      const auto* s3 = static_cast<const std::uint8_t*>(channels[3]);
      for (std::int64_t i = 0; i < pixels; ++i) {
        o[4 * i] = s0[i];
        o[4 * i + 1] = s1[i];
        o[4 * i + 2] = s2[i];
        o[4 * i + 3] = s3[i];
      }
    }
  } else if (same && bits[0] == 8) {
    for (std::int32_t c = 0; c < n; ++c) {
      const auto* s = static_cast<const std::uint8_t*>(channels[c]);
      for (std::int64_t i = 0; i < pixels; ++i) o[i * n + c] = s[i];
    }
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
