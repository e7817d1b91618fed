/*
 * Chooses a route from stroke job to outline; the order of the tests matters, since later routes
 * rely on earlier ones having returned. On the general route a reader walks the borrowed path, and
 * a dash stroker built on a thin or thick one strokes each subpath into the builder.
 */
#include "engine/tessellator/stroke_driver.h"

#include <algorithm>

#include "engine/tessellator/contour_strokers.h"

namespace BTESS {

namespace {

// Wider strokes are computed at unit width and scaled back: offsets and
// tolerances stay in a comfortable range.
constexpr double kWideStroke = 64;

// Works a width of 200 at width 1, then multiplies the finished outline by 200. An invalid scratch
// outline adds nothing.
void strokeWide(CPathBuilder& builder, const sStrokeJob& job) {
  const double w = job.widthCopy;
  sScaledStrokeJob scaled(job, w);
  CPathBuilder scratch(strokeSizeHint(scaled.job));
  strokeToPath(scratch, scaled.job);
  if (scratch.useInput()) {
    builder.appendScaled(scratch.inputCount(), scratch.inputPoints(), scratch.inputOps(), w);
  } else if (scratch.valid()) {
    builder.appendScaled(scratch.size(), scratch.points(), scratch.ops(), w);
  }
}

}  // namespace

std::uint64_t strokeSizeHint(const sStrokeJob& job) {
  if (job.useInput) return 0;
  const std::uint64_t perOp = job.dashCount ? 32 : 8;
  // Capping before multiplying bounds the hint at 8388608 * 32.
  return std::min(job.count, kMaxOutlineEntries) * perOp;
}

std::uint64_t outlinePortionEnd(const std::uint32_t* ops, std::uint64_t count,
                                std::uint64_t start) {
  // start must not exceed count, or the unsigned difference wraps. With 300 entries and movetos at
  // 0, 100 and 200, a start of 0 gives 200.
  if (count - start <= kOutlinePortionEntries) return count;
  std::uint64_t end = start + kOutlinePortionEntries;
  while (end < count && ops[end] != kMoveTo) ++end;
  return end;
}

void strokeToPath(CPathBuilder& builder, sStrokeJob& job) {
  builder.setInput(job.count, job.points, job.ops);
  builder.setUseInput(false);
  const bool solid = job.dashCount == 0 || job.dashes == nullptr;
  if (job.useInput && solid) {
    builder.setUseInput(true);
    return;
  }
  // The scaled job's widthCopy is 1, so the nested call cannot come here again.
  if (job.widthCopy > kWideStroke) {
    strokeWide(builder, job);
    return;
  }
  if (job.count == 2 && job.ops[0] == kMoveTo && job.ops[1] == kLineTo && solid &&
      job.startCap == job.endCap) {
    if (ThickContourStroker::strokeLoneLine(builder, job.points[0], job.points[1], job.width / 2,
                                            job.startCap))
      builder.closePath();
    return;
  }
  ThinContourStroker thin;
  ThickContourStroker thick(job);
  // Solid jobs with useInput have already returned, so the thin stroker serves dashed ones only.
  ContourStroker& outline = job.useInput ? static_cast<ContourStroker&>(thin) : thick;
  DashContourStroker dashes(job, outline);
  sContourReader reader;
  reader.count = job.count;
  reader.points = job.points;
  reader.ops = job.ops;
  reader.box = job.hasClipBox ? &job.clipBox : nullptr;
  CContourList list;
  while (CContourList::nextSubpath(reader, list)) dashes.stroke(list, builder);
}

}  // namespace BTESS
