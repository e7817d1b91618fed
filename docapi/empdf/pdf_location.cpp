/*
 * Builds, orders and frees document locations that live on the engine heap. Comparison settles the
 * page first, and the kind, point or destination counts only when both sides share a page. A
 * location keeps a plain pointer to its document and uses it for page lookups and error reports,
 * so the document must outlive it.
 */
#include "docapi/empdf/pdf_location.h"

#include <new>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/outline.h"
#include "docapi/empdf/pdf_document.h"
#include "engine/foundation/base/engine_heap.h"

namespace empdf {

PDFLocation* PDFLocation::create(PDFDocument& document, Kind kind, const nqdoc::PageID& page,
                                 const morvane::pdf::textextract::ContentPoint& point,
                                 std::shared_ptr<PDFDest> destination) {
  void* block = mvk::allocate(sizeof(PDFLocation), alignof(PDFLocation));
  return new (block) PDFLocation(document, kind, page, point, std::move(destination));
}

// Undoes the placement new in create: the destructor drops the shared destination before the block
// is returned.
void PDFLocation::release() {
  this->~PDFLocation();
  mvk::deallocate(this);
}

std::int32_t PDFLocation::compare(const nqdoc::Location& other, bool* comparable) {
  // A result of 0 means equal only while this flag stays true; notComparable also returns 0.
  if (comparable) *comparable = true;
  const auto notComparable = [&] {
    if (comparable) *comparable = false;
    return 0;
  };
  const auto* that = dynamic_cast<const PDFLocation*>(&other);
  if (!that) return notComparable();
  if (page_ != that->page_)
    return document_->getPageIndex(page_) > document_->getPageIndex(that->page_) ? 1 : -1;
  switch (kind_) {
    case kPageLocation:
      return that->kind_ == kPageLocation ? 0 : -1;
    case kTextPosition: {
      if (that->kind_ == kPageLocation) return 1;
      if (that->kind_ != kTextPosition) return notComparable();
      const morvane::pdf::content::ContentPointLessThan_DocumentOrder less;
      // Neither point less than the other gives 0.
      if (less(that->point_, point_)) return 1;
      return less(point_, that->point_) ? -1 : 0;
    }
    case kDestinationLocation:
      // Destinations are equal when they lead to the same place.
      if (that->kind_ == kDestinationLocation &&
          (that->destination_ == destination_ ||
           (that->destination_ && destination_ && *that->destination_ == *destination_)))
        return 0;
      return notComparable();
  }
  // Reached only if kind_ holds none of the three enumerators, since each case returns.
  try {
    reportInternalError(document_, "PDFLocation::compare", kSeverityWarning);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFLocation::compare", kSeverityWarning);
  }
  return notComparable();
}

nqdoc::PageID PDFLocation::getPageID() {
  if (document_->loaded()) return page_;
  return document_->getPageIDForIndex(0);
}

}  // namespace empdf
