/*
 * Decodes one wide bitmap from the segment's data, by MMR or arithmetic coding as the flags say,
 * and cuts it into equal patterns from left to right. Sizes are checked and the work budget is
 * charged before the bitmap is allocated. The segment receives the dictionary only after every
 * pattern has been cut, so a failure leaves segment.patterns untouched.
 */
#include "engine/codecs/jbig2/jbig2_pattern_dictionary.h"

#include <new>

#include "engine/codecs/jbig2/jbig2_generic_region.h"
#include "engine/codecs/jbig2/jbig2_mmr_decoder.h"
#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/codecs/jbig2/jbig2_work_budget.h"

namespace jbig2 {

int JBIG2DecodePatternDictionary(JBIG2Segment& segment) {
  JBIG2BitReader& reader = segment.reader;
  reader.init(segment.data, segment.data_length);
  const std::uint8_t flags = reader.readByte();
  // Bit 0 selects MMR and bits 1 and 2 hold the template: flags 0x05 means MMR with template 2.
  const bool mmr = flags & 1;
  const int gb_template = (flags >> 1) & 3;
  const std::uint32_t width = reader.readByte();
  const std::uint32_t height = reader.readByte();
  const std::uint32_t gray_max = reader.readBytes(4);
  if (width == 0 || height == 0 || gray_max == 0) return kUnsupported;
  // The collective bitmap holds the patterns side by side.
  const std::uint64_t collective_width = (std::uint64_t{gray_max} + 1) * width;
  // Staying below 2^31 keeps the int32 casts and g * width below from overflowing. It also bounds
  // gray_max, so the g <= gray_max loop ends.
  if (collective_width >= 0x80000000u) return kNoMemory;
  if (segment.budget &&
      !segment.budget->charge_area(static_cast<std::int64_t>(collective_width), height))
    return kLimit;
  JBIG2BitmapPtr collective;
  if (int status =
          JBIG2BitmapInit(collective, static_cast<std::uint32_t>(collective_width), height, 0))
    return status;
  if (mmr) {
    reader.alignToByte();
    JBIG2MMRDecoder decoder(reader);
    // No EOFB is demanded after the last row.
    if (int status = decoder.decode(*collective, false)) return status;
  } else {
    JBIG2ArithDecoder decoder;
    decoder.initDecoder(reader);
    if (int status = decoder.allocateContexts(16)) return status;
    JBIG2GenericParams params;
    params.gb_template = gb_template;
    params.width = collective->width;
    params.height = collective->height;
    // The first adaptive pixel lies one pattern width to the left, at the same spot of the
    // neighbouring pattern; for 8-pixel patterns that is (-8, 0).
    const std::int32_t at_x[4] = {-static_cast<std::int32_t>(width), -3, 2, -2};
    const std::int32_t at_y[4] = {0, -1, -2, -2};
    for (int i = 0; i < 4; ++i) {
      params.at_x[i] = at_x[i];
      params.at_y[i] = at_y[i];
    }
    if (int status = JBIG2DecodeGenericBitmap(decoder, params, *collective)) return status;
  }
  auto dictionary = std::unique_ptr<JBIG2PatternDictionary>(new JBIG2PatternDictionary);
  dictionary->width = width;
  dictionary->height = height;
  try {
    dictionary->patterns.reserve(std::uint64_t{gray_max} + 1);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  for (std::uint32_t g = 0; g <= gray_max; ++g) {
    // Pattern g starts at column g * width: with width 8, pattern 3 covers columns 24 to 31.
    JBIG2BitmapPtr pattern =
        JBIG2BitmapExtract(*collective, static_cast<std::int32_t>(g * width), 0,
                           static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    if (!pattern) return kNoMemory;
    dictionary->patterns.push_back(std::move(pattern));
  }
  segment.patterns = std::move(dictionary);
  return kOk;
}

}  // namespace jbig2
