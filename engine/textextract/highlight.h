// Highlights: the outline on one page, in device space, of a range of
// content (a selection, a search hit, a paragraph). One closed
// quadrilateral per stretch of covered text, following the text's own
// baseline so that turned and vertical text is outlined correctly, one per
// covered image, and the two carets where the range starts and ends on the
// page. Coverage follows reading order: a range selected across columns
// covers the text between its ends as it is read, not as it is drawn.
//
// The fast path walks the page's cached text information; with pending
// range records (glyphs drawn displaced while a paragraph is edited) the
// page is played leaf by leaf through the structure enumerator instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/geometry.h"
#include "engine/raster/path_point.h"

namespace mvk::pdf {
class document;
}

namespace morvane::pdf::render {
struct DisplacementOverlayNode;
}

namespace morvane::pdf::textextract {

class PageStructure;
class TextInfo;
struct TextInfoImage;
struct TextInfoRun;

// Points: [start edge: move, line] [quads: move, line, line, line, close
// each] [end edge: move, line]; the marks index the points. The start edge
// is there only when the range starts on the page, the end edge only when
// it ends there.
struct HighlightPath {
  std::vector<PathPoint> points;
  std::size_t startEdgeBegin = 0, startEdgeEnd = 0;
  std::size_t quadsBegin = 0, quadsEnd = 0;
  std::size_t endEdgeBegin = 0, endEdgeEnd = 0;
  // The device baseline vectors of the run where the highlight starts and
  // of the last run covered; zero when unset.
  Point firstRunDirection, lastRunDirection;

  std::size_t quad_count() const { return (quadsEnd - quadsBegin) / 5; }
};

struct PendingRecords {
  const render::DisplacementOverlayNode* begin = nullptr;
  const render::DisplacementOverlayNode* end = nullptr;
};

// The range's highlight on the page (empty when the page lies outside
// it). pending: when given (even empty), the page is played through the
// structure enumerator instead of read from its text information. tagged:
// which structure cache gives reading order.
std::unique_ptr<HighlightPath> ComputeHighlight(mvk::pdf::document& document,
                                                document::PageID page,
                                                const content::ContentRange& range,
                                                const PendingRecords* pending, bool ignoreImages,
                                                bool tagged);

// The bounding box {x, y, width, height} of the quads of the range's
// highlight on its start page (images included, tagged structure); empty:
// {largest, largest, -inf, -inf}. Reading order is the tagged
// structure's in a tagged document, else the inferred one.
Rectangle HighlightBounds(mvk::pdf::document& document, const content::ContentRange& range);

// What a walk of text information reports; false ends the walk.
class TextInfoHandler {
 public:
  virtual ~TextInfoHandler() = default;
  virtual bool VisitTextRun(const TextInfoRun& run, const content::ContentRange& mark) = 0;
  virtual bool VisitImage(const TextInfoImage& image, const content::ContentRange& mark) = 0;
};

// The items of range (the whole page when null) in playback order, or from
// the last backwards. With a structure (forwards only), leaf by leaf in
// reading order, each leaf clipped to the range.
void WalkTextInfo(const TextInfo& info, const content::ContentRange* range,
                  const PageStructure* structure, TextInfoHandler& handler, bool forwards);

}  // namespace morvane::pdf::textextract
