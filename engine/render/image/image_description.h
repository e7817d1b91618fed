// Reading an image XObject for painting: opening its data (the replaced
// data of an edited document, else the file's through the image filters,
// which may hand back the decoder's image interface) and describing it
// (size, depth, colour space, Decode array, how it is masked) in the
// ImageInfo the pipes and samplers read.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/colour/color_space_construction.h"
#include "engine/content/image_info.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/data_block_stream.h"
#include "engine/foundation/data_io/image_stream.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::render {

// The image's decoded data; *codec receives the decoder's image interface
// (DCT, JPEG 2000) or null.
mvk::owned_data_block_stream OpenImageData(const store::Dictionary& image, ImageStream** codec);

// Whether the image's last filter is JPEG 2000 (its decoder may then give
// an opacity channel, and is reduced natively only for colour samples).
bool IsJPEG2000Image(const store::Dictionary& image);

// The key the image caches and painters know the image by: its object at
// the current version.
ImageIdentity ImageKeyOf(const store::Dictionary& image);

// Describes the image. codec: its decoder's interface when the data were
// opened with one (its depth, colour space and opacity channel count);
// jpx: that decoder is JPEG 2000. color_key_components: 0 for a normal
// read; n > 0 reads the colour-key ranges of Mask for n components
// instead of Decode (only for an image whose Mask is an array). Arrays go
// on heap. Malformed entries are mvk::corrupt_data; a negative
// BitsPerComponent std::overflow_error.
void ReadImageDescription(ImageInfo& info, MorvaneContext& context, const store::Dictionary& image,
                          const std::optional<store::Dictionary>& resources,
                          mvk::transient_heap& heap, pdfcolor::ColorSpaceCache* cache,
                          ImageStream* codec, bool jpx, std::uint64_t color_key_components = 0);

}  // namespace morvane::pdf::render
