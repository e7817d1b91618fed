// Text ranges of the renderer and its highlight lists: a range of text
// keeps the highlight marks (ComputeHighlight's quadrilaterals) of its
// first and last pages, computed on first use; a page or link range is a
// rectangle on one page. Type 1 (selection) and type 3 (found text)
// highlights are kept in lists sorted by their start, each with its box
// on every page it covers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "docapi/nq/location.h"
#include "docapi/nq/range_info.h"
#include "engine/content/content_point.h"
#include "engine/raster/path_point.h"

namespace empdf {

class PDFRenderer;

class PDFRangeInfo : public nqdoc::RangeInfo {
 public:
  void release() override { delete this; }

 protected:
  explicit PDFRangeInfo(PDFRenderer& renderer) : renderer_(renderer) {}
  ~PDFRangeInfo() override = default;

  PDFRenderer& renderer_;
};

class PDFTextRangeInfo final : public PDFRangeInfo {
 public:
  // start not after end.
  PDFTextRangeInfo(PDFRenderer& renderer, const morvane::pdf::textextract::ContentPoint& start,
                   const morvane::pdf::textextract::ContentPoint& end,
                   const morvane::pdf::document::PageID& firstPage,
                   const morvane::pdf::document::PageID& lastPage);

  morvane::pdf::document::PageID getFirstPage() override;
  morvane::pdf::document::PageID getLastPage() override;
  std::int32_t getBoxCount(const morvane::pdf::document::PageID& page) override;
  void getQuadpoints(const morvane::pdf::document::PageID& page, std::int32_t box,
                     std::vector<float>& out) override;
  void getBoundingRect(const morvane::pdf::document::PageID& page, double& xMin, double& yMin,
                       double& xMax, double& yMax) override;
  nqdoc::Location* getStartLocation() override;
  nqdoc::Location* getEndLocation() override;

  // The marks of the first page: corners (move, line) and box ends (close).
  const std::vector<morvane::PathPoint>& firstPageMarks();

 private:
  void ComputeMarks();
  // The marks of the page when it is the first or the last page.
  const std::vector<morvane::PathPoint>* MarksOf(const morvane::pdf::document::PageID& page);

  morvane::pdf::textextract::ContentPoint start_, end_;
  morvane::pdf::document::PageID firstPage_, lastPage_;
  std::optional<std::vector<morvane::PathPoint>> firstMarks_, lastMarks_;
};

class PDFLinkRangeInfo final : public PDFRangeInfo {
 public:
  PDFLinkRangeInfo(PDFRenderer& renderer, const morvane::pdf::document::PageID& page,
                   const nq::DocRect& rect = {})
      : PDFRangeInfo(renderer), page_(page), rect_(rect) {}

  morvane::pdf::document::PageID getFirstPage() override { return page_; }
  morvane::pdf::document::PageID getLastPage() override { return page_; }
  std::int32_t getBoxCount(const morvane::pdf::document::PageID& page) override;
  void getQuadpoints(const morvane::pdf::document::PageID&, std::int32_t,
                     std::vector<float>&) override {}
  void getBoundingRect(const morvane::pdf::document::PageID&, double&, double&, double&,
                       double&) override {}
  nqdoc::Location* getStartLocation() override;
  nqdoc::Location* getEndLocation() override;
  const nq::DocRect& rect() const { return rect_; }

 private:
  morvane::pdf::document::PageID page_;
  nq::DocRect rect_;
};

struct HighlightRecord {
  struct Released {
    void operator()(nqdoc::RangeInfo* range) const {
      if (range) range->release();
    }
  };
  std::unique_ptr<nqdoc::RangeInfo, Released> range;
  // The range's box on each page it covers.
  std::vector<std::pair<morvane::pdf::document::PageID, nq::DocRect>> boxes;
  std::uint32_t color = 0;
};

struct RendererHighlights {
  struct Released {
    void operator()(nqdoc::Location* location) const;
  };
  using LocationPointer = std::unique_ptr<nqdoc::Location, Released>;

  // Types 1 and 3, each sorted by start.
  std::vector<std::shared_ptr<HighlightRecord>> selection, found;
  // The selection and the word or character it began at.
  LocationPointer selectionStart, selectionEnd, anchorStart, anchorEnd;
};

}  // namespace empdf
