/*
 * Builds one button per title and keeps at most one of them selected. A tap reaches a button,
 * whose action calls Tapped; that moves the selection, sends kValueChanged and, in a momentary
 * control, clears the selection again. The index in selected_ and the buttons' own selected flags
 * change together in set_selected_segment_index, while Draw paints the highlight and the dividers
 * from the same equal widths that LayoutSubviews uses.
 */
#include "platform/ui/segmented_control.h"

#include "platform/ui/path.h"

namespace platform::ui {

SegmentedControl::SegmentedControl(std::vector<std::string> titles)
    : Control(Rect(0, 0, kSegmentWidth * static_cast<double>(titles.size()), kHeight)) {
  for (std::size_t i = 0; i < titles.size(); ++i) {
    auto button = std::make_shared<Button>();
    button->SetTitle(titles[i]);
    button->SetTitleColor(Color::Gray(0.6), kStateDisabled);
    button->set_accessibility_label(titles[i]);
    // The captured index stays right because segments are added only in this constructor.
    button->AddAction(ControlEvent::kTouchUpInside, [this, i](Control&) { Tapped(i); });
    segments_.push_back(button);
    AddSubview(button);
  }
  set_corner_radius(4);
  set_border_width(1);
  set_border_color(tint_color());
  SetNeedsLayout();
}

std::string SegmentedControl::title_for_segment(std::size_t index) const {
  return index < segments_.size() ? segments_[index]->current_title() : std::string();
}

void SegmentedControl::set_selected_segment_index(int index) {
  // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
  // With two segments, 5 becomes kNoSegment.
  selected_ = index >= 0 && static_cast<std::size_t>(index) < segments_.size() ? index : kNoSegment;
  for (std::size_t i = 0; i < segments_.size(); ++i)
    segments_[i]->set_selected(static_cast<int>(i) == selected_);
  SetNeedsDisplay();
}

bool SegmentedControl::IsEnabledForSegment(std::size_t index) const {
  return index < segments_.size() && segments_[index]->enabled();
}

void SegmentedControl::SetEnabledForSegment(bool enabled, std::size_t index) {
  if (index < segments_.size()) segments_[index]->set_enabled(enabled);
}

Button* SegmentedControl::segment(std::size_t index) const {
  return index < segments_.size() ? segments_[index].get() : nullptr;
}

Size SegmentedControl::SizeThatFits(Size) const {
  double width = 0;
  for (const auto& s : segments_) width = std::max(width, s->SizeThatFits({}).width);
  // The widest segment sets the width of all: two that need 95 and 60 give 190, and none counts
  // for less than kSegmentWidth.
  return {std::max(width, kSegmentWidth) * static_cast<double>(segments_.size()), kHeight};
}

void SegmentedControl::LayoutSubviews() {
  if (segments_.empty()) return;
  const double w = bounds().width() / static_cast<double>(segments_.size());
  for (std::size_t i = 0; i < segments_.size(); ++i)
    segments_[i]->set_frame({w * static_cast<double>(i), 0, w, bounds().height()});
}

void SegmentedControl::Draw(DrawContext& context, const Rect&) {
  const double w = segments_.empty() ? 0 : bounds().width() / static_cast<double>(segments_.size());
  if (selected_ != kNoSegment)
    context.FillRect({w * selected_, 0, w, bounds().height()}, tint_color().WithAlpha(0.2));
  // Starting at 1 draws dividers between segments only; the border already closes the outer edges.
  for (std::size_t i = 1; i < segments_.size(); ++i) {
    Path line;
    line.MoveTo({w * static_cast<double>(i), 0});
    line.LineTo({w * static_cast<double>(i), bounds().height()});
    context.StrokePath(line, tint_color());
  }
}

void SegmentedControl::Tapped(std::size_t index) {
  if (!enabled() || !segments_[index]->enabled()) return;
  // An action may take the control out of its last owner (moving the
  // focus away from the editor that shows it).
  const auto keep = shared_from_this();
  // The selection moves before the actions run, so they read the new index. A tap on the segment
  // already selected sends kValueChanged again.
  set_selected_segment_index(static_cast<int>(index));
  SendActions(ControlEvent::kValueChanged);
  if (momentary_) set_selected_segment_index(kNoSegment);
}

}  // namespace platform::ui
