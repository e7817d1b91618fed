// Test support: a reflow layout read the way its consumers read it. Every
// glyph of the page (its device origin and its run's matrix from the
// page's text information) is counted into the regions from their starts,
// moved by its run's displacement in the run's user space, then by its
// region's placement.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/document/document.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/textextract/reflow/reflow_region.h"
#include "engine/textextract/text_info.h"

namespace morvane::pdf::reflow::testing {

struct WalkedGlyph {
  textextract::ContentPoint position;
  Point page;    // the origin on the page
  Point placed;  // where the layout puts it
  std::u32string characters;
  bool visible = false;
  bool inRegion = false;
  // In a region without runs (a figure): moved by the placement alone.
  bool inFigure = false;
  // The run's line extent (ascent to descent) on the page.
  double extent = 0;
  // Placed above the flow, where unflowed glyphs are parked.
  bool parked() const { return placed.y > 500; }
};

inline bool WalkBefore(const textextract::ContentPoint& a, const textextract::ContentPoint& b) {
  return content::ContentPointLessThan_DocumentOrder{}(a, b);
}

// The page's glyphs in content order, each placed by the layout. With the
// page's visible box, a glyph whose origin and middle lie outside it is
// not visible (text extraction does not read it), whatever its run.
inline std::vector<WalkedGlyph> WalkLayout(const ReflowLayout& layout,
                                           const textextract::TextInfo& info,
                                           const std::optional<Rectangle>& pageBox = {}) {
  const auto onPage = [&pageBox](Point p) {
    return p.x >= pageBox->x && p.x <= pageBox->x + pageBox->width && p.y >= pageBox->y &&
           p.y <= pageBox->y + pageBox->height;
  };
  struct Source {
    WalkedGlyph glyph;
    Matrix linear;
  };
  std::vector<Source> glyphs;
  for (const textextract::TextInfoRun& run : info.runs) {
    const std::uint64_t count = run.glyphCount();
    std::vector<std::u32string> characters(count);
    for (std::size_t c = 0; c < run.charCodes.size(); ++c) {
      const std::int64_t g = run.charGlyphs[c];
      if (g >= 0 && static_cast<std::uint64_t>(g) < count) characters[g] += run.charCodes[c];
    }
    for (std::uint64_t g = 0; g < count; ++g) {
      Source s;
      s.glyph.position = run.position;
      std::uint64_t string = 0;
      while (string + 1 < run.stringGlyphs.size() && run.stringGlyphs[string + 1] <= g) ++string;
      s.glyph.position.string = string;
      s.glyph.position.glyph = g - (run.stringGlyphs.empty() ? 0 : run.stringGlyphs[string]);
      s.glyph.position.character = s.glyph.position.after = s.glyph.position.count = 0;
      s.glyph.page = run.glyphPoints[2 * g];
      s.glyph.characters = characters[g];
      s.glyph.visible = run.visible != 0;
      if (pageBox) {
        const Point before = run.glyphPoints[2 * g], after = run.glyphPoints[2 * g + 1];
        s.glyph.visible = s.glyph.visible &&
                          (onPage(before) || onPage({(before.x + after.x) / 2,
                                                     (before.y + after.y) / 2}));
      }
      s.glyph.extent = std::hypot(run.ascent.x - run.descent.x, run.ascent.y - run.descent.y);
      s.linear = run.matrix;
      s.linear.e = s.linear.f = 0;
      glyphs.push_back(s);
    }
  }
  for (const ReflowRegion* region : layout.regions) {
    const Matrix& placement = ChainEnd(*region).transform;
    std::size_t at = 0;
    while (at < glyphs.size() && WalkBefore(glyphs[at].glyph.position, region->start)) ++at;
    if (region->runs.empty()) {
      // A figure (or a region following another): its content moves by
      // the placement alone.
      for (; at < glyphs.size() && !WalkBefore(region->end, glyphs[at].glyph.position); ++at) {
        // Text the page does not show is not drawn there: counted as
        // parked.
        glyphs[at].glyph.placed = glyphs[at].glyph.visible
                                      ? TransformPoint(placement, glyphs[at].glyph.page)
                                      : Point{kParkedAt, kParkedAt};
        glyphs[at].glyph.inRegion = true;
        glyphs[at].glyph.inFigure = true;
      }
      continue;
    }
    for (const ReflowRun& run : region->runs) {
      for (std::uint64_t k = 0; k < run.glyphCount && at < glyphs.size(); ++k, ++at) {
        Source& s = glyphs[at];
        const Point d{s.linear.a * run.offsetX + s.linear.c * run.offsetY,
                      s.linear.b * run.offsetX + s.linear.d * run.offsetY};
        s.glyph.placed = TransformPoint(placement, {s.glyph.page.x + d.x, s.glyph.page.y + d.y});
        s.glyph.inRegion = true;
      }
    }
  }
  std::vector<WalkedGlyph> out;
  for (const Source& s : glyphs) out.push_back(s.glyph);
  return out;
}

}  // namespace morvane::pdf::reflow::testing
