/*
 * Shows the shared edit menu through an invisible view placed in a host. A request stores the host
 * and posts a task; the task calls show, which attaches the view, gives it the target rectangle as
 * frame and points the menu at it. Dismissal hides the menu only if it is this view's, then takes
 * the view out of the host.
 */
#include "viewer/ui/pv_context_menu.h"

#include "platform/dispatch/main_loop.h"

namespace folivo {

using platform::ui::MenuController;

PVContextMenu::PVContextMenu(const platform::ui::Rect& frame) : View(frame) {
  // Invisible: the edit menu is what the user sees and what is read.
  set_is_accessibility_element(false);
}

PVContextMenu::~PVContextMenu() = default;

void PVContextMenu::addMenuItem(std::vector<platform::ui::MenuItem>& list, std::string title, std::string action) {
  list.push_back({std::move(title), std::move(action)});
}

void PVContextMenu::showContextualMenuFromRect(const platform::ui::Rect& rect,
                                               const std::shared_ptr<platform::ui::View>& view) {
  hostView = view;
  const std::weak_ptr<View> weak = weak_from_this();
  platform::dispatch::MainLoop::Main().Post(
      [weak, rect] {
        const std::shared_ptr<View> self = weak.lock();
        auto* menu = static_cast<PVContextMenu*>(self.get());
        // The items are read when the task runs, so changes made after the request still count. A
        // view destroyed in the meantime shows nothing.
        if (menu) menu->show(menu->menuItems.value_or(std::vector<platform::ui::MenuItem>{}), rect);
      },
      "context menu");
}

void PVContextMenu::show(const std::vector<platform::ui::MenuItem>& items, const platform::ui::Rect& rect) {
  attachToView();
  where = rect;
  set_frame(rect);
  MenuController& menu = MenuController::Shared();
  menu.set_menu_items(items);
  menu.Update();
  menu.set_arrow_direction(static_cast<MenuController::Arrow>(arrowDirection));
  // The bounds follow from the frame set above, so the frame has to come first.
  menu.SetTargetRect(bounds(), shared_from_this());
  menu.SetMenuVisible(true, true);
}

void PVContextMenu::attachToView() {
  const std::shared_ptr<View> host = hostView.lock();
  if (!host) return;
  set_user_interaction_enabled(true);
  host->AddSubview(shared_from_this());
  BecomeFirstResponder();
  host->SendSubviewToBack(this);
}

bool PVContextMenu::showsTheMenu() const {
  const MenuController& menu = MenuController::Shared();
  return menu.menu_visible() && menu.target_view() == this;
}

void PVContextMenu::dismissContextualMenu() {
  // Hiding comes before removal: showsTheMenu() is then false if DidMoveToWindow runs while the
  // view leaves, and the dismissal does not start over.
  if (showsTheMenu()) MenuController::Shared().SetMenuVisible(false, false);
  set_user_interaction_enabled(false);
  // The superview may hold the last other reference, and visible is still written after the
  // removal.
  const std::shared_ptr<View> keep = shared_from_this();
  RemoveFromSuperview();
  visible = false;
}

void PVContextMenu::DidMoveToWindow() {
  View::DidMoveToWindow();
  if (!window() && showsTheMenu()) dismissContextualMenu();
}

}  // namespace folivo
