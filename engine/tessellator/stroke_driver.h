// The stroke driver: turns one stroke job into the outline of the stroked
// area in a path builder. A path used as it is, very wide strokes (stroked
// at unit width and scaled back) and a lone line take shortcuts; otherwise
// each subpath is read into a contour list and handed to the contour
// strokers.
#pragma once

#include <cstdint>

#include "engine/tessellator/stroke_job.h"

namespace BTESS {

// Entries to reserve for the job's outline: 8 per op for a solid stroke, 32
// for a dashed one, none when the outline is the input path (capped, never
// overflowing).
std::uint64_t strokeSizeHint(const sStrokeJob& job);

// Strokes the job into the builder (made with strokeSizeHint).
void strokeToPath(CPathBuilder& builder, sStrokeJob& job);

// Outlines are filled in portions: the end of the one starting at start is
// the shortest run of at least 129 entries followed by a moveto, or the
// outline's end.
inline constexpr std::uint64_t kOutlinePortionEntries = 129;
std::uint64_t outlinePortionEnd(const std::uint32_t* ops, std::uint64_t count, std::uint64_t start);

}  // namespace BTESS
