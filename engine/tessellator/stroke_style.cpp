/*
 * Fills, reads and recycles stroke-style records. makeStrokeStyle takes a record from the shared
 * pool and hands it over in a handle, whose deleter brings it back through releaseStrokeStyle.
 * Short dash arrays sit inside the record and longer ones on the heap, and the release has to tell
 * the two apart.
 */
#include "engine/tessellator/stroke_style.h"

#include <algorithm>

namespace BTESS {

CNodePool<sStrokeStyle>& strokeStylePool() {
  static CNodePool<sStrokeStyle> pool;
  return pool;
}

void releaseStrokeStyle(sStrokeStyle* style) noexcept {
  if (!style) return;
  // Inline dashes are part of the record and must not be deleted. A heap array goes first, while
  // the record still belongs to this call.
  if (!style->hasInlineDashes()) delete[] style->dashes;
  strokeStylePool().release(style);
}

// Works on a local handle, so if an allocation throws, the caller's handle keeps its old record.
// That record is released only by the final move, after the dashes have been copied.
void makeStrokeStyle(StrokeStyleHandle& handle, std::uint64_t dashCount, const double* dashes,
                     std::int32_t startCap, std::int32_t endCap, std::int32_t join,
                     std::uint8_t adjust, double width, double dashPhase, double miterLimit,
                     double tolerance) {
  // A fresh record carries the hairline defaults (sStrokeStyle's own).
  StrokeStyleHandle style(strokeStylePool().allocate());
  style->width = width;
  style->startCap = startCap;
  style->endCap = endCap;
  style->join = join;
  style->miterLimit = miterLimit;
  style->adjust = adjust;
  style->tolerance = tolerance;
  // Without dashes the phase is dropped too: a count of 3 with a null array leaves both count and
  // phase at 0.
  if (dashCount != 0 && dashes) {
    if (dashCount >= kInlineDashCapacity) {
      style->dashes = new double[dashCount];
      style->dashCapacity = dashCount;
    }
    std::copy(dashes, dashes + dashCount, style->dashes);
    style->dashCount = dashCount;
    style->dashPhase = dashPhase;
  }
  handle = std::move(style);
}

// dashes receives a pointer to the style's own array, not a copy, so it is good only while the
// record is held.
void getStrokeStyleValues(const sStrokeStyle& style, double* width, double* dashPhase,
                          std::uint64_t* dashCount, const double** dashes,
                          std::int32_t* startCap, std::int32_t* endCap, std::int32_t* join,
                          double* miterLimit, std::uint8_t* adjust, double* tolerance) {
  *width = style.width;
  *dashPhase = style.dashPhase;
  *dashCount = style.dashCount;
  *dashes = style.dashes;
  *startCap = style.startCap;
  if (endCap) *endCap = style.endCap;
  *join = style.join;
  *miterLimit = style.miterLimit;
  *adjust = style.adjust;
  if (tolerance) *tolerance = style.tolerance;
}

const sStrokeStyle& hairlineStrokeStyle() {
  // Read-only, so no caller can leave a width behind for the next one.
  struct Hairline : sStrokeStyle {
    Hairline() { width = 0; }
  };
  // This is not a pool record, so it must never be put into a StrokeStyleHandle.
  static const Hairline style;
  return style;
}

}  // namespace BTESS
