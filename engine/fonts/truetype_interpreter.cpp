/*
 * Runs TrueType hinting bytecode, which moves glyph points to fit the pixel grid. The
 * TTInterpreter entry points prepare the shared HintingGlobals and pass the code to Execute, which
 * builds one Run and enters the dispatch loop in Interpret. Operands travel over a stack held in
 * the globals, and defined functions re-enter Interpret with the same Run. The font program comes
 * first and records definitions, the control program then scales the CVT and leaves the default
 * graphics state, and glyph programs start from those defaults. The first error is kept in the Run
 * and ends the loop at each call level.
 */
#include "engine/fonts/truetype_interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/base/fixed_point.h"

namespace morvane::fonts::parsers {

namespace tt_bytecode {

constexpr std::int32_t kOne14 = 0x4000;    // 1.0 in 2.14
constexpr std::int32_t kOne16 = 0x10000;   // 1.0 in 16.16

// The range is symmetric, so a saturated result can be negated or passed to std::abs without
// overflowing; -0x80000000 never comes out of here.
std::int32_t Saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -0x7FFFFFFF, 0x7FFFFFFF));
}

// a·b / c rounded to nearest (halves away from zero), saturating.
std::int32_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) {
  // Division works on magnitudes and the sign is put back at the end, so that opposite inputs give
  // opposite results: 5·1/2 gives (5 + 1) / 2 = 3 and -5·1/2 gives -3. A zero divisor yields the
  // largest value with the sign of the product, positive for a zero product.
  const std::int64_t p = a * b;
  if (c == 0) return p < 0 ? -0x7FFFFFFF : 0x7FFFFFFF;
  const std::int64_t q = (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c);
  return Saturate((p < 0) != (c < 0) ? -q : q);
}

// Coordinates and distances computed from hostile values wrap around (as
// 32-bit values) instead of overflowing.
std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(v); }

// A 2.14 product of a 26.6 value, rounded.
std::int64_t Mul14(std::int64_t v, std::int32_t f) { return (v * f + 0x2000) >> 14; }

// The length of the instruction at code[at] with its inline data; 0 when
// that data runs past the end.
std::int64_t InstructionLength(const std::uint8_t* code, std::int64_t at, std::int64_t end) {
  // The push instructions are the ones that carry inline data. 0x40 with a count byte of 3 is 2 +
  // 3 = 5 bytes long, 0x41 with the same count is 2 + 6 = 8, and 0xB9 is 1 + 2·2 = 5. Walkers over
  // code must step by this length, or they would take pushed data for opcodes.
  const std::uint8_t op = code[at];
  std::int64_t length = 1;
  if (op == 0x40 || op == 0x41) {
    if (at + 1 >= end) return 0;
    length = 2 + std::int64_t{code[at + 1]} * (op == 0x40 ? 1 : 2);
  } else if (op >= 0xB0 && op <= 0xB7) {
    length = 1 + (op - 0xB0 + 1);
  } else if (op >= 0xB8 && op <= 0xBF) {
    length = 1 + 2 * (op - 0xB8 + 1);
  }
  // The end is exclusive, so an instruction finishing exactly at it is whole. Callers treat 0 as
  // an error, which also keeps their loops from standing still.
  return at + length <= end ? length : 0;
}

// One run: the local state of Execute, shared by the calls it makes.
struct Run {
  // Stack, CVT, storage and definitions live in the globals and outlast the run, while the members
  // below start afresh with each Execute. gs is an alias of g.state, so instructions that change
  // the graphics state write straight into the globals.
  HintingGlobals& g;
  HintingGraphicsState& gs;
  // These are copies of the caller's zone structs, but the array pointers in them are shared, so
  // moved coordinates and touch flags reach the caller. zp points into this array, so a Run must
  // not be copied: the copy's zp would still refer to the first object.
  GlyphZone zones[2];  // 0 twilight, 1 glyph
  GlyphZone* zp[3];
  // Unit vectors in 2.14: pv measures current positions, fv gives the direction in which points
  // move, and dv measures original positions. dv equals pv except after 0x86 and 0x87, which
  // derive it from the original outline.
  std::int32_t pv[2] = {kOne14, 0}, fv[2] = {kOne14, 0}, dv[2] = {kOne14, 0};
  // Dot product of pv and fv in 2.14. Along divides by it, so it has to be refreshed whenever
  // either vector changes.
  std::int32_t fdotp = kOne14;
  std::int32_t rp[3] = {0, 0, 0};
  // Repeat count for the next instruction that uses it; LoopCount reads it and sets it back to 1.
  std::int32_t loop = 1;
  // Number of values on the stack, and so the index of the next free slot.
  std::int32_t sp = 0;
  std::int32_t error = 0;
  // Counts taken jumps over the whole run, called bodies included. The test follows the decrement
  // and fails at 0, so kJumpBudget - 1 jumps succeed.
  std::int32_t jumps = kJumpBudget;
  // Limits nesting, not the total of calls: CallDefinition takes one on entry and gives it back on
  // return.
  std::int32_t calls = kCallBudget;
  std::int64_t budget = kInstructionBudget;
  // Cached result of Ratio(). It depends on pv, so ratio_valid must be cleared when pv changes.
  std::int32_t ratio = 0;
  bool ratio_valid = false;
  bool plain_access = true;  // CVT, single width and ppem without the ratio

  Run(HintingGlobals& globals, GlyphZone& twilight, GlyphZone& glyph)
      : g(globals), gs(globals.state), zones{twilight, glyph}, zp{&zones[1], &zones[1], &zones[1]} {}

  // Keeps the first error, since later ones are usually consequences of it. The constant false
  // result lets checks be written as "condition || Fail(code)" and handlers as "return
  // Fail(code)".
  bool Fail(std::int32_t code) {
    if (error == 0) error = code;
    return false;
  }
  // Pop does no checking of its own, so a handler must call this before its first Pop. A negative
  // k passes the test, which is why LoopCount turns negative counts away beforehand.
  bool Need(std::int32_t k) { return sp >= k || Fail(kHintStackUnderflow); }
  bool Room(std::int32_t k) { return g.stack_capacity - sp >= k || Fail(kHintStackOverflow); }
  std::int32_t Pop() { return g.stack[--sp]; }
  // Unchecked as well: call Room first, unless the same instruction has already popped at least as
  // many values as it pushes.
  void Push(std::int32_t v) { g.stack[sp++] = v; }
  // Compares addresses with this Run's own copy, so z has to come from zones or zp; the caller's
  // twilight zone object would not be recognised.
  bool IsTwilight(const GlyphZone* z) const { return z == &zones[0]; }
  // The unsigned comparison covers both ends: -1 becomes 0xFFFFFFFF and fails like an index that
  // is too large.
  bool Valid(const GlyphZone* z, std::int32_t p) {
    return static_cast<std::uint32_t>(p) < static_cast<std::uint32_t>(z->point_count) || Fail(kHintBadPoint);
  }

  // ---- Vectors

  void UpdateDotProduct() {
    // When the vectors are nearly perpendicular, below 1/16 in 2.14, dividing by the product would
    // throw points far away. With pv on the x axis and fv = (512, 16376) the product is 512 and a
    // move by 64 would shift y by 2047; with 1.0 put in its place y shifts by 64.
    std::int32_t d = Wrap(Mul14(pv[0], fv[0]) + Mul14(pv[1], fv[1]));
    if (std::abs(d) < 1024) d = d < 0 ? -kOne14 : kOne14;
    fdotp = d;
  }
  // To be called after every change of pv. SetVectorToLine calls UpdateDotProduct alone when it
  // sets the freedom vector, because the ratio does not depend on fv.
  void ProjectionChanged() {
    ratio_valid = false;
    UpdateDotProduct();
  }
  // Takes 64-bit differences, so callers must widen before subtracting: the difference of two
  // 32-bit coordinates may need 33 bits.
  std::int32_t Project(std::int64_t dx, std::int64_t dy) const { return Wrap(Mul14(dx, pv[0]) + Mul14(dy, pv[1])); }
  std::int32_t DualProject(std::int64_t dx, std::int64_t dy) const {
    return Wrap(Mul14(dx, dv[0]) + Mul14(dy, dv[1]));
  }
  // The share of a move by d along the freedom vector that falls on one
  // axis (f the vector's component on it).
  std::int32_t Along(std::int32_t d, std::int32_t f) const {
    // A move by d is measured along pv but made along fv, so each axis gets d·f / fdotp. With pv
    // on the x axis and fv = (11585, 11585), fdotp is 11585 and d = 64 moves both x and y by 64,
    // which projects to 64 again. The first test gives that case exactly, without a division.
    if (f == fdotp) return d;
    if (fdotp == kOne14) return Wrap(Mul14(d, f));
    return MulDivRound(d, f, fdotp);
  }
  // Shifts the point along fv until its projection has grown by d. The touch flags are set even
  // for d = 0, which is how MDAP pins a point without rounding it. An axis on which fv is 0 is
  // neither moved nor marked, and the originals stay as they are.
  void Move(GlyphZone* z, std::int32_t p, std::int32_t d) {
    if (fv[0] != 0) {
      z->cx[p] = Wrap(std::int64_t{z->cx[p]} + Along(d, fv[0]));
      z->touched[p] |= 1;
    }
    if (fv[1] != 0) {
      z->cy[p] = Wrap(std::int64_t{z->cy[p]} + Along(d, fv[1]));
      z->touched[p] |= 2;
    }
  }
  std::int32_t CurrentProjection(const GlyphZone* z, std::int32_t p) const { return Project(z->cx[p], z->cy[p]); }

  // ---- Non-square pixels

  std::int32_t Ratio() {
    // Scale of the projection direction in 16.16, needed when the two axes have different pixel
    // densities. The CVT, the single width and the ppem are held without it and multiplied by it
    // when read.
    if (g.square_pixels) return kOne16;
    if (!ratio_valid) {
      if (pv[1] == 0) {
        ratio = g.x_ratio;
      } else if (pv[0] == 0) {
        ratio = g.y_ratio;
      } else {
        // On a slanted vector the ratio is the length of pv after scaling each axis. For pv =
        // (11585, 11585), x_ratio 1.0 and y_ratio 0.5, a is 46340 and b is 23170, and the root of
        // the sum of squares is 51809, about 0.79. Sums above 1.0 are cut to 1.0.
        const std::int64_t a = (std::int64_t{pv[0]} * g.x_ratio) >> 14;  // 16.16
        const std::int64_t b = (std::int64_t{pv[1]} * g.y_ratio) >> 14;
        const std::int64_t sum = a * a + b * b;                          // 32.32
        ratio = sum > (std::int64_t{1} << 32)
                    ? kOne16
                    : static_cast<std::int32_t>(std::sqrt(static_cast<double>(sum)));
      }
      ratio_valid = true;
    }
    return ratio;
  }
  // The index is not checked here; handlers must compare it with the table size first.
  std::int32_t Cvt(std::int32_t i) { return plain_access ? g.cvt[i] : mvk::fixed_mul(g.cvt[i], Ratio()); }
  std::int32_t SingleWidth() { return plain_access ? gs.single_width : mvk::fixed_mul(gs.single_width, Ratio()); }
  std::int32_t Ppem() { return plain_access ? g.integer_ppem : mvk::fixed_mul(g.integer_ppem, Ratio()); }

  // ---- Original coordinates

  bool ScaledOriginals(const GlyphZone* a, const GlyphZone* b) const {
    // Twilight points have no outline behind them, and their font-unit coordinates are just zeros,
    // so a pair with such a point has to be measured on the scaled originals.
    return g.use_scaled_originals || IsTwilight(a) || IsTwilight(b);
  }
  // Dual projection of original(b) - original(a): scaled originals, or the
  // font-unit difference scaled to 26.6.
  std::int32_t OriginalDistance(const GlyphZone* za, std::int32_t a, const GlyphZone* zb, std::int32_t b) const {
    if (ScaledOriginals(za, zb))
      return DualProject(std::int64_t{zb->ox[b]} - za->ox[a], std::int64_t{zb->oy[b]} - za->oy[a]);
    // Subtracting in font units and scaling once avoids adding up the rounding errors of two
    // separately scaled points. With non-square pixels each axis needs its own scaler, so there
    // scaling has to come before projection.
    const std::int64_t dx = std::int64_t{zb->fx[b]} - za->fx[a], dy = std::int64_t{zb->fy[b]} - za->fy[a];
    if (g.square_pixels) return g.cvt_scaler.Scale(DualProject(dx, dy));
    return DualProject(g.x_scaler.Scale(Wrap(dx)), g.y_scaler.Scale(Wrap(dy)));
  }

  // ---- Rounding (compensation is always 0)

  std::int32_t Round(std::int32_t v) const {
    // Rounding is done on the magnitude and the sign restored on return, so 40 and -40 go to 64
    // and -64 on the grid. The magnitude is 64-bit because that of the smallest 32-bit value does
    // not fit in 32 bits.
    const std::int64_t m = v >= 0 ? std::int64_t{v} : -std::int64_t{v};
    std::int64_t r = m;
    bool phase_on_sign_change = false;
    switch (gs.round_state) {
      // Half grid means the middle of the pixel that holds the value: 70 gives 64 + 32 = 96.
      case HintRound::kToHalfGrid:
        r = (m & ~std::int64_t{63}) + 32;
        if (r < 0) r = 32;
        break;
      case HintRound::kToGrid:
        r = (m + 32) & ~std::int64_t{63};
        break;
      // The grid here is half a pixel, 32 units: 17 gives (17 + 16) & ~31 = 32, while 15 gives 0.
      case HintRound::kToDoubleGrid:
        r = (m + 16) & ~std::int64_t{31};
        break;
      case HintRound::kDownToGrid:
        r = m & ~std::int64_t{63};
        break;
      case HintRound::kUpToGrid:
        r = (m + 63) & ~std::int64_t{63};
        break;
      case HintRound::kOff:
        break;
      // The mask is the negated period, which drops the remainder for the power-of-two periods.
      // With period 64, phase 0 and threshold 32, 40 becomes 72 & -64 = 64. A threshold of -24
      // takes 1 to -23 & -64 = -64; the sign has changed, so the result becomes the phase.
      case HintRound::kSuper:
        r = gs.phase + ((m + gs.threshold - gs.phase) & std::int64_t{gs.mask});
        phase_on_sign_change = true;
        break;
      // This period is no power of two, so the count of periods comes from a division. With
      // period_45 = 11591 and x = 100, 100·16384 / 11591 is 141, cut to 128, which is two whole
      // periods in 26.6; 128·11591 >> 14, rounded, is then 91.
      case HintRound::kSuper45: {
        const std::int32_t period = gs.period_45;
        // A zero period leaves the value unrounded instead of dividing by zero.
        if (period == 0) break;
        const auto x = static_cast<std::int16_t>(m + gs.threshold - gs.phase);
        const auto t = static_cast<std::int16_t>(std::int32_t{x} * 16384 / period) & ~63;
        r = gs.phase + ((std::int64_t{t} * period + 8192) >> 14);
        phase_on_sign_change = true;
        break;
      }
    }
    // A distance never changes sign by rounding; under super rounding
    // (whose grid may start below 0) 0 counts as non-negative too.
    if (r < 0 && (v != 0 || phase_on_sign_change)) r = phase_on_sign_change ? gs.phase : 0;
    return Saturate(v >= 0 ? r : -r);
  }
};

// Unpacks the operand of SROUND and S45ROUND: bits 6-7 choose the period, bits 4-5 the phase and
// bits 0-3 the threshold. For 0x48 the period is 64, the phase 0 and the threshold (64·4 + 4) >> 3
// = 32, which is the same as rounding to the grid.
void SetSuperRound(HintingGraphicsState& gs, std::int32_t n, bool diagonal) {
  static constexpr std::int32_t kPeriods[4] = {32, 64, 128, 999};
  static constexpr std::int32_t kPeriods45[4] = {23, 45, 91, 4};
  static constexpr std::int32_t kExact45[4] = {5795, 11591, 23182, 999};
  const std::int32_t bits = (n >> 6) & 3;
  const std::int32_t p = diagonal ? kPeriods45[bits] : kPeriods[bits];
  // p is the period in 26.6 units and serves to derive phase and threshold. The diagonal mode
  // rounds with the finer 2.14 value in period_45, and the other mode with the mask.
  gs.period = p;
  if (diagonal) {
    gs.period_45 = kExact45[bits];
  } else {
    gs.mask = -p;
  }
  // The phase is 0, 1/4, 1/2 or 3/4 of the period, rounded: 0, 16, 32 and 48 for a period of 64,
  // or 0, 11, 23 and 34 for 45.
  switch ((n >> 4) & 3) {
    case 0: gs.phase = 0; break;
    case 1: gs.phase = (p + 2) >> 2; break;
    case 2: gs.phase = (p + 1) >> 1; break;
    default: gs.phase = (3 * p + 2) >> 2; break;
  }
  const std::int32_t t = n & 15;
  // A threshold field of 0 means one unit less than the period, so that any remainder rounds up.
  // Other values count eighths of the period from -3/8 to 11/8: with period 64, field 4 gives 0, 8
  // gives 32 and 15 gives 88.
  gs.threshold = t == 0 ? p - 1 : (p * (t - 4) + 4) >> 3;
  gs.round_state = diagonal ? HintRound::kSuper45 : HintRound::kSuper;
}

void Normalise(std::int64_t dx, std::int64_t dy, std::int32_t (&out)[2]) {
  // Two coinciding points give no direction; the x axis stands in, so that the vector keeps unit
  // length and the division below is avoided.
  if (dx == 0 && dy == 0) {
    out[0] = kOne14;
    out[1] = 0;
    return;
  }
  const double length = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
  // The difference (3, 4) has length 5 and becomes (9830, 13107), that is 0.6 and 0.8 in 2.14.
  out[0] = static_cast<std::int32_t>(std::lround(static_cast<double>(dx) * kOne14 / length));
  out[1] = static_cast<std::int32_t>(std::lround(static_cast<double>(dy) * kOne14 / length));
}

// ---- Interpolation of untouched points (IUP), one axis of one contour

struct IupAxis {
  std::int32_t* c;        // current
  const std::int32_t* s;  // scaled originals
  const std::int32_t* o;  // reference coordinates
};

// Interpolates the untouched points strictly between the touched points p1
// and p2, going forward cyclically within the contour [start, end].
void InterpolateRange(const IupAxis& a, std::int32_t p1, std::int32_t p2, std::int32_t start,
                      std::int32_t end) {
  auto next = [&](std::int32_t i) { return i == end ? start : i + 1; };
  // Neighbouring touched points have nothing between them. The test also ends the case of a
  // contour of a single point, where p1, p2 and the next point are all the same.
  if (next(p1) == p2) return;
  std::int32_t lo = p1, hi = p2;
  // The ends are ordered by reference coordinate, not by their place in the contour, so the
  // comparisons and the interpolation below need one direction only.
  if (a.o[lo] > a.o[hi]) std::swap(lo, hi);
  const std::int64_t o_lo = a.o[lo], o_hi = a.o[hi];
  const std::int64_t s_lo = a.s[lo], s_hi = a.s[hi];
  const std::int64_t c_lo = a.c[lo], c_hi = a.c[hi];
  const std::int64_t d_lo = c_lo - s_lo, d_hi = c_hi - s_hi;
  const std::int64_t o_span = o_hi - o_lo, c_span = c_hi - c_lo;
  // Spans that do not fit in 15 bits go through a 16.16 ratio, smaller ones through a direct
  // multiply and divide with rounding. The two can differ in the last unit.
  const bool wide = std::llabs(o_span) > 32767 || std::llabs(c_span) > 32767;
  const std::int32_t ratio =
      wide && o_span != 0 ? mvk::fixed_div(static_cast<std::int32_t>(c_span), static_cast<std::int32_t>(o_span)) : 0;
  for (std::int32_t i = next(p1); i != p2; i = next(i)) {
    const std::int64_t s = a.s[i];
    std::int64_t v;
    // Equal references leave no span to divide by, so the points take over the displacement of p2.
    // This also handles a contour with one touched point, where p1 == p2: the whole contour shifts
    // with it.
    if (a.o[p1] == a.o[p2]) {
      v = s + (std::int64_t{a.c[p2]} - a.s[p2]);
    } else if (s <= s_lo) {
      v = s + d_lo;
    } else if (s >= s_hi) {
      v = s + d_hi;
    } else if (wide) {
      v = c_lo + mvk::fixed_mul(static_cast<std::int32_t>(a.o[i] - o_lo), ratio);
    } else {
      // Half the span is added so that the division rounds: with o_span 100 and c_span 128, a
      // point 50 above o_lo lands (50 + 6400) / 100 = 64 above c_lo.
      v = c_lo + (o_span / 2 + (a.o[i] - o_lo) * c_span) / o_span;
    }
    a.c[i] = Saturate(v);
  }
}

// Handles each contour on its own and writes current coordinates only. Touch flags are read but
// not set, so interpolated points still count as untouched afterwards.
bool InterpolateUntouched(Run& r, bool x_axis) {
  GlyphZone* z = r.zp[2];
  const std::uint8_t flag = x_axis ? 1 : 2;
  const bool scaled = r.g.use_scaled_originals;
  const IupAxis a{x_axis ? z->cx : z->cy, x_axis ? z->ox : z->oy,
                  scaled ? (x_axis ? z->ox : z->oy) : (x_axis ? z->fx : z->fy)};
  for (std::int32_t k = 0; k < z->contour_count; ++k) {
    const std::int32_t start = z->contour_start[k], end = z->contour_end[k];
    // The contour bounds index the point arrays directly in the loops below, so both are checked
    // against the point count first.
    if (!r.Valid(z, start) || !r.Valid(z, end)) return false;
    if (end < start) return r.Fail(kHintBadPoint);
    std::int32_t first = -1;
    for (std::int32_t i = start; i <= end; ++i)
      if (z->touched[i] & flag) {
        first = i;
        break;
      }
    // Without a touched point on this axis there is nothing to follow, and the contour stays where
    // it is.
    if (first < 0) continue;
    std::int32_t p = first;
    // Visits each pair of consecutive touched points, the pair across the contour's end included.
    // With a single touched point the inner search comes back to it, so the body runs once with p
    // == q.
    do {
      std::int32_t q = p == end ? start : p + 1;
      while (!(z->touched[q] & flag)) q = q == end ? start : q + 1;
      InterpolateRange(a, p, q, start, end);
      p = q;
    } while (p != first);
  }
  return true;
}

// ---- Skipping

// Moves past the matching ELSE (when stop_at_else) or EIF; false at the end.
bool SkipConditional(const std::uint8_t* code, std::int64_t& at, std::int64_t end, bool stop_at_else) {
  // Entered with the position just after the opening instruction, which counts as level 1. Nested
  // IFs raise the level, so their ELSE and EIF are passed over; on success the position is just
  // after the instruction found.
  std::int32_t level = 1;
  while (at < end) {
    const std::uint8_t op = code[at];
    const std::int64_t length = InstructionLength(code, at, end);
    if (length == 0) return false;
    at += length;
    if (op == 0x58) {
      ++level;
    } else if (op == 0x59) {
      if (--level == 0) return true;
    } else if (op == 0x1B && stop_at_else && level == 1) {
      return true;
    }
  }
  return false;
}

// The end of a definition body (the position of its ENDF); -1 without one.
std::int64_t FindEndf(const std::uint8_t* code, std::int64_t at, std::int64_t end) {
  // Returns the position of the ENDF itself, so that Define can take the body length from it and
  // then step past it. Walking by instruction length keeps a pushed 0x2D from ending the body.
  while (at < end) {
    if (code[at] == 0x2D) return at;
    const std::int64_t length = InstructionLength(code, at, end);
    if (length == 0) return -1;
    at += length;
  }
  return -1;
}

// Declared ahead because it and CallDefinition call each other. The source says which stored
// program the code lies in, so that Define can record a body as an offset into it.
void Interpret(Run& r, const std::uint8_t* code, std::int64_t end, HintingDefinition::Program source);

bool CallDefinition(Run& r, const HintingDefinition& d) {
  if (d.program == HintingDefinition::kUndefined) return r.Fail(kHintUndefinedFunction);
  // A call counts as an instruction of its own, so that loops of calls of
  // empty bodies spend the budget too.
  if (--r.budget < 0) return r.Fail(kHintInstructionBudget);
  // Failing at 0 allows kCallBudget - 1 nested calls. This bounds the native stack too, since each
  // call is a recursion of Interpret.
  if (--r.calls <= 0) return r.Fail(kHintCallDepth);
  // A definition holds a program and an offset rather than a pointer, so the address is looked up
  // at the time of the call. The recorded length leaves out the ENDF, and the body returns by
  // reaching its end.
  const std::uint8_t* program = r.g.programs[d.program];
  Interpret(r, program + d.offset, d.length, d.program);
  ++r.calls;
  return r.error == 0;
}

// ---- Instructions with more than a few lines

bool ShiftReference(Run& r, bool bit, GlyphZone*& zone, std::int32_t& point, std::int32_t& dx, std::int32_t& dy) {
  // An odd opcode takes rp1 in zp0, an even one rp2 in zp1. The displacement is the point's
  // current minus its scaled original position, measured along pv and then split along fv. Zone
  // and point are handed back so that SHC and SHZ can leave the reference itself alone.
  zone = bit ? r.zp[0] : r.zp[1];
  point = bit ? r.rp[1] : r.rp[2];
  if (!r.Valid(zone, point)) return false;
  const std::int32_t d = r.Project(std::int64_t{zone->cx[point]} - zone->ox[point],
                                   std::int64_t{zone->cy[point]} - zone->oy[point]);
  dx = r.fv[0] != 0 ? r.Along(d, r.fv[0]) : 0;
  dy = r.fv[1] != 0 ? r.Along(d, r.fv[1]) : 0;
  return true;
}

// Takes ready-made axis shifts, unlike Move, which derives them from a distance along pv. SHZ
// passes touch = false, so a later IUP still treats the shifted points as untouched.
void ShiftPoint(Run& r, GlyphZone* z, std::int32_t p, std::int32_t dx, std::int32_t dy, bool touch) {
  if (r.fv[0] != 0) {
    z->cx[p] = Wrap(std::int64_t{z->cx[p]} + dx);
    if (touch) z->touched[p] |= 1;
  }
  if (r.fv[1] != 0) {
    z->cy[p] = Wrap(std::int64_t{z->cy[p]} + dy);
    if (touch) z->touched[p] |= 2;
  }
}

// Call this before popping the points. The loop variable is reset at once and so applies to one
// instruction; a count of 0 is accepted and affects no point.
bool LoopCount(Run& r, std::int32_t& count) {
  count = r.loop;
  r.loop = 1;
  if (count < 0) return r.Fail(kHintStackUnderflow);
  return true;
}

// Shared by DELTAP and DELTAC: the list holds pairs of an argument and a point or CVT index. The
// argument's high part names the size at which it applies and its low four bits name the amount.
bool Delta(Run& r, std::int32_t base_offset, bool points) {
  if (!r.Need(1)) return false;
  const std::int32_t n = r.Pop();
  // The count is compared with the stack in 64 bits before 2·n is formed in 32 bits.
  if (n < 0 || (n & 0x40000000) || std::int64_t{n} * 2 > r.sp) return r.Fail(kHintStackUnderflow);
  // All pairs are taken off at once and then read in place above the new top, which works because
  // nothing below pushes.
  r.sp -= 2 * n;
  const std::int32_t* values = r.g.stack + r.sp;
  // An argument can name one of 16 sizes, counted from delta_base plus the opcode's offset. At 12
  // ppem with delta_base 9 and offset 0, relative is 3 and target 48, so arguments from 0x30 to
  // 0x3F apply.
  const std::int64_t relative = std::int64_t{r.Ppem()} - r.gs.delta_base - base_offset;
  if (relative > 15) return true;
  const std::int64_t target = relative * 16;
  const std::int32_t count = 2 * n;
  // A coarse search for the first pair that can apply, then a walk
  // upwards: argument lists are expected in ascending order.
  std::int32_t k = n, step = k & ~1, position = 0;
  if (step >= 3) {
    for (;;) {
      // step is even, so position keeps pointing at an argument and not at an index. The strict
      // comparison stops short of the first matching pair, so that several exceptions for the same
      // size are all applied.
      if (position + step < count && (values[position + step] & ~15) < target) position += step;
      if (k <= 7) break;
      k /= 2;
      step = k & ~1;
    }
  }
  for (std::int32_t i = position; i + 1 < count; i += 2) {
    const std::int32_t argument = values[i];
    const std::int32_t masked = argument & ~15;
    // Relies on the ascending order: once a larger size appears, no later pair can match.
    if (masked > target) break;
    if (masked != target) continue;
    const std::int32_t index = values[i + 1];
    // The low four bits skip zero: 0 to 7 mean -8 to -1 steps and 8 to 15 mean 1 to 8. A step is 1
    // / 2^delta_shift pixel, so argument 0x38 with a shift of 3 gives 64 >> 3 = 8, an eighth of a
    // pixel.
    std::int32_t step_count = (argument & 15) - 7;
    if (!(argument & 8)) --step_count;
    const std::int32_t amount = (step_count * 64) >> r.gs.delta_shift;
    if (points) {
      if (!r.Valid(r.zp[0], index)) return false;
      r.Move(r.zp[0], index, amount);
    } else {
      if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(r.g.cvt_count))
        return r.Fail(kHintBadCvt);
      // CVT entries are stored without the pixel ratio, so the amount is divided by it; Cvt
      // multiplies it back on reading.
      r.g.cvt[index] = Wrap(std::int64_t{r.g.cvt[index]} + (r.plain_access ? amount : mvk::fixed_div(amount, r.Ratio())));
    }
  }
  return true;
}

bool Intersect(Run& r) {
  if (!r.Need(5)) return false;
  // Declarators are evaluated from left to right, so the pops come off in the order written. The
  // handlers below rely on this too, and reordering such a line would swap operands.
  const std::int32_t b1 = r.Pop(), b0 = r.Pop(), a1 = r.Pop(), a0 = r.Pop(), p = r.Pop();
  GlyphZone *zb = r.zp[0], *za = r.zp[1], *zp = r.zp[2];
  if (!r.Valid(zb, b0) || !r.Valid(zb, b1) || !r.Valid(za, a0) || !r.Valid(za, a1) || !r.Valid(zp, p))
    return false;
  const std::int64_t a0x = za->cx[a0], a0y = za->cy[a0], b0x = zb->cx[b0], b0y = zb->cy[b0];
  const std::int64_t ax = za->cx[a1] - a0x, ay = za->cy[a1] - a0y;
  const std::int64_t bx = zb->cx[b1] - b0x, by = zb->cy[b1] - b0y;
  std::int64_t x, y;
  // A horizontal line and a vertical one cross at coordinates that can be read off exactly, with
  // no division.
  if (by == 0 && ax == 0) {
    x = a0x, y = b0y;
  } else if (bx == 0 && ay == 0) {
    x = b0x, y = a0y;
  } else {
    // The crossing lies at a0 + (ax, ay)·num / den. For line a from (0, 0) to (128, 128) and line
    // b along y = 64, den is -128 and num is -64, so the point is (64, 64).
    std::int64_t num, den;
    if (by == 0) {
      den = -ay, num = a0y - b0y;
    } else if (bx == 0) {
      den = -ax, num = a0x - b0x;
    } else if (std::abs(static_cast<std::int16_t>(bx)) < std::abs(static_cast<std::int16_t>(by))) {
      den = ax - MulDivRound(ay, bx, by);
      num = b0x + MulDivRound(a0y - b0y, bx, by) - a0x;
    } else {
      den = MulDivRound(ax, by, bx) - ay;
      num = a0y - b0y - MulDivRound(a0x - b0x, by, bx);
    }
    // The zero test is made on the narrowed value because that is the divisor used below.
    const auto num16 = static_cast<std::int16_t>(num), den16 = static_cast<std::int16_t>(den);
    if (den16 == 0) {
      // Parallel: the mean of the two midpoints.
      const std::int64_t mbx = b0x + (bx >> 1), mby = b0y + (by >> 1);
      const std::int64_t max = a0x + (ax >> 1), may = a0y + (ay >> 1);
      x = (mbx + max) >> 1, y = (mby + may) >> 1;
    } else {
      x = a0x + MulDivRound(ax, num16, den16);
      y = a0y + MulDivRound(ay, num16, den16);
    }
  }
  zp->cx[p] = Saturate(x);
  zp->cy[p] = Saturate(y);
  // Marked on both axes whatever the freedom vector, because the point is placed outright and not
  // moved along fv.
  zp->touched[p] |= 3;
  return true;
}

bool Interpolate(Run& r) {
  std::int32_t count;
  if (!LoopCount(r, count)) return false;
  GlyphZone *z0 = r.zp[0], *z1 = r.zp[1], *z2 = r.zp[2];
  const std::int32_t p1 = r.rp[1], p2 = r.rp[2];
  if (!r.Valid(z0, p1) || !r.Valid(z1, p2)) return false;
  // One twilight point forces scaled originals for all, since distances in font units and in
  // pixels cannot be mixed in one ratio.
  const bool scaled = r.g.use_scaled_originals || r.IsTwilight(z0) || r.IsTwilight(z1) || r.IsTwilight(z2);
  // Original positions along the dual vector: scaled, or font units as
  // they are (only their ratios matter).
  auto original = [&](const GlyphZone* z, std::int32_t p) {
    return scaled ? r.DualProject(z->ox[p], z->oy[p]) : r.DualProject(z->fx[p], z->fy[p]);
  };
  // The reference positions are taken before any point moves, so the results hold even if a
  // reference point is itself in the list.
  const std::int32_t org_base = original(z0, p1);
  const std::int32_t old_range = Wrap(std::int64_t{original(z1, p2)} - org_base);
  const std::int32_t cur_base = r.CurrentProjection(z0, p1);
  const std::int32_t cur_range = Wrap(std::int64_t{r.CurrentProjection(z1, p2)} - cur_base);
  if (!r.Need(count)) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t p = r.Pop();
    if (!r.Valid(z2, p)) return false;
    const std::int32_t org_dist = Wrap(std::int64_t{original(z2, p)} - org_base);
    const std::int32_t cur_dist = Wrap(std::int64_t{r.CurrentProjection(z2, p)} - cur_base);
    std::int32_t new_dist;
    if (old_range != 0) {
      // Keeps the point's relative place between the references: with an original range of 200, a
      // current range of 256 and an original distance of 50, the new distance is 64. Points
      // outside the range are extrapolated by the same formula.
      new_dist = MulDivRound(org_dist, cur_range, old_range);
    } else {
      // With coinciding references there is no ratio, so the point keeps its original distance
      // from p1. That distance must be in pixels, hence the call when the originals are font
      // units.
      new_dist = scaled ? org_dist : r.OriginalDistance(z0, p1, z2, p);
    }
    r.Move(z2, p, Wrap(std::int64_t{new_dist} - cur_dist));
  }
  return true;
}

bool MoveDirectRelative(Run& r, std::uint8_t op) {
  if (!r.Need(1)) return false;
  const std::int32_t p = r.Pop();
  GlyphZone *z0 = r.zp[0], *z1 = r.zp[1];
  if (!r.Valid(z1, p) || !r.Valid(z0, r.rp[0])) return false;
  std::int32_t d0 = r.OriginalDistance(z0, r.rp[0], z1, p);
  const std::int32_t sw = r.SingleWidth();
  // A cut-in of 0 turns the single width off. Otherwise a distance close enough to it is replaced
  // by it, with the sign of the original distance.
  if (r.gs.single_width_cut_in != 0 && std::llabs(std::int64_t{d0} - sw) < r.gs.single_width_cut_in)
    d0 = d0 >= 0 ? sw : Wrap(-std::int64_t{sw});
  std::int32_t d = op & 0x04 ? r.Round(d0) : d0;
  // Applied after rounding, so that a stem rounded away is restored: with a minimum of 64, a
  // distance of 20 rounds to 0 and comes out as 64. The side is taken from d0, since the rounded
  // value may be 0 and has then lost its sign.
  if (op & 0x08) {
    if (d0 >= 0)
      d = std::max(d, r.gs.minimum_distance);
    else
      d = std::min(d, Wrap(-std::int64_t{r.gs.minimum_distance}));
  }
  const std::int32_t current = r.Project(std::int64_t{z1->cx[p]} - z0->cx[r.rp[0]],
                                         std::int64_t{z1->cy[p]} - z0->cy[r.rp[0]]);
  r.Move(z1, p, Wrap(std::int64_t{d} - current));
  // rp1 takes the old rp0, so this must come before rp0 is replaced.
  r.rp[1] = r.rp[0];
  r.rp[2] = p;
  if (op & 0x10) r.rp[0] = p;
  return true;
}

bool MoveIndirectRelative(Run& r, std::uint8_t op) {
  if (!r.Need(2)) return false;
  const std::int32_t n = r.Pop(), p = r.Pop();
  GlyphZone *z0 = r.zp[0], *z1 = r.zp[1];
  if (static_cast<std::uint32_t>(n) >= static_cast<std::uint32_t>(r.g.cvt_count)) return r.Fail(kHintBadCvt);
  if (!r.Valid(z1, p) || !r.Valid(z0, r.rp[0])) return false;
  const std::int32_t rp0 = r.rp[0];
  r.rp[1] = rp0;
  r.rp[2] = p;
  std::int32_t v = r.Cvt(n);
  const std::int32_t sw = r.SingleWidth();
  if (r.gs.single_width_cut_in != 0 && std::llabs(std::int64_t{v} - sw) < r.gs.single_width_cut_in)
    v = v >= 0 ? sw : Wrap(-std::int64_t{sw});
  // A twilight point has no position of its own yet, so it is created at rp0 plus the CVT distance
  // along pv. This has to precede the measurement of d0 and of the current distance, which both
  // read it.
  if (r.IsTwilight(z1)) {
    z1->ox[p] = Wrap(z0->ox[rp0] + Mul14(v, r.pv[0]));
    z1->oy[p] = Wrap(z0->oy[rp0] + Mul14(v, r.pv[1]));
    z1->cx[p] = z1->ox[p];
    z1->cy[p] = z1->oy[p];
  }
  const std::int32_t d0 = r.DualProject(std::int64_t{z1->ox[p]} - z0->ox[rp0], std::int64_t{z1->oy[p]} - z0->oy[rp0]);
  // Gives the CVT distance the direction of the outline, so one entry serves both ways. It comes
  // before the cut-in test, where 100 against -100 would otherwise look 200 apart.
  if (r.gs.auto_flip && ((v >= 0) != (d0 >= 0))) v = Wrap(-std::int64_t{v});
  if (op & 0x04) {
    // The CVT value holds only while it is near the outline. With a cut-in of 68 and v = 128, an
    // original distance of 100 keeps 128, while one of 40 is 88 away and replaces it. Without the
    // rounding bit the CVT value is taken as it is.
    if (std::abs(std::int64_t{v} - d0) > r.gs.control_value_cut_in) v = d0;
    v = r.Round(v);
  }
  if (op & 0x08) {
    if (d0 >= 0)
      v = std::max(v, r.gs.minimum_distance);
    else
      v = std::min(v, Wrap(-std::int64_t{r.gs.minimum_distance}));
  }
  const std::int32_t current = r.Project(std::int64_t{z1->cx[p]} - z0->cx[rp0], std::int64_t{z1->cy[p]} - z0->cy[rp0]);
  r.Move(z1, p, Wrap(std::int64_t{v} - current));
  if (op & 0x10) r.rp[0] = p;
  return true;
}

bool SetVectorToLine(Run& r, std::uint8_t op, bool freedom) {
  if (!r.Need(2)) return false;
  const std::int32_t first = r.Pop(), second = r.Pop();
  GlyphZone *z2 = r.zp[2], *z1 = r.zp[1];
  if (!r.Valid(z2, first) || !r.Valid(z1, second)) return false;
  std::int64_t dx = std::int64_t{z1->cx[second]} - z2->cx[first];
  std::int64_t dy = std::int64_t{z1->cy[second]} - z2->cy[first];
  // An odd opcode asks for the perpendicular, a quarter turn counterclockwise: (64, 0) becomes (0,
  // 64).
  if (op & 1) {
    const std::int64_t t = dx;
    dx = -dy;
    dy = t;
  }
  if (freedom) {
    Normalise(dx, dy, r.fv);
    r.UpdateDotProduct();
    return true;
  }
  Normalise(dx, dy, r.pv);
  // These two opcodes keep separate measures: pv from the current positions, dv from the same two
  // points in the original outline, turned in the same way.
  if (op == 0x86 || op == 0x87) {
    std::int64_t ox = std::int64_t{z1->ox[second]} - z2->ox[first];
    std::int64_t oy = std::int64_t{z1->oy[second]} - z2->oy[first];
    if (op & 1) {
      const std::int64_t t = ox;
      ox = -oy;
      oy = t;
    }
    Normalise(ox, oy, r.dv);
  } else {
    r.dv[0] = r.pv[0];
    r.dv[1] = r.pv[1];
  }
  r.ProjectionChanged();
  return true;
}

// A glyph program may use either zone. The control program has just the twilight zone, as no glyph
// is loaded then, and the font program has neither.
bool AllowedOnZone(Run& r, const GlyphZone* z) {
  if (r.g.program == HintingProgram::kGlyph) return true;
  if (r.g.program == HintingProgram::kControlValue && r.IsTwilight(z)) return true;
  return r.Fail(kHintWrongProgram);
}

bool Define(Run& r, const std::uint8_t* code, std::int64_t& at, std::int64_t end,
            HintingDefinition::Program source, bool instruction) {
  // Both tests matter: a glyph program has no stored source, but a font program function called
  // from a glyph does have one, and there control_program is what refuses the definition.
  if (r.g.control_program == false || source == HintingDefinition::kUndefined)
    return r.Fail(instruction ? kHintIdefInGlyph : kHintFdefInGlyph);
  if (!r.Need(1)) return false;
  const std::int32_t n = r.Pop();
  HintingDefinition* d = nullptr;
  if (instruction) {
    if (static_cast<std::uint32_t>(n) >= 256) return r.Fail(kHintBadIdefOpcode);
    // Defining an opcode again reuses its entry, so the table grows by distinct opcodes only.
    for (std::int32_t i = 0; i < r.g.instruction_count; ++i)
      if (r.g.instructions[i].opcode == n) d = &r.g.instructions[i];
    if (!d) {
      if (r.g.instruction_count >= r.g.instruction_capacity) return r.Fail(kHintTooManyIdefs);
      d = &r.g.instructions[r.g.instruction_count++];
    }
  } else {
    if (static_cast<std::uint32_t>(n) >= static_cast<std::uint32_t>(r.g.function_count))
      return r.Fail(kHintBadFunction);
    d = &r.g.functions[n];
  }
  const std::int64_t body_end = FindEndf(code, at, end);
  if (body_end < 0) return r.Fail(kHintMissingEndf);
  const std::uint8_t* program = r.g.programs[source];
  // code may be the start of a called body and not of the program, so the offset is taken from the
  // pointers rather than from at.
  d->offset = static_cast<std::int32_t>(code + at - program);
  d->length = static_cast<std::uint16_t>(std::min<std::int64_t>(body_end - at, 0xFFFF));
  d->program = source;
  d->opcode = static_cast<std::uint8_t>(n);
  // Continues after the ENDF: defining a body does not run it.
  at = body_end + 1;
  return true;
}

// ---- The dispatch loop

void Interpret(Run& r, const std::uint8_t* code, std::int64_t end, HintingDefinition::Program source) {
  // Runs code[0, end) until its end or the first error. Handlers report trouble through Fail and
  // leave their case; the loop condition then stops this level and, through the shared Run, each
  // level above it.
  HintingGlobals& g = r.g;
  HintingGraphicsState& gs = r.gs;
  std::int64_t at = 0;
  while (at < end && r.error == 0) {
    // The budget is shared by all nested levels, so recursion cannot renew it.
    if (--r.budget < 0) {
      r.Fail(kHintInstructionBudget);
      return;
    }
    // Position of the opcode itself: jump offsets and push lengths count from here, while at has
    // already moved on.
    const std::int64_t here = at;
    const std::uint8_t op = code[at++];
    switch (op) {
      case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: {
        // SVTCA, SPVTCA, SFVTCA: bit 0 set = x axis.
        const std::int32_t v[2] = {op & 1 ? kOne14 : 0, op & 1 ? 0 : kOne14};
        // Opcodes 0 to 3 set the projection and dual vectors, and opcodes 0, 1, 4 and 5 the
        // freedom vector, so 0 and 1 set all three.
        if (op < 4) {
          r.pv[0] = r.dv[0] = v[0];
          r.pv[1] = r.dv[1] = v[1];
        }
        if (op < 2 || op >= 4) {
          r.fv[0] = v[0];
          r.fv[1] = v[1];
        }
        r.ProjectionChanged();
        break;
      }
      case 0x06: case 0x07: SetVectorToLine(r, op, false); break;
      case 0x08: case 0x09: SetVectorToLine(r, op, true); break;
      case 0x0A: case 0x0B: {  // SPVFS, SFVFS: 2.14 values, not normalised
        if (!r.Need(2)) break;
        const std::int32_t y = static_cast<std::int16_t>(r.Pop()), x = static_cast<std::int16_t>(r.Pop());
        if (op == 0x0A) {
          r.pv[0] = r.dv[0] = x;
          r.pv[1] = r.dv[1] = y;
        } else {
          r.fv[0] = x;
          r.fv[1] = y;
        }
        r.ProjectionChanged();
        break;
      }
      case 0x0C: case 0x0D:  // GPV, GFV
        if (!r.Room(2)) break;
        r.Push(op == 0x0C ? r.pv[0] : r.fv[0]);
        r.Push(op == 0x0C ? r.pv[1] : r.fv[1]);
        break;
      case 0x0E:  // SFVTPV
        r.fv[0] = r.pv[0];
        r.fv[1] = r.pv[1];
        // The vectors are now equal and a unit vector's product with itself is 1.0. pv has not
        // changed, so the cached ratio stays valid.
        r.fdotp = kOne14;
        break;
      case 0x0F: Intersect(r); break;
      case 0x10: case 0x11: case 0x12:  // SRP0-2
        if (r.Need(1)) r.rp[op - 0x10] = r.Pop();
        break;
      case 0x13: case 0x14: case 0x15: case 0x16: {  // SZP0-2, SZPS
        if (!r.Need(1)) break;
        const std::int32_t zone = r.Pop();
        if (zone != 0 && zone != 1) {
          r.Fail(kHintBadZone);
          break;
        }
        if (op == 0x16)
          r.zp[0] = r.zp[1] = r.zp[2] = &r.zones[zone];
        else
          r.zp[op - 0x13] = &r.zones[zone];
        break;
      }
      case 0x17: if (r.Need(1)) r.loop = r.Pop(); break;  // SLOOP
      case 0x18: gs.round_state = HintRound::kToGrid; break;
      case 0x19: gs.round_state = HintRound::kToHalfGrid; break;
      case 0x1A: if (r.Need(1)) gs.minimum_distance = r.Pop(); break;
      case 0x1B:  // ELSE reached by execution: skip to EIF
        if (!SkipConditional(code, at, end, false)) r.Fail(kHintMissingEif);
        break;
      case 0x1C: case 0x78: case 0x79: {  // JMPR, JROT, JROF
        std::int32_t offset, condition = 1;
        if (op == 0x1C) {
          if (!r.Need(1)) break;
          offset = r.Pop();
        } else {
          if (!r.Need(2)) break;
          condition = r.Pop();
          offset = r.Pop();
          if (op == 0x79) condition = condition == 0;
        }
        if (!condition) break;
        // Only jumps that are taken count.
        if (--r.jumps <= 0) {
          r.Fail(kHintJumpBudget);
          break;
        }
        // The offset counts from the jump instruction, within the current code. A target at or
        // past the end simply finishes this level; one before the start is an error.
        const std::int64_t target = here + offset;
        if (target < 0) {
          r.Fail(kHintBadJump);
          break;
        }
        at = target;
        break;
      }
      case 0x1D: if (r.Need(1)) gs.control_value_cut_in = r.Pop(); break;
      case 0x1E: if (r.Need(1)) gs.single_width_cut_in = r.Pop(); break;
      case 0x1F:  // SSW: font units
        if (!r.Need(1)) break;
        // The font-unit value is kept beside the scaled one so that Execute can scale it again at
        // another size.
        gs.single_width_font_units = static_cast<std::int16_t>(r.Pop());
        gs.single_width = g.cvt_scaler.Scale(gs.single_width_font_units);
        break;
      case 0x20:  // DUP
        if (r.Need(1) && r.Room(1)) r.Push(g.stack[r.sp - 1]);
        break;
      case 0x21: if (r.Need(1)) r.Pop(); break;
      case 0x22: r.sp = 0; break;
      case 0x23:  // SWAP
        if (r.Need(2)) std::swap(g.stack[r.sp - 1], g.stack[r.sp - 2]);
        break;
      case 0x24: if (r.Room(1)) r.Push(r.sp); break;
      case 0x25: case 0x26: {  // CINDEX, MINDEX
        if (!r.Need(1)) break;
        const std::int32_t k = r.Pop();
        if (k < 0 || k > r.sp) {
          r.Fail(kHintStackUnderflow);
          break;
        }
        // An index of 0 names the popped operand itself, which goes back on the stack.
        if (k == 0) {  // the value just taken off
          r.Push(k);
          break;
        }
        const std::int32_t value = g.stack[r.sp - k];
        if (op == 0x26) {
          // Closes the gap and puts the value on top: with 10 20 30 and k = 3 the stack becomes 20
          // 30 10. CINDEX would leave 10 20 30 10.
          std::memmove(g.stack + r.sp - k, g.stack + r.sp - k + 1, sizeof(std::int32_t) * (k - 1));
          g.stack[r.sp - 1] = value;
        } else {
          r.Push(value);
        }
        break;
      }
      case 0x27: {  // ALIGNPTS
        if (!r.Need(2)) break;
        const std::int32_t p1 = r.Pop(), p2 = r.Pop();
        GlyphZone *z1 = r.zp[1], *z0 = r.zp[0];
        if (!r.Valid(z1, p1) || !r.Valid(z0, p2)) break;
        const std::int32_t d = r.Project(std::int64_t{z1->cx[p1]} - z0->cx[p2], std::int64_t{z1->cy[p1]} - z0->cy[p2]);
        // The two moves add up to the whole distance even when it is odd: 65 splits into 32 for p2
        // and -33 for p1, and both end at the same projection.
        r.Move(z0, p2, d >> 1);
        r.Move(z1, p1, Wrap(std::int64_t{d >> 1} - d));
        break;
      }
      case 0x28: {  // the advance width before hinting
        if (g.program != HintingProgram::kGlyph) {
          r.Fail(kHintNotInGlyph);
          break;
        }
        const GlyphZone& z = r.zones[1];
        const std::int32_t n = z.point_count - 4;
        if (n < 0) {
          r.Fail(kHintBadPoint);
          break;
        }
        if (r.Room(1)) r.Push(Wrap(std::int64_t{z.ox[n + 1]} - z.ox[n]));
        break;
      }
      case 0x29: {  // UTP
        if (!r.Need(1)) break;
        const std::int32_t p = r.Pop();
        if (!r.Valid(r.zp[0], p)) break;
        // Clears the flags just for the axes fv acts on, mirroring Move, so a later IUP
        // interpolates the point there again.
        if (r.fv[0] != 0) r.zp[0]->touched[p] &= ~1;
        if (r.fv[1] != 0) r.zp[0]->touched[p] &= ~2;
        break;
      }
      case 0x2A: case 0x2B: {  // LOOPCALL, CALL
        if (!r.Need(op == 0x2A ? 2 : 1)) break;
        const std::int32_t f = r.Pop();
        const std::int32_t count = op == 0x2A ? r.Pop() : 1;
        if (static_cast<std::uint32_t>(f) >= static_cast<std::uint32_t>(g.function_count)) {
          r.Fail(kHintBadFunction);
          break;
        }
        // A copy, because the body may redefine the same function; the remaining rounds then still
        // run the original. A count of 0 or less runs nothing.
        const HintingDefinition d = g.functions[f];
        if (d.program == HintingDefinition::kUndefined) {
          r.Fail(kHintUndefinedFunction);
          break;
        }
        for (std::int32_t i = 0; i < count; ++i)
          if (!CallDefinition(r, d)) break;
        break;
      }
      case 0x2C: Define(r, code, at, end, source, false); break;
      // Define steps past each ENDF and bodies exclude theirs, so one reached here belongs to no
      // definition.
      case 0x2D: case 0x7B: r.Fail(kHintInvalidOpcode); break;
      case 0x2E: case 0x2F: {  // MDAP
        if (!r.Need(1)) break;
        const std::int32_t p = r.Pop();
        GlyphZone* z = r.zp[0];
        if (!r.Valid(z, p)) break;
        std::int32_t d = 0;
        if (op & 1) {
          const std::int32_t position = r.CurrentProjection(z, p);
          d = Wrap(std::int64_t{r.Round(position)} - position);
        }
        r.Move(z, p, d);
        r.rp[0] = r.rp[1] = p;
        break;
      }
      case 0x30: case 0x31:  // IUP: y, x
        if (AllowedOnZone(r, r.zp[2])) InterpolateUntouched(r, op == 0x31);
        break;
      case 0x32: case 0x33: {  // SHP
        GlyphZone* ref;
        std::int32_t rp, dx, dy, count;
        // The displacement is computed once, before any point moves, so it stays the same even if
        // the reference is among the points.
        if (!ShiftReference(r, op & 1, ref, rp, dx, dy) || !LoopCount(r, count) || !r.Need(count)) break;
        for (std::int32_t i = 0; i < count; ++i) {
          const std::int32_t p = r.Pop();
          if (!r.Valid(r.zp[2], p)) break;
          ShiftPoint(r, r.zp[2], p, dx, dy, true);
        }
        break;
      }
      case 0x34: case 0x35: {  // SHC
        if (!r.Need(1)) break;
        const std::int32_t c = r.Pop();
        GlyphZone* z = r.zp[2];
        if (!AllowedOnZone(r, z)) break;
        if (static_cast<std::uint32_t>(c) >= static_cast<std::uint32_t>(z->contour_count)) {
          r.Fail(kHintBadContour);
          break;
        }
        GlyphZone* ref;
        std::int32_t rp, dx, dy;
        if (!ShiftReference(r, op & 1, ref, rp, dx, dy)) break;
        const std::int32_t start = z->contour_start[c], last = z->contour_end[c];
        if (!r.Valid(z, start) || !r.Valid(z, last)) break;
        // The reference already carries this displacement and would receive it twice.
        for (std::int32_t p = start; p <= last; ++p)
          if (!(ref == z && p == rp)) ShiftPoint(r, z, p, dx, dy, true);
        break;
      }
      case 0x36: case 0x37: {  // SHZ
        if (!r.Need(1)) break;
        const std::int32_t zone = r.Pop();
        if (zone != 0 && zone != 1) {
          r.Fail(kHintBadZone);
          break;
        }
        GlyphZone* z = &r.zones[zone];
        if (!AllowedOnZone(r, z)) break;
        GlyphZone* ref;
        std::int32_t rp, dx, dy;
        if (!ShiftReference(r, op & 1, ref, rp, dx, dy)) break;
        if (z->contour_count <= 0) break;
        // Covers the points from the first contour to the last; points after the last contour's
        // end are not shifted.
        const std::int32_t start = z->contour_start[0], last = z->contour_end[z->contour_count - 1];
        if (!r.Valid(z, start) || !r.Valid(z, last)) break;
        for (std::int32_t p = start; p <= last; ++p)
          if (!(ref == z && p == rp)) ShiftPoint(r, z, p, dx, dy, false);
        break;
      }
      case 0x38: {  // SHPIX
        if (!r.Need(1)) break;
        const std::int32_t d = r.Pop();
        std::int32_t count;
        if (!LoopCount(r, count) || !r.Need(count)) break;
        // The amount is applied straight along fv, without pv, and scaled per axis for non-square
        // pixels.
        const std::int32_t dx = mvk::fixed_mul(Wrap(Mul14(d, r.fv[0])), g.x_ratio);
        const std::int32_t dy = mvk::fixed_mul(Wrap(Mul14(d, r.fv[1])), g.y_ratio);
        for (std::int32_t i = 0; i < count; ++i) {
          const std::int32_t p = r.Pop();
          if (!r.Valid(r.zp[2], p)) break;
          ShiftPoint(r, r.zp[2], p, dx, dy, true);
        }
        break;
      }
      case 0x39: Interpolate(r); break;
      case 0x3A: case 0x3B: {  // MSIRP
        if (!r.Need(2)) break;
        const std::int32_t d = r.Pop(), p = r.Pop();
        GlyphZone *z0 = r.zp[0], *z1 = r.zp[1];
        const std::int32_t rp0 = r.rp[0];
        if (!r.Valid(z1, p) || !r.Valid(z0, rp0)) break;
        // As in MoveIndirectRelative, a twilight point is first created at distance d from rp0,
        // and its position is then measured.
        if (r.IsTwilight(z1)) {
          z1->ox[p] = Wrap(z0->ox[rp0] + Mul14(d, r.pv[0]));
          z1->oy[p] = Wrap(z0->oy[rp0] + Mul14(d, r.pv[1]));
          z1->cx[p] = z1->ox[p];
          z1->cy[p] = z1->oy[p];
        }
        const std::int32_t current =
            r.Project(std::int64_t{z1->cx[p]} - z0->cx[rp0], std::int64_t{z1->cy[p]} - z0->cy[rp0]);
        r.Move(z1, p, Wrap(std::int64_t{d} - current));
        r.rp[1] = rp0;
        r.rp[2] = p;
        if (op & 1) r.rp[0] = p;
        break;
      }
      case 0x3C: {  // ALIGNRP
        std::int32_t count;
        GlyphZone *z0 = r.zp[0], *z1 = r.zp[1];
        if (!LoopCount(r, count) || !r.Valid(z0, r.rp[0]) || !r.Need(count)) break;
        for (std::int32_t i = 0; i < count; ++i) {
          const std::int32_t p = r.Pop();
          if (!r.Valid(z1, p)) break;
          const std::int32_t d = r.Project(std::int64_t{z1->cx[p]} - z0->cx[r.rp[0]],
                                           std::int64_t{z1->cy[p]} - z0->cy[r.rp[0]]);
          r.Move(z1, p, Wrap(-std::int64_t{d}));
        }
        break;
      }
      case 0x3D: gs.round_state = HintRound::kToDoubleGrid; break;
      case 0x3E: case 0x3F: {  // MIAP
        if (!r.Need(2)) break;
        const std::int32_t n = r.Pop(), p = r.Pop();
        GlyphZone* z = r.zp[0];
        if (static_cast<std::uint32_t>(n) >= static_cast<std::uint32_t>(g.cvt_count)) {
          r.Fail(kHintBadCvt);
          break;
        }
        if (!r.Valid(z, p)) break;
        std::int32_t distance = r.Cvt(n);
        // Both the original and the current position come from the CVT distance, so the twilight
        // point exists before it is measured and its later displacement starts at zero.
        if (r.IsTwilight(z)) {
          z->ox[p] = z->cx[p] = Wrap(Mul14(distance, r.pv[0]));
          z->oy[p] = z->cy[p] = Wrap(Mul14(distance, r.pv[1]));
        }
        const std::int32_t position = r.CurrentProjection(z, p);
        if (op & 1) {
          if (std::abs(std::int64_t{distance} - position) > gs.control_value_cut_in) distance = position;
          distance = r.Round(distance);
        }
        r.Move(z, p, Wrap(std::int64_t{distance} - position));
        r.rp[0] = r.rp[1] = p;
        break;
      }
      case 0x40: case 0x41: case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5:
      case 0xB6: case 0xB7: case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD:
      case 0xBE: case 0xBF: {  // NPUSHB, NPUSHW, PUSHB, PUSHW
        // Checks the whole instruction, data included, before a byte of it is read.
        const std::int64_t length = InstructionLength(code, here, end);
        if (length == 0) {
          r.Fail(kHintTruncated);
          break;
        }
        const bool words = op == 0x41 || op >= 0xB8;
        std::int64_t from = here + 1;
        if (op == 0x40 || op == 0x41) ++from;
        // Derived from the checked length: 0x41 with count 2 is 6 bytes long and its data starts 2
        // in, so (6 - 2) / 2 = 2 words.
        const std::int32_t count = static_cast<std::int32_t>((here + length - from) / (words ? 2 : 1));
        if (!r.Room(count)) break;
        for (std::int32_t i = 0; i < count; ++i) {
          // Words are big-endian and signed, so FF C0 pushes -64; bytes are unsigned.
          if (words)
            r.Push(static_cast<std::int16_t>(code[from + 2 * i] << 8 | code[from + 2 * i + 1]));
          else
            r.Push(code[from + i]);
        }
        at = here + length;
        break;
      }
      case 0x42: {  // WS
        if (!r.Need(2)) break;
        const std::int32_t value = r.Pop(), index = r.Pop();
        if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(g.storage_count)) {
          r.Fail(kHintBadStorage);
          break;
        }
        g.storage[index] = value;
        break;
      }
      case 0x43: {  // RS
        if (!r.Need(1)) break;
        const std::int32_t index = r.Pop();
        if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(g.storage_count)) {
          r.Fail(kHintBadStorage);
          break;
        }
        r.Push(g.storage[index]);
        break;
      }
      case 0x44: case 0x70: {  // WCVTP, WCVTF
        if (!r.Need(2)) break;
        std::int32_t value = r.Pop();
        const std::int32_t index = r.Pop();
        if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(g.cvt_count)) {
          r.Fail(kHintBadCvt);
          break;
        }
        if (op == 0x70) {
          value = g.cvt_scaler.Scale(value);
        } else if (!r.plain_access &&
                   !(r.pv[0] != 0 && r.pv[1] != 0 && r.fv[0] != 0 && r.fv[1] != 0 && !r.ratio_valid)) {
          // The inverse of what Cvt does on reading, so a value written and read along the same
          // vector comes back apart from rounding.
          value = mvk::fixed_div(value, r.Ratio());
        }
        g.cvt[index] = value;
        break;
      }
      case 0x45: {  // RCVT
        if (!r.Need(1)) break;
        const std::int32_t index = r.Pop();
        if (g.cvt_count == 0 ||
            static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(g.cvt_capacity)) {
          r.Fail(kHintBadCvt);
          break;
        }
        r.Push(r.Cvt(index));
        break;
      }
      case 0x46: case 0x47: {  // GC
        if (!r.Need(1)) break;
        const std::int32_t p = r.Pop();
        GlyphZone* z = r.zp[2];
        if (!r.Valid(z, p)) break;
        r.Push(op == 0x46 ? r.CurrentProjection(z, p) : r.DualProject(z->ox[p], z->oy[p]));
        break;
      }
      case 0x48: {  // SCFS
        if (!r.Need(2)) break;
        const std::int32_t value = r.Pop(), p = r.Pop();
        GlyphZone* z = r.zp[2];
        if (!r.Valid(z, p)) break;
        r.Move(z, p, Wrap(std::int64_t{value} - r.CurrentProjection(z, p)));
        // A twilight point's original follows it, so later distances are measured from the new
        // place.
        if (r.IsTwilight(z)) {
          z->ox[p] = z->cx[p];
          z->oy[p] = z->cy[p];
        }
        break;
      }
      case 0x49: case 0x4A: {  // MD
        if (!r.Need(2)) break;
        const std::int32_t first = r.Pop(), second = r.Pop();
        GlyphZone *z1 = r.zp[1], *z0 = r.zp[0];
        if (!r.Valid(z1, first) || !r.Valid(z0, second)) break;
        // 0x49 measures the grid-fitted outline, 0x4A the original one (the
        // flag bit is 1 for the current positions, as with GC it is not).
        if (op == 0x49)
          r.Push(r.Project(std::int64_t{z0->cx[second]} - z1->cx[first], std::int64_t{z0->cy[second]} - z1->cy[first]));
        else
          r.Push(r.OriginalDistance(z1, first, z0, second));
        break;
      }
      case 0x4B: if (r.Room(1)) r.Push(r.Ppem()); break;
      case 0x4C: if (r.Room(1)) r.Push(g.point_size); break;
      case 0x4D: gs.auto_flip = true; break;
      case 0x4E: gs.auto_flip = false; break;
      case 0x4F: case 0x7E: case 0x7F:  // DEBUG, SANGW, AA
        if (!r.Need(1)) break;
        if (op == 0x7E)
          gs.angle_weight = r.Pop();
        else
          r.Pop();
        break;
      case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x5A: case 0x5B: {
        if (!r.Need(2)) break;
        // b was on top, so pushing 3 and then 5 compares 3 with 5.
        const std::int32_t b = r.Pop(), a = r.Pop();
        std::int32_t v = 0;
        switch (op) {
          case 0x50: v = a < b; break;
          case 0x51: v = a <= b; break;
          case 0x52: v = a > b; break;
          case 0x53: v = a >= b; break;
          case 0x54: v = a == b; break;
          case 0x55: v = a != b; break;
          case 0x5A: v = a != 0 && b != 0; break;
          default: v = a != 0 || b != 0; break;
        }
        r.Push(v);
        break;
      }
      case 0x56: case 0x57: {  // ODD, EVEN: rounded to the grid whatever the state
        if (!r.Need(1)) break;
        const std::int32_t v = r.Pop();
        // Works on the magnitude, so a value and its negative agree: 70 rounds to 64 and is odd,
        // 100 rounds to 128 and is even.
        const std::int64_t m = v >= 0 ? std::int64_t{v} : -std::int64_t{v};
        const std::int64_t rounded = (m + 32) & ~std::int64_t{63};
        const bool odd = (rounded & 64) != 0;
        r.Push(op == 0x56 ? odd : !odd);
        break;
      }
      case 0x58:  // IF
        if (!r.Need(1)) break;
        // A false condition resumes after the matching ELSE or, without one, after the EIF. A true
        // one just goes on, and the ELSE case skips the other branch.
        if (r.Pop() == 0 && !SkipConditional(code, at, end, true)) r.Fail(kHintMissingEif);
        break;
      case 0x59: break;  // EIF
      case 0x5C: if (r.Need(1)) g.stack[r.sp - 1] = g.stack[r.sp - 1] == 0; break;
      // The three opcodes of each kind cover successive runs of 16 sizes from delta_base, hence
      // the offsets 0, 16 and 32.
      case 0x5D: Delta(r, 0, true); break;
      case 0x71: Delta(r, 16, true); break;
      case 0x72: Delta(r, 32, true); break;
      case 0x73: Delta(r, 0, false); break;
      case 0x74: Delta(r, 16, false); break;
      case 0x75: Delta(r, 32, false); break;
      case 0x5E: if (r.Need(1)) gs.delta_base = r.Pop(); break;
      case 0x5F: if (r.Need(1)) gs.delta_shift = r.Pop() & 0x3F; break;
      case 0x60: case 0x61: case 0x62: case 0x63: case 0x8B: case 0x8C: {
        if (!r.Need(2)) break;
        const std::int32_t b = r.Pop(), a = r.Pop();
        std::int64_t v = 0;
        switch (op) {
          case 0x60: v = std::int64_t{a} + b; break;
          case 0x61: v = std::int64_t{a} - b; break;
          case 0x62:  // DIV
            if (b == 0) {
              r.Fail(kHintDivideByZero);
              break;
            }
            // Both operands are 26.6, so one factor of 64 is put back; the quotient is cut towards
            // zero, and 128 / 192 gives 42.
            v = std::int64_t{a} * 64 / b;
            break;
          case 0x63: {  // MUL
            // Up to 46340 the product fits in 31 bits. The two branches treat negative halves
            // differently: this one rounds them up, so a product of -32 gives 0, while the other
            // rounds halves away from zero.
            if (std::llabs(a) <= 46340 && std::llabs(b) <= 46340) {
              v = (std::int64_t{a} * b + 32) >> 6;
            } else {
              const std::int64_t product = std::int64_t{a} * b;
              const std::int64_t magnitude = (std::llabs(product) + 32) >> 6;
              v = product < 0 ? -magnitude : magnitude;
            }
            break;
          }
          case 0x8B: v = std::max(a, b); break;
          default: v = std::min(a, b); break;
        }
        // The break on division by zero leaves just the inner switch, so the error has to be
        // tested before pushing. Sums and products wrap to 32 bits.
        if (r.error == 0) r.Push(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
        break;
      }
      // The magnitude of the smallest 32-bit value does not fit and saturates to 0x7FFFFFFF.
      case 0x64: if (r.Need(1)) g.stack[r.sp - 1] = Saturate(std::llabs(g.stack[r.sp - 1])); break;
      case 0x65:
        // Negated as unsigned, so the smallest value wraps to itself instead of overflowing.
        if (r.Need(1))
          g.stack[r.sp - 1] = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(g.stack[r.sp - 1]));
        break;
      case 0x66: if (r.Need(1)) g.stack[r.sp - 1] &= ~63; break;
      case 0x67:
        // The sum is formed in 64 bits so that values near the top saturate instead of wrapping. 1
        // goes to 64 and -1 to 0.
        if (r.Need(1)) g.stack[r.sp - 1] = Saturate((std::int64_t{g.stack[r.sp - 1]} + 63) & ~std::int64_t{63});
        break;
      case 0x68: case 0x69: case 0x6A: case 0x6B:  // ROUND
        if (r.Need(1)) g.stack[r.sp - 1] = r.Round(g.stack[r.sp - 1]);
        break;
      case 0x6C: case 0x6D: case 0x6E: case 0x6F:  // NROUND: compensation only (0)
        r.Need(1);
        break;
      case 0x76: case 0x77:
        if (r.Need(1)) SetSuperRound(gs, r.Pop(), op == 0x77);
        break;
      case 0x7A: gs.round_state = HintRound::kOff; break;
      case 0x7C: gs.round_state = HintRound::kUpToGrid; break;
      case 0x7D: gs.round_state = HintRound::kDownToGrid; break;
      case 0x80: {  // FLIPPT
        std::int32_t count;
        if (!LoopCount(r, count) || !r.Need(count)) break;
        for (std::int32_t i = 0; i < count; ++i) {
          const std::int32_t p = r.Pop();
          if (!r.Valid(r.zp[0], p)) break;
          r.zp[0]->on_curve[p] ^= 1;
        }
        break;
      }
      case 0x81: case 0x82: {  // FLIPRGON, FLIPRGOFF
        if (!r.Need(2)) break;
        const std::int32_t high = r.Pop(), low = r.Pop();
        if (low > high) break;
        if (!r.Valid(r.zp[0], low) || !r.Valid(r.zp[0], high)) break;
        for (std::int32_t p = low; p <= high; ++p) r.zp[0]->on_curve[p] = op == 0x81 ? 1 : 0;
        break;
      }
      // This opcode replaces the low half of scan_control and 0x8D the high half, each leaving the
      // other as it was.
      case 0x85: if (r.Need(1)) gs.scan_control = (gs.scan_control & ~0xFFFF) | (r.Pop() & 0xFFFF); break;
      case 0x8D:
        if (r.Need(1))
          gs.scan_control = (gs.scan_control & 0xFFFF) | static_cast<std::int32_t>(static_cast<std::uint32_t>(r.Pop()) << 16);
        break;
      case 0x86: case 0x87: SetVectorToLine(r, op, false); break;
      case 0x88: {  // GETINFO
        if (!r.Need(1)) break;
        const std::int32_t selector = r.Pop();
        std::int32_t result = 0;
        if (selector & 1) result |= 37;
        if ((selector & 2) && g.rotated) result |= 1 << 8;
        if ((selector & 4) && g.stretched) result |= 1 << 9;
        r.Push(result);
        break;
      }
      case 0x89: Define(r, code, at, end, source, true); break;
      case 0x8A:  // ROLL
        // The third value from the top comes up: 1 2 3 becomes 2 3 1.
        if (r.Need(3)) {
          std::int32_t* s = g.stack + r.sp - 3;
          const std::int32_t a = s[0];
          s[0] = s[1];
          s[1] = s[2];
          s[2] = a;
        }
        break;
      case 0x8E: {  // INSTCTRL
        if (!r.Need(2)) break;
        const std::int32_t selector = r.Pop(), value = r.Pop();
        // Outside the font and control programs the operands are consumed and ignored. Of the bits
        // stored here, 1 makes RunGlyphProgram skip glyph programs and 2 makes RunControlProgram
        // discard the control program's state.
        if (!g.control_program) break;
        if (selector == 1 || selector == 2) gs.instruction_control &= ~selector;
        gs.instruction_control |= value;
        break;
      }
      default: {
        // In these two ranges the opcode's low five bits are flags, read by the two functions.
        // Definitions are looked up for the remaining opcodes alone, so an IDEF for an opcode with
        // a case of its own has no effect.
        if (op >= 0xE0) {
          MoveIndirectRelative(r, op);
        } else if (op >= 0xC0) {
          MoveDirectRelative(r, op);
        } else if (op == 0x83 || op == 0x84 || (op >= 0x8F && op <= 0xAF)) {
          const HintingDefinition* d = nullptr;
          for (std::int32_t i = 0; i < g.instruction_count; ++i)
            if (g.instructions[i].opcode == op) d = &g.instructions[i];
          if (!d) {
            r.Fail(kHintInvalidOpcode);
            break;
          }
          CallDefinition(r, *d);
        } else {
          r.Fail(kHintInvalidOpcode);
        }
        break;
      }
    }
  }
}

}  // namespace tt_bytecode

// Returns 0 on success and also when there is nothing to run, otherwise the first error. The
// caller must have set program, control_program and state, which is why the three entry points
// below do so first.
std::int32_t TTInterpreter::Execute(HintingGlobals& g, GlyphZone& twilight, GlyphZone& glyph,
                                    const std::uint8_t* start, const std::uint8_t* end) {
  // Below 2 ppem hinting is skipped without an error; the font program does not depend on the size
  // and runs anyway.
  if (g.program != HintingProgram::kFont && g.integer_ppem < 2) return 0;
  if (!start || end <= start) return 0;
  tt_bytecode::Run r(g, twilight, glyph);
  r.plain_access = g.program == HintingProgram::kFont || g.square_pixels;
  // The inherited state may hold a width scaled for another size, so it is scaled again from its
  // font units.
  if (g.program != HintingProgram::kFont && g.state.single_width_font_units != 0)
    g.state.single_width = g.cvt_scaler.Scale(g.state.single_width_font_units);
  const auto source = g.program == HintingProgram::kFont            ? HintingDefinition::kFpgm
                      : g.program == HintingProgram::kControlValue ? HintingDefinition::kPrep
                                                                    : HintingDefinition::kUndefined;
  tt_bytecode::Interpret(r, start, end - start, source);
  // The stack starts empty on each run; the final depth is published for the caller.
  g.stack_depth = r.sp;
  return r.error;
}

std::int32_t TTInterpreter::RunFontProgram(HintingGlobals& g, GlyphZone& twilight, GlyphZone& glyph) {
  // Drops all earlier definitions, so this has to run before any program that calls them, and
  // those programs have to follow again after it.
  g.instruction_count = 0;
  for (std::int32_t i = 0; i < g.function_count; ++i) g.functions[i] = HintingDefinition{};
  g.program = HintingProgram::kFont;
  g.control_program = true;
  g.use_scaled_originals = false;
  g.state = HintingGraphicsState{};
  const std::uint8_t* code = g.programs[HintingDefinition::kFpgm];
  if (!code) return 0;
  return Execute(g, twilight, glyph, code, code + g.program_lengths[HintingDefinition::kFpgm]);
}

std::int32_t TTInterpreter::RunControlProgram(HintingGlobals& g, GlyphZone& twilight, GlyphZone& glyph) {
  g.defaults = HintingGraphicsState{};
  // Scales in place: the table must hold font units on entry, and a second call without reloading
  // it would scale the values twice.
  for (std::int32_t i = 0; i < g.cvt_count; ++i) g.cvt[i] = g.cvt_scaler.Scale(g.cvt[i]);
  // The twilight zone becomes one contour over all its points, 0 to 15 for 16 points. With none,
  // the contour end is 0, and Valid still refuses it because the point count is 0.
  const std::int32_t n = g.max_twilight_points;
  twilight.point_count = n;
  twilight.contour_count = 1;
  twilight.contour_start[0] = 0;
  twilight.contour_end[0] = static_cast<std::uint16_t>(std::max(n - 1, 0));
  const auto count = static_cast<std::size_t>(std::max(n, 0));
  for (std::int32_t* a : {twilight.cx, twilight.cy, twilight.ox, twilight.oy, twilight.fx, twilight.fy})
    std::fill(a, a + count, 0);
  std::fill(twilight.on_curve, twilight.on_curve + count, std::uint8_t{0});
  std::fill(twilight.touched, twilight.touched + count, std::uint8_t{0});
  g.program = HintingProgram::kControlValue;
  g.control_program = true;
  g.use_scaled_originals = false;
  g.state = g.defaults;
  const std::uint8_t* code = g.programs[HintingDefinition::kPrep];
  std::int32_t result = 0;
  if (code)
    result = Execute(g, twilight, glyph, code, code + g.program_lengths[HintingDefinition::kPrep]);
  // Normally the state the control program leaves is what glyphs start from. With bit 2 set they
  // get the built-in defaults assigned above.
  if (!(g.state.instruction_control & 2)) g.defaults = g.state;
  return result;
}

std::int32_t TTInterpreter::RunGlyphProgram(HintingGlobals& g, const std::uint8_t* code,
                                            std::uint32_t length, GlyphZone& twilight, GlyphZone& glyph) {
  // Each glyph starts from the defaults, so state changes do not leak between glyphs, whereas CVT
  // and storage writes persist. use_scaled_originals is left as it stands, so the caller has to
  // set it after the control program, which clears it.
  g.state = g.defaults;
  g.program = HintingProgram::kGlyph;
  g.control_program = false;
  if (g.defaults.instruction_control & 1) return 0;
  return Execute(g, twilight, glyph, code, code + length);
}

}  // namespace morvane::fonts::parsers
