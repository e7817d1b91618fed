/*
 * Walks a path's ops once, maps each point, flattens curves, and stores every resulting vertex
 * both in the tessellation context and, under the handle the context returned, in the core. The
 * core then triangulates and calls back into this object, which passes its triangle corners and
 * new vertices on to the same context. Any refusal ends the walk at once and leaves what was
 * already added in place.
 */
#include "engine/tessellator/seidel_route.h"

#include <cmath>

#include "engine/tessellator/curve_flattening.h"

SeidelTessellator::SeidelTessellator(Tessellator& context)
    : context_(context), engine_(std::make_unique<detail::SeidelPrivate<float>>(*this)) {}

SeidelTessellator::~SeidelTessellator() = default;

void SeidelTessellator::emitVertex(std::uint64_t handle) { context_.addIndex(handle); }

void SeidelTessellator::pushVertexMark() {
  if (markDepth_ < 3) marks_[markDepth_++] = context_.vertexCountMark();
}

void SeidelTessellator::popVertexMark() {
  if (markDepth_ > 0) context_.rewindVertices(marks_[--markDepth_]);
}

std::uint64_t SeidelTessellator::makeVertex(double x, double y) { return context_.addVertex(x, y); }

bool SeidelTessellator::feed(double x, double y) {
  // The negated test also refuses NaN, for which both comparisons are false.
  if (!(std::fabs(x) <= kGuardBox && std::fabs(y) <= kGuardBox)) return false;
  if (++fed_ > kCapacity) return false;
  engine_->addVertex(context_.addVertex(x, y), x, y);
  return true;
}

bool SeidelTessellator::fill(const BTESS::sTypedMatrix& matrix, std::uint64_t count,
                             const BTESS::sPoint* points, const std::uint32_t* ops,
                             const BTESS::sTessRequest& request) {
  if (count > kCapacity) return false;
  fed_ = 0;
  engine_->clear();
  markDepth_ = 0;
  // Taken before the first feed, so rewinding to this mark drops the contour's own vertices.
  pushVertexMark();
  spread_ = (request.mode & BTESS::kModeExactGeometry) == 0;
  engine_->reserve(count);
  const bool mapped = request.kind != BTESS::kAntialiasedVertices && matrix.type != 0;
  const auto map = [&](BTESS::sPoint p) {
    if (mapped) BTESS::kTransformByType[matrix.type](matrix, p.x, p.y, 1);
    return p;
  };
  bool started = false;
  BTESS::sPoint current;
  for (std::uint64_t i = 0; i < count;) {
    switch (ops[i]) {
      case BTESS::kMoveTo:
        if (started) return false;  // one contour only
        started = true;
        [[fallthrough]];
      case BTESS::kLineTo:
        current = map(points[i]);
        if (!feed(current.x, current.y)) return false;
        ++i;
        break;
      case BTESS::kCurveTo: {
        // A curve uses three entries: with count 5 and i at 3, entry 5 would be past the end, so
        // the path is declined.
        if (i + 2 >= count) return false;
        const BTESS::sPoint c1 = map(points[i]), c2 = map(points[i + 1]), end = map(points[i + 2]);
        struct Feeder {
          SeidelTessellator* self;
          bool ok;
        } feeder{this, true};
        // A bounded flattening: the guard keeps the coordinates finite.
        for (const BTESS::sPoint& p : {current, c1, c2, end})
          if (!(std::fabs(p.x) <= kGuardBox && std::fabs(p.y) <= kGuardBox)) return false;
        BTESS::flattenCubic(
            [](void* data, double x, double y) {
              auto* f = static_cast<Feeder*>(data);
              // Once a point is refused, ok stays false and later points are ignored.
              if (f->ok) f->ok = f->self->feed(x, y);
            },
            &feeder, 0, current, c1, c2, end, 1.0);
        if (!feeder.ok) return false;
        // Already mapped, so the next curve starts from it without a second transform.
        current = end;
        i += 3;
        break;
      }
      // Other ops use one entry and feed nothing; the core closes the contour itself.
      default:
        ++i;
        break;
    }
  }
  std::uint64_t triangles = 0;
  return engine_->triangulate(triangles, Seidel::kCompute);
}
