/*
 * Fills a path by recording it as contours and then sweeping a table of active segments down
 * through increasing y, emitting triangles to the sink. Each run builds its own arenas, contours
 * and start set, while the table, the block pool and the list of free contours stay with the
 * engine for reuse. Failures leave as exceptions, after the table has been emptied.
 */
#include "engine/tessellator/bezier_shapes_engine.h"

#include <limits>

#include "engine/tessellator/active_segment_table.h"

namespace BTESS {

namespace {

constexpr double kEngineLargest = std::numeric_limits<double>::max();
constexpr std::size_t kSpareBlocksKept = 5;

[[noreturn]] void failPlay() {
  throwTessException(kTessErrorPlayingPath, "error playing path into sink",
                     "beztessellator/sources/CBezierShapesEngine", 49);
}

}  // namespace

// A unit stands for about 64 bytes of records (events, chain nodes, output
// vertices): 256 MB of them.
std::uint64_t CBezierShapesEngine::workBudget = (256ull << 20) / 64;

CBezierShapesEngine::CBezierShapesEngine(const sEngineOptions& options)
    : options_(options), table_(std::make_unique<CActiveSegmentTable>()) {}

CBezierShapesEngine::~CBezierShapesEngine() {
  while (freeContours_) {
    CShape::ShapeContour* next = freeContours_->nextFree;
    delete freeContours_;
    freeContours_ = next;
  }
}

void CBezierShapesEngine::fillShape(CubicSource& source, TriangleSink& sink, int fillRule,
                                    const sEngineOptions& options) {
  options_ = options;
  // Written as a negation so that NaN, like zero and negative values, becomes 0.01.
  if (!(options_.tolerance > 0)) options_.tolerance = 0.01;
  {
    // Declared first, so it runs after the arenas have given their blocks
    // back, also when the run fails.
    struct TrimPool {
      CShapeBlockPool& pool;
      ~TrimPool() { pool.trim(kSpareBlocksKept); }
    } trim{pool_};
    CShape::Arenas arenas(pool_);
    CShape::ContourSet contours(arenas, freeContours_);
    CShape::StartSet starts;
    try {
      {
        CShape::CShapeSink<double, true> shapeSink(options_.tolerance, contours);
        if (!source.play(shapeSink)) failPlay();
        shapeSink.closePath();
      }
      CShape::collectStartSegments(contours, starts);
      sweep(starts, fillRule, sink);
      // A sweep that left something open has lost part of the fill.
      if (!table_->drained())
        throwTessException(kTessErrorActiveSegmentTable,
                           "updateASTBoundsAtY:: *** xi past end of ast list ** ",
                           "beztessellator/sources/includes/CActiveSegmentTableV2_T", 1219);
    } catch (...) {
      // The table outlives this run but the contours and arenas do not, so it is emptied before
      // unwinding destroys them.
      table_->clear();
      throw;
    }
    table_->clear();
  }
}

void CBezierShapesEngine::sweep(CShape::StartSet& starts, int fillRule, TriangleSink& sink) {
  // The largest double marks that no further height is known; reaching it ends the sweep.
  currentY_ = nextY_ = kEngineLargest;
  if (starts.empty()) return;
  auto it = starts.begin();
  currentY_ = (*it)->upper().y;
  table_->reset(fillRule, options_, sink, currentY_, workBudget);
  nextY_ = kEngineLargest;
  const auto insertStarts = [&] {
    while (it != starts.end()) {
      const double top = (*it)->upper().y;
      // Relies on starts being ordered by upper y: the first one at another height ends the batch
      // and only caps the next step. With starts at 0, 0 and 5, the first call inserts two and
      // leaves nextY_ no greater than 5.
      if (top != currentY_) {
        if (top < nextY_) nextY_ = top;
        break;
      }
      const double bottom = table_->insertLocalMinimum(*it);
      if (bottom < nextY_) nextY_ = bottom;
      ++it;
    }
  };
  insertStarts();
  while (currentY_ != kEngineLargest) {
    const double r = table_->stepToY(nextY_);
    currentY_ = nextY_;
    // Set before insertStarts, which may only lower it.
    nextY_ = r;
    insertStarts();
  }
}

}  // namespace BTESS
