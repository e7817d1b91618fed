/*
 * Builds the two spinner overlays and posts their delayed appearance to the main loop. The show
 * calls set sizes and colours at once and queue a task whose id stays in pending_show_; that task
 * later runs showIndicator(), which puts something on screen. Dismissal and destruction cancel a
 * task still waiting, so one that has begun clears the id first. The task holds its controller
 * weakly, so a waiting overlay lives only as long as its owner keeps it.
 */
#include "viewer/ui/pkn_progress_view_controller.h"

#include "platform/ui/gesture_recognizer.h"
#include "pods/building-blocks/ui/extension_api_support.h"
#include "viewer/core/kn_app.h"

namespace folivo {
namespace {

using platform::ui::ActivityIndicator;
using platform::ui::Color;

// Get() is reached only once an application is registered; without one the device counts as no
// tablet and the indicator keeps its size.
bool overlayOnTablet() { return KNApp::IsRegistered() && KNApp::Get().isTablet(); }

// The indicator's look for the backdrop: white on it, large on a tablet.
void styleIndicator(ActivityIndicator& indicator, bool background) {
  if (background) indicator.color = Color::White();
  if (overlayOnTablet()) {
    const float side = PKNProgressViewControllerConstants::largeProgressIndicatorSize();
    // Only the size changes, to 37 by 37 on a tablet. Keeping the origin leaves the small
    // indicator's top-left corner where Make() put it.
    const platform::ui::Point origin = indicator.frame().origin;
    indicator.set_frame({origin.x, origin.y, side, side});
  }
}

}  // namespace

std::shared_ptr<PKNProgressViewController> PKNProgressViewController::initWithController(
    std::weak_ptr<PKNProgressCancelRequestProtocol> owner, std::weak_ptr<platform::ui::View> parent) {
  std::shared_ptr<PKNProgressViewController> controller(new PKNProgressViewController);
  // Loads the view now, so visible() is true on return. It has to come after the shared_ptr
  // exists, because ViewDidLoad() calls shared_from_this().
  controller->view();
  controller->viewController = std::move(owner);
  controller->parentView = std::move(parent);
  return controller;
}

PKNProgressViewController::~PKNProgressViewController() {
  if (pending_show_) platform::dispatch::MainLoop::Main().Cancel(*pending_show_);
}

void PKNProgressViewController::LoadView() {
  // The overlay: a dimmed backdrop with the indicator at its centre.
  auto backdrop = std::make_shared<platform::ui::View>(platform::ui::Rect(0, 0, 320, 480));
  backdrop->set_background_color(Color::Gray(0, 0.4));
  // The middle of the provisional 320 x 480 frame; the show call sets both anew from the parent's
  // bounds.
  indicator_ = std::make_shared<ActivityIndicator>(platform::ui::Point{160, 240});
  indicator_->set_is_accessibility_element(true);
  backdrop->AddSubview(indicator_);
  backdrop->PinEdges();
  progressIndicator = indicator_;
  set_view(backdrop);
}

void PKNProgressViewController::ViewDidLoad() {
  PKNBaseUIViewController::ViewDidLoad();
  if (indicator_ && !indicator_->is_animating()) indicator_->StartAnimating();
  auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
  tap->AddTarget<PKNProgressViewController>(
      std::static_pointer_cast<PKNProgressViewController>(shared_from_this()),
      [](PKNProgressViewController& c, platform::ui::GestureRecognizer&) { c.handleTap(); });
  view()->AddGestureRecognizer(tap);
}

// A tap only informs the owner. The overlay stays up until someone calls dismissProgressView().
void PKNProgressViewController::handleTap() {
  if (const std::shared_ptr<PKNProgressCancelRequestProtocol> owner = viewController.lock()) owner->dismissOnTap();
}

void PKNProgressViewController::showProgressViewShowingBackground(bool background, double delay) {
  const std::shared_ptr<platform::ui::View> parent = parentView.lock();
  if (parent) view()->set_frame(parent->bounds());
  // With a background the colour from LoadView() stays.
  if (!background) view()->set_background_color(Color::Clear());
  if (indicator_) {
    indicator_->set_center({view()->bounds().MidX(), view()->bounds().MidY()});
    styleIndicator(*indicator_, background);
  }
  // A strong pointer in the task would keep a dropped overlay alive until the delay ran out.
  const std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
  pending_show_ = platform::dispatch::MainLoop::Main().PostAfter(
      delay,
      [weak] {
        if (const auto self = std::static_pointer_cast<PKNProgressViewController>(weak.lock())) {
          // The task is running, so its id is spent; a later dismissal must not cancel it.
          self->pending_show_.reset();
          self->showIndicator();
        }
      },
      "progress overlay");
}

void PKNProgressViewController::showIndicator() {
  const std::shared_ptr<platform::ui::View> parent = parentView.lock();
  // The parent is held weakly and may have gone during the delay; then nothing shows.
  if (!parent) return;
  // The parent may have changed size meanwhile.
  view()->set_frame(parent->bounds());
  parent->AddSubview(view()->shared_from_this());
}

// Works the same in the waiting and the shown state: the owner gets stop() even if the overlay had
// not yet appeared.
void PKNProgressViewController::dismissProgressView() {
  if (pending_show_) platform::dispatch::MainLoop::Main().Cancel(*pending_show_);
  pending_show_.reset();
  if (indicator_) indicator_->StopAnimating();
  if (const std::shared_ptr<PKNProgressCancelRequestProtocol> owner = viewController.lock()) owner->stop();
  indicator_.reset();
  // Reset by hand because the backdrop still holds the indicator as a subview: the weak pointer
  // would not expire yet, and visible() would stay true.
  progressIndicator.reset();
  view()->RemoveFromSuperview();
}

std::shared_ptr<PVProgressNoCancelViewController> PVProgressNoCancelViewController::Make() {
  std::shared_ptr<PVProgressNoCancelViewController> controller(new PVProgressNoCancelViewController);
  // A grey indicator of side 25, its top-left corner at the root view's centre.
  platform::ui::Rect frame(0, 0, 25, 25);
  // A root view of 400 x 300 gives the origin (200, 150). Without a root controller the origin
  // stays (0, 0).
  if (platform::ui::ViewController* root = pods::BBExtensionAPIOnlySupport::shared().rootViewController()) {
    const platform::ui::Rect bounds = root->view()->bounds();
    frame.origin = {bounds.size.width / 2, bounds.size.height / 2};
  }
  controller->progressIndicator = std::make_shared<ActivityIndicator>();
  controller->progressIndicator->set_frame(frame);
  controller->progressIndicator->StartAnimating();
  // The indicator starts out in the controller's own view and moves to the root view in
  // showIndicator().
  controller->view()->AddSubview(controller->progressIndicator);
  return controller;
}

PVProgressNoCancelViewController::~PVProgressNoCancelViewController() {
  if (pending_show_) platform::dispatch::MainLoop::Main().Cancel(*pending_show_);
}

void PVProgressNoCancelViewController::ViewDidLoad() {
  PKNBaseUIViewController::ViewDidLoad();
  if (progressIndicator && !progressIndicator->is_animating()) progressIndicator->StartAnimating();
}

// The controller's view is sized and coloured here but not added to the root view, so on screen
// the background flag shows only in the indicator's colour.
void PVProgressNoCancelViewController::showProgressViewShowingBackground(bool background, double delay) {
  if (platform::ui::ViewController* root = pods::BBExtensionAPIOnlySupport::shared().rootViewController())
    view()->set_frame(root->view()->bounds());
  if (!background) view()->set_background_color(Color::Clear());
  if (progressIndicator) styleIndicator(*progressIndicator, background);
  const std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
  pending_show_ = platform::dispatch::MainLoop::Main().PostAfter(
      delay,
      [weak] {
        if (const auto self = std::static_pointer_cast<PVProgressNoCancelViewController>(weak.lock())) {
          self->pending_show_.reset();
          self->showIndicator();
        }
      },
      "progress indicator");
}

void PVProgressNoCancelViewController::showIndicator() {
  platform::ui::ViewController* root = pods::BBExtensionAPIOnlySupport::shared().rootViewController();
  // Once dismissed, progressIndicator is null and a direct call adds nothing.
  if (root && progressIndicator) root->view()->AddSubview(progressIndicator);
}

void PVProgressNoCancelViewController::dismissProgressView() {
  if (pending_show_) platform::dispatch::MainLoop::Main().Cancel(*pending_show_);
  pending_show_.reset();
  if (progressIndicator) {
    progressIndicator->StopAnimating();
    // The indicator may sit in the root view by now, so taking the controller's view away would
    // not remove it.
    progressIndicator->RemoveFromSuperview();
  }
  progressIndicator.reset();
  view()->RemoveFromSuperview();
}

}  // namespace folivo
