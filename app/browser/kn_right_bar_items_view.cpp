/*
 * Shows one of two button sets in a bar and lays its items out against the trailing edge. The
 * setters go through one replacement step that keeps subviews in step with the sets, then
 * refreshes visibility. Each refresh asks for a new layout here and in the bar, since the required
 * width may have changed.
 */
#include "app/browser/kn_right_bar_items_view.h"

#include <algorithm>

namespace app {

namespace {

bool contains(const KNRightBarItemsView::Items& items, const platform::ui::View* view) {
  return std::any_of(items.begin(), items.end(), [view](const auto& item) { return item.get() == view; });
}

double itemWidth(const platform::ui::View& item) {
  return std::max(KNRightBarItemsView::kMinimumItemSize, item.SizeThatFits({}).width);
}

}  // namespace

// The old items are checked before the move, while both lists can still be read. A button shared
// with the other set stays a subview.
void KNRightBarItemsView::replace(Items& set, const Items& other, Items items) {
  for (const auto& old : set)
    if (!contains(other, old.get()) && !contains(items, old.get())) old->RemoveFromSuperview();
  set = std::move(items);
  for (const auto& item : set)
    if (item->superview() != this) AddSubview(item);
  updateVisibility();
}

void KNRightBarItemsView::setCompactItems(Items items) { replace(compact_, regular_, std::move(items)); }

void KNRightBarItemsView::setRegularItems(Items items) { replace(regular_, compact_, std::move(items)); }

void KNRightBarItemsView::setCompact(bool compact) {
  compact_active_ = compact;
  updateVisibility();
}

void KNRightBarItemsView::updateVisibility() {
  const Items& active = compact_active_ ? compact_ : regular_;
  // Tested against the active set, not by the set being walked, so a button in both gets the same
  // answer twice.
  for (const Items* set : {&compact_, &regular_})
    for (const auto& item : *set) item->set_hidden(!contains(active, item.get()));
  SetNeedsLayout();
  // The bar sizes this view to what it holds.
  if (platform::ui::View* bar = superview()) bar->SetNeedsLayout();
}

double KNRightBarItemsView::requiredWidth() const {
  double width = 0;
  for (const auto& item : compact_active_ ? compact_ : regular_) width += itemWidth(*item);
  return width;
}

void KNRightBarItemsView::LayoutSubviews() {
  // Side by side from the trailing edge back, no gaps, centred on the bar.
  const platform::ui::Rect b = bounds();
  // Items asking for 30 and 60 in a view 200 wide take 44 and 60, so x starts at 96 and the second
  // ends at 200.
  double x = b.width() - requiredWidth();
  for (const auto& item : compact_active_ ? compact_ : regular_) {
    const double w = itemWidth(*item);
    const double h = std::max(kMinimumItemSize, item->SizeThatFits({}).height);
    item->set_frame({x, (b.height() - h) / 2, w, h});
    x += w;
  }
}

}  // namespace app
