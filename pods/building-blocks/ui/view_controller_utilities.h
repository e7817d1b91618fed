// Conveniences of view controllers: a child controller added with its view
// in one call, the chain of controllers that present one, the search for
// the frontmost presented controller of the application, and presenting
// from there with a breadcrumb line that names what is presented, from
// which source line and over which controllers. A popover keeps the
// passthrough views its caller set, whatever the presentation assigns.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"

namespace pods {

using platform::ui::ViewController;

// Adds child as parent's child controller, its view (framed, by default
// the parent view's bounds) into parent_view (by default parent's view).
void addChildViewAndController(ViewController& parent, const std::shared_ptr<ViewController>& child);
void addChildViewAndController(ViewController& parent, const std::shared_ptr<ViewController>& child,
                               platform::ui::View& parent_view);
void addChildViewAndController(ViewController& parent, const std::shared_ptr<ViewController>& child,
                               platform::ui::View& parent_view, const platform::ui::Rect& frame);
void removeViewAndControllerFromParent(ViewController& child);

// The controllers presenting this one, outermost first, this one last.
std::vector<ViewController*> controllerAncestry(ViewController& controller);
// Not an alert, and not shown as a popover.
bool canBeParent(const ViewController& controller);

// From the root controller, follows presented controllers not being
// dismissed (and, when asked, able to be a parent); null without a root.
ViewController* frontmostPresentedViewControllerMustSupportParenting(bool must_support_parenting);
ViewController* frontmostPresentedViewController();
ViewController* frontmostParentForPresentingViewController();

// The class name of a controller as breadcrumbs show it (no namespace).
std::string ControllerClassName(const ViewController& controller);
// "Presenting V(file:line) from ANCESTRY" for presenter's ancestry.
std::string PresentationBreadcrumb(ViewController& receiver, const ViewController& presented, const char* file,
                                   int line);

// Presents from the frontmost parent (not from receiver, whose ancestry
// the breadcrumb names); writes the breadcrumb first when asked (waiting
// for the log). Nothing is presented, and completion never runs, without
// a root controller.
void presentViewController(ViewController& receiver, const std::shared_ptr<ViewController>& presented,
                           bool breadcrumb, const char* file, int line, bool animated,
                           std::function<void()> completion = nullptr);
void frontmostPresentViewController(const std::shared_ptr<ViewController>& presented, bool breadcrumb,
                                    const char* file, int line, bool animated,
                                    std::function<void()> completion = nullptr);

// The stack without its top plus controller.
void swapTopViewControllerWith(platform::ui::NavigationController& navigation,
                               const std::shared_ptr<ViewController>& controller, bool animated);

}  // namespace pods
