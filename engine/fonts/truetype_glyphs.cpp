#include "engine/fonts/truetype_glyphs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>

#include "engine/fonts/cff.h"
#include "engine/fonts/font_heap.h"
#include "engine/fonts/glyph_hinting.h"
#include "engine/fonts/truetype.h"
#include "engine/fonts/truetype_interpreter.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/fixed_point.h"

namespace morvane::fonts::parsers {

// ---- Font-unit scaler

FUnitScaler::FUnitScaler(std::int32_t ppem, std::uint32_t units_per_em) {
  std::int64_t p = ppem;
  std::int64_t den = std::int64_t{units_per_em} << 16;
  const int k = std::countr_zero(static_cast<std::uint64_t>(p | den));
  if (k >= 2 && k < 64) {
    p >>= k - 1;
    den >>= k - 1;
  }
  std::int64_t num = p;
  if (num < (std::int64_t{1} << 25))
    num *= 64;
  else
    den >>= 6;
  num_ = num;
  den_ = den;
  factor_ = mvk::fixed_div(static_cast<std::int32_t>(num), static_cast<std::int32_t>(den));
  if (num > 32767) {
    strategy_ = kFixedMultiply;
  } else if (den == 0 || !std::has_single_bit(static_cast<std::uint64_t>(den))) {
    strategy_ = kMultiplyDivide;
  } else {
    strategy_ = kShift;
    shift_ = std::countr_zero(static_cast<std::uint64_t>(den));
  }
}

namespace {

// (|v| · num + den / 2) / den with v's sign; 0 when den is 0.
std::int32_t SymmetricMultiplyDivide(std::int64_t v, std::int64_t num, std::int64_t den) {
  if (den == 0) return 0;
  const std::int64_t magnitude = (std::llabs(v) * num + den / 2) / den;
  return static_cast<std::int32_t>(v < 0 ? -magnitude : magnitude);
}

// The shift strategy's fast form of the same: (|v| · num + den / 2) >> shift
// with v's sign, so that a negative half rounds away from 0 as under the
// multiply-divide strategy (an arithmetic shift of the negative product
// would round it towards 0: -47.5 to -47, not -48).
std::int32_t ShiftScale(std::int64_t v, std::int64_t num, std::int64_t den, std::int32_t shift) {
  const std::int64_t magnitude = (std::llabs(v) * num + den / 2) >> shift;
  return static_cast<std::int32_t>(v < 0 ? -magnitude : magnitude);
}

}  // namespace

std::int32_t FUnitScaler::Scale(std::int32_t v) const {
  switch (strategy_) {
    case kShift:
      return ShiftScale(v, num_, den_, shift_);
    case kMultiplyDivide:
      return SymmetricMultiplyDivide(v, num_, den_);
    case kFixedMultiply:
      break;
  }
  return mvk::fixed_mul(v, factor_);
}

std::int32_t FUnitScaler::ScaleSubunits(std::int32_t v) const {
  if (strategy_ == kShift && num_ <= 510)
    return static_cast<std::int32_t>((num_ * v + den_ / 2) >> (shift_ + 6));
  if (strategy_ == kMultiplyDivide) return SymmetricMultiplyDivide(v, num_ / 64, den_);
  return mvk::fixed_mul(v, factor_ / 64);
}

std::int32_t FUnitScaler::Unscale(std::int32_t v) const { return mvk::fixed_div(v, factor_ / 64); }

// ---- Glyph zone

GlyphZone GlyphZone::Make(mvk::transient_heap& heap, std::int32_t points, std::int32_t contours) {
  GlyphZone z;
  z.point_capacity = std::max(points, 9);
  z.contour_capacity = std::max(contours, 1);
  const auto n = static_cast<std::uint64_t>(z.point_capacity);
  // Coordinates are written before they are read (a glyph sets its points
  // and phantom points as it loads), so they are not cleared: `maxp` may
  // ask for 65,535 points, and a zone is made for every request.
  std::int32_t** coordinates[] = {&z.cx, &z.cy, &z.ox, &z.oy, &z.fx, &z.fy};
  for (std::int32_t** array : coordinates) *array = heap.allocate_array<std::int32_t>(n);
  z.on_curve = heap.allocate_array<std::uint8_t>(n);
  z.touched = heap.allocate_array<std::uint8_t>(n);
  std::fill(z.on_curve, z.on_curve + n, std::uint8_t{0});
  std::fill(z.touched, z.touched + n, std::uint8_t{0});
  const auto c = static_cast<std::uint64_t>(z.contour_capacity);
  z.contour_start = heap.allocate_array<std::uint16_t>(c);
  z.contour_end = heap.allocate_array<std::uint16_t>(c);
  std::fill(z.contour_start, z.contour_start + c, std::uint16_t{0});
  std::fill(z.contour_end, z.contour_end + c, std::uint16_t{0});
  return z;
}

// ---- Glyph loading

namespace {

constexpr std::int32_t kOne = 0x10000;  // 1.0 in 16.16

// One node of a glyph tree: the requested glyph or one component.
struct GlyphElement {
  std::uint16_t glyph = 0;
  std::int32_t depth = 0;
  std::int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  std::uint16_t advance_width = 0, advance_height = 0;
  std::int16_t left_side_bearing = 0, top_side_bearing = 0;
  // Placement: 1 offsets, 0 anchor points (components only).
  std::int32_t placement = 1;
  bool round_offset = false;
  std::int32_t arg1 = 0, arg2 = 0;  // offsets (font units) or anchor points
  std::int32_t m[4] = {kOne, 0, 0, kOne};  // xx, xy, yx, yy (16.16)
  bool scaled_offset = false;
  bool use_my_metrics = false;
  std::int32_t acc[4] = {kOne, 0, 0, kOne};  // accumulated with the hinting matrix
  bool unit = true;
  // Where the element's points and contours start in the zone, and how
  // many it holds (phantom points follow its points).
  std::int32_t first_point = 0, first_contour = 0;
  std::int32_t points = 0, contours = 0;
  bool saved_metrics = false;
  std::int32_t saved[4] = {};  // x, y of phantom points n and n+1
  std::span<const std::uint8_t> code;  // instructions (hinted loads only)
};

// The font-wide values a load needs and the scalers of the size.
struct LoadContext {
  const TrueType& font;
  const SfntDirectory& dir;
  CffReader& reader;
  GlyphZone& zone;
  FUnitScaler x_scaler, y_scaler;
  const SfntTableRecord* hmtx = nullptr;
  const SfntTableRecord* vmtx = nullptr;
  std::int16_t top_y_max = 0;
  std::int32_t elements = 0;
  std::uint16_t ancestors[kMaxComponentDepth + 2] = {};
  // Hinted loads: the interpreter's state, and the ppem (16.16) the size's
  // scalers were built for.
  HintingGlobals* globals = nullptr;
  GlyphZone* twilight = nullptr;
  std::int32_t ppem[2] = {0, 0};

  // An element is grid-fitted while instruction-control bit 0 is clear.
  bool Hinted() const { return globals && !(globals->state.instruction_control & 1); }
};

// The ppem (16.16) of an accumulated matrix along x or y.
std::int32_t AxisPpem(const std::int32_t (&acc)[4], bool x) {
  return x ? std::max(std::abs(acc[0]), std::abs(acc[1])) : std::max(std::abs(acc[2]), std::abs(acc[3]));
}

FUnitScaler ComponentScaler(const std::int32_t (&acc)[4], bool x, std::uint32_t units_per_em) {
  return FUnitScaler(AxisPpem(acc, x), units_per_em);
}

// Sets the eight phantom points (font units) after the element's points.
void SetPhantomPoints(LoadContext& c, const GlyphElement& e) {
  GlyphZone& z = c.zone;
  const std::int32_t n = e.first_point + e.points;
  const std::int32_t origin = e.x_min - e.left_side_bearing;
  const std::int32_t top = e.y_max + e.top_side_bearing;
  const std::int32_t xs[8] = {origin, origin + e.advance_width, 0, 0, origin, e.x_min, 0, 0};
  const std::int32_t ys[8] = {0, 0, top, top - e.advance_height, 0, 0, top, e.y_max};
  for (int i = 0; i < 8; ++i) {
    z.fx[n + i] = xs[i];
    z.fy[n + i] = ys[i];
    z.on_curve[n + i] = 0;
    z.touched[n + i] = 0;
  }
}

// Unhinted scaling of points [from, to): scaled originals for elements
// with the unit transform, else 26.6 font units.
void ScaleUnhinted(LoadContext& c, const GlyphElement& e, std::int32_t from, std::int32_t to) {
  GlyphZone& z = c.zone;
  for (std::int32_t i = from; i < to; ++i) {
    if (e.unit) {
      z.ox[i] = z.cx[i] = c.x_scaler.Scale(z.fx[i]);
      z.oy[i] = z.cy[i] = c.y_scaler.Scale(z.fy[i]);
    } else {
      z.cx[i] = z.fx[i] * 64;
      z.cy[i] = z.fy[i] * 64;
    }
  }
}

// Reads a simple glyph's contours, flags and coordinates into the zone.
std::int32_t ReadSimpleGlyph(LoadContext& c, GlyphElement& e, std::int32_t contours,
                             bool has_data) {
  GlyphZone& z = c.zone;
  const MaxpRecord& maxp = c.dir.maxp;
  // Without outline data: one on-curve point at the origin.
  if (e.first_contour >= z.contour_capacity || e.first_point + 9 > z.point_capacity)
    return kBadPoints;
  z.contour_start[e.first_contour] = 0;
  z.contour_end[e.first_contour] = 0;
  z.fx[e.first_point] = z.fy[e.first_point] = 0;
  z.on_curve[e.first_point] = 1;
  e.points = 1;
  e.contours = 1;
  if (!has_data) return 0;
  if (contours <= 0 || contours > maxp.max_contours) return kBadContours;
  if (e.first_contour + contours > z.contour_capacity) return kBadPoints;
  std::int32_t previous = -1;
  for (std::int32_t i = 0; i < contours; ++i) {
    const std::int32_t end = c.reader.ReadU16();
    if (end <= previous) return kBadPoints;
    z.contour_start[e.first_contour + i] = static_cast<std::uint16_t>(previous + 1);
    z.contour_end[e.first_contour + i] = static_cast<std::uint16_t>(end);
    previous = end;
  }
  const std::uint16_t instructions = c.reader.ReadU16();
  const std::uint64_t code_at = c.reader.Position();
  c.reader.Seek(code_at + instructions);
  const std::int32_t n = previous + 1;
  if (n > std::max(maxp.max_points, maxp.max_composite_points)) return kBadPoints;
  if (e.first_point + n + 8 > z.point_capacity) return kBadPoints;
  std::uint8_t* flags = z.on_curve + e.first_point;
  for (std::int32_t i = 0; i < n;) {
    const std::uint8_t flag = c.reader.ReadU8();
    flags[i++] = flag;
    if (flag & 8) {
      const std::int32_t repeat = c.reader.ReadU8();
      if (i + repeat > n) throw mvk::corrupt_data();
      for (std::int32_t r = 0; r < repeat; ++r) flags[i++] = flag;
    }
  }
  for (int axis = 0; axis < 2; ++axis) {
    const std::uint8_t short_bit = axis == 0 ? 2 : 4;
    const std::uint8_t same_bit = axis == 0 ? 16 : 32;
    std::int32_t* out = (axis == 0 ? z.fx : z.fy) + e.first_point;
    std::int16_t value = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      if (flags[i] & short_bit) {
        const std::int32_t delta = c.reader.ReadU8();
        value = static_cast<std::int16_t>(flags[i] & same_bit ? value + delta : value - delta);
      } else if (!(flags[i] & same_bit)) {
        value = static_cast<std::int16_t>(value + static_cast<std::int16_t>(c.reader.ReadU16()));
      }
      out[i] = value;
    }
  }
  for (std::int32_t i = 0; i < n; ++i) flags[i] &= 1;
  e.points = n;
  e.contours = contours;
  if (c.Hinted() && instructions > 0) e.code = c.reader.ReadBytes(code_at, instructions);
  return 0;
}

// ---- Hinted scaling

// The scalers of an element and the ppem (16.16) they were built for: the
// size's with the unit transform, else built for its accumulated matrix.
void ElementScalers(const LoadContext& c, const GlyphElement& e, FUnitScaler& sx, FUnitScaler& sy,
                    std::int32_t (&ppem)[2]) {
  if (e.unit) {
    sx = c.x_scaler;
    sy = c.y_scaler;
    ppem[0] = c.ppem[0];
    ppem[1] = c.ppem[1];
    return;
  }
  ppem[0] = AxisPpem(e.acc, true);
  ppem[1] = AxisPpem(e.acc, false);
  sx = FUnitScaler(ppem[0], c.dir.units_per_em);
  sy = FUnitScaler(ppem[1], c.dir.units_per_em);
}

// A scaled advance (font units) rounded to a whole pixel.
std::int32_t FittedAdvance(std::int32_t ppem, std::int32_t font_units, std::uint32_t units_per_em) {
  const std::int32_t advance = (SymmetricMultiplyDivide(ppem, static_cast<std::int16_t>(font_units), units_per_em) + 512) >> 10;
  return (advance + 32) & ~63;
}

// Hinted scaling of an element's phantom points, and of its points when
// simple: originals from font units, the origin moved onto a whole pixel
// (simple glyphs move with it), current = originals but for the advances,
// which are rounded to whole pixels; nothing touched.
void ScaleHinted(LoadContext& c, const GlyphElement& e, const FUnitScaler& sx, const FUnitScaler& sy,
                 const std::int32_t (&ppem)[2], bool points) {
  GlyphZone& z = c.zone;
  const std::int32_t n = e.first_point + e.points, from = points ? e.first_point : n;
  for (std::int32_t i = from; i < n + 8; ++i) {
    z.ox[i] = sx.Scale(z.fx[i]);
    z.oy[i] = sy.Scale(z.fy[i]);
  }
  const std::int32_t shift = ((z.ox[n] + 32) & ~63) - z.ox[n];
  if (points) {
    for (std::int32_t i = from; i < n + 8; ++i) z.ox[i] += shift;
  } else {
    z.ox[n] += shift;
    z.ox[n + 1] += shift;
  }
  for (std::int32_t i = from; i < n + 8; ++i) {
    z.cx[i] = z.ox[i];
    z.cy[i] = z.oy[i];
  }
  // The fitted advances are where hinting starts, not the original
  // outline: the originals keep the scaled metrics, so a program that
  // shifts by an advance point's movement (SHP/SHZ with it as reference)
  // or measures it (MD[1], GETADVANCE) sees the fitting.
  const std::uint32_t units = c.dir.units_per_em;
  z.cx[n + 1] = z.cx[n] + FittedAdvance(ppem[0], z.fx[n + 1] - z.fx[n], units);
  z.cy[n + 2] = (z.cy[n + 2] + 32) & ~63;
  z.cy[n + 3] = z.cy[n + 2] + FittedAdvance(ppem[1], z.fy[n + 3] - z.fy[n + 2], units);
  std::fill(z.touched + e.first_point, z.touched + n + 8, std::uint8_t{0});
}

// Runs an element's instructions on its own points and four phantom points.
std::int32_t RunElementProgram(LoadContext& c, const GlyphElement& e, bool composite) {
  if (e.code.empty()) return 0;
  const GlyphZone& z = c.zone;
  const std::int32_t f = e.first_point;
  GlyphZone view;
  view.cx = z.cx + f, view.cy = z.cy + f, view.ox = z.ox + f, view.oy = z.oy + f;
  view.fx = z.fx + f, view.fy = z.fy + f;
  view.on_curve = z.on_curve + f, view.touched = z.touched + f;
  view.contour_start = z.contour_start + e.first_contour;
  view.contour_end = z.contour_end + e.first_contour;
  view.point_capacity = e.points + 8;
  view.contour_capacity = e.contours;
  view.point_count = e.points + 4;
  view.contour_count = e.contours;
  c.globals->composite = composite;
  c.globals->use_scaled_originals = composite || !e.unit;
  return TTInterpreter::RunGlyphProgram(*c.globals, e.code.data(), static_cast<std::uint32_t>(e.code.size()),
                                        *c.twilight, view);
}

// Back from pixels to 26.6 font units (elements without the unit transform).
void UnscaleElement(LoadContext& c, const GlyphElement& e, const FUnitScaler& sx, const FUnitScaler& sy) {
  GlyphZone& z = c.zone;
  for (std::int32_t i = e.first_point; i < e.first_point + e.points + 8; ++i) {
    z.cx[i] = sx.Unscale(z.cx[i]);
    z.cy[i] = sy.Unscale(z.cy[i]);
  }
}

std::int32_t HintSimple(LoadContext& c, const GlyphElement& e) {
  FUnitScaler sx, sy;
  std::int32_t ppem[2];
  ElementScalers(c, e, sx, sy, ppem);
  ScaleHinted(c, e, sx, sy, ppem, true);
  if (const std::int32_t result = RunElementProgram(c, e, false)) return result;
  if (!e.unit) UnscaleElement(c, e, sx, sy);
  return 0;
}

// A composite's points are its placed components'; its own program sees
// them in pixels, with their current positions as originals.
std::int32_t HintComposite(LoadContext& c, const GlyphElement& e) {
  GlyphZone& z = c.zone;
  FUnitScaler sx, sy;
  std::int32_t ppem[2];
  ElementScalers(c, e, sx, sy, ppem);
  const std::int32_t n = e.first_point + e.points;
  for (std::int32_t i = e.first_point; i < n; ++i) {
    if (!e.unit) {
      z.cx[i] = sx.ScaleSubunits(z.cx[i]);
      z.cy[i] = sy.ScaleSubunits(z.cy[i]);
    }
    z.ox[i] = z.cx[i];
    z.oy[i] = z.cy[i];
  }
  ScaleHinted(c, e, sx, sy, ppem, false);
  if (const std::int32_t result = RunElementProgram(c, e, true)) return result;
  if (!e.unit) UnscaleElement(c, e, sx, sy);
  return 0;
}

void MapPoints(GlyphZone& z, std::int32_t from, std::int32_t to, const std::int32_t (&m)[4]) {
  for (std::int32_t i = from; i < to; ++i) {
    const std::int32_t x = z.cx[i], y = z.cy[i];
    // Hinted coordinates of a hostile font may be anything: sums wrap.
    z.cx[i] = static_cast<std::int32_t>(std::int64_t{mvk::fixed_mul(m[0], x)} + mvk::fixed_mul(m[2], y));
    z.cy[i] = static_cast<std::int32_t>(std::int64_t{mvk::fixed_mul(m[1], x)} + mvk::fixed_mul(m[3], y));
  }
}

// Places component k (loaded, points and phantoms in the zone) into p.
std::int32_t PlaceComponent(LoadContext& c, GlyphElement& p, GlyphElement& k) {
  GlyphZone& z = c.zone;
  const std::int32_t from = k.first_point, phantoms_end = k.first_point + k.points + 8;
  const bool identity = k.m[0] == kOne && k.m[1] == 0 && k.m[2] == 0 && k.m[3] == kOne;
  if (!identity) MapPoints(z, from, phantoms_end, k.m);
  if (!k.unit && p.unit) {
    for (std::int32_t i = from; i < phantoms_end; ++i) {
      z.cx[i] = c.x_scaler.ScaleSubunits(z.cx[i]);
      z.cy[i] = c.y_scaler.ScaleSubunits(z.cy[i]);
    }
    k.unit = true;
  }
  std::int32_t dx = 0, dy = 0;
  if (k.placement == 1) {
    const std::uint32_t units = c.dir.units_per_em;
    const FUnitScaler sx = k.unit ? c.x_scaler : ComponentScaler(p.acc, true, units);
    const FUnitScaler sy = k.unit ? c.y_scaler : ComponentScaler(p.acc, false, units);
    dx = sx.Scale(k.arg1);
    dy = sy.Scale(k.arg2);
    if (k.scaled_offset) {
      const std::int32_t mx = std::max(std::abs(k.m[0]), std::abs(k.m[1]));
      const std::int32_t my = std::max(std::abs(k.m[2]), std::abs(k.m[3]));
      if (mx != kOne) dx = mvk::fixed_mul(dx, mx);
      if (my != kOne) dy = mvk::fixed_mul(dy, my);
    }
    if (k.round_offset) {
      dx = (dx + 32) & ~63;
      dy = (dy + 32) & ~63;
    }
    if (!k.unit) {
      dx = sx.Unscale(dx);
      dy = sy.Unscale(dy);
    }
  } else {
    // Anchor points, counted from the first point of each element.
    if (k.arg1 < 0 || k.arg1 >= p.points || k.arg2 < 0 || k.arg2 >= k.points + 8) return kBadPoints;
    const std::int32_t pp = p.first_point + k.arg1, kp = k.first_point + k.arg2;
    dx = static_cast<std::int32_t>(std::int64_t{z.cx[pp]} - z.cx[kp]);
    dy = static_cast<std::int32_t>(std::int64_t{z.cy[pp]} - z.cy[kp]);
  }
  for (std::int32_t i = from; i < k.first_point + k.points; ++i) {
    z.cx[i] = static_cast<std::int32_t>(std::int64_t{z.cx[i]} + dx);
    z.cy[i] = static_cast<std::int32_t>(std::int64_t{z.cy[i]} + dy);
  }
  if (k.use_my_metrics) {
    const std::int32_t n = k.first_point + k.points;
    p.saved_metrics = true;
    p.saved[0] = z.cx[n];
    p.saved[1] = z.cy[n];
    p.saved[2] = z.cx[n + 1];
    p.saved[3] = z.cy[n + 1];
  }
  // Contours of k become p's, renumbered from p's first point.
  const std::int32_t shift = k.first_point - p.first_point;
  for (std::int32_t i = 0; i < k.contours; ++i) {
    z.contour_start[k.first_contour + i] = static_cast<std::uint16_t>(z.contour_start[k.first_contour + i] + shift);
    z.contour_end[k.first_contour + i] = static_cast<std::uint16_t>(z.contour_end[k.first_contour + i] + shift);
  }
  p.points += k.points;
  p.contours += k.contours;
  return 0;
}

std::int32_t LoadElement(LoadContext& c, GlyphElement& e);

// Reads the component records of a composite and loads its components.
std::int32_t LoadComposite(LoadContext& c, GlyphElement& e, std::uint64_t data_start) {
  const MaxpRecord& maxp = c.dir.maxp;
  mvk::transient_heap& heap = CurrentThreadHeap();
  const std::int32_t limit = std::min<std::int32_t>(maxp.max_component_depth, kMaxComponentDepth);
  c.reader.Seek(data_start + 10);
  // Records first, then the components in order.
  GlyphElement* children = nullptr;
  std::int32_t count = 0, capacity = 0;
  std::uint16_t flags = 0;
  bool instructions = false;
  do {
    if (e.depth + 1 > limit || count >= maxp.max_component_elements) return kComponentLimit;
    if (count == capacity) {
      capacity = std::max(4, capacity * 2);
      auto* grown = heap.allocate_array<GlyphElement>(static_cast<std::uint64_t>(capacity));
      for (std::int32_t i = 0; i < count; ++i) grown[i] = children[i];
      children = grown;
    }
    GlyphElement& k = children[count++];
    k = GlyphElement{};
    flags = c.reader.ReadU16();
    k.glyph = c.reader.ReadU16();
    k.depth = e.depth + 1;
    k.placement = flags & 0x0002 ? 1 : 0;
    if (flags & 0x0001) {
      const std::uint16_t a = c.reader.ReadU16(), b = c.reader.ReadU16();
      k.arg1 = k.placement ? static_cast<std::int16_t>(a) : a;
      k.arg2 = k.placement ? static_cast<std::int16_t>(b) : b;
    } else {
      const std::uint8_t a = c.reader.ReadU8(), b = c.reader.ReadU8();
      k.arg1 = k.placement ? static_cast<std::int8_t>(a) : a;
      k.arg2 = k.placement ? static_cast<std::int8_t>(b) : b;
    }
    auto f2dot14 = [&] { return static_cast<std::int32_t>(static_cast<std::int16_t>(c.reader.ReadU16())) * 4; };
    bool transform = true;
    if (flags & 0x0080) {
      k.m[0] = f2dot14();
      k.m[1] = f2dot14();
      k.m[2] = f2dot14();
      k.m[3] = f2dot14();
    } else if (flags & 0x0040) {
      k.m[0] = f2dot14();
      k.m[3] = f2dot14();
    } else if (flags & 0x0008) {
      k.m[0] = k.m[3] = f2dot14();
    } else {
      transform = false;
    }
    k.round_offset = flags & 0x0004;
    if (flags & 0x0100) instructions = true;
    k.use_my_metrics = flags & 0x0200;
    if (flags & 0x0800) k.scaled_offset = true;
    if (flags & 0x1000) k.scaled_offset = false;
    std::copy(e.acc, e.acc + 4, k.acc);
    k.unit = e.unit;
    if (transform) {
      const std::int32_t* m = k.m;
      const std::int32_t* a = e.acc;
      k.acc[0] = mvk::fixed_mul(m[0], a[0]) + mvk::fixed_mul(m[1], a[2]);
      k.acc[1] = mvk::fixed_mul(m[0], a[1]) + mvk::fixed_mul(m[1], a[3]);
      k.acc[2] = mvk::fixed_mul(m[2], a[0]) + mvk::fixed_mul(m[3], a[2]);
      k.acc[3] = mvk::fixed_mul(m[2], a[1]) + mvk::fixed_mul(m[3], a[3]);
      if (!(m[1] == 0 && m[2] == 0 && std::abs(m[0]) == kOne && std::abs(m[3]) == kOne))
        k.unit = false;
    }
  } while (flags & 0x0020);
  if (instructions && c.Hinted()) {
    const std::uint16_t length = c.reader.ReadU16();
    if (length > 0) e.code = c.reader.ReadBytes(c.reader.Position(), length);
  }

  e.points = e.contours = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    GlyphElement& k = children[i];
    k.first_point = e.first_point + e.points;
    k.first_contour = e.first_contour + e.contours;
    if (const std::int32_t result = LoadElement(c, k)) return result;
    if (const std::int32_t result = PlaceComponent(c, e, k)) return result;
  }
  if (e.first_point + e.points + 8 > c.zone.point_capacity) return kBadPoints;
  SetPhantomPoints(c, e);
  const std::int32_t n = e.first_point + e.points;
  if (c.Hinted()) {
    if (const std::int32_t result = HintComposite(c, e)) return result;
  } else {
    ScaleUnhinted(c, e, n, n + 8);
  }
  if (e.saved_metrics) {
    c.zone.cx[n] = e.saved[0];
    c.zone.cy[n] = e.saved[1];
    c.zone.cx[n + 1] = e.saved[2];
    c.zone.cy[n + 1] = e.saved[3];
  }
  return 0;
}

// A metrics table's advance and bearing of a glyph: the glyph's long
// entry, or the last long entry's advance and the glyph's entry in the
// bearings after them. A value the table does not hold stays 0, as
// without the table: subset fonts often end the table after their long
// entries, and what follows it belongs to another table.
void ReadTableMetrics(LoadContext& c, const SfntTableRecord& table, std::uint32_t count,
                      std::uint32_t glyph, std::uint16_t& advance, std::int16_t& bearing) {
  const std::uint64_t end = std::uint64_t{table.offset} + table.length;
  auto read = [&](std::uint64_t at, auto& out) {
    out = 0;
    if (at + 2 > end) return;
    c.reader.Seek(at);
    out = static_cast<std::remove_reference_t<decltype(out)>>(c.reader.ReadU16());
  };
  const std::uint32_t i = std::min<std::uint32_t>(glyph, count - 1);
  read(std::uint64_t{table.offset} + 4 * std::uint64_t{i}, advance);
  read(glyph < count ? std::uint64_t{table.offset} + 4 * std::uint64_t{i} + 2
                     : std::uint64_t{table.offset} + 2 * std::uint64_t{count} + 2 * std::uint64_t{glyph},
       bearing);
}

void ReadMetrics(LoadContext& c, GlyphElement& e) {
  const SfntDirectory& d = c.dir;
  if (c.hmtx)
    ReadTableMetrics(c, *c.hmtx, d.number_of_h_metrics, e.glyph, e.advance_width, e.left_side_bearing);
  if (d.has_vertical_metrics && c.vmtx && d.num_of_long_ver_metrics > 0) {
    ReadTableMetrics(c, *c.vmtx, d.num_of_long_ver_metrics, e.glyph, e.advance_height,
                     e.top_side_bearing);
  } else {
    e.advance_height = static_cast<std::uint16_t>(d.ascender - d.descender);
    e.top_side_bearing = static_cast<std::int16_t>(d.ascender - c.top_y_max);
  }
}

std::int32_t LoadElement(LoadContext& c, GlyphElement& e) {
  const SfntDirectory& d = c.dir;
  if (e.glyph >= d.maxp.num_glyphs) return kBadPoints;
  if (++c.elements > kMaxGlyphElements) return kComponentLimit;
  // A glyph that contains itself would never end.
  for (std::int32_t i = 0; i < e.depth; ++i)
    if (c.ancestors[i] == e.glyph) return kComponentLimit;
  c.ancestors[e.depth] = e.glyph;

  std::uint64_t start = 0, end = 0;
  if (d.index_to_loc_format == 1) {
    c.reader.Seek(std::uint64_t{d.loca->offset} + 4 * std::uint64_t{e.glyph});
    start = c.reader.ReadU32();
    end = c.reader.ReadU32();
    if (end < start) end = d.glyf->length;
  } else {
    c.reader.Seek(std::uint64_t{d.loca->offset} + 2 * std::uint64_t{e.glyph});
    start = std::uint64_t{c.reader.ReadU16()} * 2;
    end = std::uint64_t{c.reader.ReadU16()} * 2;
    if (end < start) throw mvk::corrupt_data();
  }
  const std::uint64_t length = end > start ? end - start : 0;
  if (end > d.glyf->length) throw mvk::corrupt_data();
  const std::uint64_t data = std::uint64_t{d.glyf->offset} + start;
  std::int32_t contours = 1;
  bool has_data = false;
  if (length > 0) {
    c.reader.Seek(data);
    contours = static_cast<std::int16_t>(c.reader.ReadU16());
    if (contours <= -2) return kBadContourCount;
    has_data = !(contours == 0 && length == 10);
    if (!has_data) contours = 1;
    e.x_min = static_cast<std::int16_t>(c.reader.ReadU16());
    e.y_min = static_cast<std::int16_t>(c.reader.ReadU16());
    e.x_max = static_cast<std::int16_t>(c.reader.ReadU16());
    e.y_max = static_cast<std::int16_t>(c.reader.ReadU16());
    if (e.x_max < e.x_min || e.y_max < e.y_min) return kInvertedBox;
  }
  if (e.depth == 0) c.top_y_max = e.y_max;
  const std::uint64_t after_header = data + 10;
  ReadMetrics(c, e);
  if (has_data && contours == -1) return LoadComposite(c, e, data);
  if (has_data) c.reader.Seek(after_header);
  if (const std::int32_t result = ReadSimpleGlyph(c, e, contours, has_data)) return result;
  SetPhantomPoints(c, e);
  if (c.Hinted()) return HintSimple(c, e);
  ScaleUnhinted(c, e, e.first_point, e.first_point + e.points + 8);
  return 0;
}

// Pushes the contours of the glyph in the zone as path points: each
// quadratic arc raised to a cubic, coordinates x / 64 and y / 64.
void EmitOutline(GlyphOutline& points, const GlyphZone& z, std::int32_t point_count,
                 std::int32_t contour_count) {
  auto push = [&](std::int64_t x, std::int64_t y, std::uint8_t kind) {
    points.Push(PathPoint{static_cast<double>(x) / 64.0, static_cast<double>(y) / 64.0, kind});
  };
  for (std::int32_t k = 0; k < contour_count; ++k) {
    const std::int32_t s = z.contour_start[k], e = z.contour_end[k];
    if (s >= point_count) throw mvk::corrupt_data();
    if (e < s || e >= point_count || e - s + 1 < 3) continue;
    // In 64 bits: hinted coordinates of a hostile font may be anything.
    auto x = [&](std::int32_t i) { return std::int64_t{z.cx[i]}; };
    auto y = [&](std::int32_t i) { return std::int64_t{z.cy[i]}; };
    const std::uint8_t* on = z.on_curve;
    std::int64_t sx, sy;
    std::int32_t first;  // first point handled after the start point
    if (on[s]) {
      sx = x(s), sy = y(s), first = s + 1;
    } else if (on[s + 1]) {
      sx = x(s + 1), sy = y(s + 1), first = s + 2;
    } else {
      sx = (x(s) + x(s + 1)) / 2, sy = (y(s) + y(s + 1)) / 2, first = s + 1;
    }
    push(sx, sy, PathPoint::kMove);
    auto handle = [&](std::int32_t p) -> bool {  // true when next was consumed
      if (on[p]) {
        push(x(p), y(p), PathPoint::kLine);
        return false;
      }
      const std::int32_t prev = p == s ? e : p - 1;
      const std::int32_t next = p == e ? s : p + 1;
      std::int64_t c1x, c1y, c2x, c2y, ex, ey;
      if (on[prev]) {
        c1x = (x(prev) + 2 * x(p)) / 3, c1y = (y(prev) + 2 * y(p)) / 3;
      } else {
        c1x = (x(prev) + 5 * x(p)) / 6, c1y = (y(prev) + 5 * y(p)) / 6;
      }
      if (on[next]) {
        c2x = (2 * x(p) + x(next)) / 3, c2y = (2 * y(p) + y(next)) / 3;
        ex = x(next), ey = y(next);
      } else {
        c2x = (5 * x(p) + x(next)) / 6, c2y = (5 * y(p) + y(next)) / 6;
        ex = (x(p) + x(next)) / 2, ey = (y(p) + y(next)) / 2;
      }
      push(c1x, c1y, PathPoint::kCurve);
      push(c2x, c2y, PathPoint::kCurve);
      push(ex, ey, PathPoint::kCurve);
      return on[next] != 0;
    };
    // An arc of the last point that ends on point s consumes it; otherwise
    // handling s closes the contour back to its start.
    bool closed = false;
    for (std::int32_t p = first; p <= e; ++p) {
      if (handle(p)) {
        if (p == e) closed = true;
        ++p;
      }
    }
    if (!closed) handle(s);
    push(sx, sy, PathPoint::kClose);
  }
}

// 16.16, truncated toward zero.
std::int32_t ToFixed(double v) { return static_cast<std::int32_t>(v * 65536.0); }

}  // namespace

bool TrueType::PrepareHinting(OutlineState& state, const std::int32_t (&scaling_ppem)[2],
                              const std::int32_t (&exact_ppem)[2], GlyphZone& glyph_zone) const {
  HintingGlobals& g = state.globals;
  const SfntDirectory& d = directory_;
  const MaxpRecord& m = d.maxp;
  if (!g.stack) {
    // First use: the tables live on the font heap for the program's life.
    mvk::transient_heap& heap = state.heap;
    g.stack_capacity = m.max_stack_elements;
    g.stack = heap.allocate_array<std::int32_t>(std::max<std::uint32_t>(m.max_stack_elements, 1));
    g.storage_count = m.max_storage;
    g.storage = heap.allocate_array<std::int32_t>(std::max<std::uint32_t>(m.max_storage, 1));
    std::fill(g.storage, g.storage + g.storage_count, 0);
    g.function_count = m.max_function_defs;
    g.functions = heap.allocate_array<HintingDefinition>(std::max<std::uint32_t>(m.max_function_defs, 1));
    std::fill(g.functions, g.functions + g.function_count, HintingDefinition{});
    g.instruction_capacity = m.max_instruction_defs;
    g.instructions = heap.allocate_array<HintingDefinition>(std::max<std::uint32_t>(m.max_instruction_defs, 1));
    CffReader reader(heap, data());
    const std::uint32_t tags[2] = {SfntTag("prep"), SfntTag("fpgm")};
    for (int i = 0; i < 2; ++i) {
      const SfntTableRecord* table = FindTable(tags[i]);
      if (!table || table->length == 0) continue;
      const auto bytes = reader.ReadBytes(table->offset, table->length);
      g.programs[i] = bytes.data();
      g.program_lengths[i] = static_cast<std::uint32_t>(bytes.size());
    }
    if (const SfntTableRecord* cvt = FindTable(SfntTag("cvt "))) {
      g.cvt_count = static_cast<std::uint16_t>(cvt->length / 2);
      auto* values = heap.allocate_array<std::int16_t>(std::max(g.cvt_count, 1));
      reader.Seek(cvt->offset);
      for (std::int32_t i = 0; i < g.cvt_count; ++i) values[i] = static_cast<std::int16_t>(reader.ReadU16());
      g.cvt_font_units = values;
    }
    g.cvt_capacity = std::max(g.cvt_count, 256);
    g.cvt = heap.allocate_array<std::int32_t>(static_cast<std::uint64_t>(g.cvt_capacity));
    std::fill(g.cvt, g.cvt + g.cvt_capacity, 0);
    g.max_twilight_points = m.max_twilight_points;
    state.twilight = GlyphZone::Make(heap, std::max<std::int32_t>(m.max_twilight_points, 1), 1);
  }

  // The size.
  const std::uint32_t units = d.units_per_em;
  g.x_ppem = scaling_ppem[0];
  g.y_ppem = scaling_ppem[1];
  g.x_scaler = FUnitScaler(g.x_ppem, units);
  g.y_scaler = FUnitScaler(g.y_ppem, units);
  g.cvt_scaler = g.x_ppem >= g.y_ppem ? g.x_scaler : g.y_scaler;
  g.x_ratio = g.x_ppem < g.y_ppem ? mvk::fixed_div(g.x_ppem, g.y_ppem) : 0x10000;
  g.y_ratio = g.x_ppem < g.y_ppem ? 0x10000 : mvk::fixed_div(g.y_ppem, g.x_ppem);
  g.square_pixels = g.x_ppem == g.y_ppem;
  const std::int32_t largest = std::max(exact_ppem[0], exact_ppem[1]);
  g.integer_ppem = largest >= 0x7FFF8000 ? 32768 : (largest + 0x8000) >> 16;
  g.point_size = 72;
  // Rotated and stretched, for GETINFO: from the hinting matrix brought to
  // a largest entry between 32 and 64.
  std::int32_t s[4];
  std::copy(state.hinting_matrix, state.hinting_matrix + 4, s);
  std::int32_t reference = 0;
  for (std::int32_t v : s) reference = std::max(reference, std::abs(v));
  mvk::normalise_by_power_of_two(s, 4, reference);
  const auto [a, b, c, dd] = s;
  if (mvk::fixed_mul(a, c) + mvk::fixed_mul(b, dd) == 0) {
    g.rotated = (a != 0 || dd != 0) && (b != 0 || c != 0);
    g.stretched = mvk::fixed_mul(a, a) + mvk::fixed_mul(b, b) != mvk::fixed_mul(c, c) + mvk::fixed_mul(dd, dd);
  } else {
    g.rotated = a != 0 && b != 0;
    g.stretched = true;
  }

  // `fpgm` and `prep` see a glyph zone without points.
  GlyphZone empty = glyph_zone;
  empty.point_count = 0;
  empty.contour_count = 0;
  if (!state.fpgm_run) {
    state.fpgm_run = true;
    if (TTInterpreter::RunFontProgram(g, state.twilight, empty) != 0) return false;
  }
  return RunOrReuseControlProgram(state, empty);
}

namespace {

template <typename T>
void CopyPrepArray(T* to, const T* from, std::int32_t count) {
  if (count > 0) std::copy(from, from + count, to);
}

template <typename T>
bool SamePrepArray(const T* a, const T* b, std::int32_t count) {
  return count <= 0 || std::memcmp(a, b, sizeof(T) * static_cast<std::size_t>(count)) == 0;
}

void CopyTwilightZone(GlyphZone& to, const GlyphZone& from, std::int32_t count) {
  CopyPrepArray(to.cx, from.cx, count);
  CopyPrepArray(to.cy, from.cy, count);
  CopyPrepArray(to.ox, from.ox, count);
  CopyPrepArray(to.oy, from.oy, count);
  CopyPrepArray(to.fx, from.fx, count);
  CopyPrepArray(to.fy, from.fy, count);
  CopyPrepArray(to.on_curve, from.on_curve, count);
  CopyPrepArray(to.touched, from.touched, count);
}

}  // namespace

bool TrueType::RunOrReuseControlProgram(OutlineState& state, GlyphZone& glyph_zone) const {
  HintingGlobals& g = state.globals;
  PrepSnapshot& p = state.prep;
  const std::int32_t twilight_points = g.max_twilight_points;
  if (!p.storage_before) {
    mvk::transient_heap& heap = state.heap;
    auto ints = [&](std::int32_t n) { return heap.allocate_array<std::int32_t>(static_cast<std::uint64_t>(std::max(n, 1))); };
    auto definitions = [&](std::int32_t n) {
      return heap.allocate_array<HintingDefinition>(static_cast<std::uint64_t>(std::max(n, 1)));
    };
    p.storage_before = ints(g.storage_count);
    p.storage_after = ints(g.storage_count);
    p.functions_before = definitions(g.function_count);
    p.functions_after = definitions(g.function_count);
    p.instructions_before = definitions(g.instruction_capacity);
    p.instructions_after = definitions(g.instruction_capacity);
    p.cvt_after = ints(g.cvt_capacity);
    p.twilight_after = GlyphZone::Make(heap, std::max(twilight_points, 1), 1);
  }
  const std::int32_t* m = state.hinting_matrix;
  if (p.valid && std::equal(m, m + 4, p.matrix) && SamePrepArray(g.storage, p.storage_before, g.storage_count) &&
      SamePrepArray(g.functions, p.functions_before, g.function_count) &&
      g.instruction_count == p.instruction_count_before &&
      SamePrepArray(g.instructions, p.instructions_before, g.instruction_count)) {
    CopyPrepArray(g.storage, p.storage_after, g.storage_count);
    CopyPrepArray(g.functions, p.functions_after, g.function_count);
    CopyPrepArray(g.instructions, p.instructions_after, p.instruction_count_after);
    g.instruction_count = p.instruction_count_after;
    CopyPrepArray(g.cvt, p.cvt_after, g.cvt_capacity);
    CopyTwilightZone(state.twilight, p.twilight_after, twilight_points);
    state.twilight.point_count = twilight_points;
    state.twilight.contour_count = 1;
    g.defaults = p.defaults_after;
    g.state = p.state_after;
    return p.result == 0;
  }
  CopyPrepArray(p.storage_before, g.storage, g.storage_count);
  CopyPrepArray(p.functions_before, g.functions, g.function_count);
  CopyPrepArray(p.instructions_before, g.instructions, g.instruction_count);
  p.instruction_count_before = g.instruction_count;
  for (std::int32_t i = 0; i < g.cvt_count; ++i) g.cvt[i] = g.cvt_font_units[i];
  p.result = TTInterpreter::RunControlProgram(g, state.twilight, glyph_zone);
  CopyPrepArray(p.storage_after, g.storage, g.storage_count);
  CopyPrepArray(p.functions_after, g.functions, g.function_count);
  CopyPrepArray(p.instructions_after, g.instructions, g.instruction_count);
  p.instruction_count_after = g.instruction_count;
  CopyPrepArray(p.cvt_after, g.cvt, g.cvt_capacity);
  CopyTwilightZone(p.twilight_after, state.twilight, twilight_points);
  p.defaults_after = g.defaults;
  p.state_after = g.state;
  std::copy(m, m + 4, p.matrix);
  p.valid = true;
  return p.result == 0;
}

void TrueType::BuildGlyphOutline(GlyphOutline& points, Matrix& residual, std::uint64_t glyph,
                                 const Matrix& matrix) const {
  std::lock_guard guard(outline_mutex_);
  if (unusable_ || glyph >= directory_.maxp.num_glyphs) return;
  const SfntDirectory& d = directory_;
  // Outlines are built at 4 times the device size up to 100 pixels per em,
  // at 400 pixels per em above that; the residual scale brings them back.
  const double s = std::max({std::fabs(matrix.a), std::fabs(matrix.b), std::fabs(matrix.c),
                             std::fabs(matrix.d)});
  if (!std::isfinite(s) || s <= 0) return;
  const double k = s > 100 ? 400 / s : 4;
  const double r = s > 100 ? s / 400 : 0.25;
  std::int32_t n[4];
  const double linear[4] = {matrix.a * k, matrix.b * k, matrix.c * k, matrix.d * k};
  for (int i = 0; i < 4; ++i) {
    // Beyond 16.16: nothing sensible can be drawn.
    if (std::fabs(linear[i]) >= 32767) return;
    n[i] = ToFixed(linear[i]);
  }
  const std::int32_t rf = ToFixed(r);
  if (first_use_) {
    first_use_ = false;
    if (d.units_per_em < 16 || d.units_per_em > 16384) {
      unusable_ = true;
      return;
    }
    outline_state_ = std::make_unique<OutlineState>();
  }
  OutlineState& state = *outline_state_;
  // The hinting matrix (a, b, c, d: x' = a x + c y, y' = b x + d y): an
  // upright device with y downwards keeps its matrix; any other has y
  // turned over, and the residual turns it back.
  if (!std::equal(n, n + 4, state.last_matrix)) {
    std::copy(n, n + 4, state.last_matrix);
    state.simple_orientation = n[1] == 0 && n[2] == 0 && n[0] > 0 && n[3] < 0;
    const bool simple = state.simple_orientation;
    const std::int32_t hm[4] = {n[0], simple ? 0 : -n[1], n[2], simple ? n[3] : -n[3]};
    std::copy(hm, hm + 4, state.hinting_matrix);
  }
  const bool simple = state.simple_orientation;
  const std::int32_t* hm = state.hinting_matrix;
  const std::int32_t exact[2] = {std::max(std::abs(hm[0]), std::abs(hm[1])),
                                 std::max(std::abs(hm[2]), std::abs(hm[3]))};
  std::int32_t ppem[2] = {exact[0], exact[1]};
  if (d.head_flags & 8) {
    ppem[0] = (ppem[0] + 0x8000) & ~0xFFFF;
    ppem[1] = (ppem[1] + 0x8000) & ~0xFFFF;
  }
  mvk::transient_heap& heap = CurrentThreadHeap();
  const MaxpRecord& maxp = d.maxp;
  GlyphZone zone = GlyphZone::Make(heap, std::max(maxp.max_points, maxp.max_composite_points) + 8,
                                   std::max(maxp.max_contours, maxp.max_composite_contours));
  const bool hinted = hinting_ && kGlyphHinting && PrepareHinting(state, ppem, exact, zone);
  CffReader reader(heap, data());
  const SfntTableRecord* hmtx = FindTable(SfntTag("hmtx"));
  const SfntTableRecord* vmtx = FindTable(SfntTag("vmtx"));
  GlyphElement top;
  std::int32_t result = 0;
  // A hinted load that fails is repeated unhinted.
  for (const bool hint : {true, false}) {
    if (hint && !hinted) continue;
    LoadContext context{*this, d, reader, zone, FUnitScaler(ppem[0], d.units_per_em),
                        FUnitScaler(ppem[1], d.units_per_em)};
    context.hmtx = hmtx;
    context.vmtx = vmtx;
    if (hint) {
      context.globals = &state.globals;
      context.twilight = &state.twilight;
      state.twilight.contour_start[0] = 0;
      state.twilight.contour_end[0] = static_cast<std::uint16_t>(std::max(state.globals.max_twilight_points - 1, 0));
    }
    context.ppem[0] = ppem[0];
    context.ppem[1] = ppem[1];
    top = GlyphElement{};
    top.glyph = static_cast<std::uint16_t>(glyph);
    std::copy(hm, hm + 4, top.acc);
    result = LoadElement(context, top);
    if (result == 0) break;
  }
  if (result != 0) {
    residual = Matrix{};
    return;
  }
  const std::int32_t count = top.points + 8;
  // The glyph's origin is its first phantom point (xMin less the left side
  // bearing of `hmtx`), not the coordinate origin: a subset font whose
  // bearings disagree with its outlines is drawn where its metrics put it.
  if (const std::int32_t origin = zone.cx[top.points]; origin != 0) {
    for (std::int32_t i = 0; i < count; ++i) zone.cx[i] -= origin;
  }
  const bool post_transform = !(hm[1] == 0 && hm[2] == 0 && hm[0] >= 0 && hm[3] >= 0);
  if (post_transform) {
    const std::int32_t t[4] = {mvk::fixed_div(hm[0], exact[0]), mvk::fixed_div(hm[1], exact[0]),
                               mvk::fixed_div(hm[2], exact[1]), mvk::fixed_div(hm[3], exact[1])};
    MapPoints(zone, 0, count, t);
  }
  const double scale = rf / 65536.0;
  residual = simple ? Matrix{scale, 0, 0, scale, 0, 0} : Matrix{scale, 0, 0, -scale, 0, 0};
  zone.point_count = top.points;
  zone.contour_count = top.contours;
  EmitOutline(points, zone, top.points, top.contours);
}

}  // namespace morvane::fonts::parsers
