/*
 * Runs a navigation stack of tool screens and keeps the top screen's bar in one shared slot.
 * Before the top changes, the base's notice comes through SelfDelegate to
 * willBecomeTopViewController, which swaps the old screen's bar for the new one's. Questions about
 * tools go to whichever screen is on top. This relies on each screen on the stack answering
 * KNToolsAwareProtocol, which the typed push and the constructor check before adding one.
 */
#include "app/tools/kn_tools_aware_navigation_controller.h"

#include "pods/building-blocks/invariant.h"

namespace app {

namespace {

// Null in gives null out, which callers read as an empty stack. A screen without the protocol
// breaks the stack's rule and is reported as an invariant failure.
KNToolsAwareProtocol* ToolSide(platform::ui::ViewController* controller) {
  if (!controller) return nullptr;
  auto* tool = dynamic_cast<KNToolsAwareProtocol*>(controller);
  pods::CheckInvariant(tool != nullptr, "a screen on a tool stack does not answer the tool protocol");
  return tool;
}

}  // namespace

// The base tells its delegate; this controller is its own, through this
// forwarder (the delegate is held weakly, so the controller keeps it).
class KNToolsAwareNavigationController::SelfDelegate final
    : public pods::BBPushPopNotifyingNavigationControllerDelegate {
 public:
  explicit SelfDelegate(KNToolsAwareNavigationController* owner) : owner_(owner) {}
  void willBecomeTopViewController(pods::NavigationController&, pods::ViewController& controller,
                                   bool animated) override {
    owner_->willBecomeTopViewController(&controller, animated);
  }
  void didBecomeTopViewController(pods::NavigationController&, pods::ViewController& controller,
                                  bool animated) override {
    owner_->didBecomeTopViewController(&controller, animated);
  }

 private:
  // A plain pointer, because the owner holds this object; a shared one would make a cycle and
  // neither would be freed.
  KNToolsAwareNavigationController* owner_;
};

namespace {

// The top bar's place: the screen's bar fills it at every width the window
// gives it, not only the width it had when the screen came.
class TopBarSlot final : public platform::ui::View {
 public:
  void LayoutSubviews() override {
    for (const auto& bar : subviews()) bar->set_frame(bounds());
  }
};

}  // namespace

// The base starts with no root, so that the slot and the delegate are in place before any screen
// arrives. A root that is null or not a tool screen leaves the stack empty.
KNToolsAwareNavigationController::KNToolsAwareNavigationController(std::shared_ptr<platform::ui::ViewController> root)
    : BBPushPopNotifyingNavigationController(nullptr),
      top_bar_view_(std::make_shared<TopBarSlot>()),
      self_delegate_(std::make_shared<SelfDelegate>(this)) {
  delegate = self_delegate_;
  if (root && dynamic_cast<KNToolsAwareProtocol*>(root.get())) {
    // Called while the stack is still empty, so there is no old bar and the root's bar goes
    // straight into the slot.
    willBecomeTopViewController(root.get(), false);
    Push(root, false);
  }
}

KNToolsAwareNavigationController::~KNToolsAwareNavigationController() = default;

void KNToolsAwareNavigationController::pushViewController(std::shared_ptr<platform::ui::ViewController> controller,
                                                          bool animated) {
  // Other screens are dropped without an error, which keeps ToolSide's check true for screens
  // pushed this way.
  if (!controller || !dynamic_cast<KNToolsAwareProtocol*>(controller.get())) return;
  BBPushPopNotifyingNavigationController::pushViewController(std::move(controller), animated);
}

void KNToolsAwareNavigationController::pushOn(platform::ui::NavigationController& navigation,
                                              std::shared_ptr<platform::ui::ViewController> controller,
                                              bool animated) {
  // Callers hold the toolkit's general type, so the kind of stack is found at run time. The typed
  // push is used only when both stack and screen are tool-aware; otherwise the toolkit's own Push
  // runs.
  auto* tools = dynamic_cast<KNToolsAwareNavigationController*>(&navigation);
  if (tools && dynamic_cast<KNToolsAwareProtocol*>(controller.get()))
    tools->pushViewController(std::move(controller), animated);
  else
    navigation.Push(std::move(controller), animated);
}

std::shared_ptr<platform::ui::ViewController> KNToolsAwareNavigationController::popOn(
    platform::ui::NavigationController& navigation, bool animated) {
  if (auto* tools = dynamic_cast<KNToolsAwareNavigationController*>(&navigation))
    return tools->popViewControllerAnimated(animated);
  return navigation.Pop(animated);
}

void KNToolsAwareNavigationController::setViewControllers(
    std::vector<std::shared_ptr<platform::ui::ViewController>> controllers, bool animated) {
  // The base tells nobody about an empty stack; its bar still goes.
  if (controllers.empty()) willBecomeTopViewController(nullptr, animated);
  // Comes after the notice above, which still needs the old top screen to find the bar it removes.
  BBPushPopNotifyingNavigationController::setViewControllers(std::move(controllers), animated);
}

void KNToolsAwareNavigationController::willBecomeTopViewController(platform::ui::ViewController* incoming, bool) {
  // Read from the stack, so this must run before the change; afterwards the incoming screen would
  // be found as the current one.
  KNToolsAwareProtocol* current = TopTool();
  KNToolsAwareProtocol* next = ToolSide(incoming);
  const std::shared_ptr<platform::ui::View> old_bar = current ? current->topBarView() : nullptr;
  const std::shared_ptr<platform::ui::View> new_bar = next ? next->topBarView() : nullptr;
  // Two screens may share one bar. If it is already in place it is left alone; if it has no
  // superview, the code below adds it to the slot.
  if (new_bar == old_bar && old_bar && old_bar->superview()) return;
  // Sized now so that it fits before the next layout pass, after which TopBarSlot keeps it in
  // step.
  if (new_bar) new_bar->set_frame(top_bar_view_->bounds());
  // At once, without animation: the old bar leaves, the new takes its place.
  if (old_bar && old_bar->superview()) {
    // Read before the removal, which clears it. The new bar goes wherever the old one really was,
    // even if that is not the slot.
    platform::ui::View* holder = old_bar->superview();
    old_bar->RemoveFromSuperview();
    if (new_bar) holder->AddSubview(new_bar);
  } else if (new_bar) {
    top_bar_view_->AddSubview(new_bar);
  }
}

KNToolsAwareProtocol* KNToolsAwareNavigationController::TopTool() const { return ToolSide(top_view_controller()); }

void KNToolsAwareNavigationController::willShowToolSwitcher() {
  if (auto* top = TopTool()) top->willShowToolSwitcher();
}

bool KNToolsAwareNavigationController::canChooseTool(const KNTool& tool, std::optional<platform::Error>* error) {
  auto* top = TopTool();
  // With an empty stack no tool can be chosen, and the error is left untouched.
  return top ? top->canChooseTool(tool, error) : false;
}

void KNToolsAwareNavigationController::chooseTool(const KNTool& tool) {
  if (auto* top = TopTool()) top->chooseTool(tool);
}

bool KNToolsAwareNavigationController::shouldPreventShowingToolSwitcher() {
  auto* top = TopTool();
  // An empty stack has no reason to hold the switcher back.
  return top ? top->shouldPreventShowingToolSwitcher() : false;
}

}  // namespace app
