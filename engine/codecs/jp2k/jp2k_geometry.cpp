/*
 * Keeps the SIZ values of an image and works out tile rectangles from them. JP2KGeometrySet has to
 * run first: it copies the values, derives the tile counts and only then judges the grid, so a
 * refused grid still leaves a filled record. The rectangle functions build on each other, from the
 * tile clipped to the image, to the tile-component divided by its subsampling, to the reduced
 * resolution level. Intermediate sums are made in 64 bits because they may be asked about values
 * that failed the check.
 */
#include "engine/codecs/jp2k/jp2k_geometry.h"

#include <algorithm>

#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_memory.h"

namespace {

// Rounds up so that a partial last tile counts: size 1000 with tiles of 256 gives (1000 + 255) /
// 256 = 4. A tile size of zero or less, or an empty span, gives 0 instead of dividing, since this
// runs before the grid is checked.
std::int32_t TileCount(std::int32_t size, std::int32_t offset, std::int32_t tileSize) {
  if (tileSize <= 0) return 0;
  const std::int64_t span = static_cast<std::int64_t>(size) - offset;
  if (span <= 0) return 0;
  return static_cast<std::int32_t>((span + tileSize - 1) / tileSize);
}

std::int32_t CeilDiv(std::int32_t c, std::int32_t s) {
  if (s == 0) return 0;
  return static_cast<std::int32_t>((static_cast<std::int64_t>(c) + s - 1) / s);
}

// Limits a coordinate instead of letting it wrap; tile offset plus index times tile size can
// exceed 32 bits.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void JP2KGeometrySet(JP2KGeometry* g, std::int32_t Xsiz, std::int32_t Ysiz, std::int32_t XOsiz,
                     std::int32_t YOsiz, std::int32_t XTsiz, std::int32_t YTsiz,
                     std::int32_t XTOsiz, std::int32_t YTOsiz, const std::int32_t* XRsiz,
                     const std::int32_t* YRsiz, std::int32_t componentCount,
                     const std::int32_t* depths) {
  if (componentCount < 0) JP2K_THROW(kJP2KInvalidArgument);
  // The arrays are reused while the component count stays the same. The null test covers a fresh
  // record, whose count of 0 would otherwise match a request for 0 components.
  if (componentCount != g->componentCount || !g->depths) {
    JP2KGeometryRelease(g);
    try {
      g->depths = static_cast<std::int32_t*>(JP2KCalloc(componentCount, sizeof(std::int32_t)));
      g->XRsiz = static_cast<std::int32_t*>(JP2KCalloc(componentCount, sizeof(std::int32_t)));
      g->YRsiz = static_cast<std::int32_t*>(JP2KCalloc(componentCount, sizeof(std::int32_t)));
    } catch (...) {
      // Frees whichever arrays were already allocated and sets the count to 0, so the record never
      // names components it has no arrays for.
      JP2KGeometryRelease(g);
      throw;
    }
    g->componentCount = componentCount;
  }
  g->Xsiz = Xsiz;
  g->Ysiz = Ysiz;
  g->XOsiz = XOsiz;
  g->YOsiz = YOsiz;
  g->XTsiz = XTsiz;
  g->YTsiz = YTsiz;
  g->XTOsiz = XTOsiz;
  g->YTOsiz = YTOsiz;
  for (std::int32_t c = 0; c < componentCount; ++c) {
    // Without input arrays, depth becomes 0 and subsampling 1, which leaves coordinates undivided.
    g->depths[c] = depths ? depths[c] : 0;
    g->XRsiz[c] = XRsiz ? XRsiz[c] : 1;
    g->YRsiz[c] = YRsiz ? YRsiz[c] : 1;
  }
  // Counted from the origin of the tile grid, not from the image offset.
  g->tilesAcross = TileCount(Xsiz, XTOsiz, XTsiz);
  g->tilesDown = TileCount(Ysiz, YTOsiz, YTsiz);

  const std::int64_t xEnd = static_cast<std::int64_t>(XTOsiz) + XTsiz;
  const std::int64_t yEnd = static_cast<std::int64_t>(YTOsiz) + YTsiz;
  // The image origin must lie inside the first tile. With tile offset 0 and tile size 256, an
  // image offset of 300 fails because 300 < 256 is false.
  const bool gridValid = XTsiz > 0 && YTsiz > 0 && 0 <= XTOsiz && XTOsiz <= XOsiz && XOsiz < xEnd &&
                         0 <= YTOsiz && YTOsiz <= YOsiz && YOsiz < yEnd && XOsiz <= Xsiz &&
                         YOsiz <= Ysiz;
  // Tile indices are 16-bit; a grid of more tiles cannot be addressed and would
  // only make the image allocate records for nothing.
  const bool countValid = static_cast<std::int64_t>(g->tilesAcross) * g->tilesDown <= kJP2KMaxTiles;
  if (!gridValid || !countValid) JP2K_THROW_WARNING(kJP2KInvalidArgument);
}

void JP2KGeometryCopyFrom(JP2KGeometry* destination, const JP2KGeometry* source) {
  if (!source || !destination) JP2K_THROW_WARNING(kJP2KInvalidArgument);
  // Goes through the setter, so the destination gets its own arrays, and a source with a refused
  // grid raises the same warning again after its values are copied.
  JP2KGeometrySet(destination, source->Xsiz, source->Ysiz, source->XOsiz, source->YOsiz,
                  source->XTsiz, source->YTsiz, source->XTOsiz, source->YTOsiz, source->XRsiz,
                  source->YRsiz, source->componentCount, source->depths);
}

void JP2KGeometryRelease(JP2KGeometry* g) {
  JP2KFree(g->depths);
  JP2KFree(g->XRsiz);
  JP2KFree(g->YRsiz);
  // Cleared so that a second release, or a later set, does not free the same arrays twice.
  g->depths = g->XRsiz = g->YRsiz = nullptr;
  g->componentCount = 0;
}

std::int32_t JP2KGeometryTileColumn(const JP2KGeometry* g, std::int32_t tile) {
  // Avoids a division by zero; together with JP2KGeometryTileRow this treats the tiles as one long
  // row.
  if (g->tilesAcross == 0) return tile;
  // Any remainder by -1 is 0, but computing it for INT32_MIN overflows.
  if (g->tilesAcross == -1) return 0;
  return tile % g->tilesAcross;
}

std::int32_t JP2KGeometryTileRow(const JP2KGeometry* g, std::int32_t tile) {
  if (g->tilesAcross == 0) return 0;
  return tile / g->tilesAcross;
}

// The grid cell clipped to the image area. Column 3 of 256-wide tiles in a 1000-wide image runs
// from 768 to min(1024, 1000) = 1000. Indices are not checked: column 4 there gives x0 = 1024 and
// x1 = 1000, which Empty() reports.
JP2KRect JP2KGeometryTileRect(const JP2KGeometry* g, std::int32_t column, std::int32_t row) {
  JP2KRect r;
  r.x0 = Clamp32(std::max<std::int64_t>(g->XTOsiz + std::int64_t{column} * g->XTsiz, g->XOsiz));
  r.x1 = Clamp32(std::min<std::int64_t>(g->XTOsiz + std::int64_t{column + 1} * g->XTsiz, g->Xsiz));
  r.y0 = Clamp32(std::max<std::int64_t>(g->YTOsiz + std::int64_t{row} * g->YTsiz, g->YOsiz));
  r.y1 = Clamp32(std::min<std::int64_t>(g->YTOsiz + std::int64_t{row + 1} * g->YTsiz, g->Ysiz));
  return r;
}

JP2KRect JP2KGeometryTileComponentRect(const JP2KGeometry* g, std::int32_t column, std::int32_t row,
                                       std::int32_t component) {
  JP2KRect t = JP2KGeometryTileRect(g, column, row);
  // Checked before the subsampling arrays are indexed; an unknown component gets an empty
  // rectangle.
  if (component < 0 || component >= g->componentCount) return {};
  const std::int32_t sx = g->XRsiz[component], sy = g->YRsiz[component];
  return {CeilDiv(t.x0, sx), CeilDiv(t.x1, sx), CeilDiv(t.y0, sy), CeilDiv(t.y1, sy)};
}

JP2KRect JP2KRectAtLevel(const JP2KRect& r, std::int32_t level, std::int32_t levels) {
  // At level == levels the rectangle is at full resolution; each level below halves it once more.
  if (level >= levels) return r;
  const std::int32_t shift = levels - level;
  return {JP2KCeilDivPow2(r.x0, shift), JP2KCeilDivPow2(r.x1, shift), JP2KCeilDivPow2(r.y0, shift),
          JP2KCeilDivPow2(r.y1, shift)};
}

JP2KRect JP2KGeometryTileRectAtLevel(const JP2KGeometry* g, std::int32_t column, std::int32_t row,
                                     std::int32_t level, std::int32_t levels) {
  return JP2KRectAtLevel(JP2KGeometryTileRect(g, column, row), level, levels);
}

JP2KRect JP2KGeometryImageRectAtLevel(const JP2KGeometry* g, std::int32_t level,
                                      std::int32_t levels) {
  JP2KRect first = JP2KGeometryTileRectAtLevel(g, 0, 0, level, levels);
  JP2KRect last =
      JP2KGeometryTileRectAtLevel(g, g->tilesAcross - 1, g->tilesDown - 1, level, levels);
  // Takes the top left of the first tile and the bottom right of the last. In a valid grid these
  // are the corners of the image area.
  return {first.x0, last.x1, first.y0, last.y1};
}

JP2KRect JP2KTileComponentRectAtLevel(const JP2KTileComponentInfo* info, std::int32_t level,
                                      std::int32_t levels) {
  // JP2KRect lists both x values before the y values, unlike JP2KTileComponentInfo, so the order
  // here matters.
  return JP2KRectAtLevel({info->x0, info->x1, info->y0, info->y1}, level, levels);
}
