#include "engine/codecs/jbig2/jbig2_refinement_region.h"

#include <cstring>

#include "engine/codecs/jbig2/jbig2_memory.h"
#include "engine/codecs/jbig2/jbig2_status.h"

namespace jbig2 {

namespace {

// Eight reference pixels from pixel b of the row on (b may be negative or
// past the end: 0 outside the row). Reads only the row's pixel bytes, so a
// compacted reference serves as well.
inline std::uint8_t ReferenceByte(const std::uint8_t* row, std::int64_t width,
                                  std::int64_t pixel_bytes, std::int64_t b) {
  if (b <= -8 || b >= width) return 0;
  std::uint32_t v;
  if (b < 0) {
    v = static_cast<std::uint32_t>(row[0]) >> (-b);
  } else {
    const std::int64_t i = b >> 3;
    const int shift = static_cast<int>(b & 7);
    v = static_cast<std::uint32_t>(row[i]) << shift;
    if (shift && i + 1 < pixel_bytes) v |= static_cast<std::uint32_t>(row[i + 1]) >> (8 - shift);
  }
  if (b + 8 > width) v &= 0xFFu << (b + 8 - width);
  return static_cast<std::uint8_t>(v);
}

// One reference row as the bitmap being decoded sees it: byte k + 1 holds
// the reference pixels under pixels 8k .. 8k + 7 (reference pixel x - dx
// under pixel x), 0 outside the reference; bytes 0 and last are margins.
void FillReferenceLine(const JBIG2Bitmap& ref, std::int64_t ry, std::int64_t dx, std::uint8_t* line,
                       std::size_t bytes) {
  if (ry < 0 || ry >= ref.height) {
    std::memset(line, 0, bytes);
    return;
  }
  const std::uint8_t* row = ref.row(static_cast<std::int32_t>(ry));
  for (std::size_t i = 0; i < bytes; ++i)
    line[i] =
        ReferenceByte(row, ref.width, ref.pixel_bytes, (static_cast<std::int64_t>(i) - 1) * 8 - dx);
}

// A window of 24 pixels of a row: bytes k - 1, k and k + 1. Pixel 8k + j + d
// lies at bit 15 - j - d.
inline std::uint32_t RowWindow(const std::uint8_t* row, std::uint32_t k) {
  return (k ? static_cast<std::uint32_t>(row[k - 1]) << 16 : 0) |
         static_cast<std::uint32_t>(row[k]) << 8 | row[k + 1];
}
// The same of a reference line (whose byte k + 1 lies under byte k).
inline std::uint32_t LineWindow(const std::uint8_t* line, std::uint32_t k) {
  return static_cast<std::uint32_t>(line[k]) << 16 | static_cast<std::uint32_t>(line[k + 1]) << 8 |
         line[k + 2];
}

// Decodes a row at a time from 24-pixel windows of the row above and of the
// three reference rows around the one under it, 8 pixels a byte. The bitmap
// must hold its two zero guard rows above row 0 and its zero padding (as
// every created bitmap does); the reference may be any bitmap. kNominal:
// template 0's adaptive pixels at (-1, -1), or template 1; otherwise they
// are read one by one.
template <int T, bool kNominal>
void DecodeRows(JBIG2ArithDecoder& decoder, const JBIG2RefinementParams& p, JBIG2Bitmap& bitmap) {
  std::uint8_t* cx = decoder.contexts();
  JBIG2ArithDecoder::Local mq(decoder);
  const JBIG2Bitmap& ref = *p.reference;
  const std::uint32_t sltp_context = T == 0 ? 0x0100 : 0x0080;
  const std::int32_t width = bitmap.width;
  const std::uint32_t bytes = bitmap.pixel_bytes;
  const std::size_t line_bytes = std::size_t{bytes} + 2;
  Vector<std::uint8_t> storage(3 * line_bytes);
  std::uint8_t* lines[3] = {storage.data(), storage.data() + line_bytes,
                            storage.data() + 2 * line_bytes};
  const std::int64_t dx = p.dx;
  const std::int64_t ry0 = -static_cast<std::int64_t>(p.dy);
  for (int i = 0; i < 3; ++i) FillReferenceLine(ref, ry0 - 1 + i, dx, lines[i], line_bytes);
  int ltp = 0;
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    if (y > 0) {
      std::uint8_t* oldest = lines[0];
      lines[0] = lines[1];
      lines[1] = lines[2];
      lines[2] = oldest;
      FillReferenceLine(ref, ry0 + y + 1, dx, lines[2], line_bytes);
    }
    if (p.tpgron) ltp ^= mq.decode(cx[sltp_context]);
    const std::int64_t ry = ry0 + y;
    const std::uint8_t* above = bitmap.row(y - 1);
    std::uint8_t* out = bitmap.row(y);
    std::uint32_t cur = 0;  // this row's pixels, x - 1 in bit 0
    for (std::uint32_t k = 0; k < bytes; ++k) {
      const std::uint32_t wa = RowWindow(above, k);
      const std::uint32_t r0 = LineWindow(lines[0], k);
      const std::uint32_t r1 = LineWindow(lines[1], k);
      const std::uint32_t r2 = LineWindow(lines[2], k);
      const std::int32_t left = width - static_cast<std::int32_t>(k * 8);
      const int pixels = left < 8 ? left : 8;
      std::uint32_t byte = 0;
      for (int j = 0; j < pixels; ++j) {
        const int s = 14 - j;  // pixel x + 1 of a window at bit s, x at s + 1
        int bit;
        if (ltp) {
          // Typical prediction: a uniform 3 x 3 reference neighbourhood decides.
          const std::uint32_t sum = ((r0 >> s) & 7) | ((r1 >> s) & 7) << 3 | ((r2 >> s) & 7) << 6;
          if (sum == 0 || sum == 0x1FF) {
            bit = sum != 0;
            cur = (cur << 1) | static_cast<std::uint32_t>(bit);
            byte = (byte << 1) | static_cast<std::uint32_t>(bit);
            continue;
          }
        }
        std::uint32_t context;
        if constexpr (T == 0) {
          context = (cur & 1) | ((wa >> s) & 3) << 1 | ((r2 >> s) & 7) << 4 | ((r1 >> s) & 7) << 7 |
                    ((r0 >> s) & 3) << 10;
          if constexpr (kNominal) {
            context |= ((wa >> (s + 2)) & 1) << 3 | ((r0 >> (s + 2)) & 1) << 12;
          } else {
            const std::int64_t x = static_cast<std::int64_t>(k) * 8 + j;
            const int ax = p.at_x[0], ay = p.at_y[0];
            std::uint32_t at1;
            if (ay != 0)
              at1 = static_cast<std::uint32_t>(bitmap.pixel_or_zero(x + ax, y + ay));
            else if (ax >= 0)
              at1 = 0;  // not decoded yet
            else if (ax >= -32)
              at1 = (cur >> (-ax - 1)) & 1;  // this row's pixels not yet stored
            else
              at1 = static_cast<std::uint32_t>(bitmap.pixel_or_zero(x + ax, y));
            const std::uint32_t at2 =
                static_cast<std::uint32_t>(ref.pixel_or_zero(x - dx + p.at_x[1], ry + p.at_y[1]));
            context |= at1 << 3 | at2 << 12;
          }
        } else {
          context = (cur & 1) | ((wa >> s) & 7) << 1 | ((r2 >> s) & 3) << 4 | ((r1 >> s) & 7) << 7 |
                    ((r0 >> (s + 1)) & 1) << 11;
        }
        bit = mq.decode(cx[context]);
        cur = (cur << 1) | static_cast<std::uint32_t>(bit);
        byte = (byte << 1) | static_cast<std::uint32_t>(bit);
      }
      out[k] = static_cast<std::uint8_t>(byte << (8 - pixels));
    }
  }
}

bool HasNominalRefinementAt(const JBIG2RefinementParams& p) {
  return p.gr_template != 0 ||
         (p.at_x[0] == -1 && p.at_y[0] == -1 && p.at_x[1] == -1 && p.at_y[1] == -1);
}

}  // namespace

int JBIG2DecodeRefinementBitmap(JBIG2ArithDecoder& decoder, const JBIG2RefinementParams& params,
                                JBIG2Bitmap& bitmap) {
  if (!params.reference || decoder.context_count() < 65536 || bitmap.width != params.width ||
      bitmap.height != params.height)
    mvk::throw_for_status(1);
  if (params.gr_template != 0)
    DecodeRows<1, true>(decoder, params, bitmap);
  else if (HasNominalRefinementAt(params))
    DecodeRows<0, true>(decoder, params, bitmap);
  else
    DecodeRows<0, false>(decoder, params, bitmap);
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
