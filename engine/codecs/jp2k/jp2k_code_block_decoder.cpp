#include "engine/codecs/jp2k/jp2k_code_block_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/codecs/jp2k/jp2k_coding_style.h"
#include "engine/codecs/jp2k/jp2k_image_data.h"
#include "engine/codecs/jp2k/jp2k_image_map.h"

void DecodeCodeBlock(const JP2KCodeBlock& cb, const JP2KBand& band, const JP2KCodingStyle& style,
                     std::int32_t roiShift, void* out, std::int64_t stride,
                     JP2KCodeBlockScratch* scratch) {
  const std::int32_t width = cb.x1 - cb.x0, height = cb.y1 - cb.y0;
  if (width <= 0 || height <= 0 || !cb.first || cb.bitPlanes <= 0) return;
  if (static_cast<std::int64_t>(width) * height > kJP2KMaxCodeBlockArea) return;

  // Codeword segments: consecutive chunks of one segment are joined.
  scratch->segments.clear();
  std::int64_t joinedBytes = 0;
  for (const JP2KCodeBlockChunk* c = cb.first; c;) {
    const JP2KCodeBlockChunk* next = c->next;
    std::int64_t length = c->length;
    std::int32_t passes = c->passes;
    bool spans = false;
    for (; next && next->segment == c->segment; next = next->next) {
      length += next->length;
      passes += next->passes;
      spans = true;
    }
    if (spans) joinedBytes += length;
    scratch->segments.push_back({nullptr,
                                 static_cast<std::int32_t>(std::min<std::int64_t>(
                                     length, std::numeric_limits<std::int32_t>::max())),
                                 passes});
    c = next;
  }
  scratch->joined.resize(static_cast<std::size_t>(joinedBytes));
  std::uint8_t* joined = scratch->joined.data();
  std::size_t s = 0;
  for (const JP2KCodeBlockChunk* c = cb.first; c; ++s) {
    JP2KCodewordSegment& segment = scratch->segments[s];
    if (!c->next || c->next->segment != c->segment) {
      segment.data = c->Data();
      c = c->next;
      continue;
    }
    segment.data = joined;
    for (const std::int32_t id = c->segment; c && c->segment == id; c = c->next) {
      JP2KMemcpy(joined, c->Data(), c->length);
      joined += c->length;
    }
  }

  JP2KTier1Params params;
  params.width = width;
  params.height = height;
  params.orientation = band.orientation;
  params.bitPlanes = cb.bitPlanes;
  params.bypass = style.bypass;
  params.resetContexts = style.resetContexts;
  params.terminateEachPass = style.terminateEachPass;
  params.verticallyCausal = style.verticallyCausal;
  params.segmentationSymbols = style.segmentationSymbols;
  params.reconstruct = style.irreversible != 0;
  params.roiShift = roiShift;
  scratch->values.resize(static_cast<std::size_t>(width) * height);
  double* values = scratch->values.data();
  JP2KDecodePasses(&scratch->tier1, params, scratch->segments.data(),
                   static_cast<std::int32_t>(scratch->segments.size()), values);

  const std::int64_t origin =
      band.offset + static_cast<std::int64_t>(cb.y0 - band.y0) * stride + (cb.x0 - band.x0);
  if (style.irreversible) {
    float* o = static_cast<float*>(out) + origin;
    const double step = band.stepSize;
    for (std::int32_t y = 0; y < height; ++y)
      for (std::int32_t x = 0; x < width; ++x)
        o[y * stride + x] = static_cast<float>(values[y * width + x] * step);
  } else {
    // Reversible values are whole numbers; the clamp keeps the wavelet's sums in range.
    std::int32_t* o = static_cast<std::int32_t*>(out) + origin;
    constexpr double kLimit = std::numeric_limits<std::int32_t>::max() / 4;
    for (std::int32_t y = 0; y < height; ++y)
      for (std::int32_t x = 0; x < width; ++x)
        o[y * stride + x] =
            static_cast<std::int32_t>(std::clamp(values[y * width + x], -kLimit, kLimit));
  }
}

void DecodeTileComponentCodeBlocks(JP2KTile* tile, JP2KTileComponent* tc,
                                   JP2KCodeBlockScratch* scratch) {
  if (!tc->resolutions || !tc->coefficients.handle) return;
  const JP2KCodingStyle& style = JP2KEffectiveStyle(tile, tc);
  const std::int32_t roi = JP2KEffectiveRoiShift(tc);
  void* out = JP2KImageDataLock(&tc->coefficients);
  const std::int64_t stride = tc->coefficients.width;
  for (std::int32_t r = 0; r <= tc->decodeLevel; ++r) {
    const JP2KResolution& res = tc->resolutions[r];
    const std::int64_t count = static_cast<std::int64_t>(res.precinctsAcross) * res.precinctsDown;
    for (std::int64_t p = 0; p < count; ++p) {
      for (std::int32_t b = 0; b < res.bandCount; ++b) {
        const JP2KPrecinctBand* pb = res.precincts[p].bands[b];
        if (!pb) continue;
        const std::int64_t blocks = static_cast<std::int64_t>(pb->blocksAcross) * pb->blocksDown;
        for (std::int64_t i = 0; i < blocks; ++i)
          DecodeCodeBlock(pb->codeBlocks[i], res.bands[b], style, roi, out, stride, scratch);
      }
    }
  }
  JP2KImageDataUnlock(&tc->coefficients);
}
