// The page operations of empdf::PDFDocument: the page count and the page
// map's PageIDs, page locations, and page labels in both directions.
#include <cmath>
#include <optional>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/page_labels.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_location.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/exceptions.h"

namespace empdf {
namespace {

// The catalog's PageLabels tree, when there is one.
std::optional<morvane::pdf::store::Dictionary> pageLabelTree(morvane::pdf::store::Store& store) {
  // A PageLabels of another kind throws instead of counting as absent, so the callers read the
  // tree inside their try blocks.
  return store.GetRoot().GetOptionalDictionary("PageLabels");
}

}  // namespace

std::int32_t PDFDocument::getPageCount() { return loaded_ ? getIntPageCount() : 0; }

// Gives a map the caller does not own, or null without an engine document or when getting the map
// fails; the failure is reported here, so callers only test for null.
morvane::pdf::document::PageMap* PDFDocument::getPageMap() {
  if (!viewContext_ || !viewContext_->engineDocument_) return nullptr;
  try {
    return &morvane::pdf::document::GetPageMap(viewContext_->engineDocument_->caches(),
                                               viewContext_->engineDocument_->store());
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getPageMap", kSeverityError);
    return nullptr;
  }
}

// Entry i is the page with index i; without a map the list is empty.
std::vector<nqdoc::PageID> PDFDocument::getPageList() {
  std::vector<nqdoc::PageID> pages;
  if (morvane::pdf::document::PageMap* map = getPageMap()) {
    pages.reserve(static_cast<std::size_t>(map->GetPageCount()));
    for (std::int32_t i = 0; i < map->GetPageCount(); ++i)
      pages.push_back(map->GetPageIDForIndex(i));
  }
  return pages;
}

std::int32_t PDFDocument::getPageIndex(const nqdoc::PageID& page) {
  morvane::pdf::document::PageMap* map = getPageMap();
  return map ? map->GetPageIndex(page) : morvane::pdf::document::kNoPageIndex;
}

nqdoc::PageID PDFDocument::getPageIDForIndex(const std::int32_t& index) {
  morvane::pdf::document::PageMap* map = getPageMap();
  return map ? map->GetPageIDForIndex(index) : morvane::pdf::document::kNoPage;
}

nqdoc::Location* PDFDocument::getLocationFromPagePosition(const nqdoc::PageID& page) {
  if (!loaded_) return nullptr;
  // An empty ID, or one the page map does not know, falls through to the invalid position report;
  // a document not loaded gives null without a report.
  if (!page.empty() && getPageIndex(page) >= 0) {
    try {
      return PDFLocation::create(*this, PDFLocation::kPageLocation, page);
    } catch (...) {
      reportCurrentException(this, nullptr, "PDFDocument::getLocationFromPagePosition",
                             kSeverityWarning);
      return nullptr;
    }
  }
  reportEmbedError(this, kPositionInvalidCode, "Invalid position");
  return nullptr;
}

nq::String PDFDocument::getPageLabel(double pagePosition) {
  if (!loaded_) return nq::String();
  try {
    // Truncated towards zero; a position no page index can hold is damage.
    if (!(std::fabs(pagePosition) < 2147483647.0)) throw mvk::corrupt_data();
    const std::string label =
        pageLabel(pageLabelTree(*store()), static_cast<std::int32_t>(pagePosition));
    return nq::String(label.data(), label.size());
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getPageName", kSeverityWarning);
    return nq::String("?");
  }
}

// Gives 0 for a document not loaded, but -1 after a failure or for a plain number outside the
// pages.
double PDFDocument::getPagePosition(const nq::String& label) {
  if (!loaded_) return 0;
  try {
    const std::int64_t pages = getIntPageCount();
    if (const std::optional<morvane::pdf::store::Dictionary> tree = pageLabelTree(*store()))
      return static_cast<double>(pageIndexForLabel(*tree, label.view(), pages));
    // Without labels a page is named by its number; a number too large for
    // 32 bits saturates and names no page.
    const std::optional<std::int64_t> number = pageLabelNumberValue('D', label.view());
    // Labels count from 1 and positions from 0: with 10 pages "3" gives 2, while "0" and "11" give
    // -1.
    return number && *number >= 1 && *number <= pages ? static_cast<double>(*number - 1) : -1;
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getPagePosition", kSeverityWarning);
    return -1;
  }
}

}  // namespace empdf
