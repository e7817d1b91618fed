/*
 * Builds the long-press menu from the installed comment tools and passes the chosen action to one
 * of them. Showing the menu also registers for pan, scroll and orientation notices, whose end
 * handlers take the menu down and show it again at the stored location and page. There are two
 * ways down: dismiss hides the menu and stops listening, while dismissContextualMenu also clears
 * the view manager's active handler and ends the active state.
 */
#include "viewer/ui/pv_doc_context_menu.h"

#include "platform/dispatch/notification_center.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"
#include "viewer/ui/pv_string.h"

namespace folivo {

PVDocContextMenuTools& PVDocContextMenuTools::installed() {
  // Allocated and not deleted, so the tools stay usable while other static objects are destroyed
  // at exit.
  static auto* tools = new PVDocContextMenuTools;  // for the whole run
  return *tools;
}

std::shared_ptr<PVDocContextMenu> PVDocContextMenu::Make(std::weak_ptr<PKNDocControllerProtocol> docController) {
  return std::make_shared<PVDocContextMenu>(std::move(docController));
}

PVDocContextMenu::PVDocContextMenu(std::weak_ptr<PKNDocControllerProtocol> controller)
    : PVDocViewContextMenu(std::move(controller)) {
  KNDocViewManager* manager = viewManager();
  // Comments (object 1), creating them (operation 0).
  if (manager && manager->IsOperationPermitted(1, 0, true)) {
    const PVDocContextMenuTools& tools = PVDocContextMenuTools::installed();
    std::vector<platform::ui::MenuItem> items;
    if (tools.addStickyNote) addMenuItem(items, PVString::IDS_ADD_NOTE_COMMAND_LABEL(), kAddStickyNote);
    if (tools.addFreeText) addMenuItem(items, PVString::IDS_ADD_TEXT_COMMAND_LABEL(), kAddText);
    if (tools.startFreehand) addMenuItem(items, PVString::IDS_ADD_FREEHAND_COMMAND_LABEL(), kAddFreehand);
    // With no tool installed menuItems stays unset, and showContextualMenuAtLocation returns false
    // instead of showing an empty menu.
    if (!items.empty()) menuItems = std::move(items);
  }
  active = true;
}

PVDocContextMenu::~PVDocContextMenu() = default;

bool PVDocContextMenu::CanPerformAction(const std::string& action) const {
  return action == kAddText || action == kAddStickyNote || action == kAddFreehand;
}

void PVDocContextMenu::PerformAction(const std::string& action) {
  if (action == kAddStickyNote)
    addStickyNote();
  else if (action == kAddText)
    addText();
  else if (action == kAddFreehand)
    addFreehand();
}

bool PVDocContextMenu::showContextualMenuAtLocation(nq::IntegralPoint point, const nqdoc::PageID& page) {
  if (!menuItems) return false;
  addObservers();
  return PVDocViewContextMenu::showContextualMenuAtLocation(point, page);
}

void PVDocContextMenu::addObservers() {
  // A menu that is already listening keeps its observers; a second set would run each handler
  // twice per notice.
  if (!observers.empty()) return;
  platform::dispatch::NotificationCenter& centre = platform::dispatch::NotificationCenter::Default();
  const auto self = std::static_pointer_cast<PVDocContextMenu>(shared_from_this());
  using Notice = platform::dispatch::Notification;
  const auto observe = [&](const std::string& name, std::function<void(PVDocContextMenu&)> handler) {
    observers.push_back(centre.AddObserver<PVDocContextMenu>(
        self, name, nullptr, nullptr, [handler](PVDocContextMenu& menu, const Notice&) { handler(menu); }));
  };
  // A pan's end, a scroll's end and a scroll to the top share one handler, because after each the
  // anchor may lie elsewhere on the screen.
  observe(PKNPanAndZoomScrollViewConstants::notificationPanEnd(), [](PVDocContextMenu& m) { m.handlePanEnd(); });
  observe(PKNPanAndZoomScrollViewConstants::notificationPanBegin(), [](PVDocContextMenu& m) { m.handlePanBegin(); });
  observe(PKNPanAndZoomScrollViewConstants::notificationScrollDidEnd(), [](PVDocContextMenu& m) { m.handlePanEnd(); });
  observe(PKNPanAndZoomScrollViewConstants::notificationDidScrollToTop(),
          [](PVDocContextMenu& m) { m.handlePanEnd(); });
  observe(PKNPanAndZoomScrollViewConstants::notificationDocumentViewOrientationChanged(),
          [](PVDocContextMenu& m) { m.didChangeOrientation(); });
}

void PVDocContextMenu::removeObservers() {
  for (platform::dispatch::Observation& observer : observers) observer.Cancel();
  observers.clear();
}

void PVDocContextMenu::dismiss() {
  // Named with its class to pass over this class's override, which would also clear the active
  // handler and end the active state. showAgain relies on that difference.
  PVContextMenu::dismissContextualMenu();
  removeObservers();
}

void PVDocContextMenu::dismissContextualMenu() {
  dismiss();
  if (KNDocViewManager* manager = viewManager()) manager->setActiveHandler(nullptr);
  active = false;
}

void PVDocContextMenu::showAgain() {
  dismiss();
  // dismiss has just cancelled the observers, so this call registers them again. It goes through
  // the override, and therefore still needs menuItems.
  showContextualMenuAtLocation(location, pageID);
}

void PVDocContextMenu::handlePanEnd() {
  PVDocViewContextMenu::handlePanEnd();
  showAgain();
}

void PVDocContextMenu::handleOrientationChange() {
  PVDocViewContextMenu::handleOrientationChange();
  showAgain();
}

void PVDocContextMenu::handOver(const std::function<void(const PVDocContextMenuTools&)>& use) {
  // Dismissal can release the other references to this menu, while the callbacks below still read
  // location and pageID from it.
  const std::shared_ptr<View> keep = shared_from_this();
  dismissContextualMenu();
  if (viewManager()) use(PVDocContextMenuTools::installed());
}

void PVDocContextMenu::addStickyNote() {
  handOver([this](const PVDocContextMenuTools& tools) {
    // Tested again here, since the tools are shared and may have changed after the items were
    // built.
    if (tools.addStickyNote) tools.addStickyNote(location, pageID);
  });
}

void PVDocContextMenu::addText() {
  handOver([this](const PVDocContextMenuTools& tools) {
    if (tools.addFreeText) tools.addFreeText(location, pageID);
  });
}

void PVDocContextMenu::addFreehand() {
  // Freehand drawing takes no point or page, so this callback needs nothing from the menu.
  handOver([](const PVDocContextMenuTools& tools) {
    if (tools.startFreehand) tools.startFreehand();
  });
}

}  // namespace folivo
