/*
 * Paints a region by placing a dictionary pattern at each cell of a possibly slanted grid. The
 * header gives the grid and the coding flags; the single referred pattern dictionary then fixes
 * how many bit planes the gray values need. The planes are decoded from the segment's data, by MMR
 * or by the generic arithmetic procedure, and merged into one pattern index per cell. Only then
 * are the patterns composed, cell by cell, with the work charged to the segment's budget if it has
 * one.
 */
#include "engine/codecs/jbig2/jbig2_halftone_region.h"

#include <new>

#include "engine/codecs/jbig2/jbig2_generic_region.h"
#include "engine/codecs/jbig2/jbig2_mmr_decoder.h"
#include "engine/codecs/jbig2/jbig2_pattern_dictionary.h"
#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/codecs/jbig2/jbig2_work_budget.h"

namespace jbig2 {

namespace {

// Origin and vector are in 1/256 pixel. The vector (rx, ry) leads from one column to the next, and
// the step between rows is the same vector turned by a right angle.
struct Grid {
  std::uint32_t width = 0;   // HGW
  std::uint32_t height = 0;  // HGH
  std::int32_t x = 0;        // HGX
  std::int32_t y = 0;        // HGY
  std::uint32_t rx = 0;      // HRX
  std::uint32_t ry = 0;      // HRY

  // Top-left corner of cell (m, n): m the row, n the column; 32-bit
  // arithmetic, shifted right by 8 (arithmetic shift).
  std::int32_t CellX(std::uint32_t m, std::uint32_t n) const {
    // Computed unsigned because the sum may wrap, which signed arithmetic must not do. With x = 0,
    // ry = 0 and rx = 2048, column 3 gives 6144 >> 8 = 24; a sum of -128 gives -1, since the shift
    // rounds down.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + m * ry + n * rx) >> 8;
  }
  std::int32_t CellY(std::uint32_t m, std::uint32_t n) const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(y) + m * rx - n * ry) >> 8;
  }
};

}  // namespace

int JBIG2DecodeHalftoneRegion(JBIG2Segment& segment) {
  if (int status = JBIG2ReadRegionInfo(segment)) return status;
  JBIG2BitReader& reader = segment.reader;
  const std::uint8_t flags = reader.readByte();
  const bool mmr = flags & 1;
  const int gb_template = (flags >> 1) & 3;
  const bool enable_skip = (flags >> 3) & 1;
  const int combination_op = (flags >> 4) & 7;
  const int default_pixel = (flags >> 7) & 1;
  Grid grid;
  grid.width = reader.readBytes(4);
  grid.height = reader.readBytes(4);
  grid.x = static_cast<std::int32_t>(reader.readBytes(4));
  grid.y = static_cast<std::int32_t>(reader.readBytes(4));
  grid.rx = reader.readBytes(2);
  grid.ry = reader.readBytes(2);
  if (grid.height == 0) return kLimit;
  // The field has three bits, so it can hold values beyond the last operator.
  if (combination_op > kReplace) return kUnsupported;
  // Replaces the region bitmap with one filled with 1, so it must happen before the region's size
  // is read and any pattern is drawn.
  if (default_pixel) {
    if (int status =
            JBIG2BitmapInit(segment.region_bitmap, segment.region.width, segment.region.height, 1))
      return status;
  }

  if (segment.referred.empty()) return kLimit;
  if (segment.referred.size() > 1) return kReferredWrongType;
  const JBIG2Segment* dictionary_segment = segment.referred[0];
  if (dictionary_segment->type != kPatternDictionary) return kReferredWrongType;
  if (!dictionary_segment->patterns) return kLimit;
  const JBIG2PatternDictionary& dictionary = *dictionary_segment->patterns;
  const std::uint64_t num_patterns = dictionary.patterns.size();
  // The smallest count whose power of two reaches the number of patterns: 5 patterns need 3 bits.
  // A single pattern needs none, so no plane is read and each cell uses index 0.
  int bits_per_value = 0;  // HBPP
  while ((std::uint64_t{1} << bits_per_value) < num_patterns) ++bits_per_value;

  // The grid's planes and gray values are as large as the grid itself: a claim
  // on the page's work before they are allocated.
  JBIG2WorkBudget* budget = segment.budget;
  // The extra 1 stands for the gray array beside the planes: 3 bits charge four times the grid's
  // area.
  if (budget && !budget->charge_area(grid.width, std::uint64_t{grid.height} * (bits_per_value + 1)))
    return kLimit;
  // Keeps the narrowing to signed 32 bits below from changing a value.
  if (grid.width >= 0x80000000u || grid.height >= 0x80000000u) return kLimit;
  const auto grid_w = static_cast<std::int32_t>(grid.width);
  const auto grid_h = static_cast<std::int32_t>(grid.height);
  // 64-bit sizes keep x + pattern_w from overflowing for cells near the end of the 32-bit range.
  const std::int64_t region_w = segment.region_bitmap->width;
  const std::int64_t region_h = segment.region_bitmap->height;
  const std::int64_t pattern_w = dictionary.width, pattern_h = dictionary.height;

  JBIG2BitmapPtr skip;
  if (enable_skip) {
    if (int status = JBIG2BitmapInit(skip, grid.width, grid.height, 0)) return status;
    for (std::int32_t m = 0; m < grid_h; ++m) {
      for (std::int32_t n = 0; n < grid_w; ++n) {
        const std::int64_t x = grid.CellX(m, n), y = grid.CellY(m, n);
        // Marks cells whose pattern misses the region entirely. With a pattern 8 wide, x = -8 is
        // skipped, while x = -7 still shows one column and is coded.
        if (x + pattern_w <= 0 || x >= region_w || y + pattern_h <= 0 || y >= region_h)
          skip->set_pixel(n, m, 1);
      }
    }
  }

  Vector<std::uint32_t> gray;
  try {
    gray.assign(static_cast<std::size_t>(grid.width) * grid.height, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  if (bits_per_value > 0) {
    JBIG2GenericParams params;
    params.mmr = mmr;
    params.gb_template = gb_template;
    params.useskip = enable_skip;
    params.skip = skip.get();
    params.width = grid_w;
    params.height = grid_h;
    // These are the nominal places for each template, so DecodeRows takes its variant without
    // per-pixel coordinate reads.
    const std::int32_t at_x[4] = {gb_template <= 1 ? 3 : 2, -3, 2, -2};
    const std::int32_t at_y[4] = {-1, -1, -2, -2};
    for (int i = 0; i < 4; ++i) {
      params.at_x[i] = at_x[i];
      params.at_y[i] = at_y[i];
    }
    // One decoder serves all planes: the coded data runs on from plane to plane, and the adapted
    // contexts carry over.
    JBIG2ArithDecoder decoder;
    if (!mmr) {
      decoder.initDecoder(reader);
      if (int status = decoder.allocateContexts(16)) return status;
    }
    // Planes from the most significant down; each below the top is coded as
    // its XOR with the plane above (Gray code).
    JBIG2BitmapPtr above, plane;
    for (int j = bits_per_value - 1; j >= 0; --j) {
      if (int status = JBIG2BitmapInit(plane, grid.width, grid.height, 0)) return status;
      if (mmr) {
        reader.alignToByte();
        JBIG2MMRDecoder decoder_mmr(reader);
        if (int status = decoder_mmr.decode(*plane, true)) return status;
      } else {
        if (int status = JBIG2DecodeGenericBitmap(decoder, params, *plane)) return status;
      }
      // For index 2 (binary 10) the coded bits are 1 and 1; the lower becomes 1 ^ 1 = 0.
      if (above) {
        for (std::int32_t m = 0; m < grid_h; ++m) {
          std::uint8_t* row = plane->row(m);
          const std::uint8_t* row_above = above->row(m);
          for (std::uint32_t i = 0; i < plane->pixel_bytes; ++i) row[i] ^= row_above[i];
        }
      }
      for (std::int32_t m = 0; m < grid_h; ++m)
        for (std::int32_t n = 0; n < grid_w; ++n)
          gray[static_cast<std::size_t>(m) * grid.width + n] |=
              static_cast<std::uint32_t>(plane->pixel(n, m)) << j;
      // Hands on the plane after its XOR, as the next one needs the true bits, not the coded ones.
      above = std::move(plane);
    }
  }
  skip.reset();

  JBIG2Bitmap& region = *segment.region_bitmap;
  for (std::int32_t m = 0; m < grid_h; ++m) {
    for (std::int32_t n = 0; n < grid_w; ++n) {
      const std::uint32_t value = gray[static_cast<std::size_t>(m) * grid.width + n];
      // The planes can express more values than there are patterns: with 5 patterns, 3 bits may
      // yield 6. Cells composed before such a value stay drawn.
      if (value >= num_patterns) return kUnsupported;
      const std::int64_t x = grid.CellX(m, n), y = grid.CellY(m, n);
      // The added 1 makes a cell outside the region cost something too, so a huge grid of
      // invisible cells still uses up the budget.
      if (budget && !budget->charge(JBIG2VisibleArea(region, x, y, pattern_w, pattern_h) + 1))
        return kLimit;
      JBIG2BitmapComposeAt(region, *dictionary.patterns[value], x, y, combination_op);
    }
  }
  if (JBIG2IsIntermediateRegion(segment.type)) return kOk;
  return JBIG2ComposeRegion(segment);
}

}  // namespace jbig2
