#include "engine/render/shading_paint.h"

#include "engine/colour/smooth_shade.h"
#include "engine/colour/smooth_shade_gpu.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/gpu/gpu_element.h"
#include "engine/render/render_consumer.h"

namespace morvane::pdf::render {

imaging_model::RasterPainter* MakeShadingPainter(RenderConsumer& consumer, bool by_sh,
                                                 const mvk::int_rectangle& area,
                                                 const Matrix& matrix,
                                                 const store::Dictionary& shading) {
  RenderConsumerSetup& setup = consumer.setup();
  const RenderGState& state = consumer.render_state();
  SmoothShadeTarget target;
  target.context = setup.engine;
  target.space = setup.current_group->colorSpace();
  // A group without colour (an alpha soft mask's) takes the shading's
  // coverage only: any space does for the colour it drops.
  if (!target.space || !setup.current_group->layout().colourPresent)
    target.space = color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(*setup.engine),
                                                 color::kDeviceGray);
  target.cache = state.color_space_cache();
  if (state.content_record) target.resources = state.content_record->GetResources();
  if (!setup.shading_memo) setup.shading_memo = std::make_shared<ShadingMemo>();
  target.memo = setup.shading_memo.get();
  imaging_model::RasterPainter* painter =
      CreateSmoothShadeRP(target, area, matrix, state.rendering_intent, by_sh, shading);
  // The GPU target's refusal names the shading type's maker, as the
  // colour layer words it for every shading.
  if (consumer.gpu_context())
    throw gpu::GLES2UnimplementedException(
        SmoothShadeGPUMessage(shading.GetRequiredInteger("ShadingType")));
  if (target.stopped_early) consumer.SendEvent(0, 3, 3);
  return painter;
}

}  // namespace morvane::pdf::render
