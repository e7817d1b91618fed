// Generic refinement: decodes a bitmap relative to a reference bitmap of about
// the same shape. Serves refinement region segments, which refine an
// intermediate region or a part of the page, and the refined symbols of symbol
// dictionaries and text regions.
#pragma once

#include <cstdint>

#include "engine/codecs/jbig2/jbig2_arith_decoder.h"
#include "engine/codecs/jbig2/jbig2_bitmap.h"
#include "engine/codecs/jbig2/jbig2_segment.h"

namespace jbig2 {

struct JBIG2RefinementParams {
  std::int32_t width = 0;
  std::int32_t height = 0;
  const JBIG2Bitmap* reference = nullptr;
  // The reference pixel that corresponds to (x, y) is (x - dx, y - dy).
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  bool tpgron = false;
  int gr_template = 0;       // 0 or 1
  std::int8_t at_x[2] = {};  // RX1 on the bitmap being decoded, RX2 on the reference
  std::int8_t at_y[2] = {};
};

// Fills the bitmap (of the parameters' size, all 0) using the decoder's 65536
// contexts.
int JBIG2DecodeRefinementBitmap(JBIG2ArithDecoder& decoder, const JBIG2RefinementParams& params,
                                JBIG2Bitmap& bitmap);

// The whole refinement region segment (types 40, 42, 43).
int JBIG2DecodeRefinementRegion(JBIG2Segment& segment);

}  // namespace jbig2
