// The outline menu: the document's outline as a drill-down list in a
// popover at the viewing mode's bookmarks button. Each level lists the
// children of one outline entry (the root level the top entries); a level
// is read only when it is shown, from the first entry not yet held, and
// fills in as its entries arrive from the engine thread. Each row shows
// the label of the entry's page beside its title. Choosing an entry closes
// the menu and moves the view to its page; an entry's arrow opens its
// children only.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/ui/bar_button_item.h"
#include "viewer/ui/pkn_ui_popover_navigation_controller.h"
#include "viewer/ui/pkn_ui_table_view_controller.h"
#include "viewer/ui/pv_bookmark_manager_ios.h"

namespace folivo {

class PKNDocControllerProtocol;

class PKNBookmarkMenu final : public PKNCookieTableViewDelegate,
                              public PVBookmarkManagerDelegate,
                              public std::enable_shared_from_this<PKNBookmarkMenu> {
 public:
  // The screen's view manager must hold the screen's outline manager.
  static std::shared_ptr<PKNBookmarkMenu> initWithDocController(const PKNDocControllerProtocol& controller);

  // First tap: shows the menu; a tap while it is up closes it without
  // animation; the next shows it again at the level that was on top.
  void presentFromBarButtonItem(const std::shared_ptr<platform::ui::BarButtonItem>& item);
  void refresh(PKNUITableViewOpaqueCookie cookie);
  void getChildBookmarks();
  void navigateToBookmark(PKNUITableViewOpaqueCookie cookie);

  // ---- Cookies: a cookie is an outline entry, null the root.
  std::vector<PKNUITableViewOpaqueCookie>* childrenOfCookie(PKNUITableViewOpaqueCookie cookie) override;
  std::function<void(PKNUITableViewOpaqueCookie)> actionForCookie(PKNUITableViewOpaqueCookie cookie) override;
  std::optional<std::string> labelForCookie(PKNUITableViewOpaqueCookie cookie) override;
  // The page the entry leads to, by its label.
  std::optional<std::string> detailForCookie(PKNUITableViewOpaqueCookie cookie) override;
  bool cookieHasChildren(PKNUITableViewOpaqueCookie cookie) override;
  void releaseChildrenForCookie(PKNUITableViewOpaqueCookie cookie) override;
  // An entry arrives: kept when it is the next one of a level on screen.
  void addBookmark(const PVBookmark* entry, std::size_t index) override;

  PKNUITableViewOpaqueCookie currentParentCookie() const { return current_parent_; }
  const std::shared_ptr<PKNUIPopoverNavigationController>& navigationController() const { return navigation_; }
  bool holdsLevel(PKNUITableViewOpaqueCookie cookie) const { return bookmark_map_.count(cookie) != 0; }

 private:
  PKNBookmarkMenu() = default;
  void didDisplayTable(PKNUITableViewOpaqueCookie cookie);

  std::map<PKNUITableViewOpaqueCookie, std::unique_ptr<std::vector<PKNUITableViewOpaqueCookie>>> bookmark_map_;
  PVBookmarkManagerIOS* bookmark_manager_ = nullptr;
  PKNUITableViewOpaqueCookie current_parent_ = nullptr;
  std::shared_ptr<PKNUIPopoverNavigationController> navigation_;
  platform::dispatch::Observation displayed_;
};

}  // namespace folivo
