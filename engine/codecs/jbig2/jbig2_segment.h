// JBIG2Segment: one segment of a page or globals stream: its parsed header,
// where its data lies, the segments it refers to, and the results its decode
// leaves for later segments (a page's information, an intermediate region's
// bitmap, a dictionary's symbols or patterns, a custom Huffman table).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/codecs/jbig2/jbig2_bit_reader.h"
#include "engine/codecs/jbig2/jbig2_bitmap.h"
#include "engine/codecs/jbig2/jbig2_huffman_table.h"
#include "engine/codecs/jbig2/jbig2_memory.h"

namespace jbig2 {

class JBIG2SymbolDictionary;
class JBIG2PatternDictionary;
class JBIG2WorkBudget;

// Segment types the decoder accepts.
enum SegmentType : std::uint8_t {
  kSymbolDictionary = 0,
  kIntermediateTextRegion = 4,
  kImmediateTextRegion = 6,
  kImmediateLosslessTextRegion = 7,
  kPatternDictionary = 16,
  kIntermediateHalftoneRegion = 20,
  kImmediateHalftoneRegion = 22,
  kImmediateLosslessHalftoneRegion = 23,
  kIntermediateGenericRegion = 36,
  kImmediateGenericRegion = 38,
  kImmediateLosslessGenericRegion = 39,
  kIntermediateRefinementRegion = 40,
  kImmediateRefinementRegion = 42,
  kImmediateLosslessRefinementRegion = 43,
  kPageInformation = 48,
  kEndOfPage = 49,
  kEndOfStripe = 50,
  kEndOfFile = 51,
  kProfiles = 52,
  kTables = 53,
  kExtension = 62,
};

bool JBIG2IsAcceptedType(int type);
bool JBIG2IsRegionType(int type);
// Types 4, 20, 36, 40: the region is kept for a later refinement.
bool JBIG2IsIntermediateRegion(int type);

// Page information (used fields only).
struct JBIG2PageInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // 0xFFFFFFFF: unknown, given by end-of-stripe segments
  int default_pixel = 0;
  int default_op = kOr;
  bool op_overridden = false;
  bool striped = false;
};

// Region segment information, at the start of every region segment's data.
struct JBIG2RegionInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  int op = -1;  // external combination operator; -1 for an undefined value
};

class JBIG2Segment : public HeapObject {
 public:
  JBIG2Segment();
  ~JBIG2Segment();
  JBIG2Segment(const JBIG2Segment&) = delete;
  JBIG2Segment& operator=(const JBIG2Segment&) = delete;

  std::uint32_t number = 0;
  std::uint8_t type = 0;
  bool page_association_4_bytes = false;
  bool deferred_non_retain = false;
  bool retain = false;
  std::uint32_t referred_count = 0;
  Vector<std::uint32_t> referred_numbers;
  std::uint32_t page = 0;
  std::uint32_t data_length = 0;
  bool decoded = false;
  const std::uint8_t* data = nullptr;
  JBIG2BitReader reader;
  Vector<JBIG2Segment*> referred;  // resolved, in the order of referred_numbers
  bool unknown_length = false;
  std::uint32_t row_count = 0;
  std::uint32_t needed = 0;

  // Type-dependent results.
  JBIG2PageInfo page_info;
  JBIG2RegionInfo region;
  JBIG2BitmapPtr region_bitmap;
  JBIG2Bitmap* page_bitmap = nullptr;          // region types, while the page decodes
  const JBIG2Segment* page_segment = nullptr;  // region types, while the page decodes
  JBIG2WorkBudget* budget = nullptr;           // while the segment decodes
  std::unique_ptr<JBIG2SymbolDictionary> symbols;
  std::unique_ptr<JBIG2PatternDictionary> patterns;
  JBIG2HuffmanTablePtr table;
  std::uint32_t end_row = 0;
};

// Reads the 17 bytes of region segment information from the start of the
// segment's data (its reader is set over the data) and creates the region
// bitmap, all 0. Codes of JBIG2BitmapInit; short data throws mvk::unknown.
int JBIG2ReadRegionInfo(JBIG2Segment& segment);

// Combines a finished immediate region into the page at its place, with its
// own operator when the page overrides the default operator, else with the
// page's, and frees the region bitmap. kUnsupported when the operator that
// applies is undefined.
int JBIG2ComposeRegion(JBIG2Segment& segment);

// The page information fields of a type-48 segment. kUnknownHeight for an
// unknown height on a page that is not striped.
int JBIG2ReadPageInfo(JBIG2Segment& segment);

}  // namespace jbig2
