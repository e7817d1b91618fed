/*
 * Decodes an image's stream into a zero-filled buffer of the requested size and keeps it under the
 * object's current version slot, so a changed image misses; the GPU tile set is made only when
 * first asked for.
 */
#include "engine/render/image/pdf_image_cache.h"

#include <algorithm>
#include <cstring>

#include "engine/gpu/image_tile_cache.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/render/image/image_description.h"
#include "engine/store/container_impl.h"
#include "engine/store/object_impl.h"

namespace morvane::pdf::render {

PDFImageCache::PDFImageCache()
    : data_(PDFImageDataCache::create()), sampled_masks_(PDFSampledMaskCache::create()) {}

PDFImageCache::~PDFImageCache() {
  data_->clear();
  sampled_masks_->clear();
}

gpu::ImageTileSetCache& PDFImageCache::gpu_tiles() {
  if (!gpu_tiles_) gpu_tiles_ = std::make_unique<gpu::ImageTileSetCache>();
  return *gpu_tiles_;
}

PDFImageCache& GetPDFImageCache(document::DocumentCaches& caches) {
  return caches.appendages().get_or_create<PDFImageCache>(
      [] { return std::make_unique<mvk::appendage_detail::node<PDFImageCache>>(); });
}

PDFImageDataCache::value_ref GetCachedImageData(PDFImageCache& cache,
                                                const store::Dictionary& image,
                                                std::uint64_t bytes) {
  // Checked before the lookup, so an oversized count throws even when the image is already cached.
  if (bytes > mvk::kMaxAllocation) throw mvk::unimplemented();
  const store::IdentityRecord slot = store::ObjectImpl::CurrentVersionSlot(image.payload());
  // The key carries no byte count: a hit returns the record at the length its first request gave,
  // so callers must use one count per version.
  return cache.data().get({slot.position, slot.tag}, [&](const auto&) {
    ImageDataRecord record;
    record.data.assign(bytes, 0);
    ImageStream* codec = nullptr;
    mvk::owned_data_block_stream stream = OpenImageData(image, &codec);
    std::uint64_t filled = 0;
    while (filled < bytes) {
      const mvk::data_block block = stream->next_block();
      // Data that end early leave zeros: the image paints the rows it has.
      if (block.empty()) break;
      // The last block is cut to the room left: with 4 bytes wanted and blocks of 3, the copies
      // are 3, then 1.
      const std::uint64_t n = std::min<std::uint64_t>(block.length, bytes - filled);
      std::memcpy(record.data.data() + filled, block.data, n);
      filled += n;
    }
    return record;
  });
}

}  // namespace morvane::pdf::render
