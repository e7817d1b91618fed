// Tier-2: the packets of a tile-part, walked in the progression order of the
// tile's coding style or of its progression changes. Each packet header tells
// which code-blocks it carries, with their zero bit-planes, new coding passes
// and codeword-segment lengths; the code-blocks at or below the decode level
// go to the decode driver layer by layer, the others are passed over.
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_memory.h"

struct JP2KDecDataMgr;
struct JP2KTile;

// Reads the tile-part header at the cursor (its SOT) and the packets of the
// tile-part, setting the tile's structures up for `level` on the tile's first
// tile-part. 0, 15 (a level above the decomposition levels) or 29 (components
// of differing decomposition levels); header failures throw.
int DecodeTilePartPackets(JP2KTile* tile, JP2KDecDataMgr* mgr, std::int32_t level,
                          std::int32_t mainLevels, bool randomAccess,
                          struct JP2KCodeBlockScratch* scratch);

// The precinct of component c at resolution r holding reference-grid point
// (x, y).
std::int64_t PrecinctIndexAt(const JP2KTile* tile, std::int32_t c, std::int64_t x, std::int64_t y,
                             std::int32_t r);
