// Pattern dictionaries: the segment that cuts a set of fixed-size patterns out
// of one collective bitmap, for halftone regions to draw cell by cell.
#pragma once

#include <cstdint>

#include "engine/codecs/jbig2/jbig2_bitmap.h"
#include "engine/codecs/jbig2/jbig2_memory.h"
#include "engine/codecs/jbig2/jbig2_segment.h"

namespace jbig2 {

// What a decoded pattern dictionary keeps: GRAYMAX + 1 patterns of one size.
class JBIG2PatternDictionary : public HeapObject {
 public:
  std::uint32_t width = 0;   // HDPW
  std::uint32_t height = 0;  // HDPH
  Vector<JBIG2BitmapPtr> patterns;
};

// The whole pattern dictionary segment (type 16).
int JBIG2DecodePatternDictionary(JBIG2Segment& segment);

}  // namespace jbig2
