// Texture atlases: small images (glyph bitmaps, image tiles) packed into a
// few large textures, one per pixel format. An atlas is cut into a grid of
// cells; each cell in use by a format is an entry with a shelf packer and a
// staging copy of its pixels (TextureAtlasRegion), uploaded in one call
// right before a batch that samples it is drawn. An uploaded entry takes no
// more pixels: later ones go to a new cell. The glyph texture cache keeps
// the glyphs of the current fonts in a glyph atlas.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/foundation/base/geometry.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"

namespace gpu {

// Pixel formats.
enum AtlasPixelFormat : std::int32_t {
  kAlpha8Format = 1,
  kAlpha1Format = 2,  // 1-bit alpha, eight samples to a byte, first sample highest
  kGray8Format = 3,
  kRGB565Format = 4,  // has no atlas slot
  kRGB8Format = 5,
  kRGBA8Format = 6,
};

inline constexpr std::int32_t kAtlasSlots = 5;
// The slot of a pixel format, -1 for none.
std::int32_t AtlasSlotOfFormat(std::int32_t format);
// Bytes a pixel of a byte format; 0 for the 1-bit format and for unknown
// formats.
std::int32_t AtlasBytesPerPixel(std::int32_t format);

// The staging copy of one area of an atlas texture: written pixel by pixel
// area, uploaded once (the rows written, whole), then closed.
class TextureAtlasRegion {
 public:
  // Throws std::invalid_argument for a negative size, an unknown format or
  // a 1-bit region whose width is not a multiple of 8 (rows would not start
  // on a byte).
  TextureAtlasRegion(std::int32_t originX, std::int32_t originY, std::int32_t width,
                     std::int32_t height, gpuTexture2D* texture, std::int32_t format);

  bool IsOpen() const { return open_; }
  // Copies a w × h image to (x, y) of the region: rows of w samples, each
  // padded to a multiple of sourceRowAlignment bytes (1-bit rows: to a
  // multiple of 8 × alignment bits). Throws std::out_of_range for a
  // rectangle outside the region and std::logic_error once uploaded.
  void Write(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
             const std::uint8_t* source, std::int32_t sourceRowAlignment);
  // Uploads the rows written, over the region's whole width, in one call;
  // frees the staging copy and closes. Nothing (and still open) when nothing
  // was written.
  void Upload();

  // The written area, region coordinates; (width, height, 0, 0) when none.
  mvk::int_rectangle Dirty() const { return {dirtyMinX_, dirtyMinY_, dirtyMaxX_, dirtyMaxY_}; }
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  // Bytes of a staging row (1-bit: width / 8).
  std::size_t RowBytes() const;
  const std::uint8_t* Staging() const { return pixels_.get(); }

 private:
  std::int32_t originX_, originY_, width_, height_;
  std::int32_t dirtyMinX_, dirtyMinY_, dirtyMaxX_ = 0, dirtyMaxY_ = 0;
  gpuTexture2D* texture_;
  std::unique_ptr<std::uint8_t[]> pixels_;
  bool open_ = true;
  std::int32_t format_;
};

// Shelves in one cell: a shelf per height class (the next power of two of
// a height, at least 2), opened at the used height and abandoned when a
// request no longer fits its width.
class ShelfPacker {
 public:
  ShelfPacker(std::int32_t cellWidth, std::int32_t cellHeight)
      : cellWidth_(cellWidth), cellHeight_(cellHeight) {}
  // The position of a w × h request within the cell, or none.
  std::optional<std::pair<std::int32_t, std::int32_t>> Place(std::int32_t w, std::int32_t h);
  std::int32_t UsedHeight() const { return usedHeight_; }
  std::int64_t UsedArea() const { return usedArea_; }

 private:
  struct Shelf {
    std::int32_t x = 0, y = 0, height = 0;
  };
  std::int32_t cellWidth_, cellHeight_;
  std::int32_t usedHeight_ = 0;
  std::int64_t usedArea_ = 0;
  Shelf shelves_[16];
};

class TextureAtlas;

// One cell of one slot: its packer and staging region. Destroying the
// entry gives the cell back.
class TextureAtlasEntry {
 public:
  TextureAtlasEntry(TextureAtlas& atlas, std::int32_t slot, std::int32_t column,
                    std::int32_t row);
  ~TextureAtlasEntry();
  TextureAtlasEntry(const TextureAtlasEntry&) = delete;
  TextureAtlasEntry& operator=(const TextureAtlasEntry&) = delete;

  std::int32_t Slot() const { return slot_; }
  gpuTexture2D* Texture() const;
  bool IsOpen() const { return region_.IsOpen(); }
  TextureAtlasRegion& Region() { return region_; }
  ShelfPacker& Packer() { return packer_; }
  std::int32_t OriginX() const;
  std::int32_t OriginY() const;
  // Uploads this entry and every older one of its chain.
  void FlushUploads();

  std::shared_ptr<TextureAtlasEntry> next;  // older entry of the same caller

 private:
  friend class TextureAtlas;
  TextureAtlas* atlas_;
  std::int32_t slot_, column_, row_;
  ShelfPacker packer_;
  TextureAtlasRegion region_;
  bool holdsCell_ = true;
};

// Where an image went: the entry and the position in texture pixels.
struct AtlasPlacement {
  std::shared_ptr<TextureAtlasEntry> entry;
  std::int32_t x = 0, y = 0;
};

class TextureAtlas {
 public:
  // A width × height atlas of cellWidth × cellHeight cells with the
  // filters of its textures; sizes are checked (std::overflow_error).
  TextureAtlas(std::int32_t width, std::int32_t height, std::int32_t cellWidth,
               std::int32_t cellHeight, GLint magFilter, GLint minFilter);
  ~TextureAtlas();
  TextureAtlas(const TextureAtlas&) = delete;
  TextureAtlas& operator=(const TextureAtlas&) = delete;

  // The glyph atlas: min(GL_MAX_TEXTURE_SIZE, 2304) square, 256-pixel
  // cells, nearest filtering. The image atlas: 2048 square, one cell,
  // linear filtering.
  static std::unique_ptr<TextureAtlas> MakeGlyphAtlas();
  static std::unique_ptr<TextureAtlas> MakeImageAtlas();

  // Places w × h pixels of the format's slot: in the hint entry, else the
  // slot's current entry, else a new cell (linked to the hint); the pixels
  // are staged at once. None when the atlas has no room.
  std::optional<AtlasPlacement> Allocate(const std::shared_ptr<TextureAtlasEntry>& hint,
                                         std::int32_t w, std::int32_t h,
                                         const std::uint8_t* pixels, std::int32_t format,
                                         std::int32_t rowAlignment);
  // The slot's texture, made on first use.
  gpuTexture2D* SlotTexture(std::int32_t slot);
  void ResetSlot(std::int32_t slot);
  void ResetAll();
  // Drops the current entries and sizes the cells to hold a × b (and b × a):
  // the next powers of two, at least 256, at most the atlas.
  void ResizeCells(std::int32_t a, std::int32_t b);
  // Uploads the staged pixels of every entry.
  void FlushUploads();

  // Texture coordinates of a rectangle of a placement.
  TexRect Coordinates(const AtlasPlacement& placement, float x0, float y0, float x1,
                      float y1) const;

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  std::int32_t CellWidth() const { return cellWidth_; }
  std::int32_t CellHeight() const { return cellHeight_; }
  std::int32_t Columns() const { return columns_; }
  std::int32_t Rows() const { return rows_; }
  // Cells a slot holds now.
  std::int32_t CellsInUse(std::int32_t slot) const;
  // Uploads done since the atlas was made.
  std::uint64_t Uploads() const { return uploads_; }
  // Forgets the slot textures without deleting their names (their context
  // is gone) and frees every cell.
  void AbandonTextures();

 private:
  friend class TextureAtlasEntry;
  std::optional<AtlasPlacement> TryEntry(const std::shared_ptr<TextureAtlasEntry>& entry,
                                         std::int32_t w, std::int32_t h,
                                         const std::uint8_t* pixels, std::int32_t rowAlignment);
  void ReleaseCell(std::int32_t column, std::int32_t row, std::int32_t slot);
  void MarkCellsFree();

  std::vector<std::uint8_t> cells_;
  std::int32_t columns_ = 0, rows_ = 0;
  std::unique_ptr<gpuTexture2D> textures_[kAtlasSlots];
  std::shared_ptr<TextureAtlasEntry> current_[kAtlasSlots];
  std::vector<std::weak_ptr<TextureAtlasEntry>> live_;
  std::int32_t width_, height_, cellWidth_, cellHeight_;
  GLint magFilter_, minFilter_;
  std::uint64_t uploads_ = 0;
};

// Asks every kept GPU cache (a document's glyph and image tile caches) to
// empty itself the next time it is attached to a paint, on the thread and
// in the context its textures belong to. Any thread may ask.
void RequestGpuCachePurge();
std::uint64_t GpuCachePurgeGeneration();

// The glyphs of the current fonts in the glyph atlas. A font key names a
// font at one size and matrix; a glyph key the glyph, its sub-pixel phase
// and, for a clipped bitmap, the clip.
class GlyphTextureCache {
 public:
  // A cache of the context current now.
  GlyphTextureCache();
  // Outside the context it was filled in, forgets the names undeleted.
  ~GlyphTextureCache();
  GlyphTextureCache(const GlyphTextureCache&) = delete;
  GlyphTextureCache& operator=(const GlyphTextureCache&) = delete;

  struct FontKey {
    std::uint64_t id = 0;
    std::int32_t variant = 0;
    float matrix[6] = {0, 0, 0, 0, 0, 0};
    bool operator<(const FontKey& o) const;
  };
  struct GlyphKey {
    std::uint64_t glyph = 0;
    std::uint32_t phase = 0;
    bool clipped = false;
    std::int32_t clip[4] = {0, 0, 0, 0};
    bool operator<(const GlyphKey& o) const;
  };
  struct Glyph {
    AtlasPlacement placement;
    mvk::int_rectangle bounds;  // device pixels relative to the glyph's pixel
  };
  struct GlyphSet {
    std::vector<std::shared_ptr<TextureAtlasEntry>> entries;  // newest last
    std::map<GlyphKey, Glyph> glyphs;
    // What the caller made the set for (checked by the caller).
    std::weak_ptr<const void> owner;
  };

  GlyphSet& FindOrAddSet(const FontKey& key);
  // Stages the bitmap (rows of width bytes); none when the atlas is full.
  const Glyph* AddGlyph(GlyphSet& set, const GlyphKey& key, const mvk::int_rectangle& bounds,
                        const std::uint8_t* pixels);
  const Glyph* FindGlyph(const GlyphSet& set, const GlyphKey& key) const;
  void Clear();
  // Clears and sizes the cells for an a × b glyph.
  void ClearAndResize(std::int32_t a, std::int32_t b);
  void FlushUploads();
  TextureAtlas& Atlas();
  bool HasAtlas() const { return atlas_ != nullptr; }
  // The coverage texture glyph quads sample.
  gpuTexture2D* PageTexture() { return Atlas().SlotTexture(0); }
  // A cache kept across paints (a document's) holds names of the context it
  // was filled in: in another context it starts empty, forgetting those
  // names without deleting them. After a purge request it starts empty too.
  void UseCurrentContext();

 private:
  std::unique_ptr<TextureAtlas> atlas_;
  std::map<FontKey, GlyphSet> sets_;
  std::uint64_t context_ = 0;
  std::uint64_t purges_ = GpuCachePurgeGeneration();
};

}  // namespace gpu
