// The pooled stroke styles: handles that own a pooled sStrokeStyle, the
// maker that fills one, and the shared zero-width hairline style. The
// rasteriser gives a tessellator path its stroke description through these.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/tessellator/node_pool.h"
#include "engine/tessellator/tess_types.h"

namespace BTESS {

// The process-wide pool of stroke-style records.
CNodePool<sStrokeStyle>& strokeStylePool();

// Deleter of a stroke-style handle: frees a heap dash array, then returns
// the record to the pool. Null is left alone; never fails.
void releaseStrokeStyle(sStrokeStyle* style) noexcept;

struct StrokeStyleDeleter {
  void operator()(sStrokeStyle* style) const noexcept { releaseStrokeStyle(style); }
};
// A single-owner pointer to a pooled stroke style.
using StrokeStyleHandle = std::unique_ptr<sStrokeStyle, StrokeStyleDeleter>;

// Takes a record from the pool, fills it with the hairline defaults and then
// the values given, and puts it into the handle (releasing the record the
// handle held). Dashes are copied when both dashCount and dashes are
// non-zero: inline up to 9, else into a heap array of exactly dashCount
// doubles. The scan converter passes its line cap as both caps, adjust 1 and
// tolerance 0.75.
void makeStrokeStyle(StrokeStyleHandle& handle, std::uint64_t dashCount, const double* dashes,
                     std::int32_t startCap, std::int32_t endCap, std::int32_t join,
                     std::uint8_t adjust, double width, double dashPhase, double miterLimit,
                     double tolerance);

// Copies the style's values out; endCap and tolerance may be null.
void getStrokeStyleValues(const sStrokeStyle& style, double* width, double* dashPhase,
                          std::uint64_t* dashCount, const double** dashes,
                          std::int32_t* startCap, std::int32_t* endCap, std::int32_t* join,
                          double* miterLimit, std::uint8_t* adjust, double* tolerance);

// The shared hairline style: width 0, butt caps, miter join, miter limit
// 10, adjust 1, tolerance 0.75, no dashes. The GPU back end substitutes it
// for the missing style of a fill that is only a moveto and a lineto (plus
// entries back at the start), so such a degenerate fill draws as a hairline.
const sStrokeStyle& hairlineStrokeStyle();

}  // namespace BTESS
