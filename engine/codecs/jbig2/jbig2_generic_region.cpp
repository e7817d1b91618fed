/*
 * Decodes bilevel bitmaps row by row, choosing for each coded pixel an arithmetic-coder context
 * built from neighbouring pixels. The segment entry point parses the header and hands the region
 * bitmap either to the MMR decoder or to JBIG2DecodeGenericBitmap, which checks sizes and selects
 * a DecodeRows instantiation by template, adaptive-pixel places and skip mask. The adaptive state
 * lies in the decoder's context array, while the pixel history is the bitmap itself, so rows must
 * be decoded from top to bottom.
 */
#include "engine/codecs/jbig2/jbig2_generic_region.h"

#include <cstring>

#include "engine/codecs/jbig2/jbig2_mmr_decoder.h"
#include "engine/codecs/jbig2/jbig2_status.h"

namespace jbig2 {

namespace {

// Context of typical prediction's SLTP bit, per template.
constexpr std::uint32_t kSltpContext[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};

// Nominal adaptive-pixel places: template 0 uses all four, the others A1.
constexpr std::int8_t kNominalX[4][4] = {{3, -3, 2, -2}, {3, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}};
constexpr std::int8_t kNominalY[4][4] = {
    {-1, -1, -2, -2}, {-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}};
// Bit of each adaptive pixel in the context.
constexpr int kAtBit[4][4] = {{4, 10, 11, 15}, {3, 0, 0, 0}, {2, 0, 0, 0}, {4, 0, 0, 0}};
constexpr int kAtCount[4] = {4, 1, 1, 1};

// Compares only the adaptive pixels the template uses; leftover entries of at_x and at_y for
// templates 1 to 3 have no influence.
bool HasNominalAt(const JBIG2GenericParams& p) {
  for (int i = 0; i < kAtCount[p.gb_template]; ++i)
    if (p.at_x[i] != kNominalX[p.gb_template][i] || p.at_y[i] != kNominalY[p.gb_template][i])
      return false;
  return true;
}

// A window of 24 pixels of a row: bytes k - 1, k and k + 1. Pixel 8k + j + d
// lies at bit 15 - j - d.
inline std::uint32_t Window(const std::uint8_t* row, std::uint32_t k) {
  // Left of the row counts as 0. Byte k + 1 is read even when k is the last pixel byte, so a row
  // needs one readable byte beyond pixel_bytes.
  return (k ? static_cast<std::uint32_t>(row[k - 1]) << 16 : 0) |
         static_cast<std::uint32_t>(row[k]) << 8 | row[k + 1];
}

// The context bits of pixel 8k + j taken from the row windows w1 (row above)
// and w2 (two rows above) and from cur (this row's pixels, x - 1 in bit 0).
// With kNominal the adaptive pixels are included; otherwise their bits are
// left for the caller.
template <int T, bool kNominal>
inline std::uint32_t FixedContext(std::uint32_t w1, std::uint32_t w2, std::uint32_t cur, int j) {
  // Worked case for j = 0: w1 >> 12 brings pixel x + 3 to the lowest bit, so the mask 0x7F takes x
  // + 3 to x - 3 into context bits 4 to 10. The first and last of these are A1 and A2; without
  // kNominal the range shrinks to x + 2 to x - 2 and bits 4 and 10 stay 0 for the caller to OR in.
  if constexpr (T == 0) {
    if constexpr (kNominal)
      return (cur & 0xF) | ((w1 >> (12 - j)) & 0x7F) << 4 | ((w2 >> (13 - j)) & 0x1F) << 11;
    else
      return (cur & 0xF) | ((w1 >> (13 - j)) & 0x1F) << 5 | ((w2 >> (14 - j)) & 0x7) << 12;
  } else if constexpr (T == 1) {
    if constexpr (kNominal)
      return (cur & 0x7) | ((w1 >> (12 - j)) & 0x3F) << 3 | ((w2 >> (13 - j)) & 0xF) << 9;
    else
      return (cur & 0x7) | ((w1 >> (13 - j)) & 0x1F) << 4 | ((w2 >> (13 - j)) & 0xF) << 9;
  } else if constexpr (T == 2) {
    if constexpr (kNominal)
      return (cur & 0x3) | ((w1 >> (13 - j)) & 0x1F) << 2 | ((w2 >> (14 - j)) & 0x7) << 7;
    else
      return (cur & 0x3) | ((w1 >> (14 - j)) & 0xF) << 3 | ((w2 >> (14 - j)) & 0x7) << 7;
  } else {
    if constexpr (kNominal)
      return (cur & 0xF) | ((w1 >> (13 - j)) & 0x3F) << 4;
    else
      return (cur & 0xF) | ((w1 >> (14 - j)) & 0x1F) << 5;
  }
}

// Skip and nominal handling are template parameters so that the per-pixel loop carries no test for
// a case that cannot occur in it.
template <int T, bool kNominal, bool kSkip>
void DecodeRows(JBIG2ArithDecoder& decoder, const JBIG2GenericParams& p, JBIG2Bitmap& bitmap) {
  std::uint8_t* cx = decoder.contexts();
  JBIG2ArithDecoder::Local mq(decoder);
  const std::int32_t width = bitmap.width;
  int ltp = 0;
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    std::uint8_t* out = bitmap.row(y);
    if (p.tpgdon) {
      // The decoded bit toggles ltp rather than setting it: bits 1, 0, 1 make two rows copies and
      // the third a coded one. The context comes from the same array as the pixel contexts, so
      // both adapt the same entry when they meet.
      ltp ^= mq.decode(cx[kSltpContext[T]]);
      if (ltp) {
        std::memcpy(out, bitmap.row(y - 1), bitmap.pixel_bytes);
        continue;
      }
    }
    const std::uint8_t* row1 = bitmap.row(y - 1);
    const std::uint8_t* row2 = bitmap.row(y - 2);
    // Holds up to 32 earlier pixels of this row and starts at 0, which makes pixels left of the
    // edge read as 0.
    std::uint32_t cur = 0;
    for (std::uint32_t k = 0; k < bitmap.pixel_bytes; ++k) {
      const std::uint32_t w1 = Window(row1, k);
      const std::uint32_t w2 = T == 3 ? 0 : Window(row2, k);
      // The last byte may be partial: width 45 gives 45 - 40 = 5 pixels for k = 5.
      const int pixels = width - static_cast<std::int32_t>(k * 8) < 8
                             ? width - static_cast<std::int32_t>(k * 8)
                             : 8;
      std::uint32_t byte = 0;
      for (int j = 0; j < pixels; ++j) {
        const std::int32_t x = static_cast<std::int32_t>(k * 8) + j;
        int bit = 0;
        // A skipped pixel consumes no coded data, but its 0 still enters cur and byte below,
        // keeping later contexts aligned.
        if (!kSkip || !p.skip->pixel(x, y)) {
          std::uint32_t context = FixedContext<T, kNominal>(w1, w2, cur, j);
          if constexpr (!kNominal) {
            for (int i = 0; i < kAtCount[T]; ++i) {
              const int ax = p.at_x[i], ay = p.at_y[i];
              int at;
              // The current byte reaches the bitmap only after its last pixel, so near neighbours
              // in this row must come from cur. An offset beyond -32 lies in a byte already stored
              // and can be read by coordinates.
              if (ay == 0 && ax < 0 && ax >= -32)
                at = (cur >> (-ax - 1)) & 1;  // this row's pixels not yet stored
              else
                at = bitmap.pixel_or_zero(static_cast<std::int64_t>(x) + ax,
                                          static_cast<std::int64_t>(y) + ay);
              context |= static_cast<std::uint32_t>(at) << kAtBit[T][i];
            }
          }
          bit = mq.decode(cx[context]);
        }
        cur = (cur << 1) | static_cast<std::uint32_t>(bit);
        byte = (byte << 1) | static_cast<std::uint32_t>(bit);
      }
      // Left-aligns a partial byte and leaves its unused low bits 0, which the windows of the
      // following rows rely on.
      out[k] = static_cast<std::uint8_t>(byte << (8 - pixels));
    }
  }
}

template <int T>
void DecodeWithTemplate(JBIG2ArithDecoder& decoder, const JBIG2GenericParams& p,
                        JBIG2Bitmap& bitmap) {
  const bool nominal = HasNominalAt(p);
  // A set useskip without a bitmap decodes as if there were no mask.
  const bool skip = p.useskip && p.skip;
  if (nominal && !skip)
    DecodeRows<T, true, false>(decoder, p, bitmap);
  else if (nominal)
    DecodeRows<T, true, true>(decoder, p, bitmap);
  else if (!skip)
    DecodeRows<T, false, false>(decoder, p, bitmap);
  else
    DecodeRows<T, false, true>(decoder, p, bitmap);
}

}  // namespace

int JBIG2DecodeGenericBitmap(JBIG2ArithDecoder& decoder, const JBIG2GenericParams& params,
                             JBIG2Bitmap& bitmap) {
  if (params.width <= 0 || params.height <= 0) return kOk;
  // Contexts are up to 16 bits wide, hence 65536 entries. The skip bitmap may be larger than the
  // region but not smaller, because DecodeRows reads it without a bounds check.
  if (decoder.context_count() < 65536 || bitmap.width != params.width ||
      bitmap.height != params.height ||
      (params.useskip && params.skip &&
       (params.skip->width < params.width || params.skip->height < params.height)))
    mvk::throw_for_status(1);
  switch (params.gb_template) {
    case 0:
      DecodeWithTemplate<0>(decoder, params, bitmap);
      break;
    case 1:
      DecodeWithTemplate<1>(decoder, params, bitmap);
      break;
    case 2:
      DecodeWithTemplate<2>(decoder, params, bitmap);
      break;
    default:
      DecodeWithTemplate<3>(decoder, params, bitmap);
      break;
  }
  return kOk;
}

int JBIG2DecodeGenericRegion(JBIG2Segment& segment) {
  if (int status = JBIG2ReadRegionInfo(segment)) return status;
  JBIG2BitReader& reader = segment.reader;
  const std::uint8_t flags = reader.readByte();
  JBIG2GenericParams params;
  params.mmr = flags & 1;
  // For example, flags 0x0C selects arithmetic coding, template 2 and typical prediction.
  params.gb_template = (flags >> 1) & 3;
  params.tpgdon = (flags >> 3) & 1;
  params.width = segment.region_bitmap->width;
  params.height = segment.region_bitmap->height;
  // The adaptive offsets are present only with arithmetic coding and must be consumed before the
  // decoder starts on the coded data. The cast to a signed byte turns 0xFD into -3.
  if (!params.mmr) {
    const int count = params.gb_template == 0 ? 4 : 1;
    for (int i = 0; i < count; ++i) {
      params.at_x[i] = static_cast<std::int8_t>(reader.readByte());
      params.at_y[i] = static_cast<std::int8_t>(reader.readByte());
    }
  }
  if (params.mmr) {
    reader.alignToByte();
    JBIG2MMRDecoder mmr(reader);
    if (int status = mmr.decode(*segment.region_bitmap, false)) return status;
  } else {
    JBIG2ArithDecoder decoder;
    decoder.initDecoder(reader);
    if (int status = decoder.allocateContexts(16)) return status;
    if (int status = JBIG2DecodeGenericBitmap(decoder, params, *segment.region_bitmap))
      return status;
  }
  // An intermediate region is not composed; its bitmap stays in the segment.
  if (JBIG2IsIntermediateRegion(segment.type)) return kOk;
  return JBIG2ComposeRegion(segment);
}

}  // namespace jbig2
