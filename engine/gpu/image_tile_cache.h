// Image tiles on the GPU: an image drawn on the GPU is cut into tiles of at
// most 2048 × 2048 texels (2044 image pixels and a 2-pixel gutter on each
// side holding the neighbouring pixels, so that filtering never reads past
// the tile's own data). The tiles go into the image atlas and stay there,
// keyed by the image, its texture kind, level of detail and place, so that
// a later drawing of the same image at the same level uploads nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "engine/gpu/texture_atlas.h"

namespace gpu {

// Tile stride in image pixels, gutter and texture side.
inline constexpr std::int32_t kImageTileStride = 2044;
inline constexpr std::int32_t kImageTileGutter = 2;
inline constexpr std::int32_t kImageTileTextureSize = 2048;

// An image's identity (what the painters key images on) and its texture
// kind (an atlas pixel format).
struct ImageTileSetKey {
  std::int32_t source = 0;
  std::uint64_t object = 0;
  std::int32_t tag = 0;
  std::uint64_t position = 0;
  std::int32_t kind = 0;
};

// One tile of an image: the set's key, level, column and row; ordered part
// by part.
struct ImageTileKey {
  ImageTileSetKey set;
  std::int32_t level = 0;
  std::int32_t column = 0;
  std::int32_t row = 0;
  bool operator<(const ImageTileKey& o) const;
};

class ImageTileSetCache;

// A tile in the cache: where its texels went, if anywhere yet.
struct ImageTileEntry {
  std::optional<AtlasPlacement> placement;
  std::int32_t format = 0;
};

// What creating a tile's texture answers: the entry, the texture
// coordinates of the tile's inner rectangle and that rectangle in image
// pixels.
struct ImageTileTexture {
  bool success = false;
  ImageTileEntry* entry = nullptr;
  TexRect texture;
  float inner[4] = {0, 0, 0, 0};
};

// The tiles of one image drawn at one level: which are visible, and how to
// make the missing ones. Tile rows are prepared top to bottom.
class ImageTileSet {
 public:
  virtual ~ImageTileSet() = default;
  // Makes row current (reading the image rows of the rows before it) and
  // gives the tile a pixel buffer.
  virtual void PrepareTile(std::int32_t column, std::int32_t row) = 0;
  // The tile's texture, placed in the cache from its buffer when missing.
  virtual ImageTileTexture CreateTileTexture(std::int32_t column, std::int32_t row) = 0;

  ImageTileSetKey key;
  // Minus the reduction levels applied; 0 at full resolution.
  std::int32_t level = 0;
  // The image after reduction, the visible part of it and the tile range
  // {tx0, ty0, tx1, ty1} (tx1, ty1 exclusive).
  std::int32_t width = 0, height = 0;
  mvk::int_rectangle visible;
  mvk::int_rectangle tiles;

  ImageTileKey TileKey(std::int32_t column, std::int32_t row) const {
    return {key, level, column, row};
  }
};

class ImageTileSetCache {
 public:
  // The image atlas: 2048 square with one cell; tests may ask a smaller
  // square.
  // A cache of the context current now.
  explicit ImageTileSetCache(std::int32_t atlasSide = kImageTileTextureSize);
  // Outside the context it was filled in, forgets the names undeleted.
  ~ImageTileSetCache();
  ImageTileSetCache(const ImageTileSetCache&) = delete;
  ImageTileSetCache& operator=(const ImageTileSetCache&) = delete;
  // The entry of a tile; made (empty) when absent unless findOnly.
  ImageTileEntry* Find(const ImageTileKey& key, bool findOnly);
  // Stages a w × h tile of the format in the image atlas (rows padded to
  // rowAlignment); false when the atlas has no room for it.
  bool PlaceTile(ImageTileEntry& entry, std::int32_t w, std::int32_t h, std::int32_t format,
                 const std::uint8_t* pixels, std::int32_t rowAlignment);
  // The atlas texture an entry's placement lies in, null when not placed.
  gpuTexture2D* Texture(const ImageTileEntry& entry);
  // Texture coordinates of a rectangle of a placed entry's texels.
  TexRect Coordinates(const ImageTileEntry& entry, float x0, float y0, float x1, float y1);
  // Forgets every tile of the format and frees its atlas slot.
  void PurgeFormat(std::int32_t format);
  // Forgets every tile.
  void Clear();
  // Uploads staged tiles; the compositor calls it before drawing a batch.
  void FlushUploads();
  // As for the glyph cache: in another context than the one it was filled
  // in, the cache starts empty and forgets the old names undeleted; after a
  // purge request (RequestGpuCachePurge) it starts empty.
  void UseCurrentContext();

  std::size_t TileCount() const { return entries_.size(); }
  // Look-ups that found a placed tile, and tiles placed, since made.
  std::uint64_t Hits() const { return hits_; }
  std::uint64_t Placed() const { return placed_; }
  std::uint64_t Uploads() const { return atlas_ ? atlas_->Uploads() : 0; }
  TextureAtlas& Atlas();

 private:
  std::int32_t atlasSide_;
  std::unique_ptr<TextureAtlas> atlas_;
  std::map<ImageTileKey, std::unique_ptr<ImageTileEntry>> entries_;
  std::uint64_t context_ = 0;
  std::uint64_t purges_ = GpuCachePurgeGeneration();
  std::uint64_t hits_ = 0;
  std::uint64_t placed_ = 0;
};

}  // namespace gpu
