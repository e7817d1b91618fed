#include "engine/textextract/reflow/reflow_drawing.h"

#include <cstdint>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "engine/document/document.h"
#include "engine/foundation/base/geometry.h"
#include "engine/textextract/text_info.h"

namespace morvane::pdf::reflow {

namespace {

struct DrawnGlyph {
  ContentPoint position;
  // The run's matrix without its translation: displacements are in the
  // run's user space.
  Matrix linear;
  // Page space to column space, once a region holds the glyph.
  std::optional<Matrix> placement;
  bool inFigure = false;
  // Within the page's visible area.
  bool visible = true;
};

bool DrawingBefore(const ContentPoint& a, const ContentPoint& b) {
  return content::ContentPointLessThan_DocumentOrder{}(a, b);
}

// The position just after the glyph before p (a glyph-level position):
// a range ending there stops short of p. None before the first entry.
std::optional<ContentPoint> GlyphBefore(const ContentPoint& p) {
  ContentPoint q = p;
  q.after = 1;
  if (q.glyph > 0) {
    --q.glyph;
  } else if (q.string > 0) {
    --q.string;
    q.glyph = UINT64_MAX;
  } else if (q.entry > 0) {
    --q.entry;
    q.string = q.glyph = UINT64_MAX;
  } else {
    return std::nullopt;
  }
  return q;
}

// The page's glyphs in content order, each at glyph level.
std::vector<DrawnGlyph> PageGlyphs(const textextract::TextInfo& info) {
  std::vector<DrawnGlyph> glyphs;
  for (const textextract::TextInfoRun& run : info.runs) {
    const std::uint64_t count = run.glyphCount();
    Matrix linear = run.matrix;
    linear.e = linear.f = 0;
    std::size_t string = 0;
    for (std::uint64_t g = 0; g < count; ++g) {
      while (string + 1 < run.stringGlyphs.size() && run.stringGlyphs[string + 1] <= g) ++string;
      DrawnGlyph glyph;
      glyph.position = run.position;
      glyph.position.string = string;
      glyph.position.glyph = g - (run.stringGlyphs.empty() ? 0 : run.stringGlyphs[string]);
      glyph.position.character = glyph.position.after = glyph.position.count = 0;
      glyph.linear = linear;
      glyph.visible = run.visible != 0;
      glyphs.push_back(glyph);
    }
  }
  return glyphs;
}

}  // namespace

render::RenderContentRanges ReflowContentRanges(const ReflowLayout& layout,
                                                const textextract::TextInfo& info) {
  std::vector<DrawnGlyph> glyphs = PageGlyphs(info);
  std::vector<render::RenderContentRange> ranges;
  for (const ReflowRegion* region : layout.regions) {
    const Matrix& placement = ChainEnd(*region).transform;
    // The glyphs are in content order: the region's first by halving (a
    // page of many regions and glyphs stays far from quadratic).
    std::size_t at = static_cast<std::size_t>(
        std::partition_point(glyphs.begin(), glyphs.end(),
                             [&](const DrawnGlyph& g) {
                               return DrawingBefore(g.position, region->start);
                             }) -
        glyphs.begin());
    if (region->runs.empty()) {
      // A figure: everything from its start to its end, glyphs or not,
      // but the text the page does not show (outside its visible area):
      // the reflowed page has no page box to clip it.
      ContentPoint from = region->start;
      for (; at < glyphs.size() && !DrawingBefore(region->end, glyphs[at].position); ++at) {
        glyphs[at].inFigure = true;
        if (glyphs[at].visible) continue;
        if (const std::optional<ContentPoint> last = GlyphBefore(glyphs[at].position);
            last && !DrawingBefore(*last, from))
          ranges.push_back({{from, *last}, placement, -1});
        from = glyphs[at].position;
        ++from.glyph;
      }
      if (!DrawingBefore(region->end, from)) ranges.push_back({{from, region->end}, placement, -1});
      continue;
    }
    for (const ReflowRun& run : region->runs) {
      for (std::uint64_t k = 0; k < run.glyphCount && at < glyphs.size(); ++k, ++at) {
        DrawnGlyph& glyph = glyphs[at];
        const Matrix& m = glyph.linear;
        const Matrix shift{1, 0, 0, 1, m.a * run.offsetX + m.c * run.offsetY,
                           m.b * run.offsetX + m.d * run.offsetY};
        glyph.placement = ConcatMatrices(shift, placement);
      }
    }
  }
  // A text leaf's other paintings move with its text region.
  for (const ReflowLayout::AttachedContent& painting : layout.attached)
    ranges.push_back({{painting.position, painting.position},
                      ChainEnd(*painting.region).transform, -1});
  // Glyphs of one entry that move alike make one range.
  for (std::size_t i = 0; i < glyphs.size();) {
    if (!glyphs[i].placement || glyphs[i].inFigure) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < glyphs.size() && glyphs[j].placement && !glyphs[j].inFigure &&
           glyphs[j].position.entry == glyphs[i].position.entry &&
           *glyphs[j].placement == *glyphs[i].placement)
      ++j;
    ranges.push_back({{glyphs[i].position, glyphs[j - 1].position}, *glyphs[i].placement, -1});
    i = j;
  }
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const render::RenderContentRange& x, const render::RenderContentRange& y) {
                     return DrawingBefore(x.range.start, y.range.start);
                   });
  render::RenderContentRanges out;
  out.start.page = layout.key.page;
  out.darken_text = false;
  for (render::RenderContentRange& range : ranges) {
    // Drawing walks the ranges forwards once: one that starts inside the
    // last kept one would never be reached.
    if (!out.ranges.empty() && !DrawingBefore(out.ranges.back().range.end, range.range.start))
      continue;
    out.ranges.push_back(std::move(range));
  }
  return out;
}

ReflowDrawingLayout::ReflowDrawingLayout(const ReflowLayout& layout,
                                         const textextract::TextInfo& info)
    : layout_(&layout), ranges_(ReflowContentRanges(layout, info)) {}

std::unique_ptr<const ReflowDrawingLayout> MakeReflowDrawingLayout(mvk::pdf::document& document,
                                                                   const ReflowLayout& layout) {
  const std::shared_ptr<const textextract::TextInfo> info =
      textextract::GetTextInfoCache(document.caches())
          .GetTextInfo(document.caches(), layout.key.page);
  return std::make_unique<ReflowDrawingLayout>(layout, *info);
}

}  // namespace morvane::pdf::reflow
