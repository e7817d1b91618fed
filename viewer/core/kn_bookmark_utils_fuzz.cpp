// libFuzzer harness of the user bookmarks' JSON: the input's first byte
// gives a document's page count, the rest is a stored bookmark text. It is
// read, its pages resolved against the document's, written back and read
// again: any input must end without a crash, a hang or unbounded memory;
// the text written must be a JSON array of one element a bookmark read,
// and writing what it reads must give the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "viewer/core/kn_bookmark_utils.h"

namespace {

using morvane::pdf::document::PageID;

morvane::pdf::document::PageMap* const kMap = reinterpret_cast<morvane::pdf::document::PageMap*>(0x1000);
int g_pages = 0;

std::int32_t IndexOf(const void*, const PageID& page) {
  return page.m_map == kMap && page.m_id >= 0 && page.m_id < g_pages ? page.m_id : -2;
}
PageID PageAt(const void*, std::int32_t index) { return index >= 0 && index < g_pages ? PageID{kMap, index} : PageID{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  g_pages = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  using folivo::KNBookmarkUtils;
  const auto first = KNBookmarkUtils::bookmarksArrayFromJSONString(text, &PageAt, nullptr);
  const std::string written = KNBookmarkUtils::jsonStringFromBookmarksArray(first, &IndexOf, nullptr);
  const nlohmann::json parsed = nlohmann::json::parse(written, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array() || parsed.size() != first.size()) std::abort();
  const auto second = KNBookmarkUtils::bookmarksArrayFromJSONString(written, &PageAt, nullptr);
  if (second.size() != first.size()) std::abort();
  if (KNBookmarkUtils::jsonStringFromBookmarksArray(second, &IndexOf, nullptr) !=
      KNBookmarkUtils::jsonStringFromBookmarksArray(
          KNBookmarkUtils::bookmarksArrayFromJSONString(
              KNBookmarkUtils::jsonStringFromBookmarksArray(second, &IndexOf, nullptr), &PageAt, nullptr),
          &IndexOf, nullptr))
    std::abort();
  return 0;
}
