// The base of the app's navigation controllers: every stack change (set,
// push, pop, pop to a controller, pop to the root) is wrapped in finer
// notifications to the delegate — will and did push, will and did pop for
// each controller leaving, will and did become the top. Nothing is queued:
// each operation goes to the toolkit's navigation controller as it comes.
//
// And a button and a bar that agree on one touch: once a no-slop button has
// won the hit test of an event, a no-slop bar answers the same event (same
// time stamp) with that button instead of testing again.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"

namespace pods {

using platform::ui::NavigationController;
using platform::ui::ViewController;

// The navigation controller's ordinary delegate.
class BBNavigationControllerDelegate {
 public:
  virtual ~BBNavigationControllerDelegate() = default;
};

// The finer notifications; each does nothing unless overridden, so a
// delegate hears only what it implements.
class BBPushPopNotifyingNavigationControllerDelegate : public BBNavigationControllerDelegate {
 public:
  virtual void willPushViewController(NavigationController&, ViewController&, bool animated) {}
  virtual void didPushViewController(NavigationController&, ViewController&, bool animated) {}
  virtual void willPopViewController(NavigationController&, ViewController&, bool animated) {}
  virtual void didPopViewController(NavigationController&, ViewController&, bool animated) {}
  virtual void willBecomeTopViewController(NavigationController&, ViewController&, bool animated) {}
  virtual void didBecomeTopViewController(NavigationController&, ViewController&, bool animated) {}
};

class BBPushPopNotifyingNavigationController : public NavigationController {
 public:
  using NavigationController::NavigationController;

  // Taken once at the start of each operation; notified only when it
  // adopts the finer protocol.
  std::weak_ptr<BBNavigationControllerDelegate> delegate;

  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
  void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
  std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToViewController(ViewController* target, bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);

 protected:
  // The back button's pop is told to the delegate as every other pop is.
  void PopFromBackButton(bool animated) override { popViewControllerAnimated(animated); }

 private:
  std::shared_ptr<BBPushPopNotifyingNavigationControllerDelegate> Notified() const;
};

// The event's time stamp and the view a no-slop button last won it with,
// shared by the process's no-slop buttons and bars.
struct BBNoSlopHitRecord {
  double timestamp = 0;
  std::shared_ptr<platform::ui::View> view;
};
BBNoSlopHitRecord& NoSlopHitRecord();

class BBNoSlopUIButton : public platform::ui::Button {
 public:
  using Button::Button;
  std::string DebugName() const override { return "BBNoSlopUIButton"; }
  // The event's time is the main loop's now (when the window tests it).
  platform::ui::View* HitTest(platform::ui::Point point) override;
  platform::ui::View* HitTestAt(platform::ui::Point point, double timestamp);
};

class BBNoSlopUINavigationBar : public platform::ui::BarView {
 public:
  std::string DebugName() const override { return "BBNoSlopUINavigationBar"; }
  platform::ui::View* HitTest(platform::ui::Point point) override;
  platform::ui::View* HitTestAt(platform::ui::Point point, double timestamp);
};

}  // namespace pods
