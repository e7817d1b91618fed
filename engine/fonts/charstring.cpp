/*
 * Interprets Type 1 and Type 2 charstrings into hinted device-space outlines, and reads glyph
 * widths with a lighter scan that draws nothing. BuildGlyphOutline splits the matrix into a part
 * the hinter can work with and a residual it returns, and RunCharString then hands a shared
 * GlyphContext to a CharStringRun that executes the bytes. Path operators move a current point in
 * glyph units, and Emit maps points through a hint map that is rebuilt lazily once stems or masks
 * have changed. An accented glyph starts two nested runs with their own stacks and hints, which
 * write to the same outline and spend the same operator budget. Malformed input throws
 * mvk::corrupt_data out of a run, while the checks in GetGlyphAdvance's own scan answer nullopt.
 */
#include "engine/fonts/charstring.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/fonts/font_heap.h"
#include "engine/fonts/glyph_hinting.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/scoped_cost_timer.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/raster/path_point.h"

namespace morvane::fonts::parsers {

// Factors m into a hinting part, applied first, and a residual, applied to the finished points.
// The hinter needs device y to depend on glyph y alone, so the hinting part has b = 0 and flips or
// quarter turns go to the residual. For (0, 12, -12, 0) the parts are (12, 0, 0, 12) and (0, 1,
// -1, 0). The translation of m goes into neither part.
MatrixSplit SplitHintingMatrix(const Matrix& m) {
  // Written (a, b, c, d): x' = a x + c y, y' = b x + d y.
  if (m.b == 0) {
    // Multiplying by the sign twice, once in each part, gives back the original entry, while the
    // hinting part sees non-negative scales: a d of -12 becomes 12 with a residual of -1.
    const double sx = m.a > 0 ? 1 : -1;
    const double sy = m.d > 0 ? 1 : -1;
    return {{sx * m.a, sy * m.b, sx * m.c, sy * m.d, 0, 0}, {sx, 0, 0, sy, 0, 0}};
  }
  // With both a and b non-zero, glyph x leaks into device y, so no horizontal edge could be held
  // on a pixel row. The whole transform therefore goes to the residual.
  if (m.a != 0) return {Matrix{}, {m.a, m.b, m.c, m.d, 0, 0}};
  const double s = m.c > 0 ? 1 : -1;
  // Here a is 0, so the axes swap: the hinting part computes b x + d y as its x and |c| y as its
  // y, and the residual exchanges the two and restores the sign of c.
  if (m.b > 0) return {{m.b, 0, m.d, std::fabs(m.c), 0, 0}, {0, 1, s, 0, 0, 0}};
  return {{-m.b, 0, -m.d, std::fabs(m.c), 0, 0}, {0, -1, s, 0, 0, 0}};
}

// Turns the font's blue values into zones whose flat edge has a fixed device row. v is the
// vertical scale in device units per glyph unit, and must be the same scale the hint map uses,
// since edges are later moved to these rows.
AlignmentZones ComputeAlignmentZones(const CffFontDict& dict, double v) {
  AlignmentZones zones;
  double largest = 0;
  auto add = [&](double bottom, double top, bool is_bottom) {
    // A pair given in the wrong order is dropped rather than swapped, so zones always have bottom
    // <= top and largest stays non-negative.
    if (top < bottom) return;
    zones.zones[zones.count++] = {bottom, top, 0, is_bottom};
    largest = std::max(largest, top - bottom);
  };
  // The first pair is a bottom zone (the baseline) and the later ones are top zones; the pairs in
  // other_blues are bottom zones. The limits 14 and 10 keep the total to 7 + 5 = 12 zones, and i +
  // 1 < count ignores an unpaired last value.
  for (std::int32_t i = 0; i + 1 < dict.blue_value_count && i < 14; i += 2)
    add(dict.blue_values[i], dict.blue_values[i + 1], i == 0);
  for (std::int32_t i = 0; i + 1 < dict.other_blue_count && i < 10; i += 2)
    add(dict.other_blues[i], dict.other_blues[i + 1], true);
  double blue_scale = dict.blue_scale;
  if (largest > 0) {
    // The cap keeps the tallest zone at one device unit or less wherever overshoot is suppressed.
    // With a tallest zone of 15 units the cap is 1/15, about 0.067, and a blue_scale of 0 becomes
    // 0.4/15, about 0.027.
    if (blue_scale > 1 / largest) blue_scale = 1 / largest;
    if (blue_scale == 0) blue_scale = 0.4 / largest;
  }
  zones.blue_scale = blue_scale;
  if (v < blue_scale) {
    zones.suppress_overshoot = true;
    // Grows from 0 at the threshold to nearly 0.5 at tiny sizes and biases the flat edges
    // outwards. With blue_scale 0.04 and v 0.012 it is (1 - 0.3) * 0.5 = 0.35, so a top zone at
    // 700 gives 8.4 + 0.35 = 8.75 and rounds to 9 instead of 8.
    zones.suppression = (1 - v / blue_scale) * 0.5;
  }
  const double s = zones.suppression;
  for (std::int32_t i = 0; i < zones.count; ++i) {
    AlignmentZone& z = zones.zones[i];
    // The flat edge is the top of a bottom zone and the bottom of a top zone; the rest of the zone
    // is room for overshoot. The bias moves a bottom zone down and a top zone up.
    const double e = z.is_bottom ? z.top * v - s : z.bottom * v + s;
    z.flat = std::floor(e + 0.5);
  }
  return zones;
}

namespace {

constexpr std::size_t kMaxCharStringOperands = 48;
constexpr std::size_t kMaxStems = 96;
// Two edges for each of the 96 stems, so a full set of stems fits in the hint map.
constexpr std::size_t kMaxHintEdges = 192;
constexpr int kMaxSubroutineDepth = 10;
// Marks a width not yet seen, until an operator supplies one or EndChar takes the default.
constexpr double kNoWidth = -1000;

// kBottom and kTop mark the two edges of a full stem, and the ghost flags a lone edge. InsertStem
// relies on kTop to notice that it is about to put an edge inside a stem, and BuildHintMap relies
// on the pair to move both edges together.
enum EdgeFlags : std::uint32_t {
  kGhostBottom = 1,
  kGhostTop = 2,
  kBottom = 4,
  kTop = 8,
  kCaptured = 16,
};

struct Stem {
  double edge1;
  double edge2;
};

// One knot of the piecewise linear map from glyph y to device y. The slope holds from this edge up
// to the next one; for the last edge it is the plain scale.
struct HintEdge {
  std::uint32_t flags;
  double glyph;
  double device;
  double slope;
};

// is_real records how a number was produced, not whether it has a fraction: a Type 2 number of
// 65536/65536 counts as real and cannot serve as a subroutine number or a character code.
struct Operand {
  double value;
  bool is_real;
};

// A bounded stack of operands.
class OperandStack {
 public:
  // Overflow and underflow both throw, so a malformed charstring cannot reach outside items_. Set
  // and Resize do not check: their callers must stay within size().
  void Push(double value, bool is_real) {
    if (count_ == kMaxCharStringOperands) throw mvk::corrupt_data();
    items_[count_++] = {value, is_real};
  }
  double Pop() {
    if (count_ == 0) throw mvk::corrupt_data();
    return items_[--count_].value;
  }
  std::int32_t PopInteger() {
    if (count_ == 0 || items_[count_ - 1].is_real) throw mvk::corrupt_data();
    return static_cast<std::int32_t>(items_[--count_].value);
  }
  double At(std::size_t i) const {
    if (i >= count_) throw mvk::corrupt_data();
    return items_[i].value;
  }
  bool IsRealAt(std::size_t i) const {
    if (i >= count_) throw mvk::corrupt_data();
    return items_[i].is_real;
  }
  void Set(std::size_t i, double value, bool is_real) { items_[i] = {value, is_real}; }
  std::size_t size() const { return count_; }
  void Resize(std::size_t n) { count_ = n; }
  void Clear() { count_ = 0; }

 private:
  std::array<Operand, kMaxCharStringOperands> items_;
  std::size_t count_ = 0;
};

// What all runs of one glyph share.
struct GlyphContext {
  const CFF& font;
  CffReader& reader;
  GlyphOutline& points;
  const CffFontDict& dict;
  const Matrix& hinting;
  // May be null, in which case BlendInto rejects the charstring.
  const double* weights;
  double shift;
  bool hint;
  // Counted across nested runs too, so an accented glyph gets one budget for all of its parts.
  std::uint32_t operators = 0;
};

class CharStringRun {
 public:
  CharStringRun(GlyphContext& glyph, bool nested, double start_x, double start_y)
      : g_(glyph),
        nested_(nested),
        type1_(glyph.font.charstring_type() == 1),
        start_x_(start_x),
        start_y_(start_y),
        x_(start_x),
        y_(start_y),
        v_(glyph.hinting.d) {
    // Needs v_ already set, which the initialiser list guarantees. The mask starts with every bit
    // on, so stems are active until a hintmask says otherwise.
    zones_ = ComputeAlignmentZones(g_.dict, v_);
    mask_.fill(0xff);
  }

  void Run(std::span<const std::uint8_t> bytes);

 private:
  // ---- Path building
  double DeviceX(double x, double y) const { return g_.hinting.a * (x + g_.shift) + g_.hinting.c * y; }
  // Takes absolute glyph coordinates. The hint map is built here, at the last moment, so that a
  // series of stem operators costs one rebuild and the map includes them all. Without hinting the
  // map stays empty and MapY only scales.
  void Emit(double x, double y, std::int32_t kind) {
    if (map_stale_ && g_.hint) BuildHintMap();
    g_.points.Push(PathPoint{DeviceX(x, y), MapY(y), kind});
  }
  void MoveTo() {
    ClosePath();
    Emit(x_, y_, PathPoint::kMove);
    open_ = true;
  }
  // LineTo and CurveTo call this before they add points, so a segment is preceded by a move in the
  // outline even if the charstring left the move out.
  void EnsureSubpath() {
    if (open_) return;
    if (map_stale_ && g_.hint) BuildHintMap();
    g_.points.Push(PathPoint{0, MapY(0), PathPoint::kMove});
    open_ = true;
  }
  void LineTo(double dx, double dy) {
    EnsureSubpath();
    x_ += dx;
    y_ += dy;
    Emit(x_, y_, PathPoint::kLine);
  }
  // Each pair of deltas is relative to the point before it, not to the start of the curve. The
  // current point ends at the third point, and a curve adds exactly three kCurve points.
  void CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    EnsureSubpath();
    const double x1 = x_ + dx1, y1 = y_ + dy1;
    const double x2 = x1 + dx2, y2 = y1 + dy2;
    x_ = x2 + dx3;
    y_ = y2 + dy3;
    Emit(x1, y1, PathPoint::kCurve);
    Emit(x2, y2, PathPoint::kCurve);
    Emit(x_, y_, PathPoint::kCurve);
  }
  // May be called repeatedly: once the subpath is closed, further calls add nothing. MoveTo,
  // EndChar and Accent depend on that. The current point stays where it is.
  void ClosePath() {
    if (!open_) return;
    g_.points.Push(PathPoint{0, 0, PathPoint::kClose});
    open_ = false;
  }

  // ---- Hints
  void AddStems(bool horizontal, std::size_t first);
  // Makes the stems on record active again without removing them; hint replacement resets the
  // counts itself before it calls this.
  void FreshHints() {
    mask_.fill(0xff);
    map_stale_ = true;
  }
  void BuildHintMap();
  bool InsertStem(const HintEdge* bottom, const HintEdge* top);
  double MapY(double y);

  // ---- Operators
  void Number(const std::uint8_t*& p, const std::uint8_t* end, std::uint8_t b0);
  // Type 2 stores the width as a difference from the nominal width, as an extra operand of an
  // early operator. A width that is already known is kept.
  void TakeWidth(double operand) {
    if (width_ == kNoWidth) width_ = g_.dict.nominal_width_x + operand;
  }
  void MoveOperator(std::size_t arguments, double dx, double dy);
  void Flex(const double (&d)[12]);
  void Accent(double adx, double ady, std::int32_t bchar, std::int32_t achar);
  void OtherSubroutine();
  void BlendInto(std::size_t values, bool to_ps_stack);
  bool EndChar();

  GlyphContext& g_;
  bool nested_;
  bool type1_;
  // The offset of an accent in glyph units, 0 for a plain glyph. Side bearings and stem positions
  // are added to it, so hints move with the shifted outline.
  double start_x_, start_y_;
  double x_, y_;
  double v_;
  double width_ = kNoWidth;
  bool open_ = false;
  OperandStack stack_;
  OperandStack ps_stack_;
  // The x and y of the seven points gathered between flex start and flex end.
  std::array<double, 2 * 7> flex_{};
  std::size_t flex_count_ = 0;
  bool flex_mode_ = false;
  double flex_start_x_ = 0, flex_start_y_ = 0;
  std::array<Stem, kMaxStems> h_stems_;
  std::array<Stem, kMaxStems> v_stems_;
  std::size_t h_count_ = 0, v_count_ = 0;
  // Counts horizontal and vertical stems together, including those past the array limit, because
  // it determines how many mask bytes follow a hintmask. h_count_ and v_count_ stop growing once
  // it passes 96.
  std::size_t declared_stems_ = 0;
  std::array<std::uint8_t, kMaxStems / 8> mask_;
  AlignmentZones zones_;
  std::array<HintEdge, kMaxHintEdges> edges_;
  std::size_t edge_count_ = 0;
  // The segment MapY used last, an index into edges_. It has to be reset whenever the edges are
  // rebuilt.
  std::size_t last_segment_ = 0;
  bool map_stale_ = true;
};

// Stem operands come in pairs, so an odd one out at the front is the width. In Type 2 a position
// counts from the end of the previous stem: 10 20 30 40 gives the stems 10 to 30 and 60 to 100.
// The caller clears the stack afterwards.
void CharStringRun::AddStems(bool horizontal, std::size_t first) {
  const std::size_t n = stack_.size();
  if ((n - first) % 2 == 1) TakeWidth(stack_.At(first++));
  double position = 0;
  for (std::size_t i = first; i + 1 < n; i += 2) {
    position += stack_.At(i);
    const double ddy = stack_.At(i + 1);
    // Stems past 96 cannot be named by a hint mask; only counted.
    if (++declared_stems_ <= kMaxStems) {
      if (horizontal)
        h_stems_[h_count_++] = {position, position + ddy};
      else
        v_stems_[v_count_++] = {position, position + ddy};
    }
    if (!type1_) position += ddy;
  }
  map_stale_ = true;
}

// Inserts a stem's edges (one may be null) keeping the list sorted by glyph
// y, unless the stem overlaps or crosses its neighbours.
bool CharStringRun::InsertStem(const HintEdge* bottom, const HintEdge* top) {
  const HintEdge* low = bottom ? bottom : top;
  const HintEdge* high = top ? top : bottom;
  const std::size_t adding = bottom && top ? 2 : 1;
  if (edge_count_ + adding > kMaxHintEdges) return false;
  std::size_t i = 0;
  while (i < edge_count_ && edges_[i].glyph <= low->glyph) ++i;
  // The new stem must fit wholly between its neighbours. A next edge below high means overlap, a
  // next edge that is a top means low lies inside an existing stem, and device positions out of
  // order would make the map run backwards. The stem is then dropped, so earlier insertions win.
  if (i < edge_count_) {
    const HintEdge& next = edges_[i];
    if (next.glyph < high->glyph || (next.flags & kTop) || high->device > next.device) return false;
  }
  if (i > 0 && low->device < edges_[i - 1].device) return false;
  // Opens a gap of one or two slots; copying from the back is needed because source and
  // destination overlap.
  std::copy_backward(edges_.begin() + i, edges_.begin() + edge_count_,
                     edges_.begin() + edge_count_ + adding);
  edges_[i] = *low;
  if (adding == 2) edges_[i + 1] = *high;
  edge_count_ += adding;
  return true;
}

// Rebuilds the edge list from the active horizontal stems in four steps: derive edges, insert
// those caught by an alignment zone, insert the others, then round the remaining edges and compute
// slopes. Vertical stems play no part, since x is not hinted.
void CharStringRun::BuildHintMap() {
  map_stale_ = false;
  edge_count_ = 0;
  last_segment_ = 0;
  struct StemEdges {
    HintEdge bottom, top;
    bool has_bottom, has_top;
    bool inserted;
  };
  StemEdges stems[kMaxStems];
  std::size_t stem_count = 0;
  for (std::size_t s = 0; s < h_count_; ++s) {
    // Mask bits run from the high bit down, so stem 9 is bit 0x40 of byte 1. The index is that of
    // a horizontal stem, which works because Type 2 charstrings declare those before the vertical
    // ones.
    if (!(mask_[s / 8] & (0x80 >> (s % 8)))) continue;
    const double e1 = h_stems_[s].edge1, e2 = h_stems_[s].edge2, d = e2 - e1;
    StemEdges& stem = stems[stem_count++];
    stem = {};
    auto edge = [&](std::uint32_t flags, double y) {
      // Includes the accent offset, because the y values that reach MapY include it as well. The
      // device position starts unhinted.
      const double glyph = y + start_y_;
      return HintEdge{flags, glyph, v_ * glyph, v_};
    };
    // Widths of -21 and -20 are the Type 2 convention for a lone edge. Edges 21 and 0 give a ghost
    // bottom at 0, and edges 700 and 680 give a ghost top at 700. Another negative width is a
    // normal stem written upside down, put in order here.
    if (d == -21) {
      stem.bottom = edge(kGhostBottom, e2);
      stem.has_bottom = true;
    } else if (d != -20) {
      stem.bottom = edge(kBottom, std::min(e1, e2));
      stem.has_bottom = true;
    }
    if (d == -20) {
      stem.top = edge(kGhostTop, e1);
      stem.has_top = true;
    } else if (d != -21) {
      stem.top = edge(kTop, d < 0 ? e1 : e2);
      stem.has_top = true;
    }
  }
  // Edges caught by an alignment zone first, moved to the zone's target.
  const double fuzz = g_.dict.blue_fuzz;
  // Captured stems go in first because InsertStem refuses whatever conflicts with the edges
  // already present; alignment across glyphs thus takes precedence over other stems. The bottom
  // edge is tried before the top, and the first matching zone decides.
  for (std::size_t s = 0; s < stem_count; ++s) {
    StemEdges& stem = stems[s];
    double move = 0;
    bool captured = false;
    for (int which = 0; which < 2 && !captured; ++which) {
      const bool bottom_edge = which == 0;
      if (bottom_edge ? !stem.has_bottom : !stem.has_top) continue;
      const HintEdge& e = bottom_edge ? stem.bottom : stem.top;
      for (std::int32_t z = 0; z < zones_.count && !captured; ++z) {
        const AlignmentZone& zone = zones_.zones[z];
        if (zone.is_bottom != bottom_edge) continue;
        if (e.glyph < zone.bottom - fuzz || e.glyph > zone.top + fuzz) continue;
        double target;
        if (zones_.suppress_overshoot) {
          target = zone.flat;
        } else {
          target = std::floor(e.device + 0.5);
          // Overshoot is measured in glyph units beyond the flat edge. Once it reaches blue_shift,
          // it must show as at least one device unit. For a flat edge at 700 on row 35, v 0.05 and
          // blue_shift 7, an edge at 708 rounds from 35.4 to 35 but is raised to 36.
          const double overshoot = bottom_edge ? zone.top - e.glyph : e.glyph - zone.bottom;
          if (overshoot >= g_.dict.blue_shift)
            target = bottom_edge ? std::min(target, zone.flat - 1) : std::max(target, zone.flat + 1);
        }
        move = target - e.device;
        captured = true;
      }
    }
    if (!captured) continue;
    // Both edges move by the same amount, so the stem keeps its scaled thickness and just the
    // captured edge is sure to lie on a whole row. The flag exempts the stem from the rounding
    // below, which would pull it off the zone.
    stem.bottom.device += move;
    stem.top.device += move;
    stem.bottom.flags |= kCaptured;
    stem.top.flags |= kCaptured;
    InsertStem(stem.has_bottom ? &stem.bottom : nullptr, stem.has_top ? &stem.top : nullptr);
    // Set even if InsertStem refused the stem, so the second pass does not offer it again.
    stem.inserted = true;
  }
  for (std::size_t s = 0; s < stem_count; ++s) {
    StemEdges& stem = stems[s];
    if (!stem.inserted)
      InsertStem(stem.has_bottom ? &stem.bottom : nullptr, stem.has_top ? &stem.top : nullptr);
  }
  // Uncaptured edges to whole pixels: a stem's two edges together, by the
  // smaller move that keeps the order of the edges.
  for (std::size_t i = 0; i < edge_count_;) {
    HintEdge& first = edges_[i];
    // A bottom edge followed by a top is one stem, since InsertStem lets nothing in between.
    const bool pair = (first.flags & kBottom) && i + 1 < edge_count_ && (edges_[i + 1].flags & kTop);
    const std::size_t last_index = pair ? i + 1 : i;
    HintEdge& last = edges_[last_index];
    if (!(first.flags & kCaptured)) {
      auto fraction = [](double d) { return d - std::floor(d); };
      const double f1 = fraction(first.device), f2 = fraction(last.device);
      // down and up are the smallest moves that bring either edge to a whole row. For edges at 3.3
      // and 5.1 they are 0.1 and 0.7, so the stem moves down to 3.2 and 5.0. Thickness is kept, so
      // one edge may remain fractional. If an edge is already whole, both moves are 0.
      const double down = std::min(f1, f2);
      const double up = std::min(f1 == 0 ? 0 : 1 - f1, f2 == 0 ? 0 : 1 - f2);
      const bool is_last = last_index + 1 == edge_count_;
      // The next edge is compared at its current, not yet rounded position, the previous one at
      // its final position. If moving up would reach the next edge and moving down would pass the
      // previous one, the stem stays where it is. Equal distances go up.
      const bool can_move_up = is_last || last.device + up < edges_[last_index + 1].device;
      const bool down_passes_previous = i > 0 && first.device - down < edges_[i - 1].device;
      double move = 0;
      if (can_move_up)
        move = down < up && !down_passes_previous ? -down : up;
      else if (!down_passes_previous)
        move = -down;
      first.device += move;
      if (pair) last.device += move;
    }
    i = last_index + 1;
  }
  for (std::size_t i = 0; i < edge_count_; ++i) {
    if (i + 1 == edge_count_) {
      edges_[i].slope = v_;
    } else {
      const double glyph = edges_[i + 1].glyph - edges_[i].glyph;
      // Two edges at the same glyph y leave no segment between them; the plain scale stands in and
      // avoids a division by zero.
      edges_[i].slope = glyph != 0 ? (edges_[i + 1].device - edges_[i].device) / glyph : v_;
    }
  }
}

// Interpolates between the edges and continues with the plain scale below the first and above the
// last. With edges 0 at 0 and 700 at 9, y = 350 maps to 4.5, where a scale of 0.012 alone would
// give 4.2.
double CharStringRun::MapY(double y) {
  if (edge_count_ == 0) return v_ * y;
  if (y < edges_[0].glyph) return (y - edges_[0].glyph) * v_ + edges_[0].device;
  // Successive points tend to be close together, so the search resumes at the last segment and
  // starts over at 0 if y lies below it.
  std::size_t i = last_segment_;
  if (i >= edge_count_ || edges_[i].glyph > y) i = 0;
  while (i + 1 < edge_count_ && edges_[i + 1].glyph <= y) ++i;
  last_segment_ = i;
  return (y - edges_[i].glyph) * edges_[i].slope + edges_[i].device;
}

// ---- Operators

void CharStringRun::Number(const std::uint8_t*& p, const std::uint8_t* end, std::uint8_t b0) {
  auto need = [&](std::ptrdiff_t n) {
    if (end - p < n) throw mvk::corrupt_data();
  };
  // The caller has already consumed b0, which is 28 or at least 32. This form holds a signed
  // 16-bit number in two bytes, high byte first.
  if (b0 == 28) {
    need(2);
    stack_.Push(static_cast<std::int16_t>(p[0] << 8 | p[1]), false);
    p += 2;
  } else if (b0 <= 246) {
    // One byte covers -107 to 107.
    stack_.Push(b0 - 139, false);
  } else if (b0 <= 250) {
    need(1);
    // Two bytes extend the range to 108 (247, 0) up to 1131 (250, 255); the branch below mirrors
    // it for -108 to -1131.
    stack_.Push((b0 - 247) * 256 + *p++ + 108, false);
  } else if (b0 <= 254) {
    need(1);
    stack_.Push(-(b0 - 251) * 256 - *p++ - 108, false);
  } else {  // 255
    need(4);
    const auto value = static_cast<std::int32_t>(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                                 std::uint32_t(p[2]) << 8 | p[3]);
    p += 4;
    // The same four bytes are a whole number in Type 1 and a 16.16 fixed-point number in Type 2,
    // where 0x00018000 means 1.5.
    if (type1_)
      stack_.Push(value, false);
    else
      stack_.Push(value / 65536.0, true);
  }
}

// An operand beyond the ones the move needs is the width. During a Type 1 flex, moves do not start
// subpaths: they record points, and an eighth point is rejected before it could overrun flex_.
void CharStringRun::MoveOperator(std::size_t arguments, double dx, double dy) {
  if (stack_.size() > arguments) width_ = g_.dict.nominal_width_x + stack_.At(0);
  x_ += dx;
  y_ += dy;
  if (flex_mode_) {
    if (flex_count_ + 2 > flex_.size()) throw mvk::corrupt_data();
    flex_[flex_count_++] = x_;
    flex_[flex_count_++] = y_;
  } else {
    MoveTo();
  }
  stack_.Clear();
}

void CharStringRun::Flex(const double (&d)[12]) {
  CurveTo(d[0], d[1], d[2], d[3], d[4], d[5]);
  CurveTo(d[6], d[7], d[8], d[9], d[10], d[11]);
}

// Draws a glyph composed of two others, found through the standard encoding. Refusing this in a
// nested run limits the recursion to one level. The accent is drawn first, shifted by adx and ady,
// then the base at the origin; codes outside 0 to 255 are looked up as 0.
void CharStringRun::Accent(double adx, double ady, std::int32_t bchar, std::int32_t achar) {
  if (nested_) throw mvk::corrupt_data();
  ClosePath();
  const auto run = [&](std::int32_t code, double x, double y) {
    const std::uint32_t glyph =
        g_.font.GetStandardEncodingGlyph(code >= 0 && code <= 255 ? static_cast<std::uint8_t>(code) : 0);
    const CharStringEntry entry = g_.font.GetCharStringEntry(g_.reader, glyph);
    CharStringRun nested(g_, true, x, y);
    nested.Run(g_.font.ReadCharString(g_.reader, entry));
  };
  run(achar, adx, ady);
  run(bchar, 0, 0);
}

// n values from n bases and 3n deltas on the operand stack, blended with
// the design weights; onto the PostScript stack (last value first, so that
// pops deliver them in order) or in place of the bases.
void CharStringRun::BlendInto(std::size_t values, bool to_ps_stack) {
  const double* w = g_.weights;
  // Each value takes four operands, so this check also limits values to 12 and keeps results
  // within bounds.
  if (!w || stack_.size() < 4 * values) throw mvk::corrupt_data();
  const std::size_t base = stack_.size() - 4 * values;
  double results[kMaxCharStringOperands];
  for (std::size_t i = 0; i < values; ++i) {
    const std::size_t deltas = base + values + 3 * i;
    // The deltas are relative to the first design, so its weight w[0] is not needed. A base of 100
    // with deltas 10, 20 and 40 and weights of 0.25 gives 100 + 2.5 + 5 + 10 = 117.5.
    results[i] = stack_.At(base + i) + w[1] * stack_.At(deltas) + w[2] * stack_.At(deltas + 1) +
                 w[3] * stack_.At(deltas + 2);
  }
  if (to_ps_stack) {
    stack_.Resize(base);
    for (std::size_t i = values; i > 0; --i) ps_stack_.Push(results[i - 1], true);
  } else {
    for (std::size_t i = 0; i < values; ++i) stack_.Set(base + i, results[i], true);
    stack_.Resize(base + values);
  }
}

// Emulates the known PostScript routines that Type 1 fonts call by number. Results go on
// ps_stack_, from where the pop operator brings them back to the operand stack.
void CharStringRun::OtherSubroutine() {
  const std::int32_t number = stack_.PopInteger();
  stack_.PopInteger();  // argument count
  switch (number) {
    case 0: {  // flex end
      for (int i = 0; i < 3; ++i) stack_.Pop();
      if (!flex_mode_ || flex_count_ != flex_.size()) throw mvk::corrupt_data();
      flex_mode_ = false;
      // Point 1 is the reference point; points 2 to 4 and 5 to 7 are the
      // two curves, from where the flex began.
      const auto& f = flex_;
      // The recorded moves have carried the current point to the end of the flex, so it must
      // return to the start before CurveTo adds relative deltas to it.
      x_ = flex_start_x_;
      y_ = flex_start_y_;
      for (std::size_t from : {std::size_t{2}, std::size_t{8}}) {
        const double x1 = f[from], y1 = f[from + 1], x2 = f[from + 2], y2 = f[from + 3];
        CurveTo(x1 - x_, y1 - y_, x2 - x1, y2 - y1, f[from + 4] - x2, f[from + 5] - y2);
      }
      // y is pushed first so that two pops deliver x and then y, the order setcurrentpoint
      // expects.
      ps_stack_.Push(y_, true);
      ps_stack_.Push(x_, true);
      break;
    }
    case 1:  // flex start
      flex_count_ = 0;
      flex_mode_ = true;
      flex_start_x_ = x_;
      flex_start_y_ = y_;
      break;
    case 3: {  // hint replacement
      // The old stems are forgotten, and the subroutine number is passed back through the
      // PostScript stack. The charstring then pops it and calls that subroutine, which declares
      // the new stems before the next point rebuilds the map.
      h_count_ = v_count_ = declared_stems_ = 0;
      FreshHints();
      ps_stack_.Push(stack_.Pop(), false);
      break;
    }
    case 14: case 15: case 16: case 17: {
      // Routines 14 to 17 deliver 1 to 4 blended values; routine 18 delivers 6.
      const std::size_t values = static_cast<std::size_t>(number - 13);
      BlendInto(values, true);
      break;
    }
    case 18:
      BlendInto(6, true);
      break;
    default:
      stack_.Clear();
      break;
  }
}

// Executes a charstring until endchar, an accent or the end of the bytes. Subroutine calls swap p
// and end and save the old pair in frames, so they use no native recursion, and operands stay on
// the stack across calls.
void CharStringRun::Run(std::span<const std::uint8_t> bytes) {
  mvk::check_stack_depth();
  if (bytes.empty()) return;
  struct Frame {
    const std::uint8_t* position;
    const std::uint8_t* end;
  };
  Frame frames[kMaxSubroutineDepth];
  int depth = 0;
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* end = p + bytes.size();
  const std::uint32_t local_count = g_.dict.local_subrs.count;
  const std::uint32_t global_count = g_.font.global_subrs().count;
  // Type 2 shifts subroutine numbers by an amount that depends on their count, so that short
  // encodings reach more of them. With 200 subroutines the shift is 107 and the operand -107 calls
  // number 0. Type 1 numbers are used as they are.
  auto bias = [&](std::uint32_t n) -> std::int32_t {
    if (type1_) return 0;
    return n < 1240 ? 107 : n < 33900 ? 1131 : 32768;
  };
  auto call = [&](bool global) {
    const std::int64_t index = static_cast<std::int64_t>(stack_.PopInteger()) +
                               bias(global ? global_count : local_count);
    if (index < 0 || depth == kMaxSubroutineDepth) throw mvk::corrupt_data();
    const auto i = static_cast<std::uint32_t>(index);
    std::span<const std::uint8_t> routine;
    if (global) {
      routine = g_.font.ReadGlobalSubroutine(g_.reader, g_.font.GetGlobalSubroutineEntry(g_.reader, i));
    } else {
      routine = g_.font.ReadLocalSubroutine(
          g_.reader, g_.font.GetLocalSubroutineEntry(g_.reader, g_.dict.local_subrs, i));
    }
    frames[depth++] = {p, end};
    p = routine.data();
    end = p + routine.size();
  };

  for (;;) {
    if (p >= end) {
      // The end of a subroutine without return, or of the charstring
      // without endchar, ends the run.
      return;
    }
    const std::uint8_t b0 = *p++;
    if (b0 >= 32 || b0 == 28) {
      Number(p, end, b0);
      continue;
    }
    // Subroutines that call others several times can multiply the work far beyond the size of the
    // font data; the budget bounds it. Numbers are not counted, as the operand stack limits them
    // between operators.
    if (++g_.operators > kCharStringOperatorBudget) throw mvk::corrupt_data();
    const std::size_t n = stack_.size();
    switch (b0) {
      case 1:   // hstem
      case 18:  // hstemhm
        AddStems(true, 0);
        stack_.Clear();
        break;
      case 3:   // vstem
      case 23:  // vstemhm
        AddStems(false, 0);
        stack_.Clear();
        break;
      case 19:  // hintmask
      case 20: {  // cntrmask
        // Operands left before a mask are vertical stems whose vstem operator was omitted. They
        // must be added before the mask length is computed, or the mask bytes would be read as
        // operators.
        if (n > 0) AddStems(false, 0);
        stack_.Clear();
        if (declared_stems_ > kMaxStems) throw mvk::corrupt_data();
        // One bit per declared stem, rounded up: 10 stems take 2 bytes, and the last byte keeps
        // its top 2 bits (0xC0). A cntrmask leaves the hints alone, but its bytes still have to be
        // skipped.
        const std::size_t bytes_needed = (declared_stems_ + 7) / 8;
        if (static_cast<std::size_t>(end - p) < bytes_needed) throw mvk::corrupt_data();
        if (b0 == 19) {
          mask_.fill(0);
          std::copy(p, p + bytes_needed, mask_.begin());
          if (declared_stems_ % 8)
            mask_[declared_stems_ / 8] &= static_cast<std::uint8_t>(0xff << (8 - declared_stems_ % 8));
          map_stale_ = true;
        }
        p += bytes_needed;
        break;
      }
      case 21:  // rmoveto
      case 15:
        // Operands are taken from the top so that a width below them does not disturb the move.
        // With too few, the index n makes At throw.
        MoveOperator(2, stack_.At(n < 2 ? n : n - 2), stack_.At(n < 2 ? n : n - 1));
        break;
      case 22:  // hmoveto
        MoveOperator(1, stack_.At(n == 0 ? 0 : n - 1), 0);
        break;
      case 4:  // vmoveto
        MoveOperator(1, 0, stack_.At(n == 0 ? 0 : n - 1));
        break;
      case 5:  // rlineto
        for (std::size_t i = 0; i + 1 < n; i += 2) LineTo(stack_.At(i), stack_.At(i + 1));
        stack_.Clear();
        break;
      case 6:  // hlineto
      case 7: {  // vlineto
        bool horizontal = b0 == 6;
        for (std::size_t i = 0; i < n; ++i, horizontal = !horizontal) {
          if (horizontal)
            LineTo(stack_.At(i), 0);
          else
            LineTo(0, stack_.At(i));
        }
        stack_.Clear();
        break;
      }
      case 8:  // rrcurveto
        for (std::size_t i = 0; i + 5 < n; i += 6)
          CurveTo(stack_.At(i), stack_.At(i + 1), stack_.At(i + 2), stack_.At(i + 3), stack_.At(i + 4),
                  stack_.At(i + 5));
        stack_.Clear();
        break;
      case 24: {  // rcurveline
        std::size_t i = 0;
        for (; n - i >= 6; i += 6)
          CurveTo(stack_.At(i), stack_.At(i + 1), stack_.At(i + 2), stack_.At(i + 3), stack_.At(i + 4),
                  stack_.At(i + 5));
        if (n - i >= 2) LineTo(stack_.At(i), stack_.At(i + 1));
        stack_.Clear();
        break;
      }
      case 25: {  // rlinecurve
        std::size_t i = 0;
        // Lines take pairs while more than six operands remain, which leaves the last six for the
        // curve: 10 operands make two lines and one curve.
        for (; n - i > 6; i += 2) LineTo(stack_.At(i), stack_.At(i + 1));
        if (i + 5 < n)
          CurveTo(stack_.At(i), stack_.At(i + 1), stack_.At(i + 2), stack_.At(i + 3), stack_.At(i + 4),
                  stack_.At(i + 5));
        stack_.Clear();
        break;
      }
      case 26: {  // vvcurveto
        std::size_t i = 0;
        double dx1 = 0;
        // An odd count means a leading cross-direction delta, which applies to the first curve
        // alone; the loop resets it to 0.
        if (n % 2 == 1) dx1 = stack_.At(i++);
        for (; i + 3 < n; i += 4, dx1 = 0)
          CurveTo(dx1, stack_.At(i), stack_.At(i + 1), stack_.At(i + 2), 0, stack_.At(i + 3));
        stack_.Clear();
        break;
      }
      case 27: {  // hhcurveto
        std::size_t i = 0;
        double dy1 = 0;
        if (n % 2 == 1) dy1 = stack_.At(i++);
        for (; i + 3 < n; i += 4, dy1 = 0)
          CurveTo(stack_.At(i), dy1, stack_.At(i + 1), stack_.At(i + 2), stack_.At(i + 3), 0);
        stack_.Clear();
        break;
      }
      case 30:  // vhcurveto
      case 31: {  // hvcurveto
        bool horizontal = b0 == 31;
        for (std::size_t i = 0; i + 3 < n; i += 4, horizontal = !horizontal) {
          // Curves alternate between horizontal and vertical starts and end along the other axis.
          // A fifth operand in the final group bends that ending: with 9 operands, the second
          // curve takes the one at index 8.
          const double last = n - i == 5 ? stack_.At(i + 4) : 0;
          if (horizontal)
            CurveTo(stack_.At(i), 0, stack_.At(i + 1), stack_.At(i + 2), last, stack_.At(i + 3));
          else
            CurveTo(0, stack_.At(i), stack_.At(i + 1), stack_.At(i + 2), stack_.At(i + 3), last);
        }
        stack_.Clear();
        break;
      }
      case 10:  // callsubr
        call(false);
        break;
      case 29:  // callgsubr
        call(true);
        break;
      case 11:  // return
        if (depth == 0) throw mvk::corrupt_data();
        --depth;
        p = frames[depth].position;
        end = frames[depth].end;
        break;
      case 14:  // endchar
        if (EndChar()) return;
        break;
      case 9:  // closepath
        ClosePath();
        stack_.Clear();
        break;
      case 13:  // hsbw
        width_ = stack_.At(1);
        // The side bearing sets the current point without starting a subpath, and start_x_ keeps
        // an accent in its shifted place.
        x_ = start_x_ + stack_.At(0);
        y_ = start_y_;
        stack_.Clear();
        break;
      case 16:  // blend
        if (type1_) {
          stack_.Clear();
        } else {
          const std::int32_t values = stack_.PopInteger();
          if (values < 0) throw mvk::corrupt_data();
          BlendInto(static_cast<std::size_t>(values), false);
        }
        break;
      case 12: {
        if (p >= end) throw mvk::corrupt_data();
        const std::uint8_t b1 = *p++;
        switch (b1) {
          case 1:  // vstem3
          case 2:  // hstem3
            FreshHints();
            stack_.Clear();
            break;
          case 6: {  // seac
            if (n < 5) throw mvk::corrupt_data();
            if (stack_.IsRealAt(n - 2) || stack_.IsRealAt(n - 1)) throw mvk::corrupt_data();
            const double adx = stack_.At(n - 4), ady = stack_.At(n - 3);
            const auto bchar = static_cast<std::int32_t>(stack_.At(n - 2));
            const auto achar = static_cast<std::int32_t>(stack_.At(n - 1));
            stack_.Clear();
            Accent(adx, ady, bchar, achar);
            return;
          }
          case 7:  // sbw
            width_ = stack_.At(2);
            x_ = start_x_ + stack_.At(0);
            y_ = start_y_ + stack_.At(1);
            stack_.Clear();
            break;
          case 12: {  // div
            const double b = stack_.Pop(), a = stack_.Pop();
            // The quotient counts as real even when it is whole, and division by zero yields 0
            // instead of infinity.
            stack_.Push(b != 0 ? a / b : 0, true);
            break;
          }
          case 16:  // callothersubr
            OtherSubroutine();
            break;
          case 17: {  // pop
            // Whole numbers stay integers: hint replacement pops the
            // subroutine number that callsubr then takes.
            const double value = ps_stack_.Pop();
            stack_.Push(value, value != std::floor(value));
            break;
          }
          case 33: {  // setcurrentpoint
            const double y = stack_.Pop(), x = stack_.Pop();
            x_ = x;
            y_ = y;
            stack_.Clear();
            break;
          }
          case 34: {  // hflex: dx1 dx2 dy2 dx3 dx4 dx5 dx6
            if (n < 7) throw mvk::corrupt_data();
            double a[7];
            for (int k = 0; k < 7; ++k) a[k] = stack_.At(k);
            // The second curve undoes the dy of the first with -a[2], so the flex ends at the y
            // where it began.
            const double d[12] = {a[0], 0, a[1], a[2], a[3], 0, a[4], 0, a[5], -a[2], a[6], 0};
            Flex(d);
            stack_.Clear();
            break;
          }
          case 35: {  // flex: 12 deltas and a depth
            if (n < 13) throw mvk::corrupt_data();
            double d[12];
            for (int k = 0; k < 12; ++k) d[k] = stack_.At(k);
            Flex(d);
            stack_.Clear();
            break;
          }
          case 36: {  // hflex1: dx1 dy1 dx2 dy2 dx3 dx4 dx5 dy5 dx6
            if (n < 9) throw mvk::corrupt_data();
            double a[9];
            for (int k = 0; k < 9; ++k) a[k] = stack_.At(k);
            const double dy6 = -(a[1] + a[3] + a[7]);  // back to the start y
            const double d[12] = {a[0], a[1], a[2], a[3], a[4], 0, a[5], 0, a[6], a[7], a[8], dy6};
            Flex(d);
            stack_.Clear();
            break;
          }
          case 37: {  // flex1: five points and one coordinate
            if (n < 11) throw mvk::corrupt_data();
            double a[11];
            for (int k = 0; k < 11; ++k) a[k] = stack_.At(k);
            double dx = 0, dy = 0;
            for (int k = 0; k < 10; k += 2) {
              dx += a[k];
              dy += a[k + 1];
            }
            double d6x, d6y;
            // The last operand belongs to the main direction of the flex, and the other coordinate
            // returns to the start. If the five deltas add up to (100, 5), the operand is the
            // final dx and the final dy is -5.
            if (std::fabs(dx) > std::fabs(dy)) {
              d6x = a[10];
              d6y = -dy;
            } else {
              d6x = -dx;
              d6y = a[10];
            }
            const double d[12] = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], d6x, d6y};
            Flex(d);
            stack_.Clear();
            break;
          }
          default:  // dotsection and the rest
            stack_.Clear();
            break;
        }
        break;
      }
      default:  // 0, 2, 17 reserved
        stack_.Clear();
        break;
    }
  }
}

// Answers whether the run ends (always, but for the accent's own return).
bool CharStringRun::EndChar() {
  const std::size_t n = stack_.size();
  if (n == 2 || n == 3) throw mvk::corrupt_data();
  std::size_t first = 0;
  // One or five operands mean a width in front of nothing or of the four accent operands; two or
  // three fit neither form and are rejected above.
  if (n == 1 || n == 5) TakeWidth(stack_.At(first++));
  if (width_ == kNoWidth) width_ = g_.dict.default_width_x;
  ClosePath();
  if (!type1_ && n - first >= 4) {
    if (stack_.IsRealAt(first + 2) || stack_.IsRealAt(first + 3)) throw mvk::corrupt_data();
    const double adx = stack_.At(first), ady = stack_.At(first + 1);
    const auto bchar = static_cast<std::int32_t>(stack_.At(first + 2));
    const auto achar = static_cast<std::int32_t>(stack_.At(first + 3));
    stack_.Clear();
    Accent(adx, ady, bchar, achar);
  }
  return true;
}

}  // namespace

// Appends to points whatever the charstring draws. dict, hinting and the weights are held by
// reference or pointer in the context, and need to live until the call returns.
void RunCharString(const CFF& font, CffReader& reader, GlyphOutline& points,
                   const CharStringEntry& entry, const CffFontDict& dict, const Matrix& hinting,
                   bool nested, const double* design_weights, double start_x, double start_y,
                   double horizontal_shift, bool hint) {
  GlyphContext glyph{font, reader, points, dict, hinting, design_weights, horizontal_shift, hint};
  CharStringRun run(glyph, nested, start_x, start_y);
  run.Run(font.ReadCharString(reader, entry));
}

// Points come out in the space of the hinting part; the caller must apply the returned residual to
// them to obtain the full transform.
Matrix CFF::BuildGlyphOutline(GlyphOutline& points, std::uint64_t glyph, const Matrix& matrix,
                              const double* design_weights, const double* horizontal_shift) const {
  mvk::scoped_cost_timer timer(cache_entry());
  std::uint64_t index = glyph;
  // A CID too large for 32 bits, or an index beyond the charstrings, falls back to glyph 0, so
  // there is an outline to draw for any request.
  if (is_cid()) index = glyph > 0xFFFFFFFFu ? 0 : GlyphOfCid(static_cast<std::uint32_t>(glyph));
  if (index >= char_strings_.count) index = 0;
  const auto g = static_cast<std::uint32_t>(index);
  const CffFontDict& dict = font_dicts_[FontDictOfGlyph(g)];
  const MatrixSplit split = SplitHintingMatrix(matrix);
  mvk::transient_heap& heap = CurrentThreadHeap();
  CffReader reader(heap, data());
  RunCharString(*this, reader, points, GetCharStringEntry(reader, g), dict, split.hinting, false,
                design_weights ? design_weights : default_design_weights_, 0, 0,
                horizontal_shift ? *horizontal_shift : default_horizontal_shift_,
                hinting_ && kGlyphHinting);
  return split.residual;
}

// Finds the width without running the glyph: it collects operands up to the first operator that
// settles the width. Unlike BuildGlyphOutline it answers nullopt for a glyph out of range instead
// of using glyph 0.
std::optional<double> CFF::GetGlyphAdvance(std::uint64_t glyph) const {
  std::uint64_t index = glyph;
  if (is_cid()) index = glyph > 0xFFFFFFFFu ? 0 : GlyphOfCid(static_cast<std::uint32_t>(glyph));
  if (index >= char_strings_.count) return std::nullopt;
  const auto g = static_cast<std::uint32_t>(index);
  const CffFontDict& dict = font_dicts_[FontDictOfGlyph(g)];
  mvk::transient_heap& heap = CurrentThreadHeap();
  mvk::transient_heap::mark mark(heap);
  CffReader reader(heap, data());
  const std::span<const std::uint8_t> bytes = ReadCharString(reader, GetCharStringEntry(reader, g));
  const bool type1 = charstring_type_ == 1;
  const double scale = GetFontMatrix().a;
  // The operands before the first operator: at most 48 in either format.
  constexpr std::size_t kAdvanceOperands = 48;
  double stack[kAdvanceOperands];
  std::size_t count = 0;
  // Type 2 widths may come inside subroutines: their bytes are scanned in
  // place of the call, at most ten deep, as the interpreter runs them.
  struct AdvanceFrame {
    std::span<const std::uint8_t> bytes;
    std::size_t next;
  };
  AdvanceFrame frames[10];
  int depth = 0;
  std::span<const std::uint8_t> code = bytes;
  const auto bias = [](std::uint32_t n) { return n < 1240 ? 107 : n < 33900 ? 1131 : 32768; };
  for (std::size_t i = 0;;) {
    // Running off the end of a subroutine resumes its caller; running off the charstring itself
    // means no operator settled the width.
    if (i >= code.size()) {
      if (depth == 0) return std::nullopt;
      --depth;
      code = frames[depth].bytes;
      i = frames[depth].next;
      continue;
    }
    const std::uint8_t b = code[i];
    double value = 0;
    if (b >= 32 && b <= 246) {
      value = b - 139.0;
      i += 1;
    } else if (b >= 247 && b <= 254) {
      if (i + 1 >= code.size()) return std::nullopt;
      value = b <= 250 ? (b - 247) * 256.0 + code[i + 1] + 108 : -(b - 251) * 256.0 - code[i + 1] - 108;
      i += 2;
    } else if (b == 28) {
      if (i + 2 >= code.size()) return std::nullopt;
      value = static_cast<std::int16_t>(code[i + 1] << 8 | code[i + 2]);
      i += 3;
    } else if (b == 255) {
      if (i + 4 >= code.size()) return std::nullopt;
      const auto word = static_cast<std::int32_t>(std::uint32_t{code[i + 1]} << 24 |
                                                  std::uint32_t{code[i + 2]} << 16 |
                                                  std::uint32_t{code[i + 3]} << 8 | code[i + 4]);
      value = type1 ? word : word / 65536.0;
      i += 5;
    } else {
      // An operator: the first one of the charstring sets the width.
      const int op = b == 12 && i + 1 < code.size() ? 1200 + code[i + 1] : b;
      // Two-byte operators are numbered 1200 plus their second byte, so sbw (12, 7) is 1207. A
      // Type 1 charstring must begin with its side bearing and width; a different first operator,
      // div included, gives no answer.
      if (type1) {
        if (op == 13 && count >= 2) return stack[1] * scale;    // hsbw: sbx wx
        if (op == 1207 && count >= 4) return stack[2] * scale;  // sbw: sbx sby wx wy
        return std::nullopt;
      }
      if (op == 10 || op == 29) {  // callsubr, callgsubr
        if (count == 0 || depth == 10) return std::nullopt;
        const bool global = op == 29;
        const std::int64_t index = static_cast<std::int64_t>(stack[--count]) +
                                   bias(global ? global_subrs_.count : dict.local_subrs.count);
        if (index < 0) return std::nullopt;
        const auto n = static_cast<std::uint32_t>(index);
        const std::span<const std::uint8_t> routine =
            global ? ReadGlobalSubroutine(reader, GetGlobalSubroutineEntry(reader, n))
                   : ReadLocalSubroutine(reader, GetLocalSubroutineEntry(reader, dict.local_subrs, n));
        // i + 1 is the byte after the one-byte call operator. The operands stay on the stack, so
        // the width may be pushed on either side of the call.
        frames[depth++] = {code, i + 1};
        code = routine;
        i = 0;
        continue;
      }
      if (op == 11) {  // return
        if (depth == 0) return std::nullopt;
        --depth;
        code = frames[depth].bytes;
        i = frames[depth].next;
        continue;
      }
      // Whether a width is present follows from the operand count alone: stems take pairs, so an
      // odd count reveals one, while moves and endchar have fixed counts that it exceeds.
      bool width = false;
      switch (op) {
        case 1: case 3: case 18: case 23: case 19: case 20:  // stems and masks: pairs
          width = count % 2 == 1;
          break;
        case 21:  // rmoveto
          width = count > 2;
          break;
        case 4: case 22:  // vmoveto, hmoveto
          width = count > 1;
          break;
        case 14:  // endchar, with or without an accent
          width = count == 1 || count == 5;
          break;
        default:
          // A subroutine (or anything else) before the width.
          return std::nullopt;
      }
      // The width lies at the bottom of the stack as a difference: nominal 600 and operand -100 at
      // a scale of 0.001 give 0.5. Without one, the font's default width applies.
      return (width ? dict.nominal_width_x + stack[0] : dict.default_width_x) * scale;
    }
    if (count == kAdvanceOperands) return std::nullopt;
    stack[count++] = value;
  }
}

}  // namespace morvane::fonts::parsers
