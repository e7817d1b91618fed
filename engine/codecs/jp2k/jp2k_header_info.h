// What one codestream header says: the main header from SOC up to the first
// SOT, or one tile-part header from SOT through SOD. The image keeps the main
// header's record for its life; a tile-part header's lives only while it is
// applied to its tile.
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_coding_style.h"
#include "engine/codecs/jp2k/jp2k_memory.h"
#include "engine/codecs/jp2k/jp2k_progression_changes.h"
#include "engine/codecs/jp2k/jp2k_quantization.h"

struct JP2KSizeInfo {
  std::uint32_t Xsiz = 0, Ysiz = 0, XOsiz = 0, YOsiz = 0;
  std::uint32_t XTsiz = 0, YTsiz = 0, XTOsiz = 0, YTOsiz = 0;
  JP2KVector<std::uint8_t> XRsiz, YRsiz;
};

struct JP2KRegionShift {
  std::int32_t componentIndex = 0;
  std::int32_t shift = 0;
  std::uint8_t present = 0;
};

struct JP2KHeaderInfo {
  std::uint8_t inMainHeader = 0;
  std::uint8_t codSeen = 0;
  std::uint8_t useEPH = 0;
  std::uint8_t useSOP = 0;
  std::uint8_t cocSeen = 0, qcdSeen = 0, qccSeen = 0, rgnSeen = 0, pocSeen = 0, comSeen = 0;
  JP2KVector<std::uint8_t> componentSigned;
  std::uint16_t tileIndex = 0;
  std::uint8_t tilePartNumber = 0;
  std::uint8_t tilePartCount = 0;
  JP2KCodingStyle codingStyle;
  JP2KVector<JP2KCodingStyle> componentStyles;  // one per COC, in order
  JP2KQuantization quantization;
  JP2KVector<JP2KQuantization> componentQuantizations;  // one per QCC, in order
  JP2KVector<JP2KRegionShift> regionShifts;             // one per component
  JP2KSizeInfo size;
  JP2KProgressionChanges progressionChanges;
  std::int32_t capabilities = 0;
  std::int32_t decompositionLevels = 0;
  std::uint8_t progressionOrder = 0;
  std::int32_t layerCount = 0;
  std::uint8_t multipleComponentTransform = 0;
  std::uint8_t irreversible = 0;
  std::int32_t componentCount = 0;
  std::uint16_t progressionChangeCount = 0;
  std::uint16_t commentLength = 0;
  JP2KVector<std::uint8_t> comment;
  JP2KVector<std::uint8_t> componentDepth;
  std::uint8_t tlmSeen = 0;

  // The coding style and quantisation that apply to component c: its COC and
  // QCC when the header has them, the defaults otherwise.
  const JP2KCodingStyle& StyleFor(std::int32_t c) const;
  const JP2KQuantization& QuantizationFor(std::int32_t c) const;
};

// A header record; regionCount sizes the region-shift array (tile-parts).
JP2KHeaderInfo* JP2KHeaderInfoCreate(bool mainHeader, std::int32_t regionCount);
void JP2KHeaderInfoDestroy(JP2KHeaderInfo* header);
