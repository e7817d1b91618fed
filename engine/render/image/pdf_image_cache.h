// PDFImageCache: the document's image caches, an appendage of its caches.
// It holds the image-data cache: the complete decoded samples of small
// images (the stencil masks painted over and over, glyph-like), keyed by
// the image object at the current document version, so that they are
// decoded once; and the sampled-mask cache: the reduced samples of large
// masks as a drawing placed them in its source buffer, so that a mask of
// millions of samples drawn again at the same size (one image repeated
// under many clips) is decoded once. The engine's resource pool purges
// both with every other cache.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/document/document_caches.h"
#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/geometry.h"
#include "engine/store/dictionary.h"

namespace gpu {
class ImageTileSetCache;
}

namespace morvane::pdf::render {

// An image's decoded samples: exactly the byte count asked for, zeros
// where the data ended early (a truncated image paints the rows it has).
struct ImageDataRecord {
  std::vector<std::uint8_t, mvk::allocator<std::uint8_t>> data;
};

struct pdf_image_data_cache_traits {
  // The image object's version slot: position key, then tag.
  using key_type = std::pair<std::uint64_t, std::int32_t>;
  using value_type = ImageDataRecord;
  static std::uint64_t size_of(const ImageDataRecord& record) { return record.data.size() + 48; }
};

using PDFImageDataCache = mvk::cache_detail::cache_map<pdf_image_data_cache_traits>;

// A mask's padded source buffer as its first drawing filled it: the
// sampler's planar bytes, the reduced samples they hold and the rows the
// data gave before they ended.
struct SampledMaskRecord {
  std::vector<std::uint8_t, mvk::allocator<std::uint8_t>> data;
  mvk::int_rectangle samples;
  std::int64_t rows_read = 0;
};

struct pdf_sampled_mask_cache_traits {
  // The image's identity and kind, then everything the buffer depends on:
  // the plan's window and reductions, the padded rectangle, filtering.
  using key_type = std::array<std::int64_t, 16>;
  using value_type = SampledMaskRecord;
  static std::uint64_t size_of(const SampledMaskRecord& record) { return record.data.size() + 64; }
};

using PDFSampledMaskCache = mvk::cache_detail::cache_map<pdf_sampled_mask_cache_traits>;

class PDFImageCache {
 public:
  PDFImageCache();
  // Clears the map: its entries keep it alive otherwise.
  ~PDFImageCache();
  PDFImageCache(const PDFImageCache&) = delete;
  PDFImageCache& operator=(const PDFImageCache&) = delete;

  PDFImageDataCache& data() const { return *data_; }
  PDFSampledMaskCache& sampled_masks() const { return *sampled_masks_; }
  // The image tiles of the document's GPU drawings, made on the first one:
  // a later drawing of an image at the same level uploads nothing. Only the
  // thread that paints touches it.
  gpu::ImageTileSetCache& gpu_tiles();

 private:
  std::shared_ptr<PDFImageDataCache> data_;
  std::shared_ptr<PDFSampledMaskCache> sampled_masks_;
  std::unique_ptr<gpu::ImageTileSetCache> gpu_tiles_;
};

// The document's cache, made on first use.
PDFImageCache& GetPDFImageCache(document::DocumentCaches& caches);

// The image's first `bytes` decoded bytes, decoded on a miss (zeros after
// the data's end). The caller holds the reference while it reads them, so
// that a purge cannot free them.
PDFImageDataCache::value_ref GetCachedImageData(PDFImageCache& cache,
                                                const store::Dictionary& image,
                                                std::uint64_t bytes);

}  // namespace morvane::pdf::render
