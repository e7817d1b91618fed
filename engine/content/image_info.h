// ImageInfo: the description of an image the painters receive, for an
// inline image here and for image XObjects in the page-drawing layer: its
// size, sample layout, mask kind, decode array and colour space, and the
// identity the image cache keys on.
#pragma once

#include <cstdint>

#include "engine/colour/color_space_construction.h"
#include "engine/foundation/base/transient_heap.h"

namespace morvane::pdf::render {

struct ImageIdentity {
  // 1: an inline image.
  std::int32_t source_kind = 0;
  // The per-version identity of the object the image lies in.
  std::uint64_t object_position = 0;
  std::int32_t object_tag = 0;
  // The offset of the image's first data byte in its content stream.
  std::uint64_t position = 0;
};

struct ImageInfo {
  enum MaskKind : std::int32_t {
    kNoMask = 0,
    kStencilMask = 1,  // Mask is a stream
    kColorKey = 2,     // Mask is an array of ranges
    kSoftMask = 3,     // SMask
  };

  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t bits_per_component = 1;
  std::uint64_t components = 1;
  std::int32_t mask_kind = kNoMask;
  bool image_mask = false;
  // The colour space is Indexed: Decode was given in index units.
  bool indexed = false;
  // Every decode pair is [1 0].
  bool inverted = false;
  // 2 × components values; null means the default decode.
  const double* decode = nullptr;
  // pdfcolor::ColorSpaceKind of the space; kResourceName while none is held.
  std::int32_t color_space_kind = pdfcolor::kResourceName;
  color::ColorSpaceRef color_space;
  const double* initial_colour = nullptr;
  bool paints_nothing = false;
  bool icc_based = false;
  // Not read for inline images.
  const std::int32_t* color_key_ranges = nullptr;
  bool decoder_supplied_color = false;
  ImageIdentity identity;

  // Bytes of one row of packed samples.
  std::uint64_t RowBytes() const;
  std::uint64_t BitsPerPixel() const;

  // Takes the Decode values as the dictionary gives them (2 × components,
  // in `heap`; null when there are none) and sets `decode` and `inverted`:
  // an Indexed image's values become fractions of the index range, the
  // default decode becomes null, and an image mask's pair is turned so that
  // a decoded 1 always paints.
  void SetDecode(mvk::transient_heap& heap, double* given);
};

}  // namespace morvane::pdf::render
