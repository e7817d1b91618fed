// The code-block decode driver. As each packet delivers a code-block's
// contribution to a quality layer, the driver joins the new bytes to those
// left over from earlier layers, decides how many of the passes received so
// far can be decoded now without reading past data still to come, runs
// tier-1 over them into the tile-component's coefficients, and keeps only
// the bytes not yet consumed. At the last layer every pass left is decoded
// and the code-block finished (reconstruction, region of interest, step
// size); its decoding state is then freed. A code-block that never saw its
// last layer (a codestream cut short) is finished with the tile.
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_memory.h"
#include "engine/codecs/jp2k/jp2k_mq_decoder.h"
#include "engine/codecs/jp2k/jp2k_tier1.h"

struct JP2KBand;
struct JP2KCodeBlock;
struct JP2KCodingStyle;
struct JP2KDecDataMgr;
struct JP2KTile;
struct JP2KTileComponent;

// One layer's bytes of one codeword segment of a code-block: the segment's
// index (counted from the code-block's first pass), its passes in the layer
// and their length.
struct JP2KSegmentPiece {
  std::int32_t segment = 0;
  std::int32_t passes = 0;
  std::int64_t length = 0;
};

// A code-block's decoding state between layers.
struct JP2KCodeBlockState {
  JP2KTier1Flags flags;
  JP2KMQDecoder mq;
  // A guard byte (the byte before the data), then the bytes not yet
  // consumed: those of `segments`, the first of which may be partly decoded
  // already (`segmentOpen`: its MQ decoding goes on over the rest).
  JP2KVector<std::uint8_t> bytes;
  JP2KVector<JP2KSegmentPiece> segments;
  bool segmentOpen = false;
  std::int32_t decodedPasses = 0;
  std::int32_t pendingPasses = 0;
  std::int32_t plane = 0;
  std::int32_t passType = 2;
  std::int32_t previousLayerPasses = 0;

  // Clears it for a code-block of that size before its first pass.
  void Start(std::int32_t width, std::int32_t height, std::int32_t bitPlanes);
};

// What a tile's code-blocks share while its packets are decoded.
struct JP2KCodeBlockScratch {
  JP2KCodeBlockState state;  // for code-blocks decoded in one call
  JP2KVector<std::int32_t> lengths;
  JP2KVector<JP2KSegmentPiece> pieces;
};

// The layer contribution of a code-block and where to decode it.
struct JP2KCodeBlockJob {
  JP2KCodeBlock* codeBlock = nullptr;
  const JP2KBand* band = nullptr;
  const JP2KCodingStyle* style = nullptr;
  std::int32_t roiShift = 0;
  std::int32_t layer = 0;
  bool lastLayer = false;
  bool included = false;
  std::int32_t passes = 0;  // new in this layer
  const JP2KSegmentPiece* pieces = nullptr;
  std::int32_t pieceCount = 0;
  std::int64_t available = 0;  // bytes the tile-part still has
  void* out = nullptr;  // the code-block's first coefficient: int32 (5/3) or float (9/7)
  std::int64_t stride = 0;
};

// Reads the contribution's bytes from the data manager and decodes what can
// be decoded: 0, or 18 when the data end before the bytes that terminated or
// bypassed segments announce (the layer is then dropped). Raises 15 for a
// code-block of no area or more carried bytes than it can ever need.
int DecodeCodeBlock(const JP2KCodeBlockJob& job, JP2KDecDataMgr* mgr,
                    JP2KCodeBlockScratch* scratch);

// How many of the passes received can be decoded now: all of them at the
// last layer; before it only those whose data cannot reach past the bytes
// at hand, keeping the others for the next layer. `carried` bytes were kept
// from earlier layers and `length` came with this one.
std::int32_t PassesToDecode(const JP2KCodingStyle& style, const JP2KCodeBlock& cb,
                            const JP2KCodeBlockState& state, std::int32_t layerPasses,
                            std::int64_t carried, std::int64_t length, std::int32_t layer,
                            bool lastLayer);

// Decodes what is left of every code-block of the tile-component that did
// not see its last layer, and finishes it.
void FinishTileComponentCodeBlocks(JP2KTile* tile, JP2KTileComponent* tc,
                                   JP2KCodeBlockScratch* scratch);

// Frees the decoding state code-blocks still hold (a decode that failed).
void ReleaseCodeBlockStates(JP2KTileComponent* tc);
