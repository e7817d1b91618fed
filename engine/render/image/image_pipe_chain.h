// The chain of pipes between an image's first pipe and its painter: the
// window the plan chose, the colour-key mask, widening to bytes, the
// Decode array, colour conversion and the power-of-two reduction, each
// only when the image needs it. Indexed and DeviceN images are converted
// before the reduction (their samples are not colours to average); the
// others after it, on fewer pixels.
#pragma once

#include <cstdint>

#include "engine/content/image_info.h"
#include "engine/content/image_pipe.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/color_space.h"
#include "engine/render/image/image_decode_plan.h"

namespace morvane::pdf::render {

// The last pipe of the chain over source, built in heap; destination may
// be null when the rows stay in the image's own space (masks).
ImagePipe* MakeImagePipeChain(mvk::transient_heap& heap, ImagePipe& source, const ImageInfo& info,
                              const ImageDecodePlan& plan, const color::ColorSpace* destination,
                              std::int32_t intent);

}  // namespace morvane::pdf::render
