/*
 * Turns the first three components of a tile into red, green and blue, either as new byte planes
 * with level shift and clamp or in place at the samples' own precision. Both tile-level functions
 * require the three planes to agree, lock them, and choose float or integer arithmetic by the
 * sample type of component 0. The byte version then puts its new planes in place of the decoded
 * ones.
 */
#include "engine/codecs/jp2k/jp2k_comp_transform.h"

#include <algorithm>
#include <cmath>

#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_image_data.h"
#include "engine/codecs/jp2k/jp2k_image_map.h"

namespace {

inline std::uint8_t Clamp8(std::int64_t v) {
  // Clamping comes before the narrowing cast, so 300 becomes 255 and -5 becomes 0 instead of
  // wrapping.
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// Round half away from zero in double precision, then clamp.
inline std::uint8_t RoundClamp8(float v) { return Clamp8(JP2KRound(static_cast<double>(v))); }

}  // namespace

void JP2KInverseICTTo8Bit(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::int64_t count,
                          const float* y, const float* cb, const float* cr) {
  for (std::int64_t i = 0; i < count; ++i) {
    // Adding the level shift to Y carries it into all three outputs. With y = 10, cb = 0 and cr =
    // 20, Y is 138: r = 166.04 gives 166, g = 123.72 gives 124 and b is 138.
    const float Y = y[i] + 128.0f, Cb = cb[i], Cr = cr[i];
    r[i] = RoundClamp8(Y + 1.402f * Cr);
    g[i] = RoundClamp8(Y - 0.34413f * Cb - 0.71414f * Cr);
    b[i] = RoundClamp8(Y + 1.772f * Cb);
  }
}

void JP2KInverseRCTTo8Bit(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::int64_t count,
                          const std::int32_t* y, const std::int32_t* u, const std::int32_t* v) {
  for (std::int64_t i = 0; i < count; ++i) {
    // The shift rounds down below zero too: y = 10, u = -3, v = -2 gives -5 >> 2 = -2, so G = 140,
    // r = 138 and b = 137. Widening first keeps extreme samples from overflowing.
    const std::int64_t G =
        static_cast<std::int64_t>(y[i]) - ((static_cast<std::int64_t>(u[i]) + v[i]) >> 2) + 128;
    r[i] = Clamp8(v[i] + G);
    g[i] = Clamp8(G);
    b[i] = Clamp8(u[i] + G);
  }
}

void JP2KFloatTo8Bit(std::uint8_t* out, std::int64_t count, const float* in) {
  for (std::int64_t i = 0; i < count; ++i)
    out[i] = Clamp8(JP2KRound(static_cast<double>(in[i]) + 128));
}

void JP2KIntTo8Bit(std::uint8_t* out, std::int64_t count, const std::int32_t* in) {
  for (std::int64_t i = 0; i < count; ++i) out[i] = Clamp8(static_cast<std::int64_t>(in[i]) + 128);
}

int JP2KCompTransformTo8Bit(JP2KTile* tile) {
  if (tile->componentCount < 3) return kJP2KInvalidCodestreamParam;
  JP2KTileComponent* c[3] = {tile->components[0], tile->components[1], tile->components[2]};
  // Without a plane in component 0 there is nothing to convert, which counts as success. Once it
  // has one, a missing or differing plane in the other two is an error.
  if (!c[0]->hasDecoded) return kJP2KSuccess;
  const std::int32_t w = c[0]->decoded.width, h = c[0]->decoded.height;
  const bool irreversible = c[0]->decoded.sampleType == kJP2KSampleFloat;
  for (JP2KTileComponent* tc : c) {
    if (!tc->hasDecoded || tc->decoded.width != w || tc->decoded.height != h ||
        (tc->decoded.sampleType == kJP2KSampleFloat) != irreversible)
      return kJP2KInvalidCodestreamParam;
  }
  const std::int64_t count = JP2KCheckedPlaneSize(w, h, 1);
  // Zeroed so that the catch block can run over all three handles whichever allocation threw. The
  // tile is still unchanged at that point.
  JP2KHandle out[3] = {};
  try {
    for (JP2KHandle& o : out) o = JP2KAllocHandle(count);
  } catch (...) {
    for (JP2KHandle o : out) JP2KFreeHandle(o);
    throw;
  }
  auto* r = static_cast<std::uint8_t*>(JP2KLockHandle(out[0]));
  auto* g = static_cast<std::uint8_t*>(JP2KLockHandle(out[1]));
  auto* b = static_cast<std::uint8_t*>(JP2KLockHandle(out[2]));
  const void* in[3];
  for (int i = 0; i < 3; ++i) in[i] = JP2KImageDataLock(&c[i]->decoded);
  if (irreversible) {
    JP2KInverseICTTo8Bit(r, g, b, count, static_cast<const float*>(in[0]),
                         static_cast<const float*>(in[1]), static_cast<const float*>(in[2]));
  } else {
    JP2KInverseRCTTo8Bit(r, g, b, count, static_cast<const std::int32_t*>(in[0]),
                         static_cast<const std::int32_t*>(in[1]),
                         static_cast<const std::int32_t*>(in[2]));
  }
  // The sources are released only after the whole sweep, because the outputs mix several inputs.
  // The components are then described as integer samples, even if they were float before.
  for (int i = 0; i < 3; ++i) {
    JP2KImageDataRelease(&c[i]->decoded);
    JP2KUnlockHandle(out[i]);
    JP2KImageDataSetUp(&c[i]->decoded, w, h, 1, kJP2KSampleInteger, out[i]);
  }
  return kJP2KSuccess;
}

bool JP2KInverseComponentTransform(JP2KTile* tile) {
  if (tile->componentCount < 3) return false;
  JP2KTileComponent* c[3] = {tile->components[0], tile->components[1], tile->components[2]};
  // Depth and subsampling must match too, since sample i of each plane has to mean the same
  // position and scale. A mismatch returns before any plane is locked or changed.
  for (JP2KTileComponent* tc : c) {
    if (!tc->hasDecoded || tc->decoded.width != c[0]->decoded.width ||
        tc->decoded.height != c[0]->decoded.height ||
        tc->decoded.sampleType != c[0]->decoded.sampleType || tc->info.depth != c[0]->info.depth ||
        tc->info.XRsiz != c[0]->info.XRsiz || tc->info.YRsiz != c[0]->info.YRsiz)
      return false;
  }
  const std::int64_t count = JP2KCheckedPlaneSize(c[0]->decoded.width, c[0]->decoded.height, 1);
  void* p[3];
  for (int i = 0; i < 3; ++i) p[i] = JP2KImageDataLock(&c[i]->decoded);
  if (c[0]->decoded.sampleType == kJP2KSampleFloat) {
    auto* y = static_cast<float*>(p[0]);
    auto* cb = static_cast<float*>(p[1]);
    auto* cr = static_cast<float*>(p[2]);
    for (std::int64_t i = 0; i < count; ++i) {
      // All three values are read before the first store, because red, green and blue overwrite
      // the y, cb and cr planes.
      const float Y = y[i], Cb = cb[i], Cr = cr[i];
      y[i] = Y + 1.402f * Cr;
      cb[i] = Y - 0.34413f * Cb - 0.71414f * Cr;
      cr[i] = Y + 1.772f * Cb;
    }
  } else {
    auto* y = static_cast<std::int32_t*>(p[0]);
    auto* u = static_cast<std::int32_t*>(p[1]);
    auto* v = static_cast<std::int32_t*>(p[2]);
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int32_t Y = y[i], U = u[i], V = v[i];
      // No level shift here: Y = 10, U = -3, V = -2 gives G = 12, red 10 and blue 9.
      const std::int32_t G = Y - ((U + V) >> 2);
      y[i] = V + G;
      u[i] = G;
      v[i] = U + G;
    }
  }
  for (int i = 0; i < 3; ++i) JP2KImageDataUnlock(&c[i]->decoded);
  return true;
}
