// The navigation controller of tool screens: only screens that answer the
// tool protocol go on its stack, it offers one stable top bar area showing
// the top bar of whichever screen is on top (swapped at once, without
// animation, on every push, pop and replacement), and it hands the
// questions about the switcher and about tool choices to that top screen.
// The document viewer and the file browser build on it.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/ui/view.h"
#include "pods/building-blocks/ui/navigation_base.h"

namespace app {

class KNToolsAwareNavigationController : public pods::BBPushPopNotifyingNavigationController,
                                         public virtual KNToolsAwareProtocol {
 public:
  // With a root, the root's top bar is in place at once.
  explicit KNToolsAwareNavigationController(std::shared_ptr<platform::ui::ViewController> root = nullptr);
  ~KNToolsAwareNavigationController() override;

  // A controller that does not answer the tool protocol (or none) is
  // ignored without a message.
  void pushViewController(std::shared_ptr<platform::ui::ViewController> controller, bool animated);
  // Also swaps the bar for an empty stack (the area is left empty).
  void setViewControllers(std::vector<std::shared_ptr<platform::ui::ViewController>> controllers, bool animated);
  // A screen pushed on, or the top one popped off, a navigation controller
  // that may be a tool stack: there the top bar follows (a plain push
  // would leave the screen below's bar, and its Back, over the new one).
  static void pushOn(platform::ui::NavigationController& navigation,
                     std::shared_ptr<platform::ui::ViewController> controller, bool animated);
  static std::shared_ptr<platform::ui::ViewController> popOn(platform::ui::NavigationController& navigation,
                                                             bool animated);

  // Subclasses add to these after calling them here.
  virtual void willBecomeTopViewController(platform::ui::ViewController* incoming, bool animated);
  virtual void didBecomeTopViewController(platform::ui::ViewController* incoming, bool animated) {}

  // The tool protocol, answered for the stack.
  std::shared_ptr<platform::ui::View> topBarView() override { return top_bar_view_; }
  void willShowToolSwitcher() override;
  bool canChooseTool(const KNTool& tool, std::optional<platform::Error>* error) override;
  void chooseTool(const KNTool& tool) override;
  bool shouldPreventShowingToolSwitcher() override;

 private:
  class SelfDelegate;
  // The top controller's side of the protocol; a controller on the stack
  // that does not answer it is a broken invariant.
  KNToolsAwareProtocol* TopTool() const;

  std::shared_ptr<platform::ui::View> top_bar_view_;
  std::shared_ptr<SelfDelegate> self_delegate_;
};

}  // namespace app
