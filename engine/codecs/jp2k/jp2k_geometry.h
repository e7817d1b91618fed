// The SIZ values of an image and every rectangle derived from them: the tile
// grid, tiles, tile-components and both at reduced resolution levels.
// Coordinates follow the reference grid of the codestream; the arithmetic is
// exact integer arithmetic throughout.
#pragma once

#include <cstdint>

// Tiles an image may have: tile indices are 16-bit in the codestream.
inline constexpr std::int64_t kJP2KMaxTiles = 65535;

struct JP2KGeometry {
  std::int32_t componentCount = 0;
  std::int32_t* depths = nullptr;
  std::int32_t Xsiz = 0, Ysiz = 0;
  std::int32_t XOsiz = 0, YOsiz = 0;
  std::int32_t* XRsiz = nullptr;
  std::int32_t* YRsiz = nullptr;
  std::int32_t XTsiz = 0, YTsiz = 0;
  std::int32_t XTOsiz = 0, YTOsiz = 0;
  std::int32_t tilesAcross = 0, tilesDown = 0;
};

// One per tile and component.
struct JP2KTileComponentInfo {
  std::int32_t component = 0;
  std::int32_t tile = 0;
  std::int32_t depth = 0;
  std::int32_t XRsiz = 1, YRsiz = 1;
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct JP2KRect {
  std::int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  std::int32_t Width() const { return x1 - x0; }
  std::int32_t Height() const { return y1 - y0; }
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

// Copies everything and derives the tile grid. A grid that breaks the
// codestream's rules throws code 15 as a warning, with the values kept.
void JP2KGeometrySet(JP2KGeometry* g, std::int32_t Xsiz, std::int32_t Ysiz, std::int32_t XOsiz,
                     std::int32_t YOsiz, std::int32_t XTsiz, std::int32_t YTsiz,
                     std::int32_t XTOsiz, std::int32_t YTOsiz, const std::int32_t* XRsiz,
                     const std::int32_t* YRsiz, std::int32_t componentCount,
                     const std::int32_t* depths);
// Sets destination from source; a null source throws code 15 as a warning.
void JP2KGeometryCopyFrom(JP2KGeometry* destination, const JP2KGeometry* source);
void JP2KGeometryRelease(JP2KGeometry* g);

std::int32_t JP2KGeometryTileColumn(const JP2KGeometry* g, std::int32_t tile);
std::int32_t JP2KGeometryTileRow(const JP2KGeometry* g, std::int32_t tile);
JP2KRect JP2KGeometryTileRect(const JP2KGeometry* g, std::int32_t column, std::int32_t row);
JP2KRect JP2KGeometryTileComponentRect(const JP2KGeometry* g, std::int32_t column, std::int32_t row,
                                       std::int32_t component);
// ceil(c / 2^(levels - level)) for every coordinate; unchanged at level >= levels.
JP2KRect JP2KRectAtLevel(const JP2KRect& r, std::int32_t level, std::int32_t levels);
JP2KRect JP2KGeometryTileRectAtLevel(const JP2KGeometry* g, std::int32_t column, std::int32_t row,
                                     std::int32_t level, std::int32_t levels);
JP2KRect JP2KGeometryImageRectAtLevel(const JP2KGeometry* g, std::int32_t level,
                                      std::int32_t levels);
JP2KRect JP2KTileComponentRectAtLevel(const JP2KTileComponentInfo* info, std::int32_t level,
                                      std::int32_t levels);

// ceil(a / 2^b) for non-negative shifts.
inline std::int32_t JP2KCeilDivPow2(std::int32_t a, std::int32_t b) {
  if (b <= 0) return a;
  if (b >= 31) return a > 0 ? 1 : 0;
  return static_cast<std::int32_t>((static_cast<std::int64_t>(a) + (std::int64_t{1} << b) - 1) >>
                                   b);
}
