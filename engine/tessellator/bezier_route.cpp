#include "engine/tessellator/bezier_route.h"

#include <cmath>
#include <vector>

#include "engine/tessellator/seidel_route.h"

namespace {

constexpr double kVertexFringeScale = 1.2000000476837158;  // 1.2f
constexpr double kInteriorA = 0, kInteriorB = -20000;

bool finiteMatrix(const BTESS::sTypedMatrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

}  // namespace

CBezierTessellator<Tessellator, Seidel>::CBezierTessellator(Tessellator& context, Seidel& engine)
    : engine_(engine), context_(context) {}

BTESS::sPoint CBezierTessellator<Tessellator, Seidel>::mapped(std::uint64_t i) const {
  BTESS::sPoint p = points_[i];
  if (transformNeeded_) BTESS::kTransformByType[matrix_.type](matrix_, p.x, p.y, 1);
  return p;
}

bool CBezierTessellator<Tessellator, Seidel>::play(BTESS::ICubicSink_T<double>& sink) {
  for (std::uint64_t i = 0; i < count_;) {
    switch (ops_[i]) {
      case BTESS::kMoveTo: {
        const BTESS::sPoint p = mapped(i);
        if (!sink.moveTo(p.x, p.y)) return false;
        ++i;
        break;
      }
      case BTESS::kLineTo: {
        const BTESS::sPoint p = mapped(i);
        if (!sink.lineTo(p.x, p.y)) return false;
        ++i;
        break;
      }
      case BTESS::kCurveTo: {
        if (i + 2 >= count_) return true;  // a truncated curve adds nothing
        const BTESS::sPoint c1 = mapped(i), c2 = mapped(i + 1), e = mapped(i + 2);
        if (!sink.cubicTo(c1.x, c1.y, c2.x, c2.y, e.x, e.y)) return false;
        i += 3;
        break;
      }
      case BTESS::kClosePath:
        if (!sink.closePath()) return false;
        ++i;
        break;
      default:
        ++i;
        break;
    }
  }
  return true;
}

std::uint64_t CBezierTessellator<Tessellator, Seidel>::vertex(const Vertex& v) {
  const std::uint64_t index =
      context_.addVertex(v.x + kVertexFringeScale * v.dx, v.y + kVertexFringeScale * v.dy);
  context_.addAttributePair(v.a, v.b);
  return index;
}

bool CBezierTessellator<Tessellator, Seidel>::triangle(const Vertex& a, const Vertex& b,
                                                       const Vertex& c) {
  context_.addIndex(a.handle);
  context_.addIndex(b.handle);
  context_.addIndex(c.handle);
  return true;
}

bool CBezierTessellator<Tessellator, Seidel>::polygonPoint(double x, double y) {
  const std::uint64_t index = context_.addVertex(x, y);
  context_.addAttributePair(kInteriorA, kInteriorB);
  engine_.addVertex(index, x, y);
  ++polygonCount_;
  return true;
}

bool CBezierTessellator<Tessellator, Seidel>::trySmallPolygon() {
  if (count_ > 6) return false;
  for (std::uint64_t i = 1; i < count_; ++i) {
    if (ops_[i] == BTESS::kLineTo) continue;
    if (ops_[i] == BTESS::kClosePath && i == count_ - 1) continue;
    return false;
  }
  std::uint64_t n = ops_[count_ - 1] == BTESS::kClosePath ? count_ - 1 : count_;
  while (n >= 2 && points_[n - 1] == points_[0]) --n;
  if (n > 4) return false;
  BTESS::sPoint corners[4];
  for (std::uint64_t i = 0; i < n; ++i) corners[i] = mapped(i);
  const BTESS::sTessOutputMark mark = context_.takeOutputMark();
  try {
    if (context_.bezier().tessellateSmallPolygon(corners, n, *this)) return true;
  } catch (const BTESS::BTessBaseException&) {
  }
  context_.restoreOutputMark(mark);
  return false;
}

void CBezierTessellator<Tessellator, Seidel>::fillPlain() {
  std::vector<BTESS::sPoint> device(count_);
  for (std::uint64_t i = 0; i < count_; ++i) device[i] = mapped(i);
  BTESS::sTessRequest request = *request_;
  const BTESS::sTessOutputMark mark = context_.takeOutputMark();
  context_.setDefaultAttributePair(true, kInteriorA, kInteriorB);
  try {
    if (!context_.seidel().fill(BTESS::kIdentityMatrix, count_, device.data(), ops_, request)) {
      context_.restoreOutputMark(mark);
      context_.fillByShapes(BTESS::kIdentityMatrix, count_, device.data(), ops_, request);
    }
  } catch (...) {
    context_.setDefaultAttributePair(false);
    context_.restoreOutputMark(mark);
    throw;
  }
  context_.setDefaultAttributePair(false);
}

void CBezierTessellator<Tessellator, Seidel>::run(const BTESS::sTypedMatrix& first,
                                                  const BTESS::sTypedMatrix& second,
                                                  std::uint64_t count, const BTESS::sPoint* points,
                                                  const std::uint32_t* ops,
                                                  const BTESS::sTessRequest& request) {
  request_ = &request;
  BTESS::concatTypedMatrices(first, second, matrix_);
  transformNeeded_ =
      matrix_.type != 0 &&
      (std::fabs(matrix_.a - 1) >= 1e-5 || std::fabs(matrix_.d - 1) >= 1e-5 ||
       std::fabs(matrix_.b) >= 1e-5 || std::fabs(matrix_.c) >= 1e-5 ||
       std::fabs(matrix_.tx) >= 1e-5 || std::fabs(matrix_.ty) >= 1e-5);
  ops_ = ops;
  count_ = count;
  points_ = points;
  polygonCount_ = 0;
  engine_.clear();

  // A non-finite point or matrix entry draws nothing; beyond the guard box
  // the exact engine's integer grid would overflow, so the plain routes
  // take the path.
  if (!finiteMatrix(first) || !finiteMatrix(second)) return;
  bool beyondGuard = false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const BTESS::sPoint p = mapped(i);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    if (std::fabs(p.x) > SeidelTessellator::kGuardBox ||
        std::fabs(p.y) > SeidelTessellator::kGuardBox)
      beyondGuard = true;
  }
  if (beyondGuard) {
    fillPlain();
    return;
  }

  BTESS::CBezierTessellator& front = context_.bezier();
  std::uint32_t options = 0;
  front.getOptions(options);
  front.setOptions(options | BTESS::CBezierTessellator::kEdgeAntialiasing |
                   BTESS::CBezierTessellator::kInnerFringe);
  if (trySmallPolygon()) return;

  const BTESS::sTessOutputMark mark = context_.takeOutputMark();
  try {
    front.tessellate(*this, *this, request.evenOdd != 0, 0.01f);
  } catch (const BTESS::BTessBaseException&) {
    context_.restoreOutputMark(mark);
    fillPlain();
  } catch (...) {
    context_.restoreOutputMark(mark);
    throw;
  }
}

void Tessellator::fillBezier(const BTESS::sTypedMatrix& first, const BTESS::sTypedMatrix& second,
                             std::uint64_t count, const BTESS::sPoint* points,
                             const std::uint32_t* ops, const BTESS::sTessRequest& request) {
  if (count < 3) return;
  CBezierTessellator<Tessellator, Seidel> adapter(*this, seidel().engine());
  adapter.run(first, second, count, points, ops, request);
}
