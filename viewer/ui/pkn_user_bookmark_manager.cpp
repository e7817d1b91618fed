// The user bookmark managers: the list's changes and the local file's
// store.
#include "viewer/ui/pkn_user_bookmark_manager.h"

#include <algorithm>

#include "platform/dispatch/notification_center.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/ui/file_open_utils.h"
#include "viewer/ui/pkn_doc_view_handler.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pv_string.h"

namespace folivo {

namespace {

// Keeps a document's bookmarks in memory as a list that is replaced whole on a change, then
// announces the change. Creating and deleting touch memory only: commitBookmarks writes the list
// to the store, and fetchUserBookmarksList replaces it with the stored one, dropping what was not
// committed. Page numbers and the JSON conversion need the screen's view manager, which is looked
// up again for each use through a weak pointer.
std::string replacedAll(std::string text, const std::string& token, const std::string& value) {
  // The search goes on behind the inserted value, so a value that contains the token itself is not
  // expanded again.
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
  return text;
}

}  // namespace

PKNUserBookmarkManager::PKNUserBookmarkManager(std::weak_ptr<PKNDocControllerProtocol> controller)
    : controller_(std::move(controller)) {}

// The controller is locked only during this call, so the raw pointer is for immediate use and must
// not be stored.
KNDocViewManager* PKNUserBookmarkManager::docViewManager() const {
  const auto controller = controller_.lock();
  return controller ? controller->docViewManager() : nullptr;
}

void PKNUserBookmarkManager::postChanged() {
  platform::dispatch::NotificationCenter::Default().Post(
      PKNUserBookmarkManagerConstants::notificationUserBookmarkStatusChanged());
}

void PKNUserBookmarkManager::createBookmarkForPageID(const morvane::pdf::document::PageID& page, double zoom,
                                                     double x_ratio, double y_ratio) {
  if (bookmarkAddedForPageID(page)) return;
  KNDocViewManager* manager = docViewManager();
  // Indexes count from 0 and names from 1: index 4 gives 5. Without a view manager the bookmark is
  // still added, and -2 puts -1 in its name.
  const int index = manager ? manager->getNavigationState()->indexOf(page) : -2;
  PKNUserBookmark bookmark{replacedAll(viewerString("IDS_BOOKMARK_NAME_STR"), "$PAGE_NUM$", std::to_string(index + 1)),
                           zoom, x_ratio, y_ratio, page};
  std::vector<PKNUserBookmark> list = list_;
  list.push_back(bookmark);
  list_ = std::move(list);
  showToastWithMessage(
      replacedAll(viewerString("IDS_USER_BOOKMARK_CREATED_TOAST_MESSAGE"), "$BOOKMARK_NAME$", bookmark.name));
  // Posted after the list is replaced, so an observer that reads it finds the new bookmark.
  postChanged();
}

bool PKNUserBookmarkManager::bookmarkAddedForPageID(const morvane::pdf::document::PageID& page) const {
  return std::any_of(list_.begin(), list_.end(), [&](const PKNUserBookmark& b) { return b.pageID == page; });
}

void PKNUserBookmarkManager::deleteBookmarkForPageID(const morvane::pdf::document::PageID& page) {
  const auto found = std::find_if(list_.begin(), list_.end(), [&](const PKNUserBookmark& b) { return b.pageID == page; });
  if (found == list_.end()) return;
  // Copied now because found points into the list that is replaced below. With several bookmarks
  // on the page, the toast names the first.
  const std::string name = found->name;
  std::vector<PKNUserBookmark> list;
  std::copy_if(list_.begin(), list_.end(), std::back_inserter(list),
               [&](const PKNUserBookmark& b) { return !(b.pageID == page); });
  list_ = std::move(list);
  showToastWithMessage(replacedAll(viewerString("IDS_USER_BOOKMARK_DELETED_TOAST_MESSAGE"), "$BOOKMARK_NAME$", name));
  postChanged();
}

void PKNUserBookmarkManager::deleteAllBookmarks() {
  list_ = {};
  postChanged();
}

void PKNUserBookmarkManager::showToastWithMessage(const std::string& message) {
  auto toast = PKNToast::initWithText(message);
  toast->style = PKNToast::kStyleInstructional;
  toast->show();
}

PKNLocalFileUserBookmarkManager::PKNLocalFileUserBookmarkManager(std::weak_ptr<PKNDocControllerProtocol> controller,
                                                                 std::string file_path)
    : PKNUserBookmarkManager(std::move(controller)), file_path_(std::move(file_path)) {
  // Called here and not in the base constructor, where neither this override nor file_path_ would
  // be available yet.
  fetchUserBookmarksList();
}

void PKNLocalFileUserBookmarkManager::commitBookmarks() {
  const KNDocViewManager* manager = docViewManager();
  if (!manager) return;
  FileOpenUtils::shared().setUserBookmarksJSONString(
      KNBookmarkUtils::jsonStringFromBookmarksArray(userBookmarksList(), *manager), file_path_);
}

void PKNLocalFileUserBookmarkManager::fetchUserBookmarksList() {
  const KNDocViewManager* manager = docViewManager();
  // Without a view manager the present list is kept, not emptied.
  if (!manager) return;
  const std::optional<std::string> text = FileOpenUtils::shared().userBookmarksJSONStringForFile(file_path_);
  // A file with no stored text goes through the same parser with the empty bookmark text. No
  // notification is posted for a fetched list.
  setUserBookmarksList(
      KNBookmarkUtils::bookmarksArrayFromJSONString(text ? *text : KNBookmarkUtils::emptyUserBookmarkString(), *manager));
}

}  // namespace folivo
