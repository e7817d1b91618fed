// Progress overlays: a spinning indicator over the screen that started a
// long operation, shown only once a delay has passed, so that an operation
// over by then never shows one.
//
// PKNProgressViewController covers a parent view with its own view (a
// dimmed backdrop, when asked, holding the indicator), hands taps on it to
// its owner and tells the owner to stop when it is dismissed.
// PVProgressNoCancelViewController puts only a small indicator on the
// app's root view, its top-left corner at the view's centre; it has no
// cancel and takes no taps.
//
// Each goes created, waiting (after show...AfterDelay), shown, dismissed;
// a dismissal while waiting skips the shown state. The owner keeps the
// controller, which holds its owner and parent weakly; one operation, one
// controller. Main loop only.
#pragma once

#include <memory>
#include <optional>

#include "platform/dispatch/main_loop.h"
#include "platform/ui/activity_indicator.h"
#include "viewer/ui/pkn_base_ui.h"

namespace folivo {

// What the owner of an overlay may answer; both do nothing unless it does.
class PKNProgressCancelRequestProtocol {
 public:
  virtual ~PKNProgressCancelRequestProtocol() = default;
  // The overlay was dismissed: the operation it stood for stops.
  virtual void stop() {}
  // A tap on the overlay.
  virtual void dismissOnTap() {}
};

class PKNProgressViewControllerConstants {
 public:
  // The indicator's side on a tablet, in points.
  static float largeProgressIndicatorSize() { return 37; }
};

class PKNProgressViewController : public PKNBaseUIViewController {
 public:
  // Make loads the view (the backdrop and its indicator).
  static std::shared_ptr<PKNProgressViewController> initWithController(
      std::weak_ptr<PKNProgressCancelRequestProtocol> owner, std::weak_ptr<platform::ui::View> parent);
  ~PKNProgressViewController() override;

  std::weak_ptr<PKNProgressCancelRequestProtocol> viewController;
  std::weak_ptr<platform::ui::View> parentView;
  std::weak_ptr<platform::ui::ActivityIndicator> progressIndicator;
  // From loading until dismissal.
  bool visible() const { return !progressIndicator.expired(); }

  void LoadView() override;
  void ViewDidLoad() override;
  void handleTap();
  // The backdrop shown or clear; the indicator added after delay seconds
  // (0: on the main loop's next pass).
  void showProgressViewShowingBackground(bool background, double delay);
  void showIndicator();
  void dismissProgressView();

 private:
  PKNProgressViewController() = default;
  // The view keeps the indicator; progressIndicator only points at it.
  std::shared_ptr<platform::ui::ActivityIndicator> indicator_;
  std::optional<platform::dispatch::MainLoop::TaskId> pending_show_;
};

class PVProgressNoCancelViewController : public PKNBaseUIViewController {
 public:
  static std::shared_ptr<PVProgressNoCancelViewController> Make();
  ~PVProgressNoCancelViewController() override;

  std::shared_ptr<platform::ui::ActivityIndicator> progressIndicator;

  void ViewDidLoad() override;
  void showProgressViewShowingBackground(bool background, double delay);
  // Adds the indicator (not the controller's view) to the root view;
  // nothing without a root controller.
  void showIndicator();
  void dismissProgressView();

 private:
  PVProgressNoCancelViewController() = default;
  std::optional<platform::dispatch::MainLoop::TaskId> pending_show_;
};

}  // namespace folivo
