#include "engine/codecs/jbig2/jbig2_refinement_region.h"

#include "engine/codecs/jbig2/jbig2_status.h"

namespace jbig2 {

namespace {

// Reads rows of a bitmap with 0 outside it, a row at a time.
class RowReader {
 public:
  RowReader(const JBIG2Bitmap& bitmap, std::int64_t y) : bitmap_(bitmap) {
    row_ = y >= 0 && y < bitmap.height ? bitmap.row(static_cast<std::int32_t>(y)) : nullptr;
  }
  int operator()(std::int64_t x) const {
    if (!row_ || x < 0 || x >= bitmap_.width) return 0;
    return (row_[x >> 3] >> (7 - (x & 7))) & 1;
  }

 private:
  const JBIG2Bitmap& bitmap_;
  const std::uint8_t* row_;
};

template <int T>
void DecodeRows(JBIG2ArithDecoder& decoder, const JBIG2RefinementParams& p, JBIG2Bitmap& bitmap) {
  std::uint8_t* cx = decoder.contexts();
  const JBIG2Bitmap& ref = *p.reference;
  const std::uint32_t sltp_context = T == 0 ? 0x0100 : 0x0080;
  int ltp = 0;
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    if (p.tpgron) ltp ^= decoder.decode(cx[sltp_context]);
    const std::int64_t ry = static_cast<std::int64_t>(y) - p.dy;
    const RowReader above(bitmap, y - 1);
    const RowReader ref_above(ref, ry - 1), ref_row(ref, ry), ref_below(ref, ry + 1);
    const RowReader at1(bitmap, static_cast<std::int64_t>(y) + p.at_y[0]);
    const RowReader at2(ref, ry + p.at_y[1]);
    std::uint8_t* out = bitmap.row(y);
    for (std::int32_t x = 0; x < bitmap.width; ++x) {
      const std::int64_t rx = static_cast<std::int64_t>(x) - p.dx;
      if (ltp) {
        // Typical prediction: a uniform 3 x 3 reference neighbourhood decides.
        const int sum = ref_above(rx - 1) + ref_above(rx) + ref_above(rx + 1) + ref_row(rx - 1) +
                        ref_row(rx) + ref_row(rx + 1) + ref_below(rx - 1) + ref_below(rx) +
                        ref_below(rx + 1);
        if (sum == 0) continue;
        if (sum == 9) {
          out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
          continue;
        }
      }
      const int left = x > 0 ? (out[(x - 1) >> 3] >> (7 - ((x - 1) & 7))) & 1 : 0;
      std::uint32_t context;
      if constexpr (T == 0) {
        const int at1_pixel =
            p.at_y[0] == 0 && p.at_x[0] >= 0 ? 0 : at1(static_cast<std::int64_t>(x) + p.at_x[0]);
        context = static_cast<std::uint32_t>(left) | above(x + 1) << 1 | above(x) << 2 |
                  at1_pixel << 3 | ref_below(rx + 1) << 4 | ref_below(rx) << 5 |
                  ref_below(rx - 1) << 6 | ref_row(rx + 1) << 7 | ref_row(rx) << 8 |
                  ref_row(rx - 1) << 9 | ref_above(rx + 1) << 10 | ref_above(rx) << 11 |
                  at2(rx + p.at_x[1]) << 12;
      } else {
        context = static_cast<std::uint32_t>(left) | above(x + 1) << 1 | above(x) << 2 |
                  above(x - 1) << 3 | ref_below(rx + 1) << 4 | ref_below(rx) << 5 |
                  ref_row(rx + 1) << 7 | ref_row(rx) << 8 | ref_row(rx - 1) << 9 |
                  ref_above(rx) << 11;
      }
      if (decoder.decode(cx[context])) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
  }
}

}  // namespace

int JBIG2DecodeRefinementBitmap(JBIG2ArithDecoder& decoder, const JBIG2RefinementParams& params,
                                JBIG2Bitmap& bitmap) {
  if (!params.reference || decoder.context_count() < 65536 || bitmap.width != params.width ||
      bitmap.height != params.height)
    mvk::throw_for_status(1);
  if (params.gr_template == 0)
    DecodeRows<0>(decoder, params, bitmap);
  else
    DecodeRows<1>(decoder, params, bitmap);
  return kOk;
}

int JBIG2DecodeRefinementRegion(JBIG2Segment& segment) {
  if (int status = JBIG2ReadRegionInfo(segment)) return status;
  JBIG2BitReader& reader = segment.reader;
  const std::uint8_t flags = reader.readByte();
  JBIG2RefinementParams params;
  params.gr_template = flags & 1;
  params.tpgron = (flags >> 1) & 1;
  if (params.gr_template == 0) {
    for (int i = 0; i < 2; ++i) {
      params.at_x[i] = static_cast<std::int8_t>(reader.readByte());
      params.at_y[i] = static_cast<std::int8_t>(reader.readByte());
    }
  }
  JBIG2ArithDecoder decoder;
  decoder.initDecoder(reader);
  if (int status = decoder.allocateContexts(16)) return status;

  // The reference: the page's rectangle under the region, or the bitmap of
  // the one intermediate region the segment refers to. That bitmap is used up
  // here; a region whose bitmap is gone (already refined, or an immediate
  // region already drawn) cannot be referred to.
  JBIG2BitmapPtr page_copy;
  JBIG2Segment* referred = nullptr;
  const JBIG2Bitmap* reference = nullptr;
  if (segment.referred.empty()) {
    if (!segment.page_bitmap) return kUnsupported;
    page_copy =
        JBIG2BitmapExtract(*segment.page_bitmap, static_cast<std::int32_t>(segment.region.x),
                           static_cast<std::int32_t>(segment.region.y),
                           segment.region_bitmap->width, segment.region_bitmap->height);
    if (!page_copy) return kNoMemory;
    reference = page_copy.get();
  } else if (segment.referred.size() == 1) {
    referred = segment.referred[0];
    if (!referred->decoded || !JBIG2IsRegionType(referred->type) || !referred->region_bitmap)
      return kUnsupported;
    reference = referred->region_bitmap.get();
  } else {
    return kUnsupported;
  }
  params.width = segment.region_bitmap->width;
  params.height = segment.region_bitmap->height;
  params.reference = reference;
  if (int status = JBIG2DecodeRefinementBitmap(decoder, params, *segment.region_bitmap))
    return status;
  if (referred) referred->region_bitmap.reset();

  if (JBIG2IsIntermediateRegion(segment.type)) return kOk;
  if (!segment.page_bitmap) return kUnsupported;
  const int op = referred ? segment.region.op : kReplace;
  if (op < 0) return kUnsupported;
  JBIG2BitmapCompose(*segment.page_bitmap, segment.region_bitmap.get(), segment.region.x,
                     segment.region.y, op);
  segment.region_bitmap.reset();
  return kOk;
}

}  // namespace jbig2
