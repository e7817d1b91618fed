/*
 * Keeps image tiles in a GL texture atlas and finds them again by an ordered key. A tile passes
 * through Find, which makes an empty entry, then PlaceTile, which gives it a place in the atlas,
 * and FlushUploads before the draw that samples it. Entries and atlas belong to one GL context, so
 * UseCurrentContext comes before the other calls whenever the context or the purge generation may
 * have changed.
 */
#include "engine/gpu/image_tile_cache.h"

#include <tuple>

#include "platform/gles/egl_context.h"

namespace gpu {

bool ImageTileKey::operator<(const ImageTileKey& o) const {
  return std::tie(set.source, set.object, set.tag, set.position, set.kind, level, column, row) <
         std::tie(o.set.source, o.set.object, o.set.tag, o.set.position, o.set.kind, o.level,
                  o.column, o.row);
}

TextureAtlas& ImageTileSetCache::Atlas() {
  if (!atlas_) {
    atlas_ = atlasSide_ == kImageTileTextureSize
                 ? TextureAtlas::MakeImageAtlas()
                 : std::make_unique<TextureAtlas>(atlasSide_, atlasSide_, atlasSide_, atlasSide_,
                                                  GL_LINEAR, GL_LINEAR);
  }
  return *atlas_;
}

ImageTileEntry* ImageTileSetCache::Find(const ImageTileKey& key, bool findOnly) {
  const auto it = entries_.find(key);
  if (it != entries_.end()) {
    // An entry without a placement counts as no hit: its texels still have to be staged.
    if (it->second->placement) ++hits_;
    return it->second.get();
  }
  if (findOnly) return nullptr;
  return entries_.emplace(key, std::make_unique<ImageTileEntry>()).first->second.get();
}

bool ImageTileSetCache::PlaceTile(ImageTileEntry& entry, std::int32_t w, std::int32_t h,
                                  std::int32_t format, const std::uint8_t* pixels,
                                  std::int32_t rowAlignment) {
  // Copied so that the old atlas entry stays alive until the return, even once the new placement
  // replaces it.
  const std::shared_ptr<TextureAtlasEntry> hint =
      entry.placement ? entry.placement->entry : nullptr;
  auto placed = Atlas().Allocate(hint, w, h, pixels, format, rowAlignment);
  // A refusal leaves the entry's earlier placement, its format and the count as they were.
  if (!placed) return false;
  entry.placement = std::move(placed);
  entry.format = format;
  ++placed_;
  return true;
}

gpuTexture2D* ImageTileSetCache::Texture(const ImageTileEntry& entry) {
  if (!entry.placement) return nullptr;
  return Atlas().SlotTexture(entry.placement->entry->Slot());
}

TexRect ImageTileSetCache::Coordinates(const ImageTileEntry& entry, float x0, float y0, float x1,
                                       float y1) {
  return Atlas().Coordinates(*entry.placement, x0, y0, x1, y1);
}

void ImageTileSetCache::PurgeFormat(std::int32_t format) {
  const std::int32_t slot = AtlasSlotOfFormat(format);
  std::erase_if(entries_, [slot](const auto& item) {
    const ImageTileEntry& e = *item.second;
    // Entries never placed go too, whatever the format, so a pointer Find returned earlier may
    // dangle afterwards.
    return !e.placement || e.placement->entry->Slot() == slot;
  });
  if (atlas_ && slot >= 0) atlas_->ResetSlot(slot);
}

void ImageTileSetCache::Clear() {
  entries_.clear();
  if (atlas_) atlas_->ResetAll();
}

void ImageTileSetCache::FlushUploads() {
  if (atlas_) atlas_->FlushUploads();
}

ImageTileSetCache::ImageTileSetCache(std::int32_t atlasSide)
    : atlasSide_(atlasSide), context_(platform::gles::currentContextSerial()) {}

ImageTileSetCache::~ImageTileSetCache() {
  entries_.clear();
  if (atlas_ && platform::gles::currentContextSerial() != context_) atlas_->AbandonTextures();
}

void ImageTileSetCache::UseCurrentContext() {
  const std::uint64_t current = platform::gles::currentContextSerial();
  const std::uint64_t purges = GpuCachePurgeGeneration();
  if (current == context_ && purges == purges_) return;
  entries_.clear();
  // Only a change of context abandons the names, since deleting them there could hit that
  // context's own textures of the same number. After a mere purge the atlas is destroyed without
  // this step.
  if (atlas_ && current != context_) atlas_->AbandonTextures();
  atlas_.reset();
  context_ = current;
  purges_ = purges;
}

}  // namespace gpu
