// The paper under a page and the page's own transparency group. A page is
// drawn over a paper backdrop (white for additive spaces, no colourant for
// subtractive ones, with alpha and shape 0, so it shows through whatever
// the page leaves transparent); when the page content needs a group of its
// own (a knockout page group, a destination in another blending space or
// without alpha), it is drawn into one and composited into the destination
// afterwards.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/transparency_group.h"
#include "engine/store/dictionary.h"

namespace morvane::imaging_model {

class PageBackdrop final : public TransparencyBackdrop {
 public:
  PageBackdrop(MorvaneContext& context, mvk::transient_heap& heap, color::ColorSpaceRef space);

  RasterPainter* MakeBackdropPainter(const PaintArea& area, const color::ColorSpace& space,
                                     bool initial) override;
  RasterPainter* MakeContentPainter(const PaintArea& area, const color::ColorSpace& space) override;

  // The paper's colour sample of component i.
  std::uint8_t paper(std::uint64_t i) const { return pixel_[i]; }

 private:
  RasterPainter* MakePaperPainter(const PaintArea& area, const color::ColorSpace& space);

  static constexpr std::uint64_t kMaxComponents = 32;
  // Every device position reads this one pixel: its plane has no steps.
  std::uint8_t pixel_[kMaxComponents] = {};
  PlaneDescriptor colour_descriptor_;
  PlaneView zero_;
  PlaneView colour_;
  const PlaneView* views_[3];
};

// On heap, destructor registered. A space of more components than a pixel
// can hold is mvk::unimplemented.
PageBackdrop* MakePageBackdrop(mvk::transient_heap& heap, MorvaneContext& context,
                               color::ColorSpaceRef space);

}  // namespace morvane::imaging_model

namespace morvane::pdf::render {

// The blending space of a page's group: the default given (the page's
// Resources and Group are read as dictionaries, and a present one of
// another kind is mvk::corrupt_data, but a Group's CS does not change the
// space).
color::ColorSpaceRef GetPageGroupColorSpace(const store::Dictionary& page,
                                            color::ColorSpaceRef default_space);

// Whether the page's Group asks for a knockout page group: S is the name
// Transparency and K is true. An S that is not a name is mvk::corrupt_data.
bool IsKnockoutPageGroup(const store::Dictionary& page);

// Whether the page content needs a group of its own over the destination:
// a knockout page group (unless the destination is itself a knockout
// group with a shape plane), a destination without alpha, or a blending
// space other than the destination's.
bool NeedsPageGroup(const store::Dictionary& page, const imaging_model::TransparencyGroup& destination,
                    const color::ColorSpace& blending_space);

// The page's group over the area, isolated, on heap: nested in parent when
// one is given, else over a paper backdrop of its own. Its raster has the
// group layout of its space (imaging_model::GroupRasterLayout), with a
// shape channel for a knockout page group.
imaging_model::TransparencyGroup* MakePageTransparencyGroup(
    mvk::transient_heap& heap, MorvaneContext& context, imaging_model::TransparencyGroup* parent,
    const imaging_model::PaintArea& area, const store::Dictionary& page,
    color::ColorSpaceRef space);

}  // namespace morvane::pdf::render
