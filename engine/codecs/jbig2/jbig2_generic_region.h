// Generic region decoding: the generic region segment and the arithmetic
// generic decoding procedure, which symbol dictionaries, pattern dictionaries
// and halftone gray-scale planes use as well. Rows are decoded with running
// windows over the two rows above (the bitmap's zero guard rows serve for the
// first rows), the context built by shifts and masks; adaptive pixels away
// from their nominal places are read by coordinates.
#pragma once

#include <cstdint>

#include "engine/codecs/jbig2/jbig2_arith_decoder.h"
#include "engine/codecs/jbig2/jbig2_bitmap.h"
#include "engine/codecs/jbig2/jbig2_segment.h"

namespace jbig2 {

struct JBIG2GenericParams {
  bool mmr = false;
  int gb_template = 0;  // GBTEMPLATE, 0 to 3
  bool tpgdon = false;
  bool useskip = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Adaptive pixels; a pattern dictionary's first lies a whole pattern width
  // to the left, beyond the range of the header's signed bytes.
  std::int32_t at_x[4] = {};
  std::int32_t at_y[4] = {};
  const JBIG2Bitmap* skip = nullptr;  // when useskip
};

// Fills the bitmap (of the parameters' size, all 0) with the arithmetic
// procedure, using the decoder's 65536 contexts.
int JBIG2DecodeGenericBitmap(JBIG2ArithDecoder& decoder, const JBIG2GenericParams& params,
                             JBIG2Bitmap& bitmap);

// The whole generic region segment (types 36, 38, 39).
int JBIG2DecodeGenericRegion(JBIG2Segment& segment);

}  // namespace jbig2
