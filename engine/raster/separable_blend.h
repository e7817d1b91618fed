// The pixel arithmetic of the eleven separable blend modes on premultiplied
// bytes. For backdrop (αb, cb) and source (αs, cs) of one colour channel a
// formula answers the source colour term of the compositing formula,
//   αs · ((1 − αb) · Cs + αb · B(Cb, Cs)),
// which the group's Normal composite then puts over the backdrop. Additive
// formulas take the bytes as light (gray, RGB); subtractive ones as
// colourant amounts (CMYK), where the blend is the complement of the blend
// of the complements, 1 − B(1 − Cb, 1 − Cs). Screen, Darken, Lighten,
// ColorDodge and ColorBurn of colourants are their dual mode's formula on
// the raw bytes.
//
// The arithmetic is exact integer work with one rounding where the value
// allows it ([v] below is v / 255 rounded, DivideBy255); products and sums
// are unsigned 32-bit and a byte operand is the low 8 bits of its value, so
// a malformed pixel (colour above its alpha) wraps instead of trapping.
// Every division is guarded. The results are documented floors of the
// exact value in places (SoftLight truncates its square root, kept in a
// table of the 256 bytes): the tables are the engine's, kept byte for byte.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "engine/raster/pixel_walkers.h"

namespace morvane::imaging_model {

namespace blend_detail {
// The rounded quotient [v] and the low byte of a value.
constexpr std::uint32_t R(std::uint32_t v) { return DivideBy255(v); }
constexpr std::uint32_t Low(std::uint32_t v) { return v & 0xFF; }
// The output byte of a source term E: [(255 − αb)·cs + 255·E].
constexpr std::uint32_t Term(std::uint32_t ab, std::uint32_t cs, std::uint32_t e) {
  return Low(R((255 - ab) * cs + 255 * e));
}
}  // namespace blend_detail

// Direct formulas, Formula(αb, cb, αs, cs).
struct MultiplyBlendMode_additive {
  static std::uint32_t Formula(std::uint32_t ab, std::uint32_t cb, std::uint32_t, std::uint32_t cs) {
    using namespace blend_detail;
    return Low(R(cs * Low(255 - ab + cb)));
  }
};
// Screen of light, Multiply of colourants.
struct MultiplyBlendMode_subtractive {
  static std::uint32_t Formula(std::uint32_t, std::uint32_t cb, std::uint32_t as, std::uint32_t cs) {
    using namespace blend_detail;
    return Low(R(255 * cs + (as - cs) * cb));
  }
};

namespace blend_detail {
template <bool kLighter>
std::uint32_t LighterOrDarker(std::uint32_t ab, std::uint32_t cb, std::uint32_t as, std::uint32_t cs) {
  const std::uint32_t p = Low(R(as * cb)), q = Low(R(ab * cs));
  const std::uint32_t m = kLighter ? (p > q ? p : q) : (p < q ? p : q);
  return Term(ab, cs, m);
}
}  // namespace blend_detail

struct LightenBlendMode_additive {
  static std::uint32_t Formula(std::uint32_t ab, std::uint32_t cb, std::uint32_t as, std::uint32_t cs) {
    return blend_detail::LighterOrDarker<true>(ab, cb, as, cs);
  }
};
struct DarkenBlendMode_additive {
  static std::uint32_t Formula(std::uint32_t ab, std::uint32_t cb, std::uint32_t as, std::uint32_t cs) {
    return blend_detail::LighterOrDarker<false>(ab, cb, as, cs);
  }
};

struct ColorBurnBlendMode_additive {
  static std::uint32_t Formula(std::uint32_t ab, std::uint32_t cb, std::uint32_t as, std::uint32_t cs) {
    using namespace blend_detail;
    if (cs == 0) return 0;
    const std::uint32_t x = Low(R(as * Low(ab - cb)));
    std::uint32_t y = 0;
    if (x <= cs) {
      const std::uint32_t d = (255 * x + cs / 2) / cs;
      const std::uint32_t m = Low(d) > ab ? ab : d;
      y = Low(ab - m);
    }
    return Term(ab, cs, R(as * y));
  }
};

struct ColorDodgeBlendMode_additive {
  static std::uint32_t Formula(std::uint32_t ab, std::uint32_t cb, std::uint32_t as, std::uint32_t cs) {
    using namespace blend_detail;
    if (cs == as) return Low(R(255 * cs));
    const std::uint32_t x = Low(R(as * cb)), d = Low(as - cs);
    std::uint32_t m = ab;
    if (x < d) {
      const std::uint32_t q = (255 * x + d / 2) / d;
      m = Low(q) > ab ? ab : q;
    }
    return Term(ab, cs, R(as * Low(m)));
  }
};

// Subexpressions S(α1, x1, α2, x2): the premultiplied blend term α1·α2·B
// as a byte, (α1, x1) the backdrop, (α2, x2) the source.
struct OverlaySubexpression {
  static std::uint32_t S(std::uint32_t a1, std::uint32_t x1, std::uint32_t a2, std::uint32_t x2) {
    using namespace blend_detail;
    if (2 * x1 > a1) return Low(R((a2 - x2) * Low(2 * x1 - a1) + x2 * a1));
    return Low(R(2 * x1 * x2));
  }
};
struct HardLightSubexpression {
  static std::uint32_t S(std::uint32_t a1, std::uint32_t x1, std::uint32_t a2, std::uint32_t x2) {
    return OverlaySubexpression::S(a2, x2, a1, x1);
  }
};
struct SoftLightSubexpression {
  // ⌊255·√(v/255)⌋ of a byte: the root in double precision, scaled and
  // truncated, once for each of the 256 bytes.
  static std::uint32_t ScaledRoot(std::uint32_t v) {
    static const auto table = [] {
      std::array<std::uint8_t, 256> roots{};
      for (int i = 0; i < 256; ++i)
        roots[i] = static_cast<std::uint8_t>(std::floor(255.0 * std::sqrt(i / 255.0)));
      return roots;
    }();
    return table[v];
  }
  static std::uint32_t S(std::uint32_t a1, std::uint32_t x1, std::uint32_t a2, std::uint32_t x2) {
    using namespace blend_detail;
    std::uint32_t cu = 0;
    if (a1 != 0) cu = (255 * x1 + a1 / 2) / a1;
    if (2 * x2 <= a2) {
      const std::uint32_t k = a1 == 0 ? 255 : Low(255 - cu);
      const std::uint32_t v = R(k * Low(a2 - 2 * x2));
      return Low(R(Low(a2 - v) * x1));
    }
    cu = Low(cu);
    std::uint32_t t;
    if (4 * x1 > a1) {
      t = R(ScaledRoot(cu) * a1);
    } else {
      const std::uint32_t twice = 2 * (cu & 0x7F);
      const std::uint32_t f = Low(255 - 3 * cu + R(twice * twice));
      t = R(f * Low(4 * x1));
    }
    const std::uint32_t u = Low(R(Low(2 * x2 - a2) * Low(t - x1)));
    const std::uint32_t a = R(a2 * a1), p = R(a2 * x1);
    return Low(u > Low(a - p) ? a : u + p);
  }
};
struct DifferenceSubexpression {
  static std::uint32_t S(std::uint32_t a1, std::uint32_t x1, std::uint32_t a2, std::uint32_t x2) {
    using namespace blend_detail;
    const std::uint32_t p = Low(R(a2 * x1)), q = Low(R(a1 * x2));
    return p <= q ? q - p : p - q;
  }
};
struct ExclusionSubexpression {
  static std::uint32_t S(std::uint32_t a1, std::uint32_t x1, std::uint32_t a2, std::uint32_t x2) {
    using namespace blend_detail;
    return Low(R(x1 * Low(a2 - x2)) + R(x2 * Low(a1 - x1)));
  }
};

// A subexpression composed for light: [(255 − αb)·cs + 255·S].
template <class Sub>
struct AdditiveBlendModeOperationHelper {
  static std::uint32_t Formula(std::uint32_t ab, std::uint32_t cb, std::uint32_t as, std::uint32_t cs) {
    return blend_detail::Term(ab, cs, Sub::S(ab, cb, as, cs));
  }
};
// For colourants: S of the premultiplied complements, complemented back,
// [(255 − αb)·cs + 255·([αs·αb] − S)].
template <class Sub>
struct SubtractiveBlendModeOperationHelper {
  static std::uint32_t Formula(std::uint32_t ab, std::uint32_t cb, std::uint32_t as, std::uint32_t cs) {
    using namespace blend_detail;
    const std::uint32_t e = Sub::S(ab, Low(ab - cb), as, Low(as - cs));
    return Term(ab, cs, Low(R(as * ab) - e));
  }
};

// The blend step over backdrop A and source B: the source's shape and
// alpha, and the formula's colour channel by channel (an alpha plane of one
// channel gives its alpha to every colour channel). The backdrop's shape is
// not read.
template <class F>
struct SeparableBlendOperation {
  template <class D, class A, class B>
  static void Pixel(D& d, const A& a, const B& b) {
    ForEachChannel(d.shape, [&](auto i) { d.shape.Set(i, b.shape.Get(i)); });
    ForEachChannel(d.alpha, [&](auto i) { d.alpha.Set(i, b.alpha.Get(i)); });
    ForEachChannel(d.colour, [&](auto i) {
      d.colour.Set(i, F::Formula(a.alpha.Get(i), a.colour.Get(i), b.alpha.Get(i), b.colour.Get(i)));
    });
  }
};

}  // namespace morvane::imaging_model
