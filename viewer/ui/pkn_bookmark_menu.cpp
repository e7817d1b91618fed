// The outline menu over the outline manager.
#include "viewer/ui/pkn_bookmark_menu.h"

#include "platform/dispatch/notification_center.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/ui/pkn_doc_view_handler.h"
#include "viewer/ui/pv_analytics.h"
#include "viewer/ui/pv_string.h"

namespace folivo {

namespace {

// A cookie is the entry's own pointer, so the cast back is exact. The root's null cookie stays
// null, and callers that read fields must test for it first.
const PVBookmark* entryOf(PKNUITableViewOpaqueCookie cookie) { return static_cast<const PVBookmark*>(cookie); }

}  // namespace

// The wiring happens here and not in the constructor because the delegate and the weak reference
// both need a shared pointer that already owns the menu.
std::shared_ptr<PKNBookmarkMenu> PKNBookmarkMenu::initWithDocController(const PKNDocControllerProtocol& controller) {
  std::shared_ptr<PKNBookmarkMenu> menu(new PKNBookmarkMenu);
  KNDocViewManager* manager = controller.docViewManager();
  menu->bookmark_manager_ = manager ? dynamic_cast<PVBookmarkManagerIOS*>(manager->getBookmarkManager()) : nullptr;
  KN_ASSERT(menu->bookmark_manager_ != nullptr);
  menu->bookmark_manager_->setDelegate(std::static_pointer_cast<PVBookmarkManagerDelegate>(menu));
  // The observation is a member of the menu; a strong capture would make the menu keep itself
  // alive.
  std::weak_ptr<PKNBookmarkMenu> weak = menu;
  menu->displayed_ = platform::dispatch::NotificationCenter::Default().AddObserver(
      notificationDidDisplayTableViewWithCookie(), nullptr, nullptr,
      [weak](const platform::dispatch::Notification& note) {
        if (auto strong = weak.lock()) strong->didDisplayTable(note.sender);
      });
  return menu;
}

// The first tap asks for no entries itself: the request follows when the new table reports that it
// is displayed. Later taps close the menu if it is frontmost and are ignored while it is going
// away or covered by another screen; otherwise they show it again and ask for the rest of the
// level on top.
void PKNBookmarkMenu::presentFromBarButtonItem(const std::shared_ptr<platform::ui::BarButtonItem>& item) {
  if (!navigation_) {
    navigation_ = PKNUIPopoverNavigationController::initWithCookie(
        nullptr, std::static_pointer_cast<PKNCookieTableViewDelegate>(shared_from_this()));
    navigation_->presentFromBarButtonItem(item);
    return;
  }
  if (pods::frontmostPresentedViewController() == navigation_.get()) {
    navigation_->Dismiss(false);
    return;
  }
  if (navigation_->is_being_dismissed() || navigation_->presenting_view_controller()) return;
  navigation_->presentFromBarButtonItem(item);
  getChildBookmarks();
}

void PKNBookmarkMenu::refresh(PKNUITableViewOpaqueCookie cookie) {
  platform::dispatch::NotificationCenter::Default().Post(PKNUITableViewController::notificationPKNUITableViewRefresh(),
                                                         cookie);
}

void PKNBookmarkMenu::didDisplayTable(PKNUITableViewOpaqueCookie cookie) {
  // The observer accepts notices from any sender, so a table whose level this menu does not hold
  // must not change the current level.
  if (!holdsLevel(cookie)) return;
  current_parent_ = cookie;
  getChildBookmarks();
}

// Shows the entries held so far, then asks for the rest: with two held, reading starts at index 2.
// A level without a list is not requested.
void PKNBookmarkMenu::getChildBookmarks() {
  const auto found = bookmark_map_.find(current_parent_);
  if (found == bookmark_map_.end()) return;
  refresh(current_parent_);
  bookmark_manager_->getChildBookmarks(entryOf(current_parent_), found->second->size());
}

void PKNBookmarkMenu::addBookmark(const PVBookmark* entry, std::size_t index) {
  const PKNUITableViewOpaqueCookie level = entry->parent;
  // The index must equal the number held. With two entries held, 0 is a repeat and 5 would leave a
  // gap, so both are dropped and 2 is accepted; this keeps the list in outline order without
  // duplicates.
  const auto found = bookmark_map_.find(level);
  // Its table is gone, or the entry is held already.
  if (found == bookmark_map_.end() || index != found->second->size()) return;
  found->second->push_back(entry);
  // Entries for a level below the top one are stored without a refresh; they show when that level
  // is displayed again.
  if (level == current_parent_) refresh(level);
}

// Asking for a level's children is what makes the menu hold that level. The list returned stays
// valid until releaseChildrenForCookie() erases it; entries arriving after that are dropped.
std::vector<PKNUITableViewOpaqueCookie>* PKNBookmarkMenu::childrenOfCookie(PKNUITableViewOpaqueCookie cookie) {
  auto& list = bookmark_map_[cookie];
  if (!list) list = std::make_unique<std::vector<PKNUITableViewOpaqueCookie>>();
  return list.get();
}

void PKNBookmarkMenu::releaseChildrenForCookie(PKNUITableViewOpaqueCookie cookie) { bookmark_map_.erase(cookie); }

std::function<void(PKNUITableViewOpaqueCookie)> PKNBookmarkMenu::actionForCookie(PKNUITableViewOpaqueCookie) {
  // The action can outlive the menu without keeping it alive. It goes to the cookie it is called
  // with, so the same action suits any row.
  std::weak_ptr<PKNBookmarkMenu> weak = shared_from_this();
  return [weak](PKNUITableViewOpaqueCookie cookie) {
    if (auto strong = weak.lock()) strong->navigateToBookmark(cookie);
  };
}

std::optional<std::string> PKNBookmarkMenu::labelForCookie(PKNUITableViewOpaqueCookie cookie) {
  if (!cookie) return viewerString("IDS_BOOKMARK_HEADING_TEXT_STR");
  return std::string(entryOf(cookie)->title.view());
}

std::optional<std::string> PKNBookmarkMenu::detailForCookie(PKNUITableViewOpaqueCookie cookie) {
  if (!cookie || entryOf(cookie)->pageLabel.empty()) return std::nullopt;
  return entryOf(cookie)->pageLabel;
}

bool PKNBookmarkMenu::cookieHasChildren(PKNUITableViewOpaqueCookie cookie) {
  return cookie && entryOf(cookie)->hasChildren;
}

void PKNBookmarkMenu::navigateToBookmark(PKNUITableViewOpaqueCookie cookie) {
  PVAnalytics::shared().trackEvent("Bookmark:Navigated");
  bookmark_manager_->navigateToBookmark(entryOf(cookie));
}

}  // namespace folivo
