// The painting entry of smooth shadings (the sh operator and shading
// patterns), and their refusal on the GPU path: a shading painted for a GPU
// target is refused with gpu::GLES2UnimplementedException, whose message
// names the refusing step and the maker of the shading's type, and the page
// is drawn again on the CPU. The shading's painter is made first, so a
// malformed dictionary still fails as corrupt data.
#pragma once

#include <cstdint>
#include <string>

#include "engine/colour/smooth_shade.h"
#include "engine/gpu/gpu_element.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::render {

// "CreateSmoothShadeRasterPainter" and, for ShadingType 1 to 7, a space and
// the name of the type's maker (" CreateAxialShadeRP" for 2).
std::string SmoothShadeGPUMessage(std::int32_t shadingType);

// With a GPU target, throws gpu::GLES2UnimplementedException with the
// message for the dictionary's ShadingType (a required integer: its absence
// is mvk::corrupt_data); without one, does nothing.
void RefuseSmoothShadeOnGPU(gpu::gpuCompositor* gpu, const store::Dictionary& shading);

// The shading's painter over the device rectangle (CreateSmoothShadeRP),
// refused afterwards when a GPU target is given; null when nothing is to be
// painted. by_sh: painted by the sh operator (1), not a shading pattern.
imaging_model::RasterPainter* CreateSmoothShadeRasterPainter(
    SmoothShadeTarget& target, gpu::gpuCompositor* gpu, const mvk::int_rectangle& device,
    const Matrix& matrix, std::int32_t intent, bool by_sh, const store::Dictionary& shading);

}  // namespace morvane::pdf::render
