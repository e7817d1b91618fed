// User bookmarks and their one JSON text: a bookmark marks a page under a
// name with a zoom and two position ratios; a document's list travels as
// a pretty-printed JSON array of {"name", "zoom", "location": {"page-num"
// (zero-based, -2 for no page), "x-ratio", "y-ratio"}}. Page indices and
// PageIDs are converted through the document's view manager (main loop).
//
// Reading is lenient and safe: text that is not a JSON array gives an
// empty list, elements of the wrong shape are skipped, a page outside the
// document gives the no-page value; numbers are taken at single precision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/page_id.h"

namespace folivo {

class KNDocViewManager;

struct PKNUserBookmark {
  std::string name;
  double zoom = 0;
  double xRatio = 0;
  double yRatio = 0;
  morvane::pdf::document::PageID pageID;

  // Bookmarks are the same when they mark the same page; name, zoom and
  // ratios do not count.
  bool operator==(const PKNUserBookmark& other) const { return pageID == other.pageID; }
};

class KNBookmarkUtils {
 public:
  // Stored texts longer than this are not read (a list of this size would
  // hold far more bookmarks than pages anyone marks).
  static constexpr std::size_t kMaxJSONBytes = 4 << 20;

  static std::string jsonStringFromBookmarksArray(const std::vector<PKNUserBookmark>& bookmarks,
                                                  const KNDocViewManager& manager);
  static std::vector<PKNUserBookmark> bookmarksArrayFromJSONString(std::string_view text,
                                                                   const KNDocViewManager& manager);
  // The same conversions with the page resolution given: the index of a
  // page (negative: none) and the page of an index ({null, -2}: none).
  using PageIndexOf = std::int32_t (*)(const void* context, const morvane::pdf::document::PageID& page);
  using PageAt = morvane::pdf::document::PageID (*)(const void* context, std::int32_t index);
  static std::string jsonStringFromBookmarksArray(const std::vector<PKNUserBookmark>& bookmarks, PageIndexOf index_of,
                                                  const void* context);
  static std::vector<PKNUserBookmark> bookmarksArrayFromJSONString(std::string_view text, PageAt page_at,
                                                                   const void* context);
  // The text of an empty list.
  static std::string emptyUserBookmarkString();
};

}  // namespace folivo
