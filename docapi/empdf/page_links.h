// Links under a tap: of a page's annotations whose /Rect, with a tolerance
// of 5 / scale page units, holds the point, in /Annots order, the first
// whose /Dest or /A (GoTo, URI) gives a target wins, whatever its subtype
// and even when a later one lies on top. The annotations are found
// through the page's index of link rectangles (PDFCommentManager::
// linkIndex), so that a tap on a page of 100,000 comments reads the few
// near it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "docapi/nq/range_info.h"
#include "docapi/nq/utilities.h"
#include "engine/document/page_id.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"

namespace empdf {

class PDFDest;
class PDFLinkRangeInfo;
class PDFRenderer;

// Where a link leads: a destination (kinds 0-7 as PDFDest, 255 for a page
// not in the document) or a URI (kind 8, page none, the resolved URL as
// text).
struct PDFLinkTarget {
  static constexpr std::int32_t kURI = 8;
  // An action that opens a file of this computer or runs a program
  // (Launch, GoToR, GoToE, JavaScript, ImportData): never followed, and
  // said so.
  static constexpr std::int32_t kNotFollowed = 254;
  static constexpr std::int32_t kMissingPage = 255;
  std::int32_t kind = -1;
  morvane::pdf::document::PageID page;
  std::shared_ptr<PDFDest> destination;
  std::string text;
};

class PDFPageLinkIterator {
 public:
  PDFPageLinkIterator(PDFRenderer& renderer, const morvane::pdf::document::PageID& page);

  bool isAtEnd() const;
  void next() { ++position_; }
  // To the annotation at that place in /Annots.
  void seek(std::size_t position) { position_ = position; }
  // The current annotation's rectangle as a link range; null in reflow
  // mode. The caller releases it.
  PDFLinkRangeInfo* getLinkRange();
  // The current annotation's target; none when it has no usable /Dest or
  // /A (a failure is reported and yields none).
  std::optional<PDFLinkTarget> iterate();

 private:
  PDFRenderer& renderer_;
  morvane::pdf::document::PageID page_;
  std::optional<morvane::pdf::store::Array> annots_;
  std::size_t position_ = 0;
};

// What a link hit tells the viewer: the link's rectangle, a URI's text and
// the page.
struct LinkHitResult {
  nq::DocRect rect;
  std::string uri;
  std::int32_t pageNumber = 0;
};

// The first link under the point; none when no link was hit (the result
// untouched).
std::optional<PDFLinkTarget> hitTestForPDFLinks(PDFRenderer& renderer, const nq::DocPoint& point,
                                                LinkHitResult* result, double scale);
std::optional<PDFLinkTarget> checkLinksAndGetBoundingBox(PDFRenderer& renderer,
                                                         const nq::DocPoint& point,
                                                         nq::DocRect* box, double scale);

}  // namespace empdf
