// The base classes of the viewer's transient screens and their dismissal
// rules. Two application-wide notices ask every transient element to go:
// force-dismiss-popovers and force-dismiss-modals. One base action sheet
// and one base popover are recorded as visible; presenting another first
// force-dismisses the popovers. A popover keeps itself alive while shown
// and routes its delegate through a proxy, so that a dismissal in code is
// reported like a user's. Sheets and popovers may go when the device turns
// between portrait and landscape.
//
// Two process-wide gates are held by objects while they are on screen:
// PKNPreventExternalOpen (files handed over by other apps wait) and
// PKNPreventToolSwitcher (no tool switcher). A base action sheet holds the
// first from its presentation until it is gone, whichever way it went (a
// button, a cancel, a dismissal by the app) or when it is destroyed, so no
// gate stays held for the rest of the run.
//
// Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/view_controller.h"

namespace folivo {

class UIApplicationConstants {
 public:
  static std::string notificationForceDismissPopovers() { return "UIApplicationConstants.notificationForceDismissPopovers"; }
  static std::string notificationForceDismissModals() { return "UIApplicationConstants.notificationForceDismissModals"; }
  static std::string notificationRePresentVisiblePopover() {
    return "UIApplicationConstants.notificationRePresentVisiblePopover";
  }
};

// Posts the two force-dismiss notices.
struct UIApplicationKNUtils {
  static void forceDismissPopovers();
  static void forceDismissModals();
};

// A gate: a set of objects, each at most once, kept alive while held.
class PKNPreventGate {
 public:
  explicit PKNPreventGate(std::string class_name) : class_name_(std::move(class_name)) {}
  // Null is ignored; an object already held changes nothing.
  void beginFor(const std::shared_ptr<const void>& object);
  // Null or an object not held changes nothing.
  void endFor(const void* object);
  bool isPrevented() const { return !holders_.empty(); }
  bool holds(const void* object) const;
  std::size_t count() const { return holders_.size(); }
  // Begin and end notices (the tool switcher's gate); the end notice
  // alone (the external-open gate, whose kept request waits for it).
  bool announces = false;
  bool announces_end = false;
  // The notices' names: the class, a full stop and the stem with "Begin"
  // or "End".
  std::string notice_stem = "notificationPreventToolSwitcher";
  std::string notificationBegin() const { return class_name_ + "." + notice_stem + "Begin"; }
  std::string notificationEnd() const { return class_name_ + "." + notice_stem + "End"; }

 private:
  struct ByIdentity {
    bool operator()(const std::shared_ptr<const void>& a, const std::shared_ptr<const void>& b) const {
      return a.get() < b.get();
    }
  };
  std::string class_name_;
  std::set<std::shared_ptr<const void>, ByIdentity> holders_;
};

struct PKNPreventExternalOpen {
  static PKNPreventGate& preventingObjects();
  static void beginFor(const std::shared_ptr<const void>& object) { preventingObjects().beginFor(object); }
  static void endFor(const void* object) { preventingObjects().endFor(object); }
  static bool isPrevented() { return preventingObjects().isPrevented(); }
  static std::string notificationPreventExternalOpenEnd() { return preventingObjects().notificationEnd(); }
};

struct PKNPreventToolSwitcher {
  static PKNPreventGate& preventingObjects();
  static void beginFor(const std::shared_ptr<const void>& object) { preventingObjects().beginFor(object); }
  static void endFor(const void* object) { preventingObjects().endFor(object); }
  static bool isPrevented() { return preventingObjects().isPrevented(); }
  static std::string notificationPreventToolSwitcherBegin() { return preventingObjects().notificationBegin(); }
  static std::string notificationPreventToolSwitcherEnd() { return preventingObjects().notificationEnd(); }
};

// Whether a turn from one orientation to another changes between portrait
// and landscape (a half turn does not).
bool isEffectiveOrientationChange(platform::ui::Orientation from, platform::ui::Orientation to);

// An action sheet (the toolkit's alert controller in its sheet style).
class PKNBaseUIActionSheet : public std::enable_shared_from_this<PKNBaseUIActionSheet> {
 public:
  // Observes the notices (on a tablet the turns and force-dismiss-popovers
  // too).
  static std::shared_ptr<PKNBaseUIActionSheet> Make(std::string title);
  ~PKNBaseUIActionSheet();

  static std::shared_ptr<PKNBaseUIActionSheet> visibleActionSheet();
  // The visible sheet with its cancel button, unless it ignores this.
  static void dismissVisibleActionSheet();

  bool ignoreDismissVisibleActionSheet = false;
  bool suppressClearingPresentedInfoOnDismiss = false;
  // 0 stay when the device turns; 1 go (without animation).
  std::uint64_t orientationChangeBehavior = 0;

  // The buttons; the handler hears the chosen index.
  void addButton(std::string title, platform::ui::AlertAction::Style style = platform::ui::AlertAction::Style::kDefault);
  std::function<void(std::int64_t index)> onClickedButton;
  std::int64_t cancelButtonIndex() const;
  const std::shared_ptr<platform::ui::AlertController>& alert() const { return alert_; }

  // Presents over the controller (from the rectangle of the view when
  // given): force-dismisses the popovers, records the sheet as visible and
  // holds the external-open gate.
  void showFromRect(platform::ui::ViewController& presenter, const std::shared_ptr<platform::ui::View>& view,
                    const platform::ui::Rect& rect);
  void showInView(platform::ui::ViewController& presenter);
  void prepForPresent();
  void dismissWithClickedButtonIndex(std::int64_t index, bool animated);
  void dismissWithoutClearingPresentedInfo();
  void didChangeOrientation(platform::ui::Orientation from, platform::ui::Orientation to);
  void forceDismiss() { dismissVisibleActionSheet(); }
  // Every way the sheet went ends here: the gate is given back and the
  // record cleared (unless suppressed).
  void didDismiss();
  bool isVisible() const { return shown_; }

 private:
  PKNBaseUIActionSheet() = default;
  void present(platform::ui::ViewController& presenter);

  std::shared_ptr<platform::ui::AlertController> alert_;
  std::vector<std::pair<std::string, platform::ui::AlertAction::Style>> buttons_;
  bool shown_ = false;
  bool dismissing_ = false;
  std::vector<platform::dispatch::Observation> observations_;
};

class PKNBaseUIPopoverController;

// Told of the popover's dismissal (and asked before a tap outside dismisses
// it).
class PKNPopoverControllerDelegate {
 public:
  virtual ~PKNPopoverControllerDelegate() = default;
  virtual bool popoverControllerShouldDismissPopover(PKNBaseUIPopoverController&) { return true; }
  virtual void popoverControllerDidDismissPopover(PKNBaseUIPopoverController&) {}
};

// Installed as the toolkit's popover delegate: reports to the delegate the
// popover's owner set.
class PKNBaseUIPopoverControllerProxyDelegate final : public platform::ui::PopoverPresentationController::Delegate {
 public:
  explicit PKNBaseUIPopoverControllerProxyDelegate(PKNBaseUIPopoverController& popover) : popover_(popover) {}
  bool ShouldDismissPopover(platform::ui::PopoverPresentationController&) override;
  void DidDismissPopover(platform::ui::PopoverPresentationController&) override;
  void popoverControllerDidDismissPopover(PKNBaseUIPopoverController& popover);
  std::weak_ptr<PKNPopoverControllerDelegate> proxiedDelegate;

 private:
  PKNBaseUIPopoverController& popover_;
};

class PKNBaseUIPopoverController : public std::enable_shared_from_this<PKNBaseUIPopoverController> {
 public:
  // Keeps itself alive until it is dismissed.
  static std::shared_ptr<PKNBaseUIPopoverController> Make(std::shared_ptr<platform::ui::ViewController> content);
  ~PKNBaseUIPopoverController();

  static std::shared_ptr<PKNBaseUIPopoverController> visiblePopover();
  static void dismissVisiblePopover();

  bool ignoreDismissVisiblePopover = false;
  std::uint64_t orientationChangeBehavior = 0;
  const std::shared_ptr<platform::ui::ViewController>& contentViewController() const { return content_; }
  void setContentViewController(std::shared_ptr<platform::ui::ViewController> content);
  // Stored as the proxy's delegate.
  void setDelegate(std::weak_ptr<PKNPopoverControllerDelegate> delegate) { proxy_->proxiedDelegate = std::move(delegate); }
  void presentPopoverFromRect(const platform::ui::Rect& rect, const std::shared_ptr<platform::ui::View>& view,
                              int arrow_directions, bool animated);
  void prepForPresent();
  void dismissPopoverAnimated(bool animated);
  void didChangeOrientation(platform::ui::Orientation from, platform::ui::Orientation to);
  void forceDismiss() { dismissVisiblePopover(); }
  bool isPopoverVisible() const;
  // Whether the popover holds itself alive.
  bool retainsItself() const { return selfRetain_ != nullptr; }

 private:
  friend class PKNBaseUIPopoverControllerProxyDelegate;
  PKNBaseUIPopoverController() = default;

  std::shared_ptr<platform::ui::ViewController> content_;
  std::shared_ptr<PKNBaseUIPopoverController> selfRetain_;
  std::shared_ptr<PKNBaseUIPopoverControllerProxyDelegate> proxy_;
  std::vector<platform::dispatch::Observation> observations_;
};

// The popover a controller is shown in (its own, else its parent's, up the
// chain); null at the top.
std::shared_ptr<PKNBaseUIPopoverController> popoverAncestor(const platform::ui::ViewController& controller);
void setPopoverAncestor(const platform::ui::ViewController& controller,
                        const std::shared_ptr<PKNBaseUIPopoverController>& popover);

// Controllers that go on force-dismiss-modals when they ask to.
class PKNBaseUIViewController : public platform::ui::ViewController {
 public:
  void ViewDidLoad() override;
  virtual void forceDismiss();
  bool dismissOnForceDismissUIElement = false;

 private:
  platform::dispatch::Observation force_dismiss_;
};

class PKNBaseUINavigationController : public platform::ui::NavigationController {
 public:
  using NavigationController::NavigationController;
  void ViewDidLoad() override;
  virtual void forceDismiss();
  bool dismissOnForceDismissUIElement = false;

 private:
  platform::dispatch::Observation force_dismiss_;
};

}  // namespace folivo
