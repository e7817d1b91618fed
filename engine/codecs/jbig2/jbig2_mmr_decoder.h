// JBIG2MMRDecoder: decodes MMR-coded bitmaps (two-dimensional fax coding
// without end-of-line codes, optionally ended by an end-of-facsimile-block
// code) for generic regions, the collective bitmaps of symbol and pattern
// dictionaries and the gray-scale planes of halftone regions.
#pragma once

#include <cstdint>

#include "engine/codecs/jbig2/jbig2_bit_reader.h"
#include "engine/codecs/jbig2/jbig2_bitmap.h"

namespace jbig2 {

class JBIG2MMRDecoder {
 public:
  explicit JBIG2MMRDecoder(JBIG2BitReader& reader) : reader_(reader) {}

  // Decodes as many rows as the bitmap has (the bitmap starts all 0; only
  // black runs are written). The reader must be at a byte boundary and ends at
  // the next one after the data. With require_eofb the code after the last row
  // must be EOFB (else kLimit). kUnsupported when a row has more changes than
  // it has room for; a bit string that matches no code or a run outside the
  // row throws std::invalid_argument; the data's end throws mvk::unknown.
  int decode(JBIG2Bitmap& bitmap, bool require_eofb);

 private:
  JBIG2BitReader& reader_;
};

// Mode codes as decoded: vertical modes give a1 = b1 + (value - kV0).
enum MMRMode : int {
  kPass = 0,
  kHorizontal = 1,
  kVL3 = 2,
  kVL2 = 3,
  kVL1 = 4,
  kV0 = 5,
  kVR1 = 6,
  kVR2 = 7,
  kVR3 = 8,
  kEOFB = 9,
};

// Reads one mode code; one run length (make-up codes added up, ended by a
// terminating code) of the given colour (1 black). Exposed for tests.
int JBIG2MMRReadMode(JBIG2BitReader& reader);
std::int32_t JBIG2MMRReadRun(JBIG2BitReader& reader, int black);

}  // namespace jbig2
