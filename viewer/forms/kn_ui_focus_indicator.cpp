/*
 * Draws a rectangle around a field view and keeps it aligned by observing that view's geometry.
 * The factory puts the indicator among the field view's siblings and starts observing; detach()
 * undoes both, and the destructor calls it too.
 */
#include "viewer/forms/kn_ui_focus_indicator.h"

#include "platform/ui/path.h"
#include "pods/building-blocks/invariant.h"

std::shared_ptr<KNUIFocusIndicator> KNUIFocusIndicator::initWithFieldView(
    const std::shared_ptr<platform::ui::View>& fieldView, bool required) {
  pods::CheckInvariant(fieldView != nullptr, "a focus indicator surrounds a field view");
  pods::CheckInvariant(fieldView->superview() != nullptr, "a focus indicator's field view is in a superview");
  std::shared_ptr<KNUIFocusIndicator> indicator(new KNUIFocusIndicator);
  indicator->set_frame(frameFromFieldViewFrame(fieldView->frame()));
  // A strong reference: a field view that also holds its indicator forms a cycle with it until
  // detach() lets go.
  indicator->field_view_ = fieldView;
  indicator->set_user_interaction_enabled(false);
  indicator->frame_color_ = required ? KNUIFocusIndicatorConstants::requiredColor()
                                     : KNUIFocusIndicatorConstants::optionalColor();
  // A move changes the centre, a resize the bounds: both move the frame.
  indicator->frame_key_path_observer_ = indicator->observers_.addTo(
      *fieldView, {"frame", "center", "bounds"}, pods::kBBObservingNone, nullptr,
      [weak = std::weak_ptr<KNUIFocusIndicator>(indicator)](const std::string&, const void*,
                                                           const pods::BBKeyValueChange&, void*) {
        // The callback holds the indicator weakly, so observing does not keep it alive.
        auto self = weak.lock();
        if (!self || !self->field_view_) return;
        self->set_frame(frameFromFieldViewFrame(self->field_view_->frame()));
        self->SetNeedsDisplay();
      });
  fieldView->superview()->AddSubview(indicator);
  return indicator;
}

KNUIFocusIndicator::~KNUIFocusIndicator() { detach(); }

platform::ui::Rect KNUIFocusIndicator::frameFromFieldViewFrame(const platform::ui::Rect& frame) {
  // A negative inset grows the rectangle: (50, 60, 80, 30) becomes (49, 59, 82, 32).
  return frame.Inset(-1, -1);
}

void KNUIFocusIndicator::detach() {
  // Each step tests its own state, so the destructor's call after an explicit detach() changes
  // nothing.
  if (superview()) RemoveFromSuperview();
  if (auto observer = frame_key_path_observer_.lock()) observer->remove();
  frame_key_path_observer_.reset();
  field_view_.reset();
}

void KNUIFocusIndicator::Draw(platform::ui::DrawContext& context, const platform::ui::Rect&) {
  platform::ui::StrokeStyle style;
  style.width = 2;
  // A stroke is centred on its path, so the inset of 1 keeps both halves of the line inside the
  // bounds.
  context.StrokePath(platform::ui::Path::Rectangle(bounds().Inset(1, 1)), frame_color_, style);
}
