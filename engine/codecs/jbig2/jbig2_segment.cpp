/*
 * Sorts segment types and reads the fixed fields at the front of page and region segments. A
 * region passes through here twice: its information is read first, leaving the segment's reader
 * just past it for the region's own decoder, and the finished bitmap is later combined into the
 * page. That last step depends on the page information already stored in the page segment.
 */
#include "engine/codecs/jbig2/jbig2_segment.h"

#include "engine/codecs/jbig2/jbig2_pattern_dictionary.h"
#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/codecs/jbig2/jbig2_symbol_dictionary.h"
#include "engine/codecs/jbig2/jbig2_work_budget.h"

namespace jbig2 {

bool JBIG2IsAcceptedType(int type) {
  switch (type) {
    case 0:
    case 4:
    case 6:
    case 7:
    case 16:
    case 20:
    case 22:
    case 23:
    case 36:
    case 38:
    case 39:
    case 40:
    case 42:
    case 43:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 62:
      return true;
    default:
      return false;
  }
}

bool JBIG2IsRegionType(int type) {
  switch (type) {
    case 4:
    case 6:
    case 7:
    case 20:
    case 22:
    case 23:
    case 36:
    case 38:
    case 39:
    case 40:
    case 42:
    case 43:
      return true;
    default:
      return false;
  }
}

bool JBIG2IsIntermediateRegion(int type) {
  return type == kIntermediateTextRegion || type == kIntermediateHalftoneRegion ||
         type == kIntermediateGenericRegion || type == kIntermediateRefinementRegion;
}

// Defaulted here because the header only forward-declares the dictionary classes, and destroying
// their unique_ptr members needs the complete types.
JBIG2Segment::JBIG2Segment() = default;
JBIG2Segment::~JBIG2Segment() = default;

int JBIG2ReadRegionInfo(JBIG2Segment& segment) {
  segment.reader.init(segment.data, segment.data_length);
  JBIG2RegionInfo& region = segment.region;
  region.width = segment.reader.readBytes(4);
  region.height = segment.reader.readBytes(4);
  region.x = segment.reader.readBytes(4);
  region.y = segment.reader.readBytes(4);
  const int op = segment.reader.readByte() & 7;
  // Three bits can hold values past kReplace; they become -1, which is refused only if the
  // region's own operator ends up being used.
  region.op = op <= kReplace ? op : -1;
  // The area is charged before the bitmap is allocated; without a budget there is no charge.
  if (segment.budget && !segment.budget->charge_area(region.width, region.height)) return kLimit;
  return JBIG2BitmapInit(segment.region_bitmap, region.width, region.height, 0);
}

int JBIG2ComposeRegion(JBIG2Segment& segment) {
  if (!segment.page_bitmap || !segment.page_segment) return kUnsupported;
  const JBIG2PageInfo& page = segment.page_segment->page_info;
  // The page default comes from two bits and cannot be negative, so the check below concerns the
  // region's operator.
  const int op = page.op_overridden ? segment.region.op : page.default_op;
  if (op < 0) return kUnsupported;
  JBIG2BitmapCompose(*segment.page_bitmap, segment.region_bitmap.get(), segment.region.x,
                     segment.region.y, op);
  segment.region_bitmap.reset();
  return kOk;
}

int JBIG2ReadPageInfo(JBIG2Segment& segment) {
  JBIG2BitReader reader(segment.data, segment.data_length);
  JBIG2PageInfo& info = segment.page_info;
  info.width = reader.readBytes(4);
  info.height = reader.readBytes(4);
  reader.readBytes(4);  // X resolution
  reader.readBytes(4);  // Y resolution
  // A flags byte of 0x44 gives default pixel 1, operator 0 and an overridden operator.
  const std::uint8_t flags = reader.readByte();
  info.default_pixel = (flags >> 2) & 1;
  info.default_op = (flags >> 3) & 3;
  info.op_overridden = (flags >> 6) & 1;
  const std::uint32_t striping = reader.readBytes(2);
  info.striped = (striping >> 15) & 1;
  if (info.height == 0xFFFFFFFFu && !info.striped) return kUnknownHeight;
  return kOk;
}

}  // namespace jbig2
