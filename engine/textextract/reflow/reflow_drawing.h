// Drawing a reflowed page: the layout's regions and runs become content
// ranges of the page's drawing, each with the matrix that moves what it
// holds from its place on the page to its place in the column. Glyphs are
// counted into the regions from their starts in content order (the page's
// text information gives each glyph's position and its run's matrix), as
// every reader of a layout counts them.
#pragma once

#include <memory>

#include "engine/render/annotation_drawing.h"
#include "engine/render/render_consumer.h"
#include "engine/textextract/reflow/reflow_region.h"

namespace mvk::pdf {
class document;
}

namespace morvane::pdf::textextract {
class TextInfo;
}

namespace morvane::pdf::reflow {

// A range for each stretch of one entry's glyphs that move alike (their
// run's displacement in the run's user space, then the region's
// placement), one for each figure region (its whole content, moved by the
// placement, but for text the page does not show) and one for each other
// painting of a text leaf (moved by its text region's placement), in
// content order and not overlapping: glyphs a figure holds move with the
// figure, and of two ranges that still overlap the one starting first is
// kept. Content in no region (nothing the layout flowed) is not drawn.
// Text keeps its colours.
render::RenderContentRanges ReflowContentRanges(const ReflowLayout& layout,
                                                const textextract::TextInfo& info);

// What page drawing is handed for a reflowed page: the layout's links and
// the ranges made from it. A page too complex to flow has no ranges: it is
// drawn as it stands. The layout outlives it (both live in one entry of
// the document's layout cache, reflow_layout_cache.h).
class ReflowDrawingLayout final : public render::ReflowLinkLayout {
 public:
  ReflowDrawingLayout(const ReflowLayout& layout, const textextract::TextInfo& info);
  std::size_t link_count() const override { return layout_->link_count(); }
  const render::LinkRecord* link(std::size_t i) const override { return layout_->link(i); }
  const render::RenderContentRanges* content_ranges() const override {
    return layout_->tooComplex ? nullptr : &ranges_;
  }
  const ReflowLayout& layout() const { return *layout_; }

 private:
  const ReflowLayout* layout_;
  render::RenderContentRanges ranges_;
};

// The drawing layout of a layout of the document's page, over the page's
// text information from the document's cache (built there when missing:
// what that throws). Needs the engine's context lock.
std::unique_ptr<const ReflowDrawingLayout> MakeReflowDrawingLayout(mvk::pdf::document& document,
                                                                   const ReflowLayout& layout);

}  // namespace morvane::pdf::reflow
