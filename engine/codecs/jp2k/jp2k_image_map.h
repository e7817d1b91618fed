// The decoder's model of one tile while its packets are decoded: per
// tile-component the resolutions, their sub-bands and precinct partition,
// each precinct's part of each band (the precinct-band) with its code-block
// grid and tag trees, one record per code-block, and the coefficient buffer
// the code-blocks decode into. Also the tile records the image creates at
// open, which tile-part headers update.
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_block_arena.h"
#include "engine/codecs/jp2k/jp2k_coding_style.h"
#include "engine/codecs/jp2k/jp2k_geometry.h"
#include "engine/codecs/jp2k/jp2k_image_data.h"
#include "engine/codecs/jp2k/jp2k_progression_changes.h"
#include "engine/codecs/jp2k/jp2k_quantization.h"
#include "engine/codecs/jp2k/jp2k_tag_tree.h"

struct JP2KImage;

struct JP2KCodeBlockState;

struct JP2KCodeBlock {
  std::int32_t x0, y0, x1, y1;  // in band coordinates
  std::uint8_t includedBefore;
  std::uint8_t finished;   // its last passes are decoded
  std::int32_t bitPlanes;  // magnitude bit-planes it codes
  std::int32_t lblock;
  std::int32_t passes;  // received so far
  // Its decoding state while passes or bytes wait for later layers.
  JP2KCodeBlockState* state;
};

struct JP2KPrecinctBand {
  std::int32_t x0, y0, x1, y1;  // in band coordinates
  std::int32_t blocksAcross, blocksDown;
  JP2KCodeBlock* codeBlocks;  // blocksAcross x blocksDown, row-major
  JP2KTagTree inclusion;
  JP2KTagTree zeroBitPlanes;
};

struct JP2KPrecinct {
  JP2KPrecinctBand* bands[3];  // one for resolution 0, else HL, LH, HH; null when empty
  std::int32_t nextLayer;      // layers of its packets read so far
};

struct JP2KBand {
  std::int32_t x0, y0, x1, y1;  // in band coordinates
  std::int32_t orientation;
  std::int32_t subband;  // index into the quantisation arrays
  std::int64_t offset;   // of its first coefficient, for bands at or below the decode level
  std::int32_t Mb;       // magnitude bit-planes, with the region-of-interest shift
  float stepSize;        // irreversible dequantisation
};

struct JP2KResolution {
  std::int32_t index;
  std::int32_t x0, y0, x1, y1;
  std::int32_t PPx, PPy;
  std::int32_t precinctsAcross, precinctsDown;
  std::int32_t bandCount;
  JP2KBand bands[3];
  JP2KPrecinct* precincts;
};

// A tile's or tile-component's coding parameters: what its tile-part headers
// replaced of the main header's (null: the main header's hold).
struct JP2KCodingParams {
  std::int32_t kind = 2;
  std::int32_t tileIndex = 0;
  bool ownsCodingStyle = false;
  JP2KCodingStyle* codingStyle = nullptr;
  bool ownsQuantization = false;
  JP2KQuantization* quantization = nullptr;
  bool pocSeen = false;
  JP2KProgressionChanges* progressionChanges = nullptr;
  std::int32_t roiShift = -1;  // -1: none of its own
};

// Frees what the record owns and clears it; a second release does nothing.
void JP2KCodingParamsRelease(JP2KCodingParams* params);

struct JP2KTileComponent {
  JP2KTileComponentInfo info;
  JP2KImage* image = nullptr;
  // The main header's values for this component.
  const JP2KCodingStyle* defaultStyle = nullptr;
  const JP2KQuantization* defaultQuantization = nullptr;
  std::int32_t defaultRoiShift = 0;
  JP2KCodingParams codingParams;  // the tile's own COC, QCC and RGN for it
  // Decode structures, rebuilt for every decode of the tile.
  std::int32_t decodeLevel = -1;
  std::int32_t levels = 0;
  JP2KResolution* resolutions = nullptr;
  JP2KImageData coefficients;  // 4-byte samples at the decode level: int32 or float
  // The decoded samples after conversion, handed to the caller.
  JP2KImageData decoded;
  bool hasDecoded = false;
  // Subsampled 8-bit samples the buffer decode upsamples as it interleaves
  // them: decoded still holds them at the component's own size.
  bool upsamplePending = false;
};

struct JP2KTile {
  JP2KTileComponent** components = nullptr;
  std::int32_t componentCount = 0;
  std::int32_t index = 0;
  JP2KCodingParams codingParams;  // the tile's own COD, QCD and POC
  const JP2KCodingStyle* mainStyle = nullptr;
  const JP2KQuantization* mainQuantization = nullptr;
  const JP2KProgressionChanges* mainProgressionChanges = nullptr;
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The last decode stopped at the level asked for (resolution-major order).
  std::uint8_t stoppedAtLevel = 0;
  std::int32_t lastTilePart = -1, tilePart = -1, tilePartCount = -1;
  // Every packet of the tile has been read.
  std::uint8_t complete = 0;
  std::int64_t packetCount = 0;  // of the whole tile, every layer
  std::int64_t packetsRead = 0;
  // Steps the progression walks of one decode may still take, over all of
  // the tile's tile-parts: a fixed allowance and a multiple of its packets.
  std::int64_t walkBudget = 0;
  // The steps the walks of the last decode took (kept past its end).
  std::int64_t walkSteps = 0;
  bool structuresBuilt = false;
  JP2KBlockArena* arena = nullptr;  // decode structures
};

// The parameters in force for a tile-component and for a tile.
const JP2KCodingStyle& JP2KEffectiveStyle(const JP2KTile* tile, const JP2KTileComponent* tc);
const JP2KQuantization& JP2KEffectiveQuantization(const JP2KTile* tile,
                                                  const JP2KTileComponent* tc);
std::int32_t JP2KEffectiveRoiShift(const JP2KTileComponent* tc);
const JP2KCodingStyle& JP2KTileStyle(const JP2KTile* tile);
const JP2KProgressionChanges* JP2KTileProgressionChanges(const JP2KTile* tile);

// Builds a tile-component's resolutions, bands, precincts, code-blocks and
// coefficient buffer for a decode at `level`.
void SetUpTileComponent(JP2KTile* tile, JP2KTileComponent* tc, std::int32_t level);
// Frees the decode structures; the decoded samples stay.
void ResetTileComponent(JP2KTileComponent* tc);
void ResetTile(JP2KTile* tile);
// Everything, with the coding parameters.
void DestroyTileComponent(JP2KTileComponent* tc);

// Reads one tile-part header with the cursor on its SOT and applies it to
// the tile; failures throw IJP2KException. Returns Psot.
std::int64_t ReadTilePartHeader(JP2KTile* tile, struct JP2KDecDataMgr* mgr);
