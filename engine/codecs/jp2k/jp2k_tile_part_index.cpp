/*
 * Keeps one linked list per tile, sorted by tile-part number, of where tile-parts start and how
 * long they are. Building hops from SOT to SOT by the stated lengths and searches for the next
 * marker where a length does not lead to one. The lists have to be built before adding or finding,
 * which both return an error while heads is null.
 */
#include "engine/codecs/jp2k/jp2k_tile_part_index.h"

#include "engine/codecs/jp2k/jp2k_block_arena.h"
#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_memory.h"

int JP2KDataMgrCanSeek(const JP2KDecDataMgr* mgr) {
  return mgr && mgr->randomAccess && mgr->stream && mgr->stream->IsSeekable() ? 1 : 0;
}

int JP2KTilePartIndexAdd(JP2KTilePartIndex* index, std::int32_t tile, std::int32_t tilePart,
                         std::int64_t length, std::int64_t offset) {
  // Entries store 32-bit lengths, hence the upper limit.
  if (tile < 0 || tilePart < 0 || length < 0 || length > INT32_MAX || !index->heads ||
      tile >= index->tileCount)
    return kJP2KInvalidArgument;
  JP2KTilePartIndexEntry* entry;
  try {
    entry = static_cast<JP2KTilePartIndexEntry*>(
        JP2KArenaOrHeapCalloc(1, sizeof(JP2KTilePartIndexEntry), index->arena));
  } catch (const IJP2KException&) {
    return kJP2KOutOfMemory;
  }
  entry->tilePart = tilePart;
  entry->length = static_cast<std::int32_t>(length);
  entry->offset = offset;
  // Walks past equal numbers too, so duplicates stay in insertion order and a lookup returns the
  // first one added. Adding 1 to a list of 0 and 2 links it between them.
  JP2KTilePartIndexEntry** link = &index->heads[tile];
  while (*link && (*link)->tilePart <= tilePart) link = &(*link)->next;
  entry->next = *link;
  *link = entry;
  return kJP2KSuccess;
}

int JP2KTilePartIndexFind(const JP2KTilePartIndex* index, std::int32_t tile, std::int32_t tilePart,
                          std::int32_t* length, std::int64_t* offset) {
  *length = -1;
  *offset = -1;
  if (tilePart < 0 || !index->heads || tile < 0 || tile >= index->tileCount)
    return kJP2KInvalidArgument;
  for (const JP2KTilePartIndexEntry* e = index->heads[tile]; e; e = e->next) {
    if (e->tilePart < tilePart) continue;
    // The list is sorted, so a larger number means the wanted one is absent.
    if (e->tilePart != tilePart) break;
    *length = e->length;
    *offset = e->offset;
    return kJP2KSuccess;
  }
  return kJP2KInvalidArgument;
}

void JP2KTilePartIndexFree(JP2KTilePartIndex* index) {
  if (!index->heads) return;
  for (std::int32_t t = 0; t < index->tileCount; ++t) {
    JP2KTilePartIndexEntry* e = index->heads[t];
    while (e) {
      // Read before the entry is freed.
      JP2KTilePartIndexEntry* next = e->next;
      JP2KArenaOrHeapFree(e, index->arena);
      e = next;
    }
  }
  JP2KArenaOrHeapFree(index->heads, index->arena);
  index->heads = nullptr;
  index->tileCount = 0;
}

int JP2KTilePartIndexBuild(JP2KTilePartIndex* index, std::int32_t tileCount, JP2KDecDataMgr* mgr,
                           JP2KBlockArena* arena) {
  if (tileCount < 0) return kJP2KInvalidArgument;
  index->arena = arena;
  try {
    // At least one slot is requested, so heads is set even for zero tiles. The zeroed slots are
    // empty lists.
    index->heads = static_cast<JP2KTilePartIndexEntry**>(
        JP2KArenaOrHeapCalloc(tileCount > 0 ? tileCount : 1, sizeof(void*), arena));
  } catch (const IJP2KException&) {
    return kJP2KOutOfMemory;
  }
  index->tileCount = tileCount;
  // Without seeking the index stays empty but the build still succeeds; lookups then report the
  // tile-part as not found.
  if (!JP2KDataMgrCanSeek(mgr)) return kJP2KSuccess;

  const std::int64_t saved = mgr->Position();
  int result = kJP2KSuccess;
  if (mgr->Seek(1, mgr->markB) >= 0) {
    mgr->EnsureAvailable(mgr->bufferSize);
    while (!mgr->AtEoc()) {
      const std::int64_t offset = mgr->Position();
      const std::int32_t tile = mgr->SotTileIndex();
      const std::int64_t psot = mgr->SotLength();
      const std::int32_t tilePart = mgr->SotTilePart();
      if (tile < 0 || tile >= tileCount || psot < 0 || tilePart < 0) break;
      std::int64_t length = psot;
      bool stop = false;
      if (psot == 0) {
        // The last tile-part may run to the end; look for a further SOT all the same.
        mgr->Skip(2);
        if (mgr->FindNextSot()) {
          length = mgr->Position() - offset;
          // A search that made no progress ends the scan instead of looping on the same marker.
          stop = length <= 0;
        } else {
          length = 0;
          stop = true;
        }
      } else {
        const bool skipped = mgr->Skip(psot);
        // The stated length is accepted if it lands on another SOT (FF 90) or on EOC (FF D9). From
        // offset 100 with Psot 50, those bytes must be at 150.
        const bool trusted = skipped && !mgr->AtEnd() && mgr->EnsureAvailable(2) == 0 &&
                             mgr->PeekByte(0) == 0xFF &&
                             (mgr->PeekByte(1) == 0x90 || mgr->PeekByte(1) == 0xD9);
        if (!trusted) {
          // Psot points into the data: measure the tile-part to the next SOT instead.
          mgr->Seek(1, offset + 2);
          if (mgr->FindNextSot()) {
            length = mgr->Position() - offset;
          } else {
            length = 0;
            stop = true;
          }
        }
      }
      // Added before stop is tested, so the final tile-part is recorded too. An entry refused as
      // invalid is left out and the scan goes on.
      result = JP2KTilePartIndexAdd(index, tile, tilePart, length, offset);
      if (result == kJP2KOutOfMemory || stop) break;
      result = kJP2KSuccess;
    }
  }
  mgr->Seek(1, saved);
  // A malformed codestream just ends the scan early, keeping the entries found so far; running out
  // of memory is the one scan failure reported.
  return result == kJP2KOutOfMemory ? kJP2KOutOfMemory : kJP2KSuccess;
}
