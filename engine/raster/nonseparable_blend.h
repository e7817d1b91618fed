// The four non-separable blend modes (Hue, Saturation, Color, Luminosity)
// on premultiplied bytes, for gray, RGB and CMYK blending spaces. Colours
// are unpremultiplied to doubles, blended with Lum, Sat, SetLum, SetSat and
// ClipColor in double precision, floored back to bytes and mixed like the
// separable modes: the output colour is αs · ((1 − αb) · Cs + αb · B). In
// CMYK, cyan, magenta and yellow are complemented into red, green and blue
// for the blend and back; black is the backdrop's (the source's for
// Luminosity). Shape and alpha are the source's; components beyond those
// (spaces of more components) are the source's too.
//
// The luminance weights and the clamps are the engine's own: both
// luminances SetLum compares are clamped to [0, 1], ClipColor works with
// the clamped luminance of its input and ends by clamping every component,
// and the blue weight is one unit in the last place below 0.11, so white
// has luminance 0.9999999999999999 and Hue or Saturation of white over
// white floors to 254. A gray value above 1 (a colour byte above its
// alpha) is clamped before it becomes a byte instead of wrapping it.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/raster/pixel_walkers.h"

namespace morvane::imaging_model {

enum NonSeparableMode : int { kHueMode = 12, kSaturationMode = 13, kColorMode = 14, kLuminosityMode = 15 };

namespace nonseparable_detail {

inline double Clamp01(double x) { return x < 0 ? 0 : std::min(x, 1.0); }
inline double Lum(const double* v) {
  constexpr double kBlue = std::bit_cast<double>(std::uint64_t{0x3FBC28F5C28F5C28});
  return (v[0] * 0.3 + v[1] * 0.59) + v[2] * kBlue;
}
inline double Sat(const double* v) {
  return std::max(std::max(v[0], v[1]), v[2]) - std::min(std::min(v[0], v[1]), v[2]);
}
inline void SetSat(double* v, double s) {
  double* p = v[2] < v[1] ? &v[2] : &v[1];
  double* q = v[2] < v[1] ? &v[1] : &v[2];
  double *lo, *mid, *hi;
  if (v[0] <= *p) {
    lo = &v[0], mid = p, hi = q;
  } else if (v[0] <= *q) {
    lo = p, mid = &v[0], hi = q;
  } else {
    lo = p, mid = q, hi = &v[0];
  }
  if (*hi > *lo) {
    *mid = ((*mid - *lo) * s) / (*hi - *lo);
    *hi = s;
  } else {
    *mid = 0;
    *hi = 0;
  }
  *lo = 0;
}
inline void ClipColor(double* v) {
  const double l = Clamp01(Lum(v));
  const double n = std::min(std::min(v[0], v[1]), v[2]);
  const double x = std::max(std::max(v[0], v[1]), v[2]);
  if (n < 0)
    for (int i = 0; i < 3; ++i) v[i] = l + (l * (v[i] - l)) / (l - n);
  if (x > 1)
    for (int i = 0; i < 3; ++i) v[i] = l + ((1 - l) * (v[i] - l)) / (x - l);
  for (int i = 0; i < 3; ++i) v[i] = Clamp01(v[i]);
}
// l is a clamped luminance.
inline void SetLum(double* v, double l) {
  const double d = l - Clamp01(Lum(v));
  for (int i = 0; i < 3; ++i) v[i] += d;
  ClipColor(v);
}

// The blend of three additive components, into b.
template <int Mode>
void Blend3(double* b, const double* s) {
  const double lumB = Clamp01(Lum(b));
  if constexpr (Mode == kHueMode) {
    const double sat = Sat(b);
    for (int i = 0; i < 3; ++i) b[i] = s[i];
    SetSat(b, sat);
    SetLum(b, lumB);
  } else if constexpr (Mode == kSaturationMode) {
    SetSat(b, Sat(s));
    SetLum(b, lumB);
  } else if constexpr (Mode == kColorMode) {
    for (int i = 0; i < 3; ++i) b[i] = s[i];
    SetLum(b, lumB);
  } else {
    SetLum(b, Clamp01(Lum(s)));
  }
}

// The blend of one gray value.
template <int Mode>
double BlendGray(double b, double s) {
  if constexpr (Mode == kHueMode || Mode == kSaturationMode) return b;
  if constexpr (Mode == kColorMode) return s + (b - s);
  return b + (s - b);
}

// The unpremultiplied value of a colour byte over its alpha byte.
inline double Unpremultiplied(std::uint32_t colour, std::uint32_t alpha) {
  const double a = alpha / 255.0;
  return a == 0 ? 0.0 : (colour / 255.0) / a;
}

// The output byte of blend byte t: t premultiplied by αs, mixed by αb.
inline std::uint32_t Mix(std::int32_t t, std::int32_t cs, std::int32_t as, std::int32_t ab) {
  const auto d = [](std::int32_t v) { return (v + (v >> 8)) >> 8; };
  const std::int32_t u = d(t * as + 128);
  return static_cast<std::uint32_t>(d(cs * 255 + (u - cs) * ab + 128)) & 0xFF;
}
inline std::int32_t Floor255(double v) { return static_cast<std::int32_t>(std::floor(v * 255.0)); }

}  // namespace nonseparable_detail

enum BlendSpaceKind : int { kGrayBlend = 1, kRGBBlend = 3, kCMYKBlend = 4 };

// The blend step of one mode in one space, over backdrop A and source B.
template <int Mode, int Space>
struct NonSeparableBlendOperation {
  template <class D, class A, class B>
  static void Pixel(D& d, const A& a, const B& b) {
    using namespace nonseparable_detail;
    ForEachChannel(d.shape, [&](auto i) { d.shape.Set(i, b.shape.Get(i)); });
    ForEachChannel(d.alpha, [&](auto i) { d.alpha.Set(i, b.alpha.Get(i)); });
    // A destination without colour (a group of alpha only) takes none.
    int channels = 0;
    ForEachChannel(d.colour, [&](auto) { ++channels; });
    if (channels == 0) return;
    auto out = [&](int k, std::int32_t t) {
      if (k < channels) d.colour.Set(k, Mix(t, b.colour.Get(k), b.alpha.Get(k), a.alpha.Get(k)));
    };
    if constexpr (Space == kGrayBlend) {
      const double r = BlendGray<Mode>(Unpremultiplied(a.colour.Get(0), a.alpha.Get(0)),
                                       Unpremultiplied(b.colour.Get(0), b.alpha.Get(0)));
      out(0, Floor255(Clamp01(r)));
    } else {
      double bv[3], sv[3];
      for (int k = 0; k < 3; ++k) {
        bv[k] = Unpremultiplied(a.colour.Get(k), a.alpha.Get(k));
        sv[k] = Unpremultiplied(b.colour.Get(k), b.alpha.Get(k));
        if constexpr (Space == kCMYKBlend) {
          bv[k] = 1 - bv[k];
          sv[k] = 1 - sv[k];
        }
      }
      Blend3<Mode>(bv, sv);
      for (int k = 0; k < 3; ++k) out(k, Floor255(Space == kCMYKBlend ? 1 - bv[k] : bv[k]));
      if constexpr (Space == kCMYKBlend) {
        const double black = Mode == kLuminosityMode
                                 ? Unpremultiplied(b.colour.Get(3), b.alpha.Get(3))
                                 : Unpremultiplied(a.colour.Get(3), a.alpha.Get(3));
        out(3, Floor255(Clamp01(black)));
      }
    }
    // Components the blend does not reach (spaces of more than 1, 3 or 4
    // components) keep the source's colour, as in Normal.
    ForEachChannel(d.colour, [&](auto i) {
      if (i >= Space) d.colour.Set(i, b.colour.Get(i));
    });
  }
};

}  // namespace morvane::imaging_model
