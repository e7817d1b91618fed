/*
 * Paints PDF annotations that are drawn from their dictionary entries: note icons, text markup,
 * link borders and simple shapes. Each drawing routine reads colour, width and geometry, builds a
 * path on the thread's transient heap, and hands it to FillPathWithColor or StrokePathWithColor.
 * Both wrap the path in a shape painter and end in FillShapeWithColor, which composites one colour
 * through that shape into the transparency group. A path lives on the transient heap, so a caller
 * opens a transient_heap_scope before building one and finishes painting inside that scope.
 */
#include "engine/render/annotation_marks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/colour/constant_painters.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/scanline_region.h"
#include "engine/raster/stroke_painter.h"
#include "engine/render/annotation_drawing.h"
#include "engine/render/fill_path_sampler_painter.h"

namespace morvane::pdf::render {

namespace annotation_marks_detail {

// After the closed outline come two separate open lines, at y 7 and y 5. They enclose no area, so
// the fill passes over them and they show up only when the same path is stroked.
constexpr std::string_view kCommentMarker =
    "1.13 10 m 9.13 10 l 9.56 9.91 9.74 9.49 10 8.87 c 10 2.87 l 9.93 2.53 9.47 2.07 9.13 2 c "
    "3.97 2 l 3.97 -1.47 l 1.69 2 l 1.13 2 l 0.78 2.07 0.32 2.53 0 2.87 c 0 8.87 l "
    "0.09 9.31 0.69 9.91 1.13 10 c h 1.59 7 m 8.47 7 l 1.59 5 m 7.53 5 l";

// The square runs from about 0.293 to 17.707 on both axes. With the 0.5 wide outline of
// PaintNoteIcon it reaches from about 0.043 to 17.957, so it stays inside the 18 by 18 box that
// DrawAnnotationWithoutAppearance places. Changing the shape or the stroke width means checking
// that box again.
constexpr std::string_view kNoteSquare =
    "16.74 17.7068 m 1.26 17.7068 l 0.726 17.7068 0.293 17.2748 0.293 16.7398 c 0.293 1.2598 l "
    "0.293 0.7258 0.726 0.2928 1.26 0.2928 c 16.74 0.2928 l 17.274 0.2928 17.707 0.7258 17.707 "
    "1.2598 c 17.707 16.7398 l 17.707 17.2748 17.274 17.7068 16.74 17.7068 c h";

// The speech bubble (ending on its start point, not closed) and the square
// again; the bubble runs the other way, so the nonzero rule leaves it
// unfilled.
constexpr std::string_view kNoteBubble =
    "9 5.0908 m 8.858 5.0908 8.72 5.0988 8.582 5.1058 c 6.801 3.1218 3.445 2.8488 4.358 3.6708 c "
    "4.976 4.2288 5.084 5.2018 5.046 6.0068 c 3.342 6.8858 2.228 8.3128 2.228 9.9298 c "
    "2.228 12.5998 5.26 14.7648 9 14.7648 c 12.74 14.7648 15.772 12.5998 15.772 9.9298 c "
    "15.772 7.2578 12.74 5.0908 9 5.0908 c "
    "16.74 17.7068 m 1.26 17.7068 l 0.726 17.7068 0.293 17.2748 0.293 16.7398 c 0.293 8.9218 l "
    "0.293 0.7258 0.726 0.2928 1.26 0.2928 c 16.74 0.2928 l 17.274 0.2928 17.707 0.7258 17.707 "
    "1.2598 c 17.707 16.7398 l 17.707 17.2748 17.274 17.7068 16.74 17.7068 c h";

constexpr MarkColor kBlack{0, 0, 0};
constexpr MarkColor kWhite{1, 1, 1};
constexpr MarkColor kYellow{1, 1, 0};

// The path belongs to whichever transient heap scope is current in the caller. This function opens
// no scope of its own, because the returned reference has to outlive the call.
TransientPathStack& NewPath() {
  mvk::transient_heap& heap = *mvk::thread_transient_heap();
  return *heap.create<TransientPathStack>(TransientAllocator{&heap}, 10, 10);
}

// v - floor(v) outside [0, 1]: a link colour of 1.5 is 0.5.
double WrapLinkComponent(double v) { return v < 0 || v > 1 ? v - std::floor(v) : v; }

// The largest finite double of the sign instead of an overflow.
double Saturated(double v) {
  // A NaN passes through std::clamp unchanged, since all its comparisons fail. The callers' later
  // finiteness or size tests turn such a rectangle away.
  constexpr double max = std::numeric_limits<double>::max();
  return std::clamp(v, -max, max);
}

// Moves each side inwards by the given amount. Called with half the line width, it makes the outer
// edge of a stroke fall on the original rectangle: 0 0 10 4 with a width of 2 becomes 1 1 8 2. A
// large amount gives a negative width or height, which is not corrected here.
Rectangle Inset(const Rectangle& r, double by) {
  return {Saturated(r.x + by), Saturated(r.y + by), Saturated(r.width - 2 * by),
          Saturated(r.height - 2 * by)};
}

// An annotation colour array: 1 (grey), 3 (RGB) or 4 (CMYK) numbers; none
// for an empty array or another size, `absent` without the entry.
std::optional<MarkColor> ReadAnnotationColor(const store::Dictionary& annotation,
                                             std::string_view key,
                                             std::optional<MarkColor> absent) {
  const std::optional<store::Array> c = annotation.GetOptionalArray(key);
  // A missing entry and an unusable one differ on purpose in the result: without C a shape is
  // stroked in black, while an empty C array yields no colour and so no stroke.
  if (!c) return absent;
  std::vector<double> v;
  for (std::size_t i = 0; i < c->size(); ++i) v.push_back(c->GetNumber(i));
  if (v.size() == 1) return MarkColor{v[0], v[0], v[0]};
  if (v.size() == 3) return MarkColor{v[0], v[1], v[2]};
  // Black is added to each ink and the sum is capped at 1 before inverting, so no component falls
  // below 0 through excess ink. For 0.2 0 0 0.9 the red is 1 - min(1, 1.1) = 0 and the green is 1
  // - 0.9 = 0.1.
  if (v.size() == 4)
    return MarkColor{1 - std::min(1.0, v[0] + v[3]), 1 - std::min(1.0, v[1] + v[3]),
                     1 - std::min(1.0, v[2] + v[3])};
  return std::nullopt;
}

// The border: BS's W and dash, else Border's width and dash, else a solid
// width of 1.
imaging_model::stroker::LineStyle ReadBorderStyle(const store::Dictionary& annotation) {
  // A BS dictionary shuts out Border completely, even when it has no W, in which case the width is
  // 1. A Border array counts only with at least three elements, and a fourth element that is not
  // an array is ignored here, whereas DrawLinkBorder then paints nothing.
  imaging_model::stroker::LineStyle style = MarkLineStyle(1);
  if (const std::optional<store::Dictionary> bs = annotation.GetOptionalDictionary("BS")) {
    style.lineWidth = bs->GetNumber("W", 1);
    const std::optional<store::Object> s = bs->GetOptionalName("S");
    if (s && s->GetBytes() == "D") {
      const std::optional<store::Array> d = bs->GetOptionalArray("D");
      style.dashes = d ? ReadDashArray(*d) : std::vector<double>{3};
    }
  } else if (const std::optional<store::Array> border = annotation.GetOptionalArray("Border");
             border && border->size() > 2) {
    style.lineWidth = border->GetNumber(2);
    if (border->size() > 3 && border->Get(3).GetKind() == store::ObjectKind::kArray)
      style.dashes = ReadDashArray(border->Get(3).AsArray());
  }
  return style;
}

// The points x0 y0 x1 y1 ... of a number array as one subpath.
void PushPolyline(TransientPathStack& path, const store::Array& numbers, bool closed) {
  // The bound i + 1 drops an unpaired last number: five numbers give two points. Each call starts
  // with its own move, so several polylines can share one path, as the Ink branch needs.
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
    path.Push(PathPoint{numbers.GetNumber(i), numbers.GetNumber(i + 1),
                        i == 0 ? PathPoint::kMove : PathPoint::kLine});
  // Closing needs at least two points, which also keeps a close from being pushed without a move
  // before it.
  if (closed && numbers.size() >= 4) path.Push(PathPoint{0, 0, PathPoint::kClose});
}

// The ellipse inscribed in the rectangle, as four Bezier quarters.
void PushEllipse(TransientPathStack& path, const Rectangle& r) {
  // The usual control point distance for approximating a quarter circle of radius 1 by one cubic
  // Bezier curve. Scaling it separately by rx and ry gives the quarter ellipses.
  constexpr double kappa = 0.5522847498307936;
  const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  const double rx = r.width / 2, ry = r.height / 2, kx = kappa * rx, ky = kappa * ry;
  // The curve starts at the rightmost point and goes first towards larger y. For the rectangle 0 0
  // 20 10 it starts at 20 5 and the first quarter ends at 10 10. Each quarter is pushed as three
  // consecutive curve points: two controls and the end.
  path.Push(PathPoint{cx + rx, cy, PathPoint::kMove});
  const double quarters[4][6] = {{cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry},
                                 {cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy},
                                 {cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry},
                                 {cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy}};
  for (const auto& q : quarters)
    for (int k = 0; k < 3; ++k) path.Push(PathPoint{q[2 * k], q[2 * k + 1], PathPoint::kCurve});
  path.Push(PathPoint{0, 0, PathPoint::kClose});
}

}  // namespace annotation_marks_detail

namespace amd = annotation_marks_detail;

// Sets only the width and leaves the other fields at their defaults; callers add dashes, caps and
// joins where they need them.
imaging_model::stroker::LineStyle MarkLineStyle(double width) {
  imaging_model::stroker::LineStyle style;
  style.lineWidth = width;
  return style;
}

// The last step of every fill and stroke here. The shape painter supplies the coverage, the alpha
// painter the opacity and the solid painter the colour; a null blender is passed for everything
// but highlights.
void FillShapeWithColor(MorvaneContext& context, const mvk::int_rectangle& rect,
                        imaging_model::TransparencyGroup& group,
                        imaging_model::RasterPainter& shape, const imaging_model::Blender* blender,
                        const MarkColor& colour, double opacity) {
  const mvk::int_rectangle cut = mvk::rectangle::intersect(
      mvk::rectangle::intersect(rect, shape.bounds()), group.bounds().bounds);
  // Leaving early avoids creating painters and a region for a mark that lies wholly outside the
  // group.
  if (mvk::rectangle::is_empty(cut)) return;
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  // The colour in the group's space, each component clamped (NaN to 0).
  const color::ColorSpace& target = *group.colorSpace();
  const std::uint64_t n = target.ComponentCount();
  double rgb[3] = {colour.r, colour.g, colour.b};
  // NaN is tested separately because std::clamp would return it unchanged. This also catches an
  // infinite link colour, which WrapLinkComponent turns into NaN.
  for (double& v : rgb) v = std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
  double* components = heap.allocate_array<double>(std::max<std::uint64_t>(n, 3));
  // A group space with three components takes the RGB values directly, without conversion. Any
  // other count, such as 1 or 4, goes through a converter from unmanaged DeviceRGB. The array
  // holds at least three values, so the direct copy always fits.
  if (n == 3) {
    std::copy(rgb, rgb + 3, components);
  } else {
    const color::ColorSpaceRef device = color::GetUnmanagedColorSpace(
        color::GetDeviceColorSpaceCache(context), color::kDeviceRGB);
    device->MakeDoubleConverter(target, 1, color::kConstantColor, false)
        ->Convert(components, sizeof(double), rgb, sizeof(double));
  }
  imaging_model::RasterPainter* alpha = MakeConstantAlphaRasterPainter(heap, context, cut, opacity);
  imaging_model::RasterPainter* paint =
      MakeSolidColorRasterPainter(heap, context, cut, components, components + n);
  imaging_model::ScanlineRegion* region =
      imaging_model::MakeScanlineRegion(heap, context, heap, cut);
  group.CompositeElement(imaging_model::PaintArea{cut, cut.x0, cut.x1}, region, &shape, alpha,
                         *paint, blender);
}

// Reads the small path language of the constants above: numbers collect in operands until m, l, c
// or h uses them and resets the count. In "9 5 m" the two numbers become one move point. An
// operator must follow its full set of numbers, because the array starts unset and keeps old
// values after a reset.
TransientPathStack& PathFromOperators(std::string_view operators) {
  TransientPathStack& path = amd::NewPath();
  double operands[6];
  int count = 0;
  std::size_t i = 0;
  while (i < operators.size()) {
    while (i < operators.size() && operators[i] == ' ') ++i;
    std::size_t j = i;
    while (j < operators.size() && operators[j] != ' ') ++j;
    const std::string_view token = operators.substr(i, j - i);
    i = j;
    if (token.empty()) break;
    if (token == "m" || token == "l") {
      path.Push(PathPoint{operands[0], operands[1],
                          token == "m" ? PathPoint::kMove : PathPoint::kLine});
    } else if (token == "c") {
      for (int k = 0; k < 3; ++k)
        path.Push(PathPoint{operands[2 * k], operands[2 * k + 1], PathPoint::kCurve});
    } else if (token == "h") {
      path.Push(PathPoint{0, 0, PathPoint::kClose});
    } else {
      // Any token that is not one of the four operators is read as a number, and one that does not
      // parse counts as 0. The continue skips the reset below, so operands keep gathering; numbers
      // past the sixth are dropped.
      double v = 0;
      std::from_chars(token.data(), token.data() + token.size(), v);
      if (count < 6) operands[count++] = v;
      continue;
    }
    count = 0;
  }
  return path;
}

TransientPathStack& MakeRectanglePath(const Rectangle& r) {
  TransientPathStack& path = amd::NewPath();
  path.Push(PathPoint{r.x, r.y, PathPoint::kMove});
  path.Push(PathPoint{r.x, r.y + r.height, PathPoint::kLine});
  path.Push(PathPoint{r.x + r.width, r.y + r.height, PathPoint::kLine});
  path.Push(PathPoint{r.x + r.width, r.y, PathPoint::kLine});
  path.Push(PathPoint{0, 0, PathPoint::kClose});
  return path;
}

// The painter covers the whole group area, and FillShapeWithColor then narrows the work to the
// painter's own bounds. The scope stays open until compositing is done, because the painter is
// allocated on its heap.
void FillPathWithColor(MorvaneContext& context, const TransientPathStack& path,
                       const Matrix& matrix, bool even_odd, imaging_model::TransparencyGroup& group,
                       const imaging_model::Blender* blender, const MarkColor& colour,
                       double opacity) {
  mvk::transient_heap_scope scope;
  const mvk::int_rectangle& area = group.bounds().bounds;
  ExactFillPathPainter* shape = MakeExactFillPathPainter(scope.heap(), context, nullptr, area,
                                                         path.begin(), path.end(), matrix,
                                                         even_odd);
  FillShapeWithColor(context, area, group, *shape, blender, colour, opacity);
}

void StrokePathWithColor(MorvaneContext& context, const TransientPathStack& path,
                         const imaging_model::stroker::LineStyle& style,
                         imaging_model::TransparencyGroup& group, const Matrix& matrix,
                         const MarkColor& colour, double opacity) {
  mvk::transient_heap_scope scope;
  const mvk::int_rectangle& area = group.bounds().bounds;
  imaging_model::RasterPainter* shape = imaging_model::stroker::MakeStrokePainter(
      context, scope.heap(), nullptr, imaging_model::PaintArea{area, area.x0, area.x1},
      path.begin(), path.end(), style, matrix, nullptr);
  FillShapeWithColor(context, area, group, *shape, nullptr, colour, opacity);
}

void StrokeRectangle(MorvaneContext& context, const Rectangle& rect,
                     const imaging_model::stroker::LineStyle& style,
                     imaging_model::TransparencyGroup& group, const Matrix& matrix,
                     const MarkColor& colour) {
  // This outer scope holds the rectangle path; StrokePathWithColor opens a nested one for its
  // painter.
  mvk::transient_heap_scope scope;
  StrokePathWithColor(context, MakeRectanglePath(rect), style, group, matrix, colour);
}

void StrokeLine(MorvaneContext& context, const Point& from, const Point& to,
                const imaging_model::stroker::LineStyle& style, imaging_model::TransparencyGroup& group,
                const Matrix& matrix, const MarkColor& colour) {
  mvk::transient_heap_scope scope;
  TransientPathStack& path = amd::NewPath();
  path.Push(PathPoint{from.x, from.y, PathPoint::kMove});
  path.Push(PathPoint{to.x, to.y, PathPoint::kLine});
  // The close makes the line a closed subpath that runs to the second point and back. The markup
  // lines in DrawMarkupWithoutAppearance stay open instead.
  path.Push(PathPoint{0, 0, PathPoint::kClose});
  StrokePathWithColor(context, path, style, group, matrix, colour);
}

std::vector<double> ReadDashArray(const store::Array& array) {
  std::vector<double> dashes;
  dashes.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) dashes.push_back(array.GetNumber(i));
  return dashes;
}

// All four corners are tested because the matrix may rotate or skew. A corner that overflows in
// r.x + r.width is caught too, as is NaN.
bool IsFiniteUnder(const Rectangle& r, const Matrix& m) {
  for (const Point& corner : {Point{r.x, r.y}, Point{r.x + r.width, r.y},
                              Point{r.x, r.y + r.height}, Point{r.x + r.width, r.y + r.height}}) {
    const Point p = TransformPoint(m, corner);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  }
  return true;
}

void PaintCommentMarker(const store::Dictionary& annotation, const Matrix& matrix,
                        imaging_model::TransparencyGroup& group) {
  MorvaneContext& context = GetMorvaneContext();
  MarkColor colour = amd::kYellow;
  // Only an RGB array changes the marker's colour; a grey or CMYK array leaves it yellow.
  if (const std::optional<store::Array> c = annotation.GetOptionalArray("C"); c && c->size() == 3)
    colour = {c->GetNumber(0), c->GetNumber(1), c->GetNumber(2)};
  mvk::transient_heap_scope scope;
  const TransientPathStack& path = PathFromOperators(amd::kCommentMarker);
  FillPathWithColor(context, path, matrix, false, group, nullptr, colour);
  StrokePathWithColor(context, path, MarkLineStyle(0.25), group, matrix, amd::kBlack);
}

// The order of painting matters. The white square goes down first; the yellow fill then covers the
// square except the bubble, which therefore stays white. Without the first fill the page would
// show through the bubble. Each outline follows its fill so that it is not covered.
void PaintNoteIcon(const Matrix& matrix, imaging_model::TransparencyGroup& group) {
  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap_scope scope;
  const TransientPathStack& square = PathFromOperators(amd::kNoteSquare);
  FillPathWithColor(context, square, matrix, false, group, nullptr, amd::kWhite);
  StrokePathWithColor(context, square, MarkLineStyle(0.5), group, matrix, amd::kBlack);
  const TransientPathStack& bubble = PathFromOperators(amd::kNoteBubble);
  FillPathWithColor(context, bubble, matrix, false, group, nullptr, amd::kYellow);
  StrokePathWithColor(context, bubble, MarkLineStyle(0.5), group, matrix, amd::kBlack);
}

// Accepts quads listed around their perimeter or edge by edge, and leaves the upper edge in
// q[0..3] and the lower in q[4..7], both running the same way. For 0 0 10 0 10 5 0 5 the second
// edge runs backwards, so its ends swap, giving 0 0 10 0 0 5 10 5. The other edge then lies to the
// left of the first (10 * 5 > 0), so the halves swap: 0 5 10 5 0 0 10 0. "Upper" follows the text
// direction, so rotated text works as well.
void OrderMarkupQuadTopEdgeFirst(double q[8]) {
  const double dx = q[2] - q[0], dy = q[3] - q[1];
  if ((q[6] - q[4]) * dx + (q[7] - q[5]) * dy < 0) {
    std::swap(q[4], q[6]);
    std::swap(q[5], q[7]);
  }
  // Where the other edge lies from the first: to its left, above the text.
  const double mx = (q[4] + q[6] - q[0] - q[2]) / 2, my = (q[5] + q[7] - q[1] - q[3]) / 2;
  if (dx * my - dy * mx > 0)
    for (int i = 0; i < 4; ++i) std::swap(q[i], q[i + 4]);
}

// Orders a copy, so the caller's quad is untouched; a parallelogram that is already ordered stays
// as it is. Each end is interpolated along its own side, so the line follows a slanted quad. With
// the lower edge at y 0 and the upper at y 7, a strike-out lies at (4 * 0 + 3 * 7) / 7 = 3, and
// any other subtype at 1.
std::pair<Point, Point> ComputeMarkupLine(std::string_view subtype, const double quad[8]) {
  double q[8];
  std::copy(quad, quad + 8, q);
  OrderMarkupQuadTopEdgeFirst(q);
  // Underline a seventh of the way up from the lower edge (x3 y3 to x4 y4),
  // strike-out three sevenths.
  const double up = subtype == "StrikeOut" ? 3 : 1, down = 7 - up;
  return {{(down * q[4] + up * q[0]) / 7, (down * q[5] + up * q[1]) / 7},
          {(down * q[6] + up * q[2]) / 7, (down * q[7] + up * q[3]) / 7}};
}

void DrawMarkupWithoutAppearance(const store::Dictionary& annotation, const Matrix& reference,
                                 const Matrix& page_matrix,
                                 imaging_model::TransparencyGroup& group) {
  MorvaneContext& context = GetMorvaneContext();
  const std::string subtype = GetSubtype(annotation).value_or("");
  MarkColor colour = amd::kBlack;
  if (const std::optional<store::Array> c = annotation.GetOptionalArray("C"))
    colour = {c->GetNumber(0), c->GetNumber(1), c->GetNumber(2)};
  const store::Object quads = annotation.Get("QuadPoints");
  // Without a QuadPoints array nothing is painted, not even the comment marker.
  if (quads.GetKind() != store::ObjectKind::kArray) return;
  const store::Array points = quads.AsArray();
  mvk::transient_heap_scope scope;
  TransientPathStack& path = amd::NewPath();
  double q[8] = {};
  bool any = false;
  // Only complete groups of eight are used: 20 numbers give two quads and the last four are
  // ignored.
  for (std::size_t i = 0; i + 8 <= points.size(); i += 8) {
    for (std::size_t k = 0; k < 8; ++k) q[k] = points.GetNumber(i + k);
    OrderMarkupQuadTopEdgeFirst(q);
    any = true;
    if (subtype == "Highlight") {
      // Walks lower start, upper start, upper end, lower end. Going straight through q in index
      // order would cross the quad over itself, since both edges run the same way.
      path.Push(PathPoint{q[4], q[5], PathPoint::kMove});
      path.Push(PathPoint{q[0], q[1], PathPoint::kLine});
      path.Push(PathPoint{q[2], q[3], PathPoint::kLine});
      path.Push(PathPoint{q[6], q[7], PathPoint::kLine});
      path.Push(PathPoint{0, 0, PathPoint::kClose});
    } else {
      const auto [from, to] = ComputeMarkupLine(subtype, q);
      path.Push(PathPoint{from.x, from.y, PathPoint::kMove});
      path.Push(PathPoint{to.x, to.y, PathPoint::kLine});
    }
  }
  if (any && subtype == "Highlight") {
    // All quads are filled as one path, so where ordered quads overlap the highlight multiplies
    // the page once, not once per quad. The blender lives on this scope's heap and has to last
    // until the fill returns.
    mvk::transient_heap_scope blend_scope;
    FillPathWithColor(context, path, page_matrix, false, group,
                      imaging_model::MakeMultiplyBlender(blend_scope.heap()), colour);
  } else if (any) {
    // After the loop q holds the last ordered quad, so its end side sets the width of every line.
    // An upright quad 12 units high gives 12 / 16 = 0.75. For a slanted side the two differences
    // are added, which is more than its true length.
    const double width = (std::abs(q[2] - q[6]) + std::abs(q[3] - q[7])) / 16;
    StrokePathWithColor(context, path, MarkLineStyle(width), group, page_matrix, colour);
  }
  const Rectangle bounds = GetMarkupQuadBounds(annotation);
  // Called last, so the marker comes on top of the markup; its anchor is the upper left corner of
  // the quads' bounds.
  DrawCommentMarker(annotation, reference, page_matrix, group,
                    {bounds.x, bounds.y + bounds.height});
}

void DrawLinkBorder(const store::Dictionary& annotation, imaging_model::TransparencyGroup& group,
                    const Matrix& page_matrix, const Rectangle& rect) {
  const std::optional<store::Array> c = annotation.GetOptionalArray("C");
  // A link border needs a colour of its own, whereas a shape without C falls back to black. Only
  // the first three numbers are read.
  if (!c || c->size() < 3) return;
  const MarkColor colour{amd::WrapLinkComponent(c->GetNumber(0)),
                         amd::WrapLinkComponent(c->GetNumber(1)),
                         amd::WrapLinkComponent(c->GetNumber(2))};
  MorvaneContext& context = GetMorvaneContext();
  imaging_model::stroker::LineStyle style = MarkLineStyle(1);
  bool underline = false;
  if (const std::optional<store::Dictionary> bs = annotation.GetOptionalDictionary("BS")) {
    style.lineWidth = bs->GetNumber("W", 1);
    const std::optional<store::Object> s = bs->GetOptionalName("S");
    const std::string_view kind = s ? s->GetBytes() : std::string_view();
    // Underlining can come only from the S name in BS; a border described by the Border array is
    // always a rectangle.
    underline = kind == "U";
    if (kind == "D") {
      const std::optional<store::Array> d = bs->GetOptionalArray("D");
      style.dashes = d ? ReadDashArray(*d) : std::vector<double>{3};
    }
  } else if (const std::optional<store::Array> border = annotation.GetOptionalArray("Border");
             border && border->size() > 2) {
    style.lineWidth = border->GetNumber(2);
    if (border->size() > 3) {
      const store::Object dash = border->Get(3);
      if (dash.GetKind() != store::ObjectKind::kArray) return;
      style.dashes = ReadDashArray(dash.AsArray());
    }
  }
  // A width of 0 means no border. NaN gets past this test, but it makes the inset rectangle NaN
  // and IsFiniteUnder then rejects it.
  if (!(style.lineWidth != 0)) return;
  const Rectangle inset = amd::Inset(rect, style.lineWidth / 2);
  if (!IsFiniteUnder(inset, page_matrix)) return;
  // The underline runs along the lower side of the inset rectangle: with a width of 2 in 0 0 100
  // 20 it goes from 1 1 to 99 1, so the stroke's lower edge meets the link's edge.
  if (underline) {
    StrokeLine(context, {inset.x, inset.y}, {inset.x + inset.width, inset.y}, style, group,
               page_matrix, colour);
  } else {
    StrokeRectangle(context, inset, style, group, page_matrix, colour);
  }
}

// This list decides what DrawAnnotationWithoutAppearance sends to DrawShapeWithoutAppearance,
// whose branches must cover the same names; a name added only here would reach its last else and
// paint nothing.
bool IsShapeSubtype(std::string_view subtype) {
  return subtype == "Square" || subtype == "Circle" || subtype == "Line" ||
         subtype == "Polygon" || subtype == "PolyLine" || subtype == "Ink";
}

void DrawShapeWithoutAppearance(const store::Dictionary& annotation, const Matrix& page_matrix,
                                imaging_model::TransparencyGroup& group) {
  const std::string subtype = GetSubtype(annotation).value_or("");
  MorvaneContext& context = GetMorvaneContext();
  imaging_model::stroker::LineStyle style = amd::ReadBorderStyle(annotation);
  const std::optional<MarkColor> stroke =
      amd::ReadAnnotationColor(annotation, "C", amd::kBlack);
  std::optional<MarkColor> fill = amd::ReadAnnotationColor(annotation, "IC", std::nullopt);
  const double opacity = annotation.GetNumber("CA", 1);
  mvk::transient_heap_scope scope;
  TransientPathStack* path = &amd::NewPath();
  if (subtype == "Square" || subtype == "Circle") {
    Rectangle rect = store::RectangleFromArray(annotation.GetArray("Rect"));
    if (const std::optional<store::Array> rd = annotation.GetOptionalArray("RD");
        rd && rd->size() == 4) {
      // RD gives the distances from the left, bottom, right and top, in that order. A rectangle at
      // 0 0, 100 wide and 50 high, with RD 5 5 5 5 becomes 5 5 90 40, and a line width of 2 then
      // insets it to 6 6 88 38.
      rect = {rect.x + rd->GetNumber(0), rect.y + rd->GetNumber(1),
              rect.width - rd->GetNumber(0) - rd->GetNumber(2),
              rect.height - rd->GetNumber(1) - rd->GetNumber(3)};
    }
    rect = amd::Inset(rect, style.lineWidth / 2);
    // The negated form also rejects a NaN size. Differences or a line width that use up the whole
    // rectangle leave nothing to draw, so the fill is dropped as well.
    if (!(rect.width > 0 && rect.height > 0) || !IsFiniteUnder(rect, page_matrix)) return;
    if (subtype == "Square")
      path = &MakeRectanglePath(rect);
    else
      amd::PushEllipse(*path, rect);
  } else if (subtype == "Line" || subtype == "Polygon" || subtype == "PolyLine") {
    const store::Array points = annotation.GetArray(subtype == "Line" ? "L" : "Vertices");
    amd::PushPolyline(*path, points, subtype == "Polygon");
    // Open lines take no interior colour, since filling would implicitly close them; an IC entry
    // matters here only for Polygon.
    if (subtype != "Polygon") fill.reset();
  } else if (subtype == "Ink") {
    // A path that is no array is passed over.
    const store::Array paths = annotation.GetArray("InkList");
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const store::Object points = paths.Get(i);
      if (points.GetKind() == store::ObjectKind::kArray)
        amd::PushPolyline(*path, points.AsArray(), false);
    }
    style.lineCap = imaging_model::stroker::kRoundCap;
    style.lineJoin = imaging_model::stroker::kRoundJoin;
    fill.reset();
  } else {
    return;
  }
  if (path->begin() == path->end()) return;
  // Geometry that would reach infinity on the page is not painted.
  for (const PathPoint& point : *path) {
    const Point p = TransformPoint(page_matrix, {point.x, point.y});
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  }
  // The fill comes first because the path runs along the middle of the stroke, whose inner half
  // would otherwise be covered. A width of 0 drops the outline but keeps the fill.
  if (fill) FillPathWithColor(context, *path, page_matrix, false, group, nullptr, *fill, opacity);
  if (stroke && style.lineWidth > 0)
    StrokePathWithColor(context, *path, style, group, page_matrix, *stroke, opacity);
}

void DrawAnnotationWithoutAppearance(const store::Dictionary& annotation, const Matrix& reference,
                                     const Matrix& page_matrix,
                                     imaging_model::TransparencyGroup& group) {
  // A missing subtype becomes an empty string, matches no branch and paints nothing. Link is not
  // handled here either; its border is drawn by DrawLinkBorder, which takes the rectangle from its
  // caller.
  const std::string subtype = GetSubtype(annotation).value_or("");
  if (subtype == "Text") {
    const Rectangle rect = store::RectangleFromArray(annotation.GetArray("Rect"));
    const Rectangle box{0, 0, 18, 18};
    // The icon is treated like an appearance with an 18 by 18 box and an identity matrix, so its
    // position and the F flags go through the shared placement function. The result is joined with
    // the page matrix before the box is tested, because the test has to apply to the final
    // coordinates.
    const Matrix placed =
        ComputeAppearanceMatrix(annotation, rect, Matrix{}, box, reference, page_matrix,
                                annotation.GetInteger("F", 0));
    const Matrix matrix = ConcatMatrices(placed, page_matrix);
    if (!IsFiniteUnder(box, matrix)) return;
    PaintNoteIcon(matrix, group);
  } else if (subtype == "Highlight" || subtype == "StrikeOut" || subtype == "Underline") {
    DrawMarkupWithoutAppearance(annotation, reference, page_matrix, group);
  } else if (IsShapeSubtype(subtype)) {
    DrawShapeWithoutAppearance(annotation, page_matrix, group);
  }
}

}  // namespace morvane::pdf::render
