// Which part of an image to decode, and how far to reduce it, before it is
// painted: an image drawn small is averaged down by a power of two first,
// and only the samples that can reach the clip are delivered.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/content/image_info.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/data_io/image_stream.h"

namespace morvane::pdf::render {

struct ImageDecodePlan {
  // The samples the chain delivers, in samples of the image.
  mvk::int_rectangle window;
  // log2 of the reduction the image's codec applied (0 to 3).
  std::int32_t nativeReductionLevels = 0;
  // log2 of the reduction the thumbnail pipes apply.
  std::int32_t thumbnailShift = 0;
  // From the chain's output pixels to device pixels.
  Matrix matrix;
  std::int32_t imageWidth = 0;
  std::int32_t imageHeight = 0;
};

// The integer factor by which an image drawn through the matrix (image
// samples to device pixels) may be reduced: 1 above half a device pixel per
// sample, 32 below 1/32, else floor(1 / k) for the larger scale k.
std::int32_t GetImageReductionFactor(const Matrix& image_matrix);

// Plans the decoding of the image drawn through image_matrix (image samples,
// y downwards from the top row, to device pixels) into the device clip. A
// singular matrix gives an empty window and the identity matrix. The window
// is the whole image when the image lies inside the clip, empty when it
// misses it, else the samples that reach the clip grown by a margin, with
// x0 aligned so that reduced rows start on a byte.
//
// With a codec, up to 8x of the reduction is asked of the codec itself
// (it starts decoding at that scale); a conditional codec (JPEG 2000) is
// asked only for images whose samples are colours of more than 4 bits.
// What it applies is taken off the thumbnail shift and scales the matrix;
// the matrix also moves by where the codec's reduced samples sit (JPEG 2000
// keeps every 2^r-th sample rather than block means).
//
// With filter_reach, a clipped window also holds the samples the
// resampling filter reads around the clip's pixels: the function gives the
// filter's window offsets (x0, y0 at most 0; x1, y1 at least 0, in the
// chain's output samples) for the plan's matrix.
using FilterReachOf = std::function<mvk::int_rectangle(const Matrix& output_matrix)>;
ImageDecodePlan PlanImageDecode(const ImageInfo& info, const mvk::int_rectangle& device_clip,
                                const Matrix& image_matrix, ImageStream* codec = nullptr,
                                bool conditional_native_reduction = false,
                                const FilterReachOf& filter_reach = nullptr);

}  // namespace morvane::pdf::render
