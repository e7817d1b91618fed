/*
 * Divides the view's height evenly among the titles and turns touches into choices. A touch that
 * begins or moves goes through Track, which finds the entry at its height and calls ChooseEntry;
 * that records the entry in last_, relabels the element and runs on_choose. The accessibility
 * steps share last_, so they go on from the entry last touched. tracking_ is true while a finger
 * is down and lets Draw fill the background.
 */
#include "platform/ui/section_index_view.h"

#include <algorithm>

#include "platform/ui/path.h"
#include "platform/ui/touch.h"

namespace platform::ui {

void SectionIndexView::set_titles(std::vector<std::string> titles) {
  titles_ = std::move(titles);
  // With -1 the next increment chooses entry 0 of the new titles.
  last_ = -1;
  set_is_accessibility_element(!titles_.empty());
  set_accessibility_traits(kAccessibilityTraitAdjustable);
  // Read by what it is until an entry is chosen (then by the entry, its
  // value); a screen reader otherwise met a nameless slider.
  set_accessibility_label(titles_.empty() ? "" : "Section index");
  SetNeedsDisplay();
}

Rect SectionIndexView::RectForEntry(int index) const {
  if (index < 0 || index >= static_cast<int>(titles_.size())) return {};
  // The range test above also keeps zero titles out of this division. Four titles in a height of
  // 200 give h = 50, so entry 2 spans y 100 to 150.
  const double h = bounds().height() / static_cast<double>(titles_.size());
  return {bounds().MinX(), bounds().MinY() + h * index, bounds().width(), h};
}

int SectionIndexView::EntryAt(Point point) const {
  if (titles_.empty() || bounds().height() <= 0) return -1;
  const double h = bounds().height() / static_cast<double>(titles_.size());
  const int index = static_cast<int>((point.y - bounds().MinY()) / h);
  // Only y counts, and a finger past either end keeps the nearest entry: with h = 50 and four
  // titles, y 120 gives 2, and y 230 gives 4, clamped to 3.
  return std::clamp(index, 0, static_cast<int>(titles_.size()) - 1);
}

void SectionIndexView::ChooseEntry(int index) {
  if (index < 0 || index >= static_cast<int>(titles_.size())) return;
  last_ = index;
  set_accessibility_label(titles_[index] == kSearchEntry ? "Search" : titles_[index]);
  if (on_choose) on_choose(index, titles_[index]);
}

void SectionIndexView::Draw(DrawContext& context, const Rect&) {
  if (tracking_ && tracking_background_color.alpha > 0) context.FillRect(bounds(), tracking_background_color);
  for (int i = 0; i < static_cast<int>(titles_.size()); ++i) {
    const Rect r = RectForEntry(i);
    if (titles_[i] == kSearchEntry) {
      // A lens and its handle.
      const double d = std::min(font.size() * 0.8, r.height() * 0.8);
      const Rect lens{r.MidX() - d / 2, r.MidY() - d / 2, d * 0.72, d * 0.72};
      StrokeStyle stroke;
      stroke.width = 1.5;
      context.StrokePath(Path::Ellipse(lens), tint_color(), stroke);
      Path handle;
      // The corner of the lens's box lies outside the circle; stepping back a tenth of d brings
      // the handle's start onto the ring.
      handle.MoveTo({lens.MaxX() - d * 0.1, lens.MaxY() - d * 0.1});
      handle.LineTo({r.MidX() + d / 2, r.MidY() + d / 2});
      context.StrokePath(handle, tint_color(), stroke);
      continue;
    }
    const double w = font.Width(titles_[i]);
    context.DrawText(titles_[i], {r.MidX() - w / 2, r.MidY() - font.line_height() / 2 + font.ascender()}, font,
                     tint_color());
  }
}

void SectionIndexView::Track(const TouchEvent& event) {
  for (const Touch* touch : event.ChangedTouches()) {
    const int index = EntryAt(touch->LocationIn(this));
    // A finger moving within one entry doesn't run on_choose again.
    if (index != last_ || !tracking_) ChooseEntry(index);
  }
}

void SectionIndexView::TouchesBegan(const TouchEvent& event) {
  // Forgetting the last entry lets a new touch on that same entry choose it again.
  last_ = -1;
  Track(event);
  tracking_ = true;
  SetNeedsDisplay();
}

void SectionIndexView::TouchesMoved(const TouchEvent& event) { Track(event); }

void SectionIndexView::TouchesEnded(const TouchEvent&) {
  tracking_ = false;
  SetNeedsDisplay();
}

void SectionIndexView::TouchesCancelled(const TouchEvent&) {
  tracking_ = false;
  SetNeedsDisplay();
}

// At the last entry this chooses it again; without titles the index is -1, which ChooseEntry
// ignores.
void SectionIndexView::AccessibilityIncrement() { ChooseEntry(std::min(last_ + 1, static_cast<int>(titles_.size()) - 1)); }

void SectionIndexView::AccessibilityDecrement() { ChooseEntry(std::max(last_ - 1, 0)); }

}  // namespace platform::ui
