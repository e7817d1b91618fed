/*
 * Builds the painter for a smooth shading, then passes the GPU pointer and the dictionary to the
 * refusal, which either returns or throws with text chosen by ShadingType. The GPU pointer is only
 * tested for null.
 */
#include "engine/colour/smooth_shade_gpu.h"

namespace morvane::pdf::render {

std::string SmoothShadeGPUMessage(std::int32_t shadingType) {
  static constexpr const char* kMakers[] = {" CreateFunctionShadeRP",
                                            " CreateAxialShadeRP",
                                            " CreateRadialShadeRP",
                                            " CreateFreeFormGouraudShadeRP",
                                            " CreateLatticeFormGouraudShadeRP",
                                            " CreateCoonsPatchShadeRP",
                                            " CreateTensorPatchShadeRP"};
  std::string message = "CreateSmoothShadeRasterPainter";
  // The range check guards the index: type 7 reads entry 6, while 0 or 8 leaves the bare step
  // name.
  if (shadingType >= 1 && shadingType <= 7) message += kMakers[shadingType - 1];
  return message;
}

void RefuseSmoothShadeOnGPU(gpu::gpuCompositor* gpu, const store::Dictionary& shading) {
  // Returning first keeps the CPU path from reading ShadingType here.
  if (!gpu) return;
  throw gpu::GLES2UnimplementedException(
      SmoothShadeGPUMessage(shading.GetRequiredInteger("ShadingType")));
}

imaging_model::RasterPainter* CreateSmoothShadeRasterPainter(
    SmoothShadeTarget& target, gpu::gpuCompositor* gpu, const mvk::int_rectangle& device,
    const Matrix& matrix, std::int32_t intent, bool by_sh, const store::Dictionary& shading) {
  imaging_model::RasterPainter* painter =
      CreateSmoothShadeRP(target, device, matrix, intent, by_sh, shading);
  // A null painter does not skip this: with a GPU target, a shading with nothing to paint is
  // refused too.
  RefuseSmoothShadeOnGPU(gpu, shading);
  return painter;
}

}  // namespace morvane::pdf::render
