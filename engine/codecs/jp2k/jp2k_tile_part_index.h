// Where each tile-part of a seekable codestream lies: one pass over the
// tile-part headers (SOT markers) the first time a tile is looked up, so that
// one tile can be decoded without reading the tiles before it.
#pragma once

#include <cstdint>

struct JP2KBlockArena;
struct JP2KDecDataMgr;

struct JP2KTilePartIndexEntry {
  std::int32_t tilePart = 0;
  std::int32_t length = 0;  // 0: up to the end of the codestream
  std::int64_t offset = 0;  // of the tile-part's SOT marker in the stream
  JP2KTilePartIndexEntry* next = nullptr;
};

struct JP2KTilePartIndex {
  JP2KTilePartIndexEntry** heads = nullptr;  // one list per tile, by tile-part index
  std::int32_t tileCount = 0;
  JP2KBlockArena* arena = nullptr;
};

// Nonzero when the manager has random access enabled and its stream can seek.
int JP2KDataMgrCanSeek(const JP2KDecDataMgr* mgr);
// Allocates the lists and fills them from the tile-part headers after the main
// header; 0, or 8 when memory is short. The stream is left where it was.
int JP2KTilePartIndexBuild(JP2KTilePartIndex* index, std::int32_t tileCount, JP2KDecDataMgr* mgr,
                           JP2KBlockArena* arena);
int JP2KTilePartIndexAdd(JP2KTilePartIndex* index, std::int32_t tile, std::int32_t tilePart,
                         std::int64_t length, std::int64_t offset);
// 0 with the entry's length and offset, else 15 (both outputs -1).
int JP2KTilePartIndexFind(const JP2KTilePartIndex* index, std::int32_t tile, std::int32_t tilePart,
                          std::int32_t* length, std::int64_t* offset);
void JP2KTilePartIndexFree(JP2KTilePartIndex* index);
