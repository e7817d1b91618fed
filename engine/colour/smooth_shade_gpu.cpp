#include "engine/colour/smooth_shade_gpu.h"

namespace morvane::pdf::render {

std::string SmoothShadeGPUMessage(std::int32_t shadingType) {
  static constexpr const char* kMakers[] = {
      " CreateFunctionShadeRP",        " CreateAxialShadeRP",
      " CreateRadialShadeRP",          " CreateFreeFormGouraudShadeRP",
      " CreateLatticeFormGouraudShadeRP", " CreateCoonsPatchShadeRP",
      " CreateTensorPatchShadeRP"};
  std::string message = "CreateSmoothShadeRasterPainter";
  if (shadingType >= 1 && shadingType <= 7) message += kMakers[shadingType - 1];
  return message;
}

void RefuseSmoothShadeOnGPU(gpu::gpuCompositor* gpu, const store::Dictionary& shading) {
  if (!gpu) return;
  throw gpu::GLES2UnimplementedException(
      SmoothShadeGPUMessage(shading.GetRequiredInteger("ShadingType")));
}

}  // namespace morvane::pdf::render
