// empdf::PDFLocation: the PDF document's nqdoc::Location. A page location
// stands for the start of a page, a text position for a character's
// ContentPoint on it, a destination location for an outline target.
// Locations on different pages order by their pages' current indexes; on
// one page the start of the page comes before everything on it, text
// positions order by content order, and destinations compare only with a
// destination that leads to the same place.
#pragma once

#include <cstdint>
#include <memory>

#include "docapi/nq/document.h"
#include "docapi/nq/location.h"
#include "engine/content/content_point.h"

namespace empdf {

class PDFDest;
class PDFDocument;

class PDFLocation final : public nqdoc::Location {
 public:
  enum Kind : std::int32_t { kPageLocation = 0, kTextPosition = 1, kDestinationLocation = 2 };

  // A new location on the engine heap, owned by the caller (release).
  static PDFLocation* create(PDFDocument& document, Kind kind, const nqdoc::PageID& page,
                             const morvane::pdf::textextract::ContentPoint& point = {},
                             std::shared_ptr<PDFDest> destination = nullptr);

  void release() override;
  std::int32_t compare(const nqdoc::Location& other, bool* comparable) override;
  // The page while the document is loaded; otherwise its first page, or
  // no page while it has none.
  nqdoc::PageID getPageID() override;

  Kind kind() const { return kind_; }
  const morvane::pdf::textextract::ContentPoint& point() const { return point_; }
  const std::shared_ptr<PDFDest>& destination() const { return destination_; }

 private:
  PDFLocation(PDFDocument& document, Kind kind, const nqdoc::PageID& page,
              const morvane::pdf::textextract::ContentPoint& point,
              std::shared_ptr<PDFDest> destination)
      : kind_(kind),
        document_(&document),
        page_(page),
        point_(point),
        destination_(std::move(destination)) {}
  ~PDFLocation() override = default;

  Kind kind_;
  PDFDocument* document_;
  nqdoc::PageID page_;
  morvane::pdf::textextract::ContentPoint point_;
  std::shared_ptr<PDFDest> destination_;
};

}  // namespace empdf
