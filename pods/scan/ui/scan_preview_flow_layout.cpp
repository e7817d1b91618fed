/*
 * Places item frames along one running x and picks the resting offset for a released drag. The
 * setters raise negative sizes and spacing to zero and invalidate the layout, so ComputeLayout
 * never steps backwards over an item or a gap. The release calculation starts from the current
 * content offset and tells the delegate its page before returning.
 */
#include "pods/scan/ui/scan_preview_flow_layout.h"

#include <algorithm>
#include <cmath>

namespace pods {

namespace ui = platform::ui;

void ZFKSPreviewFlowLayout::setItemSize(ui::Size size) {
  item_size_ = {std::max(0.0, size.width), std::max(0.0, size.height)};
  InvalidateLayout();
}

void ZFKSPreviewFlowLayout::setSectionInset(const ui::EdgeInsets& inset) {
  section_inset_ = inset;
  InvalidateLayout();
}

void ZFKSPreviewFlowLayout::setMinimumLineSpacing(double spacing) {
  line_spacing_ = std::max(0.0, spacing);
  InvalidateLayout();
}

// Sections share the one row, each adding its own left and right inset, and spacing goes only
// between items. With side insets of 10, width 100 and spacing 5, two items start at 10 and 115
// and the content is 225 wide.
void ZFKSPreviewFlowLayout::ComputeLayout(double, std::vector<std::vector<ui::Rect>>& frames, ui::Size& content) {
  double x = 0;
  for (int s = 0; s < NumberOfSections(); ++s) {
    const int count = NumberOfItems(s);
    std::vector<ui::Rect> section;
    section.reserve(count);
    x += section_inset_.left;
    for (int i = 0; i < count; ++i) {
      if (i > 0) x += line_spacing_;
      section.emplace_back(x, section_inset_.top, item_size_.width, item_size_.height);
      x += item_size_.width;
    }
    x += section_inset_.right;
    frames.push_back(std::move(section));
  }
  content = {x, section_inset_.top + item_size_.height + section_inset_.bottom};
}

ui::Point ZFKSPreviewFlowLayout::targetContentOffsetForProposedContentOffset(ui::Point proposed, ui::Point velocity) {
  const double width = item_size_.width;
  // Where the finger left, in pages (no pages to count without a width).
  const double q = width > 0 ? content_offset().x / width : 0;
  const double per_ms = velocity.x / 1000;
  // With width 300 and offset 390, q is 1.3: 400 points a second (0.4) picks page 2, 200 picks
  // page 1.
  double page = std::fabs(per_ms) > FLICK_VELOCITY ? (per_ms > 0 ? std::ceil(q) : std::floor(q)) : std::round(q);
  const int count = NumberOfSections() > 0 ? NumberOfItems(0) : 0;
  // The inner max keeps the upper bound at 0 for an empty section, because std::clamp needs low <=
  // high.
  page = std::clamp(page, 0.0, std::max(0.0, static_cast<double>(count) - 1));
  if (auto delegate = delegate_.lock()) delegate->previewFlowLayoutWillScrollToPage(static_cast<std::size_t>(page));
  return {page * width, proposed.y};
}

}  // namespace pods
