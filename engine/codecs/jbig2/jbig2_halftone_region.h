// Halftone regions: the segment that decodes a grid of gray values bit-plane
// by bit-plane and draws, for each grid cell, the pattern of that gray value
// from the referred pattern dictionary into its region.
#pragma once

#include "engine/codecs/jbig2/jbig2_segment.h"

namespace jbig2 {

// The whole halftone region segment (types 20, 22, 23).
int JBIG2DecodeHalftoneRegion(JBIG2Segment& segment);

}  // namespace jbig2
