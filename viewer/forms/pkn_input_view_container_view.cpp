/*
 * Builds the container and keeps its frame and overlay in step with the screen. The factory sizes
 * the view, lays the overlay over its bounds and then subscribes to the orientation notice.
 * Creation and each later turn both go through frameForOrientation and imageForOrientation, so
 * they cannot disagree. The overlay view exists only when images were given, and the other methods
 * test that pointer instead of the images.
 */
#include "viewer/forms/pkn_input_view_container_view.h"

#include <algorithm>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/invariant.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "viewer/core/kn_app.h"

std::shared_ptr<PKNInputViewContainerView> PKNInputViewContainerView::initWithOverlayPortraitImage(
    std::optional<platform::ui::Image> portrait, std::optional<platform::ui::Image> landscape) {
  // Once this holds, testing the portrait image alone tells whether there is an overlay at all.
  pods::CheckInvariant(portrait.has_value() == landscape.has_value(),
                       "an input view container has both overlay images or neither");
  // The constructor is private, so std::make_shared cannot reach it.
  std::shared_ptr<PKNInputViewContainerView> container(new PKNInputViewContainerView);
  container->set_frame(container->frameForOrientation(pods::screenOrientation()));
  container->overlay_image_portrait_ = std::move(portrait);
  container->overlay_image_landscape_ = std::move(landscape);
  if (container->overlay_image_portrait_) {
    container->overlay_image_view_ = std::make_shared<platform::ui::ImageView>(
        container->bounds(), container->imageForOrientation(pods::screenOrientation()).value_or(platform::ui::Image()));
    container->overlay_image_view_->set_content_mode(platform::ui::ContentMode::kScaleToFill);
    // The overlay lies above the picker and would otherwise take the touches meant for it.
    container->overlay_image_view_->set_user_interaction_enabled(false);
    container->AddSubview(container->overlay_image_view_);
    container->overlay_image_view_->PinEdges();
  }
  // The notice of a turn carries the previous orientation; the screen has
  // the new one.
  container->orientation_ = platform::dispatch::NotificationCenter::Default().AddObserver(
      platform::ui::kDidChangeStatusBarOrientationNotification, nullptr, nullptr,
      [weak = std::weak_ptr<PKNInputViewContainerView>(container)](const platform::dispatch::Notification&) {
        // The container owns this observation, so capturing a shared pointer to itself would form
        // a cycle and keep it alive for good.
        if (auto self = weak.lock()) self->handleOrientationChange();
      });
  return container;
}

// Taking the minimum and maximum makes the answer independent of how the screen is turned: 667 x
// 375 and 375 x 667 both give 375 x 667.
platform::ui::Size PKNInputViewContainerView::screenSizeForPortrait() {
  const platform::ui::Rect b = platform::ui::Screen::Main().bounds();
  return {std::min(b.width(), b.height()), std::max(b.width(), b.height())};
}

// With a 375 x 667 screen, orientation 3 gives 667 x 162 on a phone and 667 x 216 on a tablet. The
// origin is carried over, so a turn resizes the view without moving it.
platform::ui::Rect PKNInputViewContainerView::frameForOrientation(int orientation) const {
  const platform::ui::Size screen = screenSizeForPortrait();
  const bool portrait = orientation == 1 || orientation == 2;
  // With no application registered the device counts as a phone; the order matters, as Get() is
  // reached only after the check.
  const bool tablet = folivo::KNApp::IsRegistered() && folivo::KNApp::Get().isTablet();
  const platform::ui::Point origin = frame().origin;
  if (portrait) return {origin.x, origin.y, screen.width, kPortraitHeight};
  return {origin.x, origin.y, screen.height, tablet ? kPortraitHeight : kPhoneLandscapeHeight};
}

std::optional<platform::ui::Image> PKNInputViewContainerView::imageForOrientation(int orientation) const {
  return orientation == 1 || orientation == 2 ? overlay_image_portrait_ : overlay_image_landscape_;
}

void PKNInputViewContainerView::handleOrientationChange() {
  const int orientation = pods::screenOrientation();
  set_frame(frameForOrientation(orientation));
  if (overlay_image_view_) overlay_image_view_->set_image(imageForOrientation(orientation).value_or(platform::ui::Image()));
}

// The overlay's pointer is set before it is added, so its own arrival is recognised and skipped
// here.
void PKNInputViewContainerView::DidAddSubview(platform::ui::View* subview) {
  View::DidAddSubview(subview);
  if (overlay_image_view_ && subview != overlay_image_view_.get()) BringSubviewToFront(overlay_image_view_.get());
}
