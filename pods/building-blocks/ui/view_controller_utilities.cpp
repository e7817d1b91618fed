#include "pods/building-blocks/ui/view_controller_utilities.h"

#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <typeinfo>

#include "platform/dispatch/observation.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/popover_presentation_controller.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "pods/building-blocks/ui/extension_api_support.h"

namespace pods {

namespace ui = platform::ui;

void addChildViewAndController(ViewController& parent, const std::shared_ptr<ViewController>& child) {
  addChildViewAndController(parent, child, *parent.view());
}

void addChildViewAndController(ViewController& parent, const std::shared_ptr<ViewController>& child,
                               ui::View& parent_view) {
  addChildViewAndController(parent, child, parent_view, parent_view.bounds());
}

void addChildViewAndController(ViewController& parent, const std::shared_ptr<ViewController>& child,
                               ui::View& parent_view, const ui::Rect& frame) {
  parent.AddChild(child);
  child->view()->set_frame(frame);
  parent_view.AddSubview(child->shared_view());
  child->DidMoveToParent(&parent);
}

void removeViewAndControllerFromParent(ViewController& child) {
  child.WillMoveToParent(nullptr);
  if (child.is_view_loaded()) child.view()->RemoveFromSuperview();
  child.RemoveFromParent();
}

std::vector<ViewController*> controllerAncestry(ViewController& controller) {
  std::vector<ViewController*> ancestry{&controller};
  for (ViewController* c = controller.presenting_view_controller(); c; c = c->presenting_view_controller())
    ancestry.insert(ancestry.begin(), c);
  return ancestry;
}

bool canBeParent(const ViewController& controller) {
  if (dynamic_cast<const ui::AlertController*>(&controller)) return false;
  return controller.modal_presentation_style != ui::PresentationStyle::kPopover;
}

ViewController* frontmostPresentedViewControllerMustSupportParenting(bool must_support_parenting) {
  ViewController* current = BBExtensionAPIOnlySupport::shared().rootViewController();
  while (current) {
    ViewController* candidate = current->presented_view_controller();
    if (!candidate || candidate->is_being_dismissed()) break;
    if (must_support_parenting && !canBeParent(*candidate)) break;
    current = candidate;
  }
  return current;
}

ViewController* frontmostPresentedViewController() { return frontmostPresentedViewControllerMustSupportParenting(false); }

ViewController* frontmostParentForPresentingViewController() {
  return frontmostPresentedViewControllerMustSupportParenting(true);
}

std::string ControllerClassName(const ViewController& controller) {
  const char* mangled = typeid(controller).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  const std::size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::string PresentationBreadcrumb(ViewController& receiver, const ViewController& presented, const char* file,
                                   int line) {
  std::string ancestry;
  for (ViewController* c : controllerAncestry(receiver)) ancestry += ControllerClassName(*c) + ":";
  if (auto* navigation = dynamic_cast<ui::NavigationController*>(&receiver)) {
    if (ViewController* top = navigation->top_view_controller()) ancestry += "[" + ControllerClassName(*top) + "]";
  }
  return "Presenting " + ControllerClassName(presented) + "(" +
         std::filesystem::path(file ? file : "").filename().string() + ":" + std::to_string(line) + ") from " +
         ancestry;
}

namespace {

// The popovers whose passthrough views are pinned, each for as long as its
// controller lives.
struct PinnedPassthrough {
  std::weak_ptr<ViewController> controller;
  platform::dispatch::Observation observation;
};
std::map<const ui::PopoverPresentationController*, PinnedPassthrough>& PinnedPopovers() {
  static auto* const pinned = new std::map<const ui::PopoverPresentationController*, PinnedPassthrough>();
  return *pinned;
}

void PinPassthroughViews(const std::shared_ptr<ViewController>& presented) {
  auto& pinned = PinnedPopovers();
  for (auto it = pinned.begin(); it != pinned.end();)
    it = it->second.controller.expired() ? pinned.erase(it) : std::next(it);
  ui::PopoverPresentationController* popover = presented->popover_presentation_controller();
  std::vector<std::weak_ptr<ui::View>> captured;
  for (const auto& view : popover->passthrough_views()) captured.push_back(view);
  auto observation = popover->Observe(
      "passthroughViews", [popover, captured](std::string_view, platform::dispatch::Change change) {
        if (change != platform::dispatch::Change::kDid) return;
        std::vector<std::shared_ptr<ui::View>> wanted;
        for (const auto& weak : captured)
          if (auto view = weak.lock()) wanted.push_back(view);
        if (popover->passthrough_views() != wanted) popover->set_passthrough_views(wanted);
      });
  pinned[popover] = PinnedPassthrough{presented, std::move(observation)};
}

}  // namespace

void presentViewController(ViewController& receiver, const std::shared_ptr<ViewController>& presented,
                           bool breadcrumb, const char* file, int line, bool animated,
                           std::function<void()> completion) {
  ViewController* presenter = frontmostParentForPresentingViewController();
  if (presented->modal_presentation_style == ui::PresentationStyle::kPopover) PinPassthroughViews(presented);
  if (breadcrumb) BBBreadcrumbLog::shared().logAsync(false, true, PresentationBreadcrumb(receiver, *presented, file, line));
  if (presenter) presenter->Present(presented, animated, std::move(completion));
}

void frontmostPresentViewController(const std::shared_ptr<ViewController>& presented, bool breadcrumb,
                                    const char* file, int line, bool animated, std::function<void()> completion) {
  ViewController* presenter = frontmostParentForPresentingViewController();
  if (!presenter) return;
  presentViewController(*presenter, presented, breadcrumb, file, line, animated, std::move(completion));
}

void swapTopViewControllerWith(ui::NavigationController& navigation, const std::shared_ptr<ViewController>& controller,
                               bool animated) {
  auto stack = navigation.view_controllers();
  if (!stack.empty()) stack.pop_back();
  stack.push_back(controller);
  navigation.SetViewControllers(std::move(stack), animated);
}

}  // namespace pods
