// The user bookmark list to JSON and back.
#include "viewer/core/kn_bookmark_utils.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"

namespace folivo {

using morvane::pdf::document::PageID;
using nlohmann::json;

namespace {

// Two-space indentation with ASCII escaping off, so é stays as its two UTF-8 bytes. Under dump's
// default strict handling a bad byte in a name would throw.
std::string pretty(const json& value) {
  // Names that are not valid UTF-8 are written with replacement
  // characters rather than refused.
  return value.dump(2, ' ', false, json::error_handler_t::replace);
}

// The context must be the manager that the overload below passes along with this function; the
// cast has no way to check it.
std::int32_t managerIndexOf(const void* context, const PageID& page) {
  return static_cast<const KNDocViewManager*>(context)->getNavigationState()->indexOf(page);
}

PageID managerPageAt(const void* context, std::int32_t index) {
  return static_cast<const KNDocViewManager*>(context)->getPageID(index);
}

// A number at single precision, held as a double; non-finite values and
// those beyond a float's range are none.
std::optional<double> single(const json& value) {
  // The type is tested first because get<double>() throws on null or a string.
  if (!value.is_number()) return std::nullopt;
  const double d = value.get<double>();
  // The range is tested before the cast below, as converting a double beyond a float's range is
  // undefined.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
  // 0.1 becomes 0.10000000149011612 here. A second pass changes nothing, so a list that has been
  // read once keeps its numbers when written and read again.
  return static_cast<double>(static_cast<float>(d));
}

// The page number as a 32-bit integer, any fraction dropped; values out of
// that range are none.
std::optional<std::int32_t> pageNumber(const json& value) {
  if (!value.is_number()) return std::nullopt;
  const double d = value.get<double>();
  // The double is compared before its fraction is dropped, so 2147483647.5 is none although it
  // would truncate to a valid integer.
  if (!std::isfinite(d) || d < std::numeric_limits<std::int32_t>::min() ||
      d > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  if (value.is_number_integer()) return static_cast<std::int32_t>(value.get<std::int64_t>());
  return static_cast<std::int32_t>(std::trunc(d));
}

}  // namespace

std::string KNBookmarkUtils::emptyUserBookmarkString() { return pretty(json::array()); }

std::string KNBookmarkUtils::jsonStringFromBookmarksArray(const std::vector<PKNUserBookmark>& bookmarks,
                                                          const KNDocViewManager& manager) {
  return jsonStringFromBookmarksArray(bookmarks, &managerIndexOf, &manager);
}

std::vector<PKNUserBookmark> KNBookmarkUtils::bookmarksArrayFromJSONString(std::string_view text,
                                                                           const KNDocViewManager& manager) {
  return bookmarksArrayFromJSONString(text, &managerPageAt, &manager);
}

std::string KNBookmarkUtils::jsonStringFromBookmarksArray(const std::vector<PKNUserBookmark>& bookmarks,
                                                          PageIndexOf index_of, const void* context) {
  json elements = json::array();
  for (const PKNUserBookmark& bookmark : bookmarks) {
    // A bookmark without a page never reaches index_of. Any negative answer is folded into -2, so
    // a callback returning -1 still leaves a single no-page value in the text.
    std::int32_t index = bookmark.pageID.empty() ? -2 : index_of(context, bookmark.pageID);
    if (index < 0) index = -2;
    // JSON has no infinities or NaN: such values are written as 0.
    const auto finite = [](double d) { return std::isfinite(d) ? d : 0.0; };
    // A braced list of pairs that each start with a string becomes a JSON object. Its keys are
    // kept sorted, so the text has location before name and zoom whatever the order here.
    elements.push_back({{"name", bookmark.name},
                        {"zoom", finite(bookmark.zoom)},
                        {"location",
                         {{"page-num", index}, {"x-ratio", finite(bookmark.xRatio)}, {"y-ratio", finite(bookmark.yRatio)}}}});
  }
  return pretty(elements);
}

std::vector<PKNUserBookmark> KNBookmarkUtils::bookmarksArrayFromJSONString(std::string_view text, PageAt page_at,
                                                                           const void* context) {
  std::vector<PKNUserBookmark> bookmarks;
  // The size is checked before parsing, which bounds the memory the parser can use.
  if (text.empty() || text.size() > kMaxJSONBytes) return bookmarks;
  // With exceptions turned off, a syntax error gives a discarded value. The text must parse as a
  // whole: one missing bracket at the end loses the complete elements before it too.
  const json root = json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded() || !root.is_array()) return bookmarks;
  for (const json& element : root) {
    if (!element.is_object()) continue;
    const auto name = element.find("name");
    const auto zoom = element.find("zoom");
    const auto location = element.find("location");
    if (name == element.end() || !name->is_string() || zoom == element.end() || location == element.end() ||
        !location->is_object())
      continue;
    const auto page = location->find("page-num");
    const auto x = location->find("x-ratio");
    const auto y = location->find("y-ratio");
    if (page == location->end() || x == location->end() || y == location->end()) continue;
    const std::optional<double> zoom_value = single(*zoom), x_value = single(*x), y_value = single(*y);
    const std::optional<std::int32_t> index = pageNumber(*page);
    // All four numbers must be usable before a bookmark is made, so none is added half filled.
    if (!zoom_value || !x_value || !y_value || !index) continue;
    PKNUserBookmark bookmark;
    bookmark.name = name->get<std::string>();
    bookmark.zoom = *zoom_value;
    bookmark.xRatio = *x_value;
    bookmark.yRatio = *y_value;
    // The index is not compared with the page count here. The -2 of a bookmark without a page
    // arrives too, so page_at must take any 32-bit value and give an empty PageID for those it has
    // no page for.
    bookmark.pageID = page_at(context, *index);
    bookmarks.push_back(std::move(bookmark));
  }
  return bookmarks;
}

}  // namespace folivo
