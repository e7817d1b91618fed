/*
 * Builds the pager for reflow reading and keeps it in step with the document's view manager. Page
 * changes arrive by two paths: didGoToPage makes a controller and queues its showing on the main
 * loop, while the reader's own paging asks the data source for neighbours and reports through the
 * delegate calls. Both paths test hasDocument or an empty page ID before using a page map, since
 * the maps go with the document. Two small records tie the steps together: the page about to be
 * shown, and the controller a transition is heading for.
 */
#include "viewer/ui/pkn_reflow_page_view_controller.h"

#include "engine/document/page_map.h"
#include "platform/dispatch/main_loop.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_reflow_view_manager.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/ui/pkn_reflow_scroll_view.h"
#include "viewer/ui/pkn_reflow_scroll_view_controller.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pv_string.h"

namespace folivo {

using platform::ui::ViewController;

// Registration, data source, delegate and first page are left to initWithFrame, since they need a
// shared pointer to this object, which does not exist yet during construction.
PKNReflowPageViewController::PKNReflowPageViewController(std::weak_ptr<PKNDocControllerProtocol> docController)
    : PageViewController(NavigationOrientation::kVertical, interPageSpacing), docController_(std::move(docController)) {}

std::shared_ptr<PKNReflowPageViewController> PKNReflowPageViewController::initWithFrame(
    const platform::ui::Rect&, std::weak_ptr<PKNDocControllerProtocol> docController, const nqdoc::PageID& page) {
  auto pager = std::make_shared<PKNReflowPageViewController>(std::move(docController));
  const auto controller = pager->docController();
  // The document controller is held weakly and may already be gone, in which case the handler is
  // registered with a null manager.
  pager->docViewHandler_ = registerDocViewHandler(pager, controller ? controller->docViewManager() : nullptr);
  const std::shared_ptr<PKNReflowScrollViewController> first = PKNReflowScrollViewController::initWithPageID(page, pager);
  pager->updateBackgroundColor();
  KN_ASSERT(first != nullptr);
  pager->set_data_source(std::static_pointer_cast<platform::ui::PageViewController::DataSource>(pager));
  pager->set_delegate(std::static_pointer_cast<platform::ui::PageViewController::Delegate>(pager));
  // Shown synchronously, so the pager that is returned already has an active page.
  pager->setViewControllers({first}, NavigationDirection::kForward, false, true);
  // The reader sees the page before the hint comes (the call holds both).
  platform::dispatch::MainLoop::Main().PostAfter(
      toastDelaySecs, [pager, first] { pager->showInstructionalToastForScrollController(*first); },
      "reflow instruction");
  return pager;
}

PKNReflowPageViewController::~PKNReflowPageViewController() {
  // The member is cleared before the delete, so code reached from the handler's destruction finds
  // null here. If the handler went first, handlerWillBeDestroyed has already nulled the pointer
  // and the delete does nothing.
  PKNDocViewHandler* handler = docViewHandler_;
  docViewHandler_ = nullptr;
  delete handler;
}

std::shared_ptr<PKNReflowPageViewController> PKNReflowPageViewController::self() {
  return std::static_pointer_cast<PKNReflowPageViewController>(shared_from_this());
}

void PKNReflowPageViewController::LoadView() {
  PageViewController::LoadView();
  view()->set_accessibility_identifier("ReflowPages");
  // The call made in initWithFrame has no effect when the view is not loaded yet, so the colour is
  // set again once the base class has loaded it.
  updateBackgroundColor();
}

platform::ui::Color PKNReflowPageViewController::backgroundColor() {
  constexpr double kGrey = 192.0 / 255;
  return platform::ui::Color::Gray(KNPrefs::shared().get_nightMode() ? 1 - kGrey : kGrey);
}

void PKNReflowPageViewController::updateBackgroundColor() {
  if (is_view_loaded()) view()->set_background_color(backgroundColor());
}

// ---- The active page

PKNReflowScrollViewController* PKNReflowPageViewController::activeScrollController() const {
  // The active page is the front of the controllers now shown. It is null until the first one is
  // set, so callers must allow for that.
  if (view_controllers().empty()) return nullptr;
  auto* page = dynamic_cast<PKNReflowScrollViewController*>(view_controllers().front().get());
  KN_ASSERT(page != nullptr);
  return page;
}

platform::ui::ScrollView* PKNReflowPageViewController::activeScrollView() {
  PKNReflowScrollViewController* page = activeScrollController();
  // The result is dropped on purpose: the call is there for its effect on the page's view, before
  // scrollView() is read.
  if (page) page->view();
  return page ? page->scrollView() : nullptr;
}

nqdoc::PageID PKNReflowPageViewController::activePageID() const {
  PKNReflowScrollViewController* page = activeScrollController();
  return page ? page->pageID() : nqdoc::PageID{};
}

std::int32_t PKNReflowPageViewController::positionOf(const nqdoc::PageID& page) {
  // The empty test must come first, because the map pointer is followed right after it. For a
  // non-empty ID the map must still exist, so callers that can run after a close check hasDocument
  // beforehand.
  return page.empty() ? morvane::pdf::document::kNoPageIndex : page.m_map->GetPageIndex(page);
}

bool PKNReflowPageViewController::isResolvable(const nqdoc::PageID& page) {
  return positionOf(page) != morvane::pdf::document::kNoPageIndex;
}

// ---- Toasts

ViewController* PKNReflowPageViewController::toastHost() const {
  // The deepest screen presented (not as a popover) that shows this view.
  ViewController* host = nullptr;
  ViewController* root = platform::ui::Application::Shared().root_view_controller();
  if (!is_view_loaded() || !root) return nullptr;
  const platform::ui::View* mine = const_cast<PKNReflowPageViewController*>(this)->view();
  // The walk starts at what the root presents, so the root itself is never the host. Later matches
  // overwrite earlier ones: if the root presents A, A presents B and this view is inside A, the
  // result is A. A popover is skipped but does not end the walk.
  for (ViewController* c = root->presented_view_controller(); c; c = c->presented_view_controller())
    if (c->modal_presentation_style != platform::ui::PresentationStyle::kPopover && c->is_view_loaded() &&
        mine->IsDescendantOf(c->view()))
      host = c;
  return host;
}

void PKNReflowPageViewController::showToastWithInstruction(const std::string& text, const std::string& prefKey) {
  // Announced before any test, so a screen reader gets the text even when no toast can be shown.
  platform::ui::Application::Shared().Announce(text);
  ViewController* host = toastHost();
  platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
  const std::int64_t count = defaults.IntegerForKey(prefKey);
  // With a limit of 4, stored counts 0 to 3 let the toast through and become 1 to 4; a stored 4
  // stops it. Without a host the count is left as it was, so an unseen toast does not use up a
  // turn.
  if (!host || count >= maxShowToastCount) return;
  defaults.SetInteger(prefKey, count + 1);
  PKNToast::dismissActiveToastsOfStyle(PKNToast::kStyleInstructional);
  const std::shared_ptr<PKNToast> toast = PKNToast::initWithText(text);
  toast->style = PKNToast::kStyleInstructional;
  toast->showInView(*host->view());
}

void PKNReflowPageViewController::showInstructionalToastForScrollController(PKNReflowScrollViewController& controller) {
  // This runs from a delayed task, by which time the document may have closed or the page may have
  // proved not to reflow. In those cases the flag stays false.
  if (didShowInstructionalToast_ || !controller.isReflowable() || !hasDocument()) return;
  showToastWithInstruction(viewerString("IDS_REFLOW_TOAST"), kInstructionPrefKey);
  // Set even if the call above only announced the text, so one pager does not repeat the
  // announcement.
  didShowInstructionalToast_ = true;
}

void PKNReflowPageViewController::ViewWillDisappear(bool animated) {
  PageViewController::ViewWillDisappear(animated);
  PKNToast::dismissActiveToastsOfStyle(PKNToast::kStyleInstructional);
}

// ---- Showing pages

void PKNReflowPageViewController::setViewControllers(const Controllers& controllers, NavigationDirection direction,
                                                     bool animated, bool async, std::function<void(bool)> completion) {
  if (!async) {
    SetViewControllers(controllers, direction, animated, std::move(completion));
    return;
  }
  auto* first = controllers.empty() ? nullptr : dynamic_cast<PKNReflowScrollViewController*>(controllers.front().get());
  // Remembered until the queued task runs, so didGoToPage can ignore a repeated request for the
  // same page in between.
  comingPageID_ = first ? first->pageID() : nqdoc::PageID{};
  // The task holds the pager weakly but the new controllers strongly. If the pager is gone by
  // then, nothing is shown and the completion is not called.
  const std::weak_ptr<PKNReflowPageViewController> weak = self();
  platform::dispatch::MainLoop::Main().Post(
      [weak, controllers, direction, animated, completion = std::move(completion)] {
        const auto pager = weak.lock();
        if (!pager) return;
        pager->comingPageID_ = {};
        pager->SetViewControllers(controllers, direction, animated, completion);
      },
      "reflow pages shown");
}

void PKNReflowPageViewController::didGoToPage(const nqdoc::PageID& page, bool animate) {
  // The page about to be shown counts as shown: a second controller for
  // it would be activated too.
  if (page == activePageID() || page == comingPageID_ || !hasDocument() || !isResolvable(page)) return;
  const std::shared_ptr<PKNReflowScrollViewController> next = PKNReflowScrollViewController::initWithPageID(page, self());
  KN_ASSERT(next != nullptr);
  const nqdoc::PageID active = activePageID();
  // The active page may be missing or deleted, and then counts as position 0. From position 5, a
  // move to 2 turns in reverse and a move to 7 turns forward.
  const std::int32_t from = isResolvable(active) ? positionOf(active) : 0;
  const NavigationDirection direction =
      from >= positionOf(page) ? NavigationDirection::kReverse : NavigationDirection::kForward;
  setViewControllers({next}, direction, animate, true);
}

void PKNReflowPageViewController::rebuildPages() {
  // Dropping the source drops the neighbours made for the old pages.
  set_data_source(std::weak_ptr<platform::ui::PageViewController::DataSource>());
  set_data_source(std::static_pointer_cast<platform::ui::PageViewController::DataSource>(self()));
  // The page on show is kept and set again on a later turn, which lets its neighbours be asked for
  // afresh. The direction has no visible effect, as nothing is animated.
  if (!view_controllers().empty())
    setViewControllers({view_controllers().front()}, NavigationDirection::kForward, false, true);
}

void PKNReflowPageViewController::dismissViewMode() {
  // Leaving reflow: its tiles are of no use to the other views.
  const auto controller = docController();
  // Each link may be null once the document has closed; the view is still taken down below.
  KNDocViewManager* manager = controller ? controller->docViewManager() : nullptr;
  if (KNReflowViewManager* reflow = manager ? manager->getReflowViewManager() : nullptr) reflow->clearAllTiles();
  if (is_view_loaded()) view()->RemoveFromSuperview();
  RemoveFromParent();
}

// ---- Data source

bool PKNReflowPageViewController::hasDocument() const {
  const auto controller = docController();
  return controller && controller->hasDocViewManager();
}

std::shared_ptr<ViewController> PKNReflowPageViewController::neighbour(const nqdoc::PageID& page) {
  // A page with no place in the document gives null, which tells the pager there is nothing
  // further that way, as before the first page.
  if (!isResolvable(page)) return nullptr;
  return PKNReflowScrollViewController::initWithPageID(page, self());
}

std::shared_ptr<ViewController> PKNReflowPageViewController::ViewControllerBefore(PageViewController&,
                                                                                  ViewController& page) {
  auto* reflow = dynamic_cast<PKNReflowScrollViewController*>(&page);
  KN_ASSERT(reflow != nullptr);
  // Page maps go with the document: a layout after it closed asks nothing.
  const nqdoc::PageID& id = reflow->pageID();
  return id.empty() || !hasDocument() ? nullptr : neighbour(id.m_map->GetPreviousPage(id));
}

std::shared_ptr<ViewController> PKNReflowPageViewController::ViewControllerAfter(PageViewController&,
                                                                                 ViewController& page) {
  auto* reflow = dynamic_cast<PKNReflowScrollViewController*>(&page);
  KN_ASSERT(reflow != nullptr);
  // Page maps go with the document: a layout after it closed asks nothing.
  const nqdoc::PageID& id = reflow->pageID();
  return id.empty() || !hasDocument() ? nullptr : neighbour(id.m_map->GetNextPage(id));
}

// ---- Transitions

void PKNReflowPageViewController::WillTransitionTo(PageViewController&, const Controllers& pending) {
  PKNToast::dismissActiveToastsOfStyle(PKNToast::kStyleInstructional);
  if (pending.empty()) return;
  auto* next = dynamic_cast<PKNReflowScrollViewController*>(pending.back().get());
  KN_ASSERT(next != nullptr);
  // A recorded controller that has since been destroyed locks to null and counts as no transition
  // under way.
  const std::shared_ptr<ViewController> recorded = viewWillTransitionTo_.lock();
  if (recorded && recorded != pending.back()) {
    cancelPanAndPageGestures();
    // Forgetting the record as well lets the next transition start as a first one, instead of
    // being cancelled in its turn.
    viewWillTransitionTo_.reset();
  } else {
    viewWillTransitionTo_ = pending.back();
  }
  next->view()->SetNeedsLayout();
}

void PKNReflowPageViewController::cancelPanAndPageGestures() {
  if (!is_view_loaded()) return;
  for (const std::shared_ptr<platform::ui::View>& child : view()->subviews()) {
    if (!dynamic_cast<platform::ui::ScrollView*>(child.get())) continue;
    for (const auto& recognizer : child->gesture_recognizers()) {
      const std::string name = recognizer->Name();
      // The match is on lower-case parts of the recogniser's name, and the loop stops at the first
      // match in each scroll view that is a direct child.
      if (name.find("pan") == std::string::npos && name.find("swipe") == std::string::npos) continue;
      // Turned off and on, the recogniser cancels the gesture it follows.
      recognizer->set_enabled(false);
      recognizer->set_enabled(true);
      break;
    }
  }
}

void PKNReflowPageViewController::DidFinishAnimating(PageViewController&, bool finished, const Controllers& previous,
                                                     bool completed) {
  // Cleared before the early return, so an abandoned transition also ends the record; otherwise
  // the next one to a different page would be taken for a second and cancelled.
  viewWillTransitionTo_.reset();
  // When the reader lets the page fall back, the old page is still the one shown and must stay
  // active.
  if (!finished || !completed || previous.empty() || view_controllers().empty()) return;
  auto* old = dynamic_cast<PKNReflowScrollViewController*>(previous.back().get());
  auto* now = dynamic_cast<PKNReflowScrollViewController*>(view_controllers().back().get());
  KN_ASSERT(old != nullptr && now != nullptr);
  // The old page is deactivated before the new one becomes active, so two are not active at once.
  if (old->scrollView()) old->scrollView()->deactivate();
  now->becomeActive();
  // The page left now waits at its top or its end for the reader's return.
  old->calcPendingScrollOffset();
}

}  // namespace folivo
