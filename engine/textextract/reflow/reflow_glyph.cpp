/*
 * Turns glyphs and figures into items that can be placed in reflowed text, then writes their new
 * positions through the builder held by their anchor. Construction and classification fill in
 * geometry and line-breaking flags, and width adjustment refines the advance from the next origin.
 * Hide and Place then settle the output, and both item kinds do nothing to the output when there
 * is no builder.
 */
#include "engine/textextract/reflow/reflow_glyph.h"

#include <cmath>
#include <iterator>

#include "engine/textextract/character_tables.h"
#include "engine/textextract/reflow/reflow_region.h"

namespace morvane::pdf::reflow::reflow_detail {

// The sign of the advance survives only in rightToLeft: x = 100 with advanceEndX = 94 gives width
// 6 and rightToLeft true. A zero advance counts as left to right.
GlyphFromFont::GlyphFromFont(const GlyphAnchor& a, double x, double y, double advanceEndX,
                             double asc, double desc, double r, double center, bool block,
                             bool sourceLine)
    : anchor(a),
      originX(x),
      originY(y),
      width(std::fabs(advanceEndX - x)),
      ascent(asc),
      descent(desc),
      rise(r),
      centerOffset(center),
      startsBlock(block),
      startsSourceLine(sourceLine),
      rightToLeft(advanceEndX - x < 0) {}

// Flags accumulate over repeated calls on one glyph, except emDash, which reflects the last
// character passed.
void ClassifyCharacter(GlyphFromFont& glyph, std::uint32_t c) {
  using namespace textextract;
  if (c >= 0x21 && !(c >= 0x7F && c <= 0x9F) && !IsInTable(kSpaceCharacters, c))
    glyph.visible = true;
  // Up to 0x589 only 0x2D counts as a hyphen; the dash table is consulted above that.
  if (c > 0x589) {
    if (IsInTable(kDashCharacters, c)) glyph.hyphen = true;
  } else if (c == 0x2D) {
    glyph.hyphen = true;
  }
  glyph.emDash = c == 0x2014;
  if (IsInTable(kIdeographicRanges, c)) {
    glyph.ideographic = true;
    // Ideographs are separators themselves, so a break does not depend on a space.
    glyph.separator = true;
  } else if (glyph.ideographic) {
    glyph.separator = true;
  } else if (!(c == 0x27 || c == 0x2C || c == 0x2E || c == 0x3A || c == 0x2019 ||
               (c <= 0xFFFF &&
                IsInSortedRangeTable(std::begin(kWordCharacterRanges),
                                     std::end(kWordCharacterRanges), c)))) {
    glyph.separator = true;
  }
  if (IsInTable(kNoLineStartRanges, c)) glyph.mayStartLine = false;
  if (IsInTable(kNoLineEndRanges, c)) glyph.mayEndLine = false;
}

void AdjustWidthToNext(GlyphFromFont& glyph, double nextOriginX) {
  if (glyph.hidden) return;
  const double d = nextOriginX - glyph.originX;
  // A next origin lying against the glyph's direction, as after a line change, says nothing about
  // its advance, so the width stays.
  if ((d < 0) != glyph.rightToLeft) return;
  const double distance = std::fabs(d);
  glyph.widthAdjusted = distance != glyph.width;
  // Growth is capped at double: width 5 with distance 12 becomes 10, while distance 4 gives 4.
  if (glyph.widthAdjusted) glyph.width = std::fmin(distance, 2 * glyph.width);
  glyph.rightToLeft = d < 0;
}

void GlyphFromFont::Hide() {
  hidden = true;
  visible = false;
  separator = false;
  widthAdjusted = true;
  width = 0;
}

void GlyphFromFont::Place(bool startsRun, double x, double y) {
  if (!anchor.builder) return;
  if (hidden) {
    // A hidden glyph still emits its run, parked at kParkedAt without the anchor offsets.
    AddRun(*anchor.builder, anchor.position, true, anchor.originX, anchor.originY, kParkedAt,
           kParkedAt);
    return;
  }
  AddFlowedGlyph(*anchor.builder, anchor.position, startsRun, firstOnLine, anchor.originX,
                 anchor.originY, x + anchor.offsetX, y + anchor.offsetY, ascent, descent);
}

void GlyphLikeFigure::Hide() {
  hidden = true;
  if (!box.anchor || !box.anchor->builder) return;
  ReflowRegion& region = box.anchor->builder->region;
  // Empties the region before it is placed at the parking position.
  region.end = region.start;
  PlaceFigureRegion(*box.anchor->builder, box.anchor->cornerX, box.anchor->cornerY, box.height,
                    kParkedAt, kParkedAt, false, 1);
  box.anchor->builder->parked = true;
}

void GlyphLikeFigure::Place(bool, double x, double y) {
  if (!box.anchor || !box.anchor->builder) return;
  PlaceFigureRegion(*box.anchor->builder, box.anchor->cornerX, box.anchor->cornerY, box.height,
                    x + box.anchor->offsetX, y + box.anchor->offsetY, firstOnLine, 1);
}

}  // namespace morvane::pdf::reflow::reflow_detail
