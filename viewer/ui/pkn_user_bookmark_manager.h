// A document's user bookmarks: the ordered list, at most one bookmark a
// page when made here, each change announced by a toast and a
// notification. Where the list is stored depends on where the file lives:
// PKNLocalFileUserBookmarkManager keeps it with a file named by a path
// (through the installed FileOpenUtils); the cloud store's manager keeps it
// in the file's metadata. Main loop only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "viewer/core/kn_bookmark_utils.h"

namespace folivo {

class KNDocViewManager;
class PKNDocControllerProtocol;

class PKNUserBookmarkManagerConstants {
 public:
  // Posted, with no sender, after every change of a list.
  static std::string notificationUserBookmarkStatusChanged() {
    return "PKNUserBookmarkManagerConstants.notificationUserBookmarkStatusChanged";
  }
};

class PKNUserBookmarkManager {
 public:
  // The screen is held weakly: it gives the view manager for page numbers.
  explicit PKNUserBookmarkManager(std::weak_ptr<PKNDocControllerProtocol> controller);
  virtual ~PKNUserBookmarkManager() = default;
  PKNUserBookmarkManager(const PKNUserBookmarkManager&) = delete;
  PKNUserBookmarkManager& operator=(const PKNUserBookmarkManager&) = delete;

  // Adds "Page N" for the page unless the list has a bookmark for it.
  void createBookmarkForPageID(const morvane::pdf::document::PageID& page, double zoom, double x_ratio,
                               double y_ratio);
  bool bookmarkAddedForPageID(const morvane::pdf::document::PageID& page) const;
  // Removes every bookmark of the page; nothing when it has none.
  void deleteBookmarkForPageID(const morvane::pdf::document::PageID& page);
  // Announced even when the list was empty (no toast).
  void deleteAllBookmarks();
  bool hasBookmarks() const { return !list_.empty(); }
  // The list is replaced on every change, never changed in place.
  const std::vector<PKNUserBookmark>& userBookmarksList() const { return list_; }
  void setUserBookmarksList(std::vector<PKNUserBookmark> list) { list_ = std::move(list); }

  virtual void showToastWithMessage(const std::string& message);
  // Stores the list; replaces it by the stored one. Nothing once the
  // screen has gone.
  virtual void commitBookmarks() = 0;
  virtual void fetchUserBookmarksList() = 0;

 protected:
  // Null once the screen or its view manager has gone.
  KNDocViewManager* docViewManager() const;

 private:
  void postChanged();
  std::weak_ptr<PKNDocControllerProtocol> controller_;
  std::vector<PKNUserBookmark> list_;
};

class PKNLocalFileUserBookmarkManager final : public PKNUserBookmarkManager {
 public:
  // Reads the file's stored list at once.
  PKNLocalFileUserBookmarkManager(std::weak_ptr<PKNDocControllerProtocol> controller, std::string file_path);
  const std::string& filePath() const { return file_path_; }
  void commitBookmarks() override;
  void fetchUserBookmarksList() override;

 private:
  std::string file_path_;
};

}  // namespace folivo
