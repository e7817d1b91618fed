#include "engine/render/soft_mask_builder.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/colour/color_space_construction.h"
#include "engine/colour/constant_painters.h"
#include "engine/colour/function.h"
#include "engine/colour/multiply_operation.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/content/content_dl.h"
#include "engine/content/content_nesting.h"
#include "engine/content/content_record.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/raster/blitter.h"
#include "engine/raster/converted_raster_painter.h"
#include "engine/raster/operation_raster_painter.h"
#include "engine/raster/raster.h"
#include "engine/render/clip_path.h"
#include "engine/render/gray_to_alpha_painter.h"
#include "engine/render/nested_playback.h"
#include "engine/render/render_consumer.h"

namespace morvane::imaging_model {

ConstantOpaqueBackdrop::ConstantOpaqueBackdrop(MorvaneContext& context, mvk::transient_heap& heap,
                                               color::ColorSpaceRef space, const double* values,
                                               std::uint64_t count)
    : TransparencyBackdrop(context, heap, std::move(space)),
      bytes_(heap.allocate_array<std::uint8_t>(count ? count : 1)),
      count_(count) {
  if (count > space_->ComponentCount()) throw mvk::corrupt_data();
  for (std::uint64_t i = 0; i < count; ++i)
    bytes_[i] = pdf::content::FunctionOutputByte(values[i]);
}

RasterPainter* ConstantOpaqueBackdrop::MakeBackdropPainter(const PaintArea& area,
                                                           const color::ColorSpace& space, bool) {
  return MakeContentPainter(area, space);
}

RasterPainter* ConstantOpaqueBackdrop::MakeContentPainter(const PaintArea& area,
                                                          const color::ColorSpace& space) {
  RasterPainter* p = pdf::render::MakeConstantColorRasterPainter(*heap_, *context_, area.bounds,
                                                                  bytes_, bytes_ + count_);
  return AdaptPainterColorSpace(*heap_, *context_, *p, area, *space_, space);
}

}  // namespace morvane::imaging_model

namespace morvane::pdf::render {

using imaging_model::PaintArea;
using imaging_model::RasterPainter;
using imaging_model::TransparencyGroup;

namespace {

// The soft masks being drawn on this thread, by their dictionaries.
thread_local std::vector<const void*> t_masks_being_drawn;

PaintArea MaskArea(const mvk::int_rectangle& r) { return {r, r.x0, r.x1}; }

// The group of a luminosity soft mask: drawn over an opaque backdrop
// of BC (or the group space's initial colour) in the parent's space.
TransparencyGroup* MakeSoftMaskGroup(mvk::transient_heap& heap, MorvaneContext& context,
                                     const store::Dictionary& mask, const store::Dictionary& group,
                                     const mvk::int_rectangle& area,
                                     pdfcolor::ColorSpaceCache* cache,
                                     const std::optional<store::Dictionary>& resources,
                                     const color::ColorSpaceRef& parent_space) {
  const pdfcolor::ColorSpaceInfo info =
      pdfcolor::MakeColorSpaceFromObject(group.Get("CS"), resources, cache);
  if (!info.space) throw mvk::unimplemented();
  const bool knockout = group.GetBool("K", false);
  const bool isolated = group.GetBool("I", false);
  const std::uint64_t n = info.space->ComponentCount();
  std::vector<double> backdrop(std::max<std::uint64_t>(n, 1), 0.0);
  if (const std::optional<store::Array> bc = mask.GetOptionalArray("BC")) {
    if (bc->size() < n) throw mvk::corrupt_data();
    for (std::uint64_t i = 0; i < n; ++i) backdrop[i] = bc->GetNumber(i);
  } else if (info.initial_colour) {
    std::copy(info.initial_colour, info.initial_colour + n, backdrop.begin());
  }
  const std::uint64_t d = parent_space->ComponentCount();
  std::vector<double> converted(std::max<std::uint64_t>(d, 1), 0.0);
  info.space
      ->MakeDoubleConverter(*parent_space, color::kRelativeColorimetric,
                            color::kSoftMaskBackdrop, false)
      ->Convert(converted.data(), sizeof(double), backdrop.data(), sizeof(double));
  auto* opaque = heap.create<imaging_model::ConstantOpaqueBackdrop>(context, heap, parent_space,
                                                                    converted.data(), d);
  const imaging_model::RasterLayout layout = imaging_model::GroupRasterLayout(d, knockout);
  const imaging_model::Raster* raster =
      imaging_model::MakeRaster(heap, context, heap, area, layout);
  return imaging_model::MakeSimpleTransparencyGroup(heap, context, MaskArea(area),
                                                     raster->painterViews(), parent_space,
                                                     layout, *opaque, isolated, knockout, true);
}

// A pixel of the area outside the rectangle, if any.
std::optional<mvk::int_rectangle> PixelOutside(const mvk::int_rectangle& area,
                                               const mvk::int_rectangle& r) {
  if (mvk::rectangle::is_empty(area)) return std::nullopt;
  std::int32_t x = area.x0, y = area.y0;
  // The area's first pixel, unless the rectangle holds it: then the first
  // below the rectangle, or else right of it.
  if (!mvk::rectangle::is_empty(r) && r.y0 <= area.y0 && r.x0 <= area.x0) {
    if (r.y1 < area.y1) {
      y = r.y1;
    } else if (r.x1 < area.x1) {
      x = r.x1;
    } else {
      return std::nullopt;
    }
  }
  return mvk::int_rectangle{x, y, x + 1, y + 1};
}

// The value over the area outside the rectangle.
void FillOutside(SoftMask& mask, const mvk::int_rectangle& area, const mvk::int_rectangle& r,
                 std::uint8_t value) {
  const auto fill = [&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
    if (x0 < x1) std::fill_n(mask.Row(y) + (x0 - mask.area().x0), x1 - x0, value);
  };
  for (std::int32_t y = area.y0; y < area.y1; ++y) {
    if (mvk::rectangle::is_empty(r) || y < r.y0 || y >= r.y1) {
      fill(y, area.x0, area.x1);
    } else {
      fill(y, area.x0, r.x0);
      fill(y, r.x1, area.x1);
    }
  }
}

// The byte at pixel (x, y) of a single-channel plane.
std::uint8_t* MaskSample(const imaging_model::PlaneView& v, std::int32_t x, std::int32_t y) {
  const imaging_model::PlaneDescriptor& d = *v.descriptor;
  return v.data + d.firstOffset + (std::int64_t{x} - v.origin->x0) * d.xStep +
         (std::int64_t{y} - v.origin->y0) * d.yStep;
}

// TR: nothing for none or Identity, else every value of the rectangle
// through the function.
void ApplyTransfer(MorvaneContext& context, const store::Object& tr, SoftMask& mask,
                   const mvk::int_rectangle& rect) {
  if (tr.IsNull()) return;
  if (tr.GetKind() == store::ObjectKind::kName) {
    if (tr.GetBytes() != "Identity") throw mvk::corrupt_data();
    return;
  }
  const content::FunctionEvaluator<imaging_model::ByteSignal> evaluator(
      &context, content::MakeFunction(&context, tr));
  if (evaluator.function().InputCount() != 1 || evaluator.function().OutputCount() < 1)
    throw mvk::corrupt_data();
  std::uint8_t table[256];
  std::vector<std::uint8_t> out(evaluator.function().OutputCount());
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t in = static_cast<std::uint8_t>(i);
    evaluator.evaluate(out.data(), 1, &in, 1);
    table[i] = out[0];
  }
  const mvk::int_rectangle a = mvk::rectangle::intersect(mask.area(), rect);
  for (std::int32_t y = a.y0; y < a.y1; ++y) {
    std::uint8_t* row = mask.Row(y) + (a.x0 - mask.area().x0);
    for (std::int32_t x = 0; x < a.x1 - a.x0; ++x) row[x] = table[row[x]];
  }
}

}  // namespace

std::optional<SoftMaskRef> MakeSoftMaskFromExtGState(RenderConsumer& consumer,
                                                     const store::Object& smask) {
  if (smask.GetKind() == store::ObjectKind::kName) {
    if (smask.GetBytes() != "None") throw mvk::corrupt_data();
    return SoftMaskRef();
  }
  const store::Dictionary mask = smask.AsDictionary();
  // The group of a soft mask that sets the same mask again would draw for
  // ever: the inner gs is passed over.
  const void* identity = &mask.payload();
  if (std::find(t_masks_being_drawn.begin(), t_masks_being_drawn.end(), identity) !=
      t_masks_being_drawn.end())
    return std::nullopt;
  // Every level allocates a mask the size of the group: it counts with the
  // nesting of forms.
  const content::ContentNestingScope nesting;
  t_masks_being_drawn.push_back(identity);
  struct Pop {
    ~Pop() { t_masks_being_drawn.pop_back(); }
  } pop;

  const store::Dictionary g = mask.GetDictionary("G");
  Matrix m;
  if (const std::optional<store::Array> matrix = g.GetOptionalArray("Matrix"))
    m = store::MatrixFromArray(*matrix);
  const std::optional<store::Dictionary> group = g.GetOptionalDictionary("Group");

  RenderConsumerSetup& outer = consumer.setup();
  MorvaneContext& context = *outer.engine;
  const RenderGState& current = consumer.render_state();
  const color::ColorSpaceRef parent_space = outer.current_group->colorSpace();
  // Every paint under this state is clipped at least as tightly as the
  // clip in force now (a clip only narrows within its level, and the mask
  // goes with the level), so the mask need not reach beyond it: a mask set
  // under a small clip costs that clip's pixels, not the page's.
  mvk::int_rectangle area = outer.current_group->bounds().bounds;
  if (outer.clip_region) area = mvk::rectangle::intersect(area, outer.clip_region->bounds());
  auto result = std::make_shared<SoftMask>(context, area);
  // The pixels the group may draw: the transfer function maps what it
  // drew; the backdrop's value outside its box stays as it is, as other
  // readers leave it.
  mvk::int_rectangle drawn = area;
  {
    mvk::transient_heap& heap = CurrentStateHeap();
    const mvk::transient_heap::mark mark(heap);
    content::ContentDL* list = content::MakeContentDLInHeap(
        heap, mvk::make_engine_unique<content::FormXObjectContentRecord>(
                  current.content_record ? current.content_record->GetInheritedResources()
                                         : std::nullopt,
                  g));
    const store::Object kind = mask.GetName("S");
    TransparencyGroup* mask_group = nullptr;
    bool luminosity = false;
    if (kind.GetBytes() == "Alpha") {
      const bool knockout = group && group->GetBool("K", false);
      auto* backdrop = imaging_model::IsolatedBackdrop::Create(heap, context, parent_space);
      const imaging_model::RasterLayout layout =
          imaging_model::MakeRasterLayout(0, knockout ? 2 : 0, 3, false, false, false);
      const imaging_model::Raster* raster =
          imaging_model::MakeRaster(heap, context, heap, area, layout);
      mask_group = imaging_model::MakeSimpleTransparencyGroup(
          heap, context, MaskArea(area), raster->painterViews(), parent_space, layout, *backdrop,
          true, knockout, true);
    } else if (kind.GetBytes() == "Luminosity") {
      pdfcolor::ColorSpaceCache* cache = current.color_space_cache();
      const std::optional<store::Dictionary> resources = list->content_record().GetResources();
      if (!group || !pdfcolor::GetTransparencyGroupColorSpace(cache, *group, resources))
        throw mvk::corrupt_data();
      mask_group =
          MakeSoftMaskGroup(heap, context, mask, *group, area, cache, resources, parent_space);
      luminosity = true;
    } else {
      throw mvk::unimplemented();
    }

    imaging_model::ScanlineRegion* region =
        imaging_model::MakeScanlineRegion(heap, context, heap, area);
    RenderConsumerSetup* setup =
        RenderConsumerSetup::Create(heap, context, *mask_group, region, current.base_matrix(),
                                    outer.document, outer.drawing_mode);
    // Gone before the mark: its states live under the mark.
    RenderConsumer drawer(*setup, nullptr, &list->content_record(), consumer.listener());
    // The mask is drawn in the coordinate system in effect at the gs, moved
    // with the content as painting moves it (a figure placed in a
    // reflowed column).
    drawer.ConcatMatrix(consumer.CurrentRangeMatrix());
    drawer.ConcatMatrix(current.ctm());
    drawer.ConcatMatrix(m);
    // The group draws inside its bounding box only, as every form does.
    if (const std::optional<store::Array> bbox = g.GetOptionalArray("BBox");
        bbox && bbox->size() == 4) {
      const Rectangle box = store::RectangleFromArray(*bbox);
      const Rectangle device = TransformRectBounds(box, drawer.GetCTM());
      if (std::isfinite(device.x) && std::isfinite(device.y) && std::isfinite(device.width) &&
          std::isfinite(device.height))
        drawn = EnclosingPixels(device.x, device.y, device.x + device.width,
                                device.y + device.height);
      RenderContentRecord(drawer, *list, std::nullopt, box);
    } else {
      list->Play(drawer);
    }
    if (std::exception_ptr failure = drawer.first_failure()) consumer.KeepPaintFailure(failure);

    // The group was made deferred: outside what it painted it holds its
    // backdrop, the same at every pixel, whose value is worked out at one
    // pixel and filled in (an isolated group's alpha there is 0).
    const mvk::int_rectangle painted = mvk::rectangle::intersect(area, mask_group->painted());
    const std::optional<mvk::int_rectangle> outside = PixelOutside(area, painted);
    const imaging_model::PlaneView mask_view = result->buffer().view();
    std::uint8_t unpainted = 0;
    if (luminosity) {
      const color::ColorSpaceRef gray = color::GetUnmanagedColorSpace(
          color::GetDeviceColorSpaceCache(context), color::kDeviceGray);
      const imaging_model::PlaneView* destination[3] = {nullptr, &mask_view, nullptr};
      const auto luminosities = [&](mvk::int_rectangle r) {
        if (mvk::rectangle::is_empty(r)) return;
        RasterPainter* values = MakeGrayToAlphaRasterPainter(
            heap, context, *mask_group->MakeContentPainter(MaskArea(r), *gray));
        imaging_model::BlitPainterIntoPlanes(heap, context, r, destination, nullptr, *values);
      };
      luminosities(painted);
      if (outside) {
        luminosities(*outside);
        unpainted = *MaskSample(mask_view, outside->x0, outside->y0);
      }
    } else if (!mvk::rectangle::is_empty(painted)) {
      // Through the group, which sets its planes up only where they were
      // used (per row), not over the whole of what it painted.
      const imaging_model::PlaneView* destination[3] = {nullptr, &mask_view, nullptr};
      mvk::int_rectangle r = painted;
      imaging_model::BlitPainterIntoPlanes(heap, context, r, destination, nullptr,
                                           *mask_group->MakeContentPainter(MaskArea(r),
                                                                           *parent_space));
    }
    if (outside) FillOutside(*result, area, painted, unpainted);
  }
  ApplyTransfer(context, mask.Get("TR"), *result, drawn);
  return SoftMaskRef(std::move(result));
}

RasterPainter* MakeSoftMaskAlphaPainter(mvk::transient_heap& heap, MorvaneContext& context,
                                        const SoftMask& mask, const mvk::int_rectangle& area,
                                        bool alpha_is_shape, gpu::gpuRenderContext* gpu,
                                        RasterPainter& alpha) {
  if (gpu) throw gpu::GLES2UnimplementedException("MakeRasterPainter - Soft Mask");
  RasterPainter* values =
      MakeRasterPainter(heap, context, mask.buffer().view(), area, alpha_is_shape, nullptr);
  const imaging_model::WalkerTriple scratch = imaging_model::MakeScratchRaster(
      heap, context,
      imaging_model::MakeRasterLayout(0, alpha_is_shape ? 2 : 0, 3, false, false, false),
      MaskArea(area));
  return imaging_model::MakeMultiplyOperationRasterPainter(heap, context, nullptr, area, 0,
                                                           scratch, alpha, *values);
}

}  // namespace morvane::pdf::render
