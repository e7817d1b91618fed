/*
 * Builds the decode structures of a tile-component, from resolutions through bands and precincts
 * to code-blocks, and tears them down again. Setup first resolves which coding style, quantization
 * and region shift apply, then allocates the coefficient plane and lays the structures out in the
 * tile's arena. That arena is shared by the tile's components and capped in total size, so
 * structures are not freed one by one: resetting the tile destroys it as a whole. Code-block
 * decoding states live outside it and have to be released before the arena goes.
 */
#include "engine/codecs/jp2k/jp2k_image_map.h"

#include <algorithm>
#include <cmath>

#include "engine/codecs/jp2k/jp2k_code_block_decoder.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_memory.h"
#include "engine/codecs/jp2k/jp2k_mq_decoder.h"
#include "engine/codecs/jp2k/jp2k_tier1.h"
#include "engine/codecs/jp2k/jp2k_wavelet.h"

namespace {

// Decode structures of one tile may not take more than this: the counts come
// from the codestream, and a few bytes of header can ask for billions of
// precincts or code-blocks.
constexpr std::int64_t kMaxStructureBytes = std::int64_t{256} << 20;

// Returns zero-filled memory without running constructors, so T has to be valid with all bytes
// zero; code below relies on this for null pointers and zero counts. The limit applies to the
// arena's running total, not to one array. A negative count, an overflowing product or an exceeded
// limit throws, and a count of zero still asks for one byte.
template <class T>
T* ArenaArray(JP2KBlockArena* arena, std::int64_t count) {
  std::int64_t bytes;
  if (count < 0 || __builtin_mul_overflow(count, static_cast<std::int64_t>(sizeof(T)), &bytes) ||
      arena->bytesHandedOut + bytes > kMaxStructureBytes)
    JP2K_THROW(kJP2KOutOfMemory);
  void* p = JP2KArenaAllocate(arena, bytes > 0 ? bytes : 1);
  JP2KMemset(p, 0, bytes);
  return static_cast<T*>(p);
}

// Rounds down for negative values too: -5 shifted by 1 is -3, where division would give -2.
std::int64_t FloorShift(std::int64_t v, std::int32_t s) { return v >> s; }
// Adding one less than the divisor before the shift rounds up: 5 shifted by 2 is (5 + 3) >> 2 = 2.
std::int64_t CeilShift(std::int64_t v, std::int32_t s) {
  return (v + (std::int64_t{1} << s) - 1) >> s;
}

// Irreversible step size of a sub-band: 2^(R - e) (1 + mu / 2^11), R the
// component's depth plus the band's gain.
float StepSize(std::int32_t depth, std::int32_t orientation, std::int32_t exponent,
               std::int32_t mantissa) {
  // Each high-pass direction adds one bit of gain. Depth 8, HH, exponent 9 and mantissa 1024 give
  // 1.5 * 2^(8 + 2 - 9) = 3.
  const std::int32_t gain = orientation == kJP2KBandLL ? 0 : orientation == kJP2KBandHH ? 2 : 1;
  return static_cast<float>(std::ldexp(1.0 + mantissa / 2048.0, depth + gain - exponent));
}

// Divides the band's part of one precinct into code-blocks on a grid anchored at coordinate 0, not
// at the rectangle's corner, so outer blocks may be cut. With x from 10 to 70 and cbw = 5 the
// blocks are 10 to 32, 32 to 64 and 64 to 70. The rectangle must be set and non-empty.
void SetUpPrecinctBand(JP2KTile* tile, JP2KPrecinctBand* pb, std::int32_t cbw, std::int32_t cbh) {
  const std::int64_t bx0 = FloorShift(pb->x0, cbw), bx1 = CeilShift(pb->x1, cbw);
  const std::int64_t by0 = FloorShift(pb->y0, cbh), by1 = CeilShift(pb->y1, cbh);
  pb->blocksAcross = static_cast<std::int32_t>(bx1 - bx0);
  pb->blocksDown = static_cast<std::int32_t>(by1 - by0);
  pb->codeBlocks = ArenaArray<JP2KCodeBlock>(
      tile->arena, static_cast<std::int64_t>(pb->blocksAcross) * pb->blocksDown);
  for (std::int32_t j = 0; j < pb->blocksDown; ++j) {
    for (std::int32_t i = 0; i < pb->blocksAcross; ++i) {
      JP2KCodeBlock& cb = pb->codeBlocks[j * pb->blocksAcross + i];
      // The grid edges are 64-bit, since a block's unclipped end may lie beyond the 32-bit range;
      // clipping comes before the narrowing.
      cb.x0 = static_cast<std::int32_t>(std::max<std::int64_t>(pb->x0, (bx0 + i) << cbw));
      cb.x1 = static_cast<std::int32_t>(std::min<std::int64_t>(pb->x1, (bx0 + i + 1) << cbw));
      cb.y0 = static_cast<std::int32_t>(std::max<std::int64_t>(pb->y0, (by0 + j) << cbh));
      cb.y1 = static_cast<std::int32_t>(std::min<std::int64_t>(pb->y1, (by0 + j + 1) << cbh));
      // The starting value that JPEG 2000 gives to this length state; packet headers can only
      // raise it.
      cb.lblock = 3;
    }
  }
  // Both trees have one leaf per code-block, so their dimensions must equal the block grid.
  if (JP2KTagTreeCreate(&pb->inclusion, pb->blocksAcross, pb->blocksDown, tile->arena) ||
      JP2KTagTreeCreate(&pb->zeroBitPlanes, pb->blocksAcross, pb->blocksDown, tile->arena))
    JP2K_THROW(kJP2KOutOfMemory);
}

}  // namespace

// Deletes the style and the quantization only if they are owned, since they may be borrowed. The
// cleared pointers and the shift of -1 then mean "not set", which makes the lookups below fall
// back to their defaults; 0 would be a real shift.
void JP2KCodingParamsRelease(JP2KCodingParams* params) {
  if (!params) return;
  if (params->ownsCodingStyle) JP2KDelete(params->codingStyle);
  if (params->ownsQuantization) JP2KDelete(params->quantization);
  JP2KDelete(params->progressionChanges);
  params->codingStyle = nullptr;
  params->quantization = nullptr;
  params->progressionChanges = nullptr;
  params->ownsCodingStyle = params->ownsQuantization = params->pocSeen = false;
  params->roiShift = -1;
}

// Answers for the tile as a whole, so a component's own style is not considered here.
const JP2KCodingStyle& JP2KTileStyle(const JP2KTile* tile) {
  return tile->codingParams.codingStyle ? *tile->codingParams.codingStyle : *tile->mainStyle;
}

// The most specific setting wins: the component's in this tile, then the tile's, then the
// component's default. The default pointer has to be set before this is called.
const JP2KCodingStyle& JP2KEffectiveStyle(const JP2KTile* tile, const JP2KTileComponent* tc) {
  if (tc->codingParams.codingStyle) return *tc->codingParams.codingStyle;
  if (tile->codingParams.codingStyle) return *tile->codingParams.codingStyle;
  return *tc->defaultStyle;
}

const JP2KQuantization& JP2KEffectiveQuantization(const JP2KTile* tile,
                                                  const JP2KTileComponent* tc) {
  if (tc->codingParams.quantization) return *tc->codingParams.quantization;
  if (tile->codingParams.quantization) return *tile->codingParams.quantization;
  return *tc->defaultQuantization;
}

// Unlike style and quantization, there is no tile-wide step between the component's value and its
// default.
std::int32_t JP2KEffectiveRoiShift(const JP2KTileComponent* tc) {
  return tc->codingParams.roiShift >= 0 ? tc->codingParams.roiShift : tc->defaultRoiShift;
}

// Once pocSeen is set the tile's own list replaces the main one, even if that pointer is null. A
// null result means there are no progression changes.
const JP2KProgressionChanges* JP2KTileProgressionChanges(const JP2KTile* tile) {
  if (tile->codingParams.pocSeen) return tile->codingParams.progressionChanges;
  return tile->mainProgressionChanges && tile->mainProgressionChanges->present
             ? tile->mainProgressionChanges
             : nullptr;
}

// Throws on a level outside 0 to NL before anything is reset, so a refused call leaves the
// component as it was. Structures are built for all resolutions up to NL, but the coefficient
// plane only has the size of the chosen level.
void SetUpTileComponent(JP2KTile* tile, JP2KTileComponent* tc, std::int32_t level) {
  const JP2KCodingStyle& style = JP2KEffectiveStyle(tile, tc);
  const JP2KQuantization& q = JP2KEffectiveQuantization(tile, tc);
  const std::int32_t NL = style.decompositionLevels;
  if (level < 0 || level > NL || NL > kJP2KMaxLevels) JP2K_THROW(kJP2KInvalidArgument);
  const std::int32_t roi = JP2KEffectiveRoiShift(tc);
  // Has to come before the assignments below, because it sets decodeLevel to -1 and drops the old
  // coefficient plane.
  ResetTileComponent(tc);
  tc->levels = NL;
  tc->decodeLevel = level;

  const JP2KRect full{tc->info.x0, tc->info.x1, tc->info.y0, tc->info.y1};
  const JP2KRect atLevel = JP2KRectAtLevel(full, level, NL);
  // Floats and integers both take 4 bytes here, so only the sample type depends on the transform.
  // An empty rectangle is passed on as size 0, not as a negative one.
  JP2KImageDataSetUp(&tc->coefficients, std::max(atLevel.Width(), 0), std::max(atLevel.Height(), 0),
                     4, style.irreversible ? kJP2KSampleFloat : kJP2KSampleInteger);
  // One LL entry plus three per level; the check of NL above keeps the level within this array.
  JP2KSubband subbands[3 * kJP2KMaxLevels + 1];
  JP2KComputeSubbands(atLevel.x0, atLevel.x1, atLevel.y0, atLevel.y1, level,
                      std::max(atLevel.Width(), 0), subbands);

  tc->resolutions = ArenaArray<JP2KResolution>(tile->arena, NL + 1);
  for (std::int32_t r = 0; r <= NL; ++r) {
    JP2KResolution& res = tc->resolutions[r];
    const JP2KRect rr = JP2KRectAtLevel(full, r, NL);
    res.index = r;
    res.x0 = rr.x0;
    res.x1 = rr.x1;
    res.y0 = rr.y0;
    res.y1 = rr.y1;
    res.PPx = style.precinctWidthExps[r];
    res.PPy = style.precinctHeightExps[r];
    // Bands: LL at resolution 0, else HL, LH and HH of decomposition level NL - r + 1.
    res.bandCount = r == 0 ? 1 : 3;
    for (std::int32_t b = 0; b < res.bandCount; ++b) {
      JP2KBand& band = res.bands[b];
      band.orientation = r == 0 ? kJP2KBandLL : b + 1;
      // Subbands are numbered from the lowest resolution up: LL is 0, resolution 1 has 1 to 3, and
      // HH of resolution 2 is 3 * 1 + 2 + 1 = 6. Exponents, mantissas and offsets share this
      // index.
      band.subband = r == 0 ? 0 : 3 * (r - 1) + b + 1;
      if (r == 0) {
        band.x0 = rr.x0;
        band.x1 = rr.x1;
        band.y0 = rr.y0;
        band.y1 = rr.y1;
      } else {
        const std::int32_t n = NL - r + 1;
        const std::int64_t half = std::int64_t{1} << (n - 1);
        // Bit 0 of the orientation marks horizontal high-pass and bit 1 vertical, so HL shifts
        // only x, LH only y and HH both.
        const int xo = band.orientation & 1, yo = band.orientation >> 1;
        // Band coordinates come from the full component, not from the rounded resolution. For n =
        // 1 and v = 17 the high band ends at (17 - 1) / 2 = 8 and the low one at 9, together 17.
        // The difference can be negative, which CeilShift handles.
        auto c = [&](std::int32_t v, int o) {
          return static_cast<std::int32_t>(CeilShift(v - o * half, n));
        };
        band.x0 = c(full.x0, xo);
        band.x1 = c(full.x1, xo);
        band.y0 = c(full.y0, yo);
        band.y1 = c(full.y1, yo);
      }
      // The region shift moves coefficients up, so that many more bit-planes can occur.
      band.Mb = JP2KSubbandMb(q.exponents.data(), q.guardBits, band.subband) + roi;
      band.stepSize = StepSize(tc->info.depth, band.orientation, q.exponents[band.subband],
                               q.mantissas[band.subband]);
      // Bands above the decoded level have no place in the coefficient plane, so their offset
      // stays 0.
      band.offset = r <= level ? subbands[band.subband].offset : 0;
    }
    // The zeroed structure already says there are no precincts: both counts are 0 and the pointer
    // is null.
    if (rr.Empty()) continue;
    // Precincts also lie on a grid anchored at 0: x from 100 to 300 with PPx = 7 touches columns 0
    // to 2, so three across.
    const std::int64_t p0x = FloorShift(rr.x0, res.PPx), p0y = FloorShift(rr.y0, res.PPy);
    const std::int64_t across = CeilShift(rr.x1, res.PPx) - p0x;
    const std::int64_t down = CeilShift(rr.y1, res.PPy) - p0y;
    res.precinctsAcross = static_cast<std::int32_t>(across);
    res.precinctsDown = static_cast<std::int32_t>(down);
    res.precincts = ArenaArray<JP2KPrecinct>(tile->arena, across * down);
    // Above resolution 0 a band has half the resolution's sampling in each direction, so a
    // precinct covers half as much of it. Code-blocks may not exceed that: a code-block exponent
    // of 6 with PPx = 6 becomes 5.
    const std::int32_t ppx = r > 0 ? res.PPx - 1 : res.PPx;
    const std::int32_t ppy = r > 0 ? res.PPy - 1 : res.PPy;
    const std::int32_t cbw = std::min(style.codeBlockWidthExp, ppx);
    const std::int32_t cbh = std::min(style.codeBlockHeightExp, ppy);
    for (std::int64_t j = 0; j < down; ++j) {
      for (std::int64_t i = 0; i < across; ++i) {
        JP2KPrecinct& precinct = res.precincts[j * across + i];
        for (std::int32_t b = 0; b < res.bandCount; ++b) {
          const JP2KBand& band = res.bands[b];
          const std::int64_t x0 = std::max<std::int64_t>(band.x0, (p0x + i) << ppx);
          const std::int64_t x1 = std::min<std::int64_t>(band.x1, (p0x + i + 1) << ppx);
          const std::int64_t y0 = std::max<std::int64_t>(band.y0, (p0y + j) << ppy);
          const std::int64_t y1 = std::min<std::int64_t>(band.y1, (p0y + j + 1) << ppy);
          // A precinct may miss a band altogether. Its pointer then stays null, so users of
          // precinct.bands must test it.
          if (x1 <= x0 || y1 <= y0) continue;
          auto* pb = ArenaArray<JP2KPrecinctBand>(tile->arena, 1);
          pb->x0 = static_cast<std::int32_t>(x0);
          pb->x1 = static_cast<std::int32_t>(x1);
          pb->y0 = static_cast<std::int32_t>(y0);
          pb->y1 = static_cast<std::int32_t>(y1);
          SetUpPrecinctBand(tile, pb, cbw, cbh);
          precinct.bands[b] = pb;
        }
      }
    }
  }
}

// Keeps the decoded plane and the coding parameters, so the component can be set up again, for
// instance at another level. The states go first because the code-blocks are reached through the
// resolutions pointer cleared next.
void ResetTileComponent(JP2KTileComponent* tc) {
  // The structures live in the tile's arena, which the tile rewinds; the
  // decoding states of code-blocks do not.
  ReleaseCodeBlockStates(tc);
  tc->resolutions = nullptr;
  tc->decodeLevel = -1;
  JP2KImageDataRelease(&tc->coefficients);
  tc->coefficients = JP2KImageData{};
}

// Components are reset before the arena is destroyed, since releasing code-block states still
// needs the code-blocks stored in it. The counters restart with the structures; coding parameters
// and decoded planes are kept.
void ResetTile(JP2KTile* tile) {
  for (std::int32_t c = 0; c < tile->componentCount; ++c) ResetTileComponent(tile->components[c]);
  if (tile->arena && tile->arena->first) JP2KArenaDestroy(tile->arena);
  tile->structuresBuilt = false;
  tile->packetCount = tile->packetsRead = tile->walkBudget = 0;
  tile->complete = 0;
  tile->stoppedAtLevel = 0;
}

// Goes beyond a reset by also dropping the decoded plane and the coding parameters. The component
// object itself is not freed here.
void DestroyTileComponent(JP2KTileComponent* tc) {
  ResetTileComponent(tc);
  JP2KImageDataRelease(&tc->decoded);
  tc->hasDecoded = false;
  JP2KCodingParamsRelease(&tc->codingParams);
}
