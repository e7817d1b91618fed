/*
 * Supplies the constant paper that a page is painted over and decides whether the page content
 * goes straight into the destination or into a group of its own. PageBackdrop answers backdrop and
 * content requests alike with one stored pixel, converted to the space the caller asks for. The
 * page dictionary's Group entry and the destination's planes and space settle whether a group is
 * needed, and MakePageTransparencyGroup then builds it, either under a parent or directly over a
 * new PageBackdrop.
 */
#include "engine/render/page_group.h"

#include "engine/document/page_boxes.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/converted_raster_painter.h"

namespace morvane::imaging_model {

PageBackdrop::PageBackdrop(MorvaneContext& context, mvk::transient_heap& heap,
                           color::ColorSpaceRef space)
    : TransparencyBackdrop(context, heap, std::move(space)) {
  const std::uint64_t n = space_->ComponentCount();
  // Must come before the fill loop, which writes n bytes into the fixed pixel_ array.
  if (n > kMaxComponents) throw mvk::unimplemented();
  // Colour channel i at byte n - 1 - i (reversed, as every raster of the
  // engine), constant in x and y.
  colour_descriptor_.channelCount = static_cast<std::int64_t>(n);
  // With three components the first offset is 2 and the step -1, so channels 0, 1 and 2 read bytes
  // 2, 1 and 0.
  colour_descriptor_.firstOffset = static_cast<std::int64_t>(n) - 1;
  colour_descriptor_.channelStep = -1;
  const std::uint8_t paper = space_->IsCMYK() ? 0 : 255;
  for (std::uint64_t i = 0; i < n; ++i) pixel_[i] = paper;
  zero_ = {&context.origin_rectangle(), &context.constant_plane_descriptor(), ZeroSample(), 0};
  colour_ = {&context.origin_rectangle(), &colour_descriptor_, pixel_, 0};
  // These pointers lead to members of this same object, so a copied or moved PageBackdrop would
  // still refer to the old one. Shape and alpha share the zero plane.
  views_[0] = &zero_;
  views_[1] = &zero_;
  views_[2] = &colour_;
}

RasterPainter* PageBackdrop::MakePaperPainter(const PaintArea& area,
                                              const color::ColorSpace& space) {
  RasterPainter* paper = MakeFastPixelBufferRasterPainter(*heap_, *context_, area.bounds, views_);
  return AdaptPainterColorSpace(*heap_, *context_, *paper, area, *space_, space);
}

RasterPainter* PageBackdrop::MakeBackdropPainter(const PaintArea& area,
                                                 const color::ColorSpace& space, bool) {
  return MakePaperPainter(area, space);
}

RasterPainter* PageBackdrop::MakeContentPainter(const PaintArea& area,
                                                const color::ColorSpace& space) {
  return MakePaperPainter(area, space);
}

PageBackdrop* MakePageBackdrop(mvk::transient_heap& heap, MorvaneContext& context,
                               color::ColorSpaceRef space) {
  return heap.create<PageBackdrop>(context, heap, std::move(space));
}

}  // namespace morvane::imaging_model

namespace morvane::pdf::render {

color::ColorSpaceRef GetPageGroupColorSpace(const store::Dictionary& page,
                                            color::ColorSpaceRef default_space) {
  store::Dictionary walk = page;
  const store::Object resources = document::GetInheritedAttribute(walk, "Resources", false);
  // Called only for its type check; the result is dropped, as is that of the Group lookup below.
  if (!resources.IsNull()) resources.AsDictionary();
  page.GetOptionalDictionary("Group");
  return default_space;
}

bool IsKnockoutPageGroup(const store::Dictionary& page) {
  const std::optional<store::Dictionary> group = page.GetOptionalDictionary("Group");
  if (!group) return false;
  const store::Object s = group->Get("S");
  // The null test comes first, so a Group without S simply means no knockout and never reaches
  // AsName.
  if (s.IsNull() || s.AsName().GetBytes() != "Transparency") return false;
  return group->GetBool("K", false);
}

bool NeedsPageGroup(const store::Dictionary& page,
                    const imaging_model::TransparencyGroup& destination,
                    const color::ColorSpace& blending_space) {
  const bool destination_knockout_with_shape =
      destination.knockout() && destination.views()[0] != nullptr;
  if (!destination_knockout_with_shape && IsKnockoutPageGroup(page)) return true;
  // Spaces are compared by address, not by content: an equal space held in another object still
  // asks for a group.
  return destination.views()[1] == nullptr || destination.colorSpace().get() != &blending_space;
}

imaging_model::TransparencyGroup* MakePageTransparencyGroup(
    mvk::transient_heap& heap, MorvaneContext& context, imaging_model::TransparencyGroup* parent,
    const imaging_model::PaintArea& area, const store::Dictionary& page,
    color::ColorSpaceRef space) {
  const bool knockout = IsKnockoutPageGroup(page);
  if (!parent) {
    // The backdrop gets its own reference to space here, before the next statement moves it away.
    imaging_model::PageBackdrop* paper = imaging_model::MakePageBackdrop(heap, context, space);
    return imaging_model::MakeGroupWithRaster(heap, context, area, std::move(space), *paper,
                                              true, knockout, knockout);
  }
  // Reads the component count while space is still held; the call that moves it comes last.
  const imaging_model::RasterLayout layout =
      imaging_model::GroupRasterLayout(space->ComponentCount(), knockout);
  const imaging_model::Raster* raster =
      imaging_model::MakeRaster(heap, context, heap, area.bounds, layout);
  return parent->MakeChildGroup(area, raster->painterViews(), std::move(space), layout, true,
                                knockout);
}

}  // namespace morvane::pdf::render
