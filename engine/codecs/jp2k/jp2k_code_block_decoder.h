// The code-block decode driver: gathers each code-block's bytes, as the
// packets delivered them layer by layer, into its codeword segments, runs
// tier-1 over all passes received, and writes the dequantised coefficients
// into the tile-component's buffer. Every code-block is decoded once, after
// the last tile-part of its tile was read, so that no pass received is lost
// when the codestream ends before its last layer.
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_memory.h"
#include "engine/codecs/jp2k/jp2k_tier1.h"

struct JP2KBand;
struct JP2KCodeBlock;
struct JP2KCodingStyle;
struct JP2KTile;
struct JP2KTileComponent;

struct JP2KCodeBlockScratch {
  JP2KTier1Scratch tier1;
  JP2KVector<double> values;
  JP2KVector<std::uint8_t> joined;  // segments that span several layers
  JP2KVector<JP2KCodewordSegment> segments;
};

// Decodes one code-block into the coefficient buffer at `out` (row stride
// `stride`): 4-byte floats for irreversible coding, 32-bit integers otherwise.
void DecodeCodeBlock(const JP2KCodeBlock& cb, const JP2KBand& band, const JP2KCodingStyle& style,
                     std::int32_t roiShift, void* out, std::int64_t stride,
                     JP2KCodeBlockScratch* scratch);

// Every code-block of the tile-component at or below its decode level.
void DecodeTileComponentCodeBlocks(JP2KTile* tile, JP2KTileComponent* tc,
                                   JP2KCodeBlockScratch* scratch);
