/*
 * Packs small images into per-format textures in three steps: reserve a spot, stage the pixels in
 * memory, upload them later. Allocate picks or creates an entry, its packer returns a position,
 * and the region copies the pixels there; FlushUploads then sends the staged rows to GL and closes
 * the region. The atlas tracks cells as bit masks and watches entries through weak pointers, while
 * callers, glyph sets and current_ own them. GlyphTextureCache sits on top, mapping font and glyph
 * keys to placements, and needs UseCurrentContext called before use whenever the GL context or
 * purge count may have changed.
 */
#include "engine/gpu/texture_atlas.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include "platform/gles/egl_context.h"

namespace gpu {
namespace {

// Throws instead of wrapping, so a huge size can't turn into a small or negative offset.
std::int32_t CheckedMul(std::int32_t a, std::int32_t b) {
  std::int32_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) throw std::overflow_error("atlas size overflow");
  return out;
}

std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
  std::int32_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw std::overflow_error("atlas size overflow");
  return out;
}

// The next power of two at least v (v > 0), checked.
std::int32_t NextPowerOfTwo(std::int32_t v) {
  // Doubles from 1, so 300 gives 512 and 256 stays 256. Above 2^30 the next doubling overflows and
  // CheckedMul throws, which also keeps the loop from running forever.
  std::int32_t p = 1;
  while (p < v) p = CheckedMul(p, 2);
  return p;
}

struct SlotFormats {
  std::int32_t format;
  GLint internalFormat;
};
// Indexed by slot, so the order must match the numbers AtlasSlotOfFormat returns. SlotTexture also
// relies on the 1-bit format being slot 1.
constexpr SlotFormats kSlotFormats[kAtlasSlots] = {{kAlpha8Format, GL_ALPHA},
                                                   {kAlpha1Format, GL_ALPHA},
                                                   {kGray8Format, GL_ALPHA},
                                                   {kRGB8Format, GL_RGB},
                                                   {kRGBA8Format, GL_RGBA}};

GLint maxTextureSizeOnce() {
  // The function-local static runs the query on the first call only, so that call needs a current
  // GL context; later calls reuse the answer in whatever context they run.
  static const GLint size = [] {
    GLint s = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &s);
    return s;
  }();
  return size;
}

}  // namespace

// The result indexes textures_ and current_ and is the bit number in each cells_ byte, so at most
// eight slots fit without widening that type.
std::int32_t AtlasSlotOfFormat(std::int32_t format) {
  switch (format) {
    case kAlpha8Format: return 0;
    case kAlpha1Format: return 1;
    case kGray8Format: return 2;
    case kRGB8Format: return 3;
    case kRGBA8Format: return 4;
    default: return -1;
  }
}

std::int32_t AtlasBytesPerPixel(std::int32_t format) {
  switch (format) {
    case kAlpha8Format:
    case kGray8Format: return 1;
    case kRGB565Format: return 2;
    case kRGB8Format: return 3;
    case kRGBA8Format: return 4;
    default: return 0;
  }
}

// The staging region.

TextureAtlasRegion::TextureAtlasRegion(std::int32_t originX, std::int32_t originY,
                                       std::int32_t width, std::int32_t height,
                                       gpuTexture2D* texture, std::int32_t format)
    : originX_(originX),
      originY_(originY),
      width_(width),
      height_(height),
      dirtyMinX_(width),
      dirtyMinY_(height),
      texture_(texture),
      format_(format) {
  if (width < 0 || height < 0) throw std::invalid_argument("atlas region size");
  // The 1-bit format reports 0 bytes per pixel just as an unknown one does, hence its separate
  // exemption here.
  if (format != kAlpha1Format && AtlasBytesPerPixel(format) == 0)
    throw std::invalid_argument("atlas region format");
  if (format == kAlpha1Format && width % 8 != 0)
    throw std::invalid_argument("1-bit atlas region width");
}

std::size_t TextureAtlasRegion::RowBytes() const {
  if (format_ == kAlpha1Format) return static_cast<std::size_t>(width_) / 8;
  return static_cast<std::size_t>(width_) * static_cast<std::size_t>(AtlasBytesPerPixel(format_));
}

void TextureAtlasRegion::Write(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                               const std::uint8_t* source, std::int32_t sourceRowAlignment) {
  if (!open_) throw std::logic_error("atlas region already uploaded");
  // Checked in 64 bits: the rectangle must lie inside the region.
  if (x < 0 || y < 0 || w < 0 || h < 0 || std::int64_t{x} + w > width_ ||
      std::int64_t{y} + h > height_) {
    throw std::out_of_range("atlas region write outside the region");
  }
  // Leaves before the staging buffer is made: Upload treats a buffer as proof that something was
  // written, and an empty write must not move the dirty bounds.
  if (w == 0 || h == 0) return;
  const std::size_t rowBytes = RowBytes();
  // Staging memory is allocated on the first real write, so an entry that never receives pixels
  // costs none.
  if (!pixels_) pixels_.reset(new std::uint8_t[rowBytes * static_cast<std::size_t>(height_)]);
  const std::size_t alignment = static_cast<std::size_t>(std::max(sourceRowAlignment, 1));
  if (format_ == kAlpha1Format) {
    // Source rows are w bits rounded up to whole alignment units.
    const std::size_t unitBits = 8 * alignment;
    // With w = 10 and alignment 1, a source row takes 16 bits; with alignment 4 it takes 32.
    const std::size_t sourceBits =
        (static_cast<std::size_t>(w) + unitBits - 1) / unitBits * unitBits;
    for (std::int32_t r = 0; r < h; ++r) {
      const std::size_t from = static_cast<std::size_t>(r) * sourceBits;
      // Bit offset of the row's first sample in the staging copy. It treats the copy as one
      // continuous bit run, which works because the region width is a multiple of 8: in a 256-wide
      // region, (3, 1) is bit 259, in byte 32.
      const std::size_t to = static_cast<std::size_t>(y + r) * static_cast<std::size_t>(width_) + x;
      for (std::int32_t i = 0; i < w; ++i) {
        const std::size_t s = from + i, d = to + i;
        const bool bit = (source[s / 8] >> (7 - s % 8)) & 1;
        // Samples run from the high bit down, so d % 8 = 3 gives mask 0x10. Only that bit changes,
        // leaving neighbours that share the byte intact.
        const std::uint8_t m = static_cast<std::uint8_t>(0x80u >> (d % 8));
        pixels_[d / 8] = bit ? (pixels_[d / 8] | m) : (pixels_[d / 8] & ~m);
      }
    }
  } else {
    const std::size_t bpp = static_cast<std::size_t>(AtlasBytesPerPixel(format_));
    // Rounds the row up to the source alignment: 5 RGB pixels are 15 bytes, which become 16 at
    // alignment 4. Staging rows themselves carry no padding.
    const std::size_t sourceRow =
        (static_cast<std::size_t>(w) * bpp + alignment - 1) / alignment * alignment;
    for (std::int32_t r = 0; r < h; ++r) {
      std::memcpy(pixels_.get() + static_cast<std::size_t>(y + r) * rowBytes + x * bpp,
                  source + static_cast<std::size_t>(r) * sourceRow,
                  static_cast<std::size_t>(w) * bpp);
    }
  }
  // The bounds start inverted (minimum at the region size, maximum at 0), so the first write sets
  // all four and later ones only widen them.
  dirtyMinX_ = std::min(dirtyMinX_, x);
  dirtyMinY_ = std::min(dirtyMinY_, y);
  dirtyMaxX_ = std::max(dirtyMaxX_, x + w);
  dirtyMaxY_ = std::max(dirtyMaxY_, y + h);
}

void TextureAtlasRegion::Upload() {
  // Nothing staged means nothing to send, and the region stays open for later writes.
  if (!pixels_) return;
  // Whole rows from the first written one, read from that row of the
  // staging copy: the upload is right wherever the first write landed.
  const std::uint8_t* rows = pixels_.get() + static_cast<std::size_t>(dirtyMinY_) * RowBytes();
  // Writes covering rows 32 to 51 give dirtyMinY_ 32 and dirtyMaxY_ 52, so 20 rows go up. In a
  // 256-wide alpha region they start at byte 8192 of the staging copy.
  const std::int32_t rowCount = dirtyMaxY_ - dirtyMinY_;
  if (texture_ && rowCount > 0) {
    texture_->Bind();
    // Staging rows are tightly packed; with GL's default alignment of 4, an RGB row whose byte
    // length isn't a multiple of 4 would be read skewed.
    texture_->SetUnpackAlignment(1);
    if (format_ == kAlpha1Format) {
      texture_->UploadBitPackedSubImage(originX_, originY_ + dirtyMinY_, width_, rowCount, rows);
    } else {
      const GLenum upload = format_ == kRGB8Format    ? GL_RGB
                            : format_ == kRGBA8Format ? GL_RGBA
                                                      : GL_ALPHA;
      texture_->UploadSubImage(originX_, originY_ + dirtyMinY_, width_, rowCount, rows, upload);
    }
  }
  // Runs even without a texture: the region is closed for good, and TryEntry will pass over its
  // entry from now on.
  pixels_.reset();
  open_ = false;
}

// Shelves.

std::optional<std::pair<std::int32_t, std::int32_t>> ShelfPacker::Place(std::int32_t w,
                                                                        std::int32_t h) {
  // Refusing anything larger than the cell here guarantees that a freshly opened shelf is wide
  // enough for the request.
  if (w <= 0 || h <= 0 || w > cellWidth_ || h > cellHeight_) return std::nullopt;
  // A height of 20 gets a shelf of 32, which is class k = 5. The cap matters for cells whose
  // height isn't a power of two: in a 300-high cell, a request of 280 gets 300 rather than 512.
  const std::int32_t s = std::min(std::max(NextPowerOfTwo(h), 2), cellHeight_);
  std::int32_t k = 0;
  while ((std::int32_t{1} << k) < s) ++k;
  if (k > 15) return std::nullopt;
  Shelf& shelf = shelves_[k];
  // Height 0 marks a class not opened yet. A full shelf is replaced by a new one of the same class
  // at the used height, and the space left at its right end is not revisited.
  if (shelf.height == 0 || CheckedAdd(shelf.x, w) > cellWidth_) {
    if (CheckedAdd(usedHeight_, s) > cellHeight_) return std::nullopt;
    shelf = {0, usedHeight_, s};
    usedHeight_ += s;
  }
  const std::pair<std::int32_t, std::int32_t> at{shelf.x, shelf.y};
  shelf.x += w;
  // Counts the full shelf height, not h: a 10 × 20 request adds 320.
  usedArea_ += std::int64_t{s} * w;
  return at;
}

// Entries.

TextureAtlasEntry::TextureAtlasEntry(TextureAtlas& atlas, std::int32_t slot, std::int32_t column,
                                     std::int32_t row)
    : atlas_(&atlas),
      slot_(slot),
      column_(column),
      row_(row),
      packer_(atlas.cellWidth_, atlas.cellHeight_),
      region_(CheckedMul(column, atlas.cellWidth_), CheckedMul(row, atlas.cellHeight_),
              atlas.cellWidth_, atlas.cellHeight_, atlas.SlotTexture(slot),
              kSlotFormats[slot].format) {}

// An entry whose cell was taken away by a reset, or whose atlas is gone, must not clear a bit that
// may now belong to another entry.
TextureAtlasEntry::~TextureAtlasEntry() {
  if (holdsCell_ && atlas_) atlas_->ReleaseCell(column_, row_, slot_);
}

gpuTexture2D* TextureAtlasEntry::Texture() const { return atlas_->SlotTexture(slot_); }
std::int32_t TextureAtlasEntry::OriginX() const { return column_ * atlas_->cellWidth_; }
std::int32_t TextureAtlasEntry::OriginY() const { return row_ * atlas_->cellHeight_; }

// Counts an upload only for entries with staged pixels, checked before Upload frees them.
void TextureAtlasEntry::FlushUploads() {
  for (TextureAtlasEntry* e = this; e; e = e->next.get()) {
    if (e->region_.Staging() && e->atlas_) ++e->atlas_->uploads_;
    e->region_.Upload();
  }
}

// The atlas.

TextureAtlas::TextureAtlas(std::int32_t width, std::int32_t height, std::int32_t cellWidth,
                           std::int32_t cellHeight, GLint magFilter, GLint minFilter)
    : width_(width),
      height_(height),
      cellWidth_(cellWidth),
      cellHeight_(cellHeight),
      magFilter_(magFilter),
      minFilter_(minFilter) {
  if (width <= 0 || height <= 0 || cellWidth <= 0 || cellHeight <= 0)
    throw std::invalid_argument("atlas size");
  MarkCellsFree();
}

TextureAtlas::~TextureAtlas() {
  // Entries still held elsewhere must not reach back into a dead atlas.
  for (const std::weak_ptr<TextureAtlasEntry>& weak : live_) {
    // Runs before the members are destroyed, so entries released along with current_ already see a
    // null atlas and skip ReleaseCell.
    if (auto entry = weak.lock()) entry->atlas_ = nullptr;
  }
}

std::unique_ptr<TextureAtlas> TextureAtlas::MakeGlyphAtlas() {
  // At 2304 the grid is 9 × 9, or 81 cells per format; a limit of 2048 gives 8 × 8, or 64.
  const std::int32_t side = std::min<std::int32_t>(maxTextureSizeOnce(), 2304);
  return std::make_unique<TextureAtlas>(side, side, 256, 256, GL_NEAREST, GL_NEAREST);
}

std::unique_ptr<TextureAtlas> TextureAtlas::MakeImageAtlas() {
  // With a single cell per format, a second entry of the same format has no place until the first
  // is released or its slot is reset.
  return std::make_unique<TextureAtlas>(2048, 2048, 2048, 2048, GL_LINEAR, GL_LINEAR);
}

void TextureAtlas::MarkCellsFree() {
  columns_ = std::max(width_ / cellWidth_, 1);
  rows_ = std::max(height_ / cellHeight_, 1);
  // One byte per cell, one bit per slot. Formats can share a cell position because each slot has
  // its own texture.
  cells_.assign(static_cast<std::size_t>(CheckedMul(columns_, rows_)), 0);
  // Entries of the old grid no longer hold a cell of the new one.
  for (const std::weak_ptr<TextureAtlasEntry>& weak : live_) {
    if (auto entry = weak.lock()) entry->holdsCell_ = false;
  }
  live_.clear();
}

gpuTexture2D* TextureAtlas::SlotTexture(std::int32_t slot) {
  if (slot < 0 || slot >= kAtlasSlots) throw std::out_of_range("atlas slot");
  if (!textures_[slot]) {
    const GLint internal = kSlotFormats[slot].internalFormat;
    // The 1-bit slot ignores the atlas filters and uses nearest sampling.
    const bool bits = slot == 1;
    textures_[slot] = std::make_unique<gpuTexture2D>(
        width_, height_, bits ? GL_NEAREST : magFilter_, bits ? GL_NEAREST : minFilter_,
        GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, internal, static_cast<GLenum>(internal), nullptr,
        bits ? 1 : 0);
  }
  return textures_[slot].get();
}

std::optional<AtlasPlacement> TextureAtlas::TryEntry(
    const std::shared_ptr<TextureAtlasEntry>& entry, std::int32_t w, std::int32_t h,
    const std::uint8_t* pixels, std::int32_t rowAlignment) {
  // A closed region would throw on Write, so it is turned away before the packer reserves space.
  // An entry of another atlas is refused too.
  if (!entry || !entry->IsOpen() || entry->atlas_ != this) return std::nullopt;
  const auto at = entry->packer_.Place(w, h);
  if (!at) return std::nullopt;
  entry->region_.Write(at->first, at->second, w, h, pixels, rowAlignment);
  // Cell origin plus position in the cell: x = 10 in column 2 of 256-pixel cells gives 522.
  return AtlasPlacement{entry, CheckedAdd(entry->OriginX(), at->first),
                        CheckedAdd(entry->OriginY(), at->second)};
}

std::optional<AtlasPlacement> TextureAtlas::Allocate(
    const std::shared_ptr<TextureAtlasEntry>& hint, std::int32_t w, std::int32_t h,
    const std::uint8_t* pixels, std::int32_t format, std::int32_t rowAlignment) {
  const std::int32_t slot = AtlasSlotOfFormat(format);
  if (slot < 0) return std::nullopt;
  if (auto placed = TryEntry(hint, w, h, pixels, rowAlignment)) return placed;
  const std::shared_ptr<TextureAtlasEntry>& current = current_[slot];
  // Skips a second attempt when the hint is already the current entry.
  if (current != hint) {
    if (auto placed = TryEntry(current, w, h, pixels, rowAlignment)) return placed;
  }
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << slot);
  for (std::int32_t row = 0; row < rows_; ++row) {
    for (std::int32_t column = 0; column < columns_; ++column) {
      std::uint8_t& cell = cells_[static_cast<std::size_t>(row) * columns_ + column];
      if (cell & bit) continue;
      // The bit is set before the entry exists; from then on the entry's destructor is what clears
      // it.
      cell |= bit;
      auto entry = std::make_shared<TextureAtlasEntry>(*this, slot, column, row);
      live_.push_back(entry);
      auto placed = TryEntry(entry, w, h, pixels, rowAlignment);
      // Reached when the request is empty or larger than a cell. No other cell would do better, so
      // the scan stops.
      if (!placed) return std::nullopt;  // the entry gives its cell back
      // The link owns the older entry, so its cell stays taken as long as the new entry lives, and
      // the entry's FlushUploads can reach it.
      entry->next = hint;
      current_[slot] = entry;
      return placed;
    }
  }
  return std::nullopt;
}

void TextureAtlas::ReleaseCell(std::int32_t column, std::int32_t row, std::int32_t slot) {
  if (column >= columns_ || row >= rows_) return;
  cells_[static_cast<std::size_t>(row) * columns_ + column] &=
      static_cast<std::uint8_t>(~(1u << slot));
}

// Frees the slot's cells even if callers still hold entries. Those survivors lose holdsCell_, so
// their later destruction can't free a cell that has since been given out again.
void TextureAtlas::ResetSlot(std::int32_t slot) {
  current_[slot].reset();
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << slot);
  for (std::uint8_t& cell : cells_) cell &= static_cast<std::uint8_t>(~bit);
  for (const std::weak_ptr<TextureAtlasEntry>& weak : live_) {
    if (auto entry = weak.lock(); entry && entry->slot_ == slot) entry->holdsCell_ = false;
  }
  std::erase_if(live_, [](const std::weak_ptr<TextureAtlasEntry>& w) { return w.expired(); });
}

void TextureAtlas::ResetAll() {
  for (std::int32_t slot = 0; slot < kAtlasSlots; ++slot) ResetSlot(slot);
}

void TextureAtlas::ResizeCells(std::int32_t a, std::int32_t b) {
  for (auto& current : current_) current.reset();
  const std::int32_t pa = NextPowerOfTwo(std::max(a, 1)), pb = NextPowerOfTwo(std::max(b, 1));
  // Both sides use the larger of the two powers, so either orientation fits: 300 × 40 gives 512 ×
  // 512 cells, and a 2304 atlas then has 4 × 4 of them.
  cellWidth_ = std::min(width_, std::max({256, pa, pb}));
  cellHeight_ = std::min(height_, std::max({256, pb, pa}));
  MarkCellsFree();
}

void TextureAtlas::FlushUploads() {
  for (const std::weak_ptr<TextureAtlasEntry>& weak : live_) {
    if (auto entry = weak.lock(); entry && entry->region_.Staging()) {
      ++uploads_;
      entry->region_.Upload();
    }
  }
  // Drops watchers of entries that are gone, so live_ doesn't grow with every cell ever used.
  std::erase_if(live_, [](const std::weak_ptr<TextureAtlasEntry>& w) { return w.expired(); });
}

void TextureAtlas::AbandonTextures() {
  for (auto& current : current_) current.reset();
  MarkCellsFree();
  for (auto& texture : textures_) {
    // The name must be given up before the texture object is destroyed, since it belongs to a
    // context that is no longer current.
    if (texture) texture->AbandonName();
    texture.reset();
  }
}

std::int32_t TextureAtlas::CellsInUse(std::int32_t slot) const {
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << slot);
  return static_cast<std::int32_t>(
      std::count_if(cells_.begin(), cells_.end(), [&](std::uint8_t c) { return c & bit; }));
}

TexRect TextureAtlas::Coordinates(const AtlasPlacement& placement, float x0, float y0, float x1,
                                  float y1) const {
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  // Divides by the atlas size, not the cell size: a placement at x = 256 in a 2048-wide atlas
  // starts at 0.125.
  return {(x0 + placement.x) / w, (y0 + placement.y) / h, (x1 + placement.x) / w,
          (y1 + placement.y) / h};
}

// The glyph cache.

bool GlyphTextureCache::FontKey::operator<(const FontKey& o) const {
  // Matrix elements are compared exactly, so the slightest difference makes a separate set. They
  // must not be NaN, which would break the ordering std::map needs.
  return std::tie(id, variant, matrix[0], matrix[1], matrix[2], matrix[3], matrix[4],
                  matrix[5]) < std::tie(o.id, o.variant, o.matrix[0], o.matrix[1], o.matrix[2],
                                        o.matrix[3], o.matrix[4], o.matrix[5]);
}

bool GlyphTextureCache::GlyphKey::operator<(const GlyphKey& o) const {
  // The clip values count even when clipped is false, so unclipped keys should leave them at zero
  // to match one another.
  return std::tie(glyph, phase, clipped, clip[0], clip[1], clip[2], clip[3]) <
         std::tie(o.glyph, o.phase, o.clipped, o.clip[0], o.clip[1], o.clip[2], o.clip[3]);
}

TextureAtlas& GlyphTextureCache::Atlas() {
  if (!atlas_) atlas_ = TextureAtlas::MakeGlyphAtlas();
  return *atlas_;
}

GlyphTextureCache::GlyphSet& GlyphTextureCache::FindOrAddSet(const FontKey& key) {
  Atlas();
  // Creates an empty set for a new key. Map nodes don't move, so the reference holds until the
  // sets are cleared.
  return sets_[key];
}

const GlyphTextureCache::Glyph* GlyphTextureCache::AddGlyph(GlyphSet& set, const GlyphKey& key,
                                                            const mvk::int_rectangle& bounds,
                                                            const std::uint8_t* pixels) {
  const std::int32_t w = bounds.x1 - bounds.x0, h = bounds.y1 - bounds.y0;
  // Trying the set's newest entry first keeps a font's glyphs together in few cells.
  const std::shared_ptr<TextureAtlasEntry> hint =
      set.entries.empty() ? nullptr : set.entries.back();
  const auto placed = Atlas().Allocate(hint, w, h, pixels, kAlpha8Format, 1);
  // Also null for a bitmap of zero width or height, because the packer refuses empty requests; a
  // caller can't read null as a full atlas without checking the bounds.
  if (!placed) return nullptr;
  if (set.entries.empty() || set.entries.back() != placed->entry)
    set.entries.push_back(placed->entry);
  // Adding a key again replaces its record, but the space of the earlier bitmap stays used in its
  // cell.
  return &(set.glyphs[key] = Glyph{*placed, bounds});
}

const GlyphTextureCache::Glyph* GlyphTextureCache::FindGlyph(const GlyphSet& set,
                                                             const GlyphKey& key) const {
  const auto it = set.glyphs.find(key);
  return it == set.glyphs.end() ? nullptr : &it->second;
}

void GlyphTextureCache::Clear() {
  // Invalidates every GlyphSet reference and Glyph pointer handed out so far.
  sets_.clear();
  if (atlas_) atlas_->ResetAll();
}

void GlyphTextureCache::ClearAndResize(std::int32_t a, std::int32_t b) {
  Clear();
  Atlas().ResizeCells(a, b);
}

namespace {
std::atomic<std::uint64_t> gPurgeGeneration{0};
}  // namespace

// Only raises the counter. Each cache compares it with the value it last saw in UseCurrentContext,
// so several requests in between lead to one emptying.
void RequestGpuCachePurge() { ++gPurgeGeneration; }
std::uint64_t GpuCachePurgeGeneration() { return gPurgeGeneration.load(); }

GlyphTextureCache::GlyphTextureCache() : context_(platform::gles::currentContextSerial()) {}

GlyphTextureCache::~GlyphTextureCache() {
  // In the original context nothing special is needed: the atlas is destroyed as a member and its
  // textures with it.
  if (atlas_ && platform::gles::currentContextSerial() != context_) atlas_->AbandonTextures();
}

void GlyphTextureCache::UseCurrentContext() {
  const std::uint64_t current = platform::gles::currentContextSerial();
  // Read once, before the work: a request arriving during the emptying leaves a newer count behind
  // and triggers another at the next call.
  const std::uint64_t purges = GpuCachePurgeGeneration();
  if (current == context_ && purges == purges_) return;
  // The sets go first, so their entries return their cells while the atlas still exists. The names
  // are abandoned only on a context change; after a mere purge, the reset destroys the textures
  // normally. Atlas() builds a new atlas on next use.
  sets_.clear();
  if (atlas_ && current != context_) atlas_->AbandonTextures();
  atlas_.reset();
  context_ = current;
  purges_ = purges;
}

void GlyphTextureCache::FlushUploads() {
  if (atlas_) atlas_->FlushUploads();
}

}  // namespace gpu
