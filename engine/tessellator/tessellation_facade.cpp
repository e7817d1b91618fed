// The tessellator's door: one queued path at a time, filled or stroked,
// into indexed triangles. Fills go to the small shapes, Seidel or the
// shapes route (or the Bezier route for edge antialiasing); thin strokes to
// the hairline stroker; other strokes are outlined by the stroke driver and
// the outline filled with the non-zero rule.
#include <cmath>
#include <optional>
#include <vector>

#include "engine/tessellator/bezier_tessellator.h"
#include "engine/tessellator/hairline_stroker.h"
#include "engine/tessellator/seidel_route.h"
#include "engine/tessellator/shapes_route.h"
#include "engine/tessellator/stroke_driver.h"
#include "engine/tessellator/tessellator.h"

using BTESS::sPoint;
using BTESS::sTypedMatrix;

namespace {

static_assert(BTESS::kMaxOutlineEntries == ShapesTessellator::kWorkBudget,
              "an outline counts against the fill's work budget");

// Outlines of strokes narrower than this go to the Bezier route whole.
constexpr double kBezierStrokeWidth = 50.0;
// Hairline points (and widths) beyond this many device units are refused:
// nothing on a screen is there and the strip's vertices must stay finite in
// single precision.
constexpr double kHairlineGuard = 1e18;
// Outline strokes wider than this many device units draw nothing.
constexpr double kDeviceGuard = 1e18;

bool finiteMatrix(const sTypedMatrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

bool finitePoints(std::uint64_t count, const sPoint* points) {
  for (std::uint64_t i = 0; i < count; ++i)
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
  return true;
}

// Every point, mapped, within limit device units of the origin (and finite).
bool mappedWithin(const sTypedMatrix& m, std::uint64_t count, const sPoint* points, double limit) {
  for (std::uint64_t i = 0; i < count; ++i) {
    double x = points[i].x, y = points[i].y;
    BTESS::transformPoint(m, x, y);
    if (!(std::fabs(x) <= limit && std::fabs(y) <= limit)) return false;
  }
  return true;
}

// The convexity test of four points (the corner at p[0] is not examined),
// in single precision.
bool convexQuad(const sPoint* p) {
  float c[3];
  for (int j = 0; j < 3; ++j) {
    const sPoint& a = p[j];
    const sPoint& b = p[(j + 1) % 4];
    const sPoint& n = p[(j + 2) % 4];
    const float dy1 = static_cast<float>(b.y - a.y), dx2 = static_cast<float>(n.x - b.x);
    const float dx1 = static_cast<float>(b.x - a.x), dy2 = static_cast<float>(n.y - b.y);
    const float first = dy1 * dx2, second = dx1 * dy2;
    c[j] = first - second;
  }
  return c[0] * c[1] > 0 && c[1] * c[2] > 0;
}

}  // namespace

void Tessellator::strokeHairline(const sTypedMatrix& matrix, std::uint64_t count,
                                 const sPoint* points, const std::uint32_t* ops,
                                 std::int32_t startCap, const BTESS::sTessRequest& request,
                                 double deviceWidth) {
  if (!hairline_) hairline_ = std::make_unique<BTESS::CHairlineStroker>(*this);
  hairline_->run(matrix, count, points, ops, startCap, request, deviceWidth);
}

void Tessellator::fillGeneral(const sTypedMatrix& matrix, std::uint64_t count,
                              const sPoint* points, const std::uint32_t* ops,
                              const BTESS::sTessRequest& request) {
  if (request.kind == BTESS::kAntialiasedVertices) {
    std::vector<sPoint> device(points, points + count);
    for (sPoint& p : device) BTESS::transformPoint(matrix, p.x, p.y);
    fillBezier(BTESS::kIdentityMatrix, BTESS::kIdentityMatrix, count, device.data(), ops, request);
    return;
  }
  if (count < 3) return;
  const BTESS::sTessOutputMark mark = takeOutputMark();
  if (seidel().fill(matrix, count, points, ops, request)) return;
  restoreOutputMark(mark);
  fillByShapes(matrix, count, points, ops, request);
}

void Tessellator::fillPath(const sTypedMatrix& matrix, std::uint64_t count, const sPoint* points,
                           const std::uint32_t* ops, const BTESS::sTessRequest& request) {
  // Small shapes are drawn as they are; far out (or not finite) they go to
  // the general fill, which clips them to its guard box.
  if (count <= 6 && !mappedWithin(matrix, count, points, SeidelTessellator::kGuardBox)) {
    fillGeneral(matrix, count, points, ops, request);
    return;
  }
  const bool exact = (request.mode & BTESS::kModeExactGeometry) != 0;
  if (!exact) {
    if (count <= 6 && request.kind != BTESS::kAntialiasedVertices &&
        fillSmallPolygon(matrix, count, points, ops, request))
      return;
    fillGeneral(matrix, count, points, ops, request);
    return;
  }
  if (request.kind == BTESS::kAntialiasedVertices) {
    fillGeneral(matrix, count, points, ops, request);
    return;
  }
  if (count != 0 && (request.mode & BTESS::kModeRectangle)) {
    if (count >= 4) fillTriangleOrQuad(false, matrix, points, request);
    return;
  }
  if (count > 6) {
    fillGeneral(matrix, count, points, ops, request);
    return;
  }
  if (count < 2) return;
  for (std::uint64_t i = 1; i < count; ++i) {
    const bool closing = i + 1 == count && ops[i] == BTESS::kClosePath;
    if (ops[i] != BTESS::kLineTo && !closing) {
      fillGeneral(matrix, count, points, ops, request);
      return;
    }
  }
  std::uint64_t n = count;
  if (ops[n - 1] == BTESS::kClosePath) --n;
  while (n > 2 && points[n - 1].x == points[0].x && points[n - 1].y == points[0].y) --n;
  if (n <= 2) return;
  if (n == 3) {
    fillTriangleOrQuad(true, matrix, points, request);
  } else if (n == 4 && convexQuad(points)) {
    fillTriangleOrQuad(false, matrix, points, request);
  } else {
    fillGeneral(matrix, count, points, ops, request);
  }
}

void Tessellator::tessellate(const BTESS::sTessRequest& request,
                             const GPUQueueTessellateItem& item, std::uint64_t count,
                             const sPoint* points, const std::uint32_t* ops,
                             const BTESS::sStrokeStyle* style) {
  if (layout_ == kNoLayout) chooseLayout(request.kind);
  const BTESS::sTessOutputMark mark = takeOutputMark();
  try {
    if (!style) {
      fillPath(item.matrix, count, points, ops, request);
      return;
    }
    const double width = item.widthOverride != -1.0 ? item.widthOverride : style->width;
    if (!std::isfinite(width) || !std::isfinite(style->miterLimit) || !finiteMatrix(item.matrix) ||
        !finitePoints(count, points))
      return;
    sTypedMatrix m = item.matrix;
    m = BTESS::makeTypedMatrix(m.a * 4, m.b * 4, m.c * 4, m.d * 4, m.tx, m.ty);
    const bool adjust = style->adjust != 0;
    const bool thin = BTESS::isThinStroke(2, adjust, m, width);
    double w = thin ? 0 : BTESS::adjustStrokeWidth(adjust, m, 0, width, 0);
    double sMax, sMin;
    BTESS::matrixScales(item.matrix, sMax, sMin);
    if (item.flags & BTESS::kItemThinStroke) {
      const double deviceWidth = w * sMax;
      if (!(deviceWidth < kHairlineGuard) || !mappedWithin(item.matrix, count, points, kHairlineGuard))
        return;
      strokeHairline(item.matrix, count, points, ops, style->startCap, request, deviceWidth);
      return;
    }
    // Widened by about half a device pixel (the harmonic mean of the two
    // scales); a singular matrix has no pixel to widen by.
    const double h = 2 * sMax * sMin / (sMax + sMin);
    const double d = 0.4749999940395355 / h;
    // The anti-aliased route draws its own fringe outside the outline: the
    // widening, made for the plain routes, would come on top of it.
    if (request.kind != BTESS::kAntialiasedVertices) w += d;
    // A nearly singular matrix widens by more than any device holds.
    if (!(w * sMax < kDeviceGuard)) return;
    BTESS::DashArray dashes;
    std::uint64_t dashCount = 0;
    if (style->dashCount && style->dashes)
      dashes = BTESS::adjustDashArray(style->dashes, style->dashCount, style->startCap,
                                      style->endCap, d, dashCount);
    std::optional<BTESS::sBox> clip;
    if (request.clipSource) clip = BTESS::clipBounds(*request.clipSource);
    BTESS::sStrokeJob job;
    BTESS::sStrokeJob::init(job, count, points, ops, style->startCap, style->join, dashCount,
                            dashes.get(), w, style->miterLimit, style->dashPhase, m, 0,
                            clip ? &*clip : nullptr, style->endCap);
    BTESS::CPathBuilder outline(BTESS::strokeSizeHint(job));
    BTESS::strokeToPath(outline, job);
    dashes.reset();
    const std::uint64_t n = outline.resultCount();
    const sPoint* opoints = outline.resultPoints();
    const std::uint32_t* oops = outline.resultOps();
    BTESS::sTessRequest fill = request;
    fill.evenOdd = 0;
    if (w < kBezierStrokeWidth && request.kind == BTESS::kAntialiasedVertices) {
      std::vector<sPoint> device(opoints, opoints + n);
      for (sPoint& p : device) BTESS::transformPoint(item.matrix, p.x, p.y);
      fillBezier(BTESS::kIdentityMatrix, BTESS::kIdentityMatrix, n, device.data(), oops, fill);
      return;
    }
    for (std::uint64_t start = 0; start < n;) {
      const std::uint64_t end = BTESS::outlinePortionEnd(oops, n, start);
      fillPath(item.matrix, end - start, opoints + start, oops + start, fill);
      start = end;
    }
  } catch (const BTESS::BTessBaseException&) {
    restoreOutputMark(mark);
  } catch (...) {
    restoreOutputMark(mark);
    throw;
  }
}
