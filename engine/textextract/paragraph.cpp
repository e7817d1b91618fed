/*
 * Builds separator blocks in a transient heap, each with a box derived from its rectangle.
 */
#include "engine/textextract/paragraph.h"

#include <limits>

namespace morvane::pdf::textextract {

SectionBreak::SectionBreak(mvk::transient_heap& heap, const Rectangle& r)
    : Paragraph(heap), rect(r) {
  // {10, 20, 30, 40} spans 10 to 40 along, 20 to 60 across.
  box = OrientedBox::FromRectangle(r.x, r.y, r.width, r.height);
}

// No finite length exceeds this.
double SectionBreak::StrokeLength() const { return std::numeric_limits<double>::max(); }

// The result must not outlive the heap.
SectionBreak* MakeSectionBreak(mvk::transient_heap& heap, const Rectangle& rect) {
  return heap.create<SectionBreak>(heap, rect);
}

}  // namespace morvane::pdf::textextract
