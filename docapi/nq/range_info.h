// A range of a document as the renderer answers for it: a stretch of text
// between two locations, or a whole page or link rectangle. Its pages, the
// boxes and quadrilaterals of its highlight on a page, and its ends as new
// locations. Made by the renderer; its creator destroys it with release.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docapi/nq/utilities.h"
#include "engine/document/page_id.h"

namespace nqdoc {

class Location;

class RangeInfo {
 public:
  virtual void release() = 0;
  // {null, -2} when there is none.
  virtual morvane::pdf::document::PageID getFirstPage() = 0;
  virtual morvane::pdf::document::PageID getLastPage() = 0;
  virtual std::int32_t getBoxCount(const morvane::pdf::document::PageID& page) = 0;
  // Appends the box's corner points (x then y each, in page space).
  virtual void getQuadpoints(const morvane::pdf::document::PageID& page, std::int32_t box,
                             std::vector<float>& out) = 0;
  // Nothing is written when the page has no boxes of its own.
  virtual void getBoundingRect(const morvane::pdf::document::PageID& page, double& xMin,
                               double& yMin, double& xMax, double& yMax) = 0;
  // New locations owned by the caller.
  virtual Location* getStartLocation() = 0;
  virtual Location* getEndLocation() = 0;

 protected:
  virtual ~RangeInfo() = default;
};

}  // namespace nqdoc

namespace nq {

// A point on a page, in page space.
struct DocPoint {
  double x = 0;
  double y = 0;
  morvane::pdf::document::PageID page;
};

// What a word-boundary query answers: whether it found text; a text when
// the page's text could not be read.
struct WordBoundaryResult {
  bool ok = false;
  std::string error;
};

// The boxes of a selection on its first page and their union.
struct SelectionRangeBounds {
  morvane::pdf::document::PageID pageID;
  std::vector<DocRect> rects;
  DocRect boundingRect;
};

}  // namespace nq
