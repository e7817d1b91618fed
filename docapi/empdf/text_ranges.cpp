// Text ranges and the renderer's highlight operations (text_ranges.h).
#include "docapi/empdf/text_ranges.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_location.h"
#include "docapi/empdf/pdf_renderer.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/textextract/highlight.h"

namespace empdf {

namespace text_ranges_detail {

using morvane::PathPoint;
using morvane::pdf::document::PageID;
using morvane::pdf::textextract::ContentPoint;

// Turns pairs of document locations into ranges, works out which boxes they mark on the pages, and
// keeps the renderer's lists of highlights. A text range computes the marks of its first and last
// pages on first use and answers later questions from that cache; pages in between count as
// covered whole. Adding a highlight builds such a range, stores it with its colour and page boxes
// in a list sorted by start, and the other operations address it by type and list index. In reflow
// mode 1 no ranges are created and no marks are computed.
constexpr std::uint32_t kSelectionColor = 0x0000FF;
constexpr std::uint32_t kFoundColor = 0xCBF9CB;
constexpr int kSeverityWarning = 2;

PageID NoPage() {
  PageID none;
  none.m_map = nullptr;
  none.m_id = -2;
  return none;
}

// An empty page gives -1, so callers can compare and step indexes without a separate test. One
// step on from -1 is 0, the first page.
std::int32_t IndexOf(PDFDocument& document, const PageID& page) {
  return page.empty() ? -1 : document.getPageIndex(page);
}

// Indexes outside the document give the NoPage value, which lets getFirstPage and getLastPage step
// by one without checking the ends.
PageID PageAt(PDFDocument& document, std::int32_t index) {
  if (index < 0 || index >= document.getPageCount()) return NoPage();
  return document.getPageIDForIndex(index);
}

// Gives null both for a null location and for one of another class, so one test covers both.
PDFLocation* AsPDF(nqdoc::Location* location) { return dynamic_cast<PDFLocation*>(location); }

// Both present, known kinds, start before end.
bool ValidPair(nqdoc::Location* start, nqdoc::Location* end) {
  PDFLocation* a = AsPDF(start);
  PDFLocation* b = AsPDF(end);
  // Later steps can rely on two PDF locations of a known kind once this has passed.
  if (!a || !b || a->kind() > 2 || b->kind() > 2) return false;
  bool comparable = false;
  // The comparison is strict, so two equal locations are refused and an empty range is never
  // highlighted. The order counts only when compare also reports the two as comparable.
  return a->compare(*b, &comparable) < 0 && comparable;
}

nq::DocRect Normalized(double x0, double y0, double x1, double y1) {
  return {std::fmin(x0, x1), std::fmin(y0, y1), std::fmax(x0, x1), std::fmax(y0, y1)};
}

// The page's crop box, for a page a range covers whole.
nq::DocRect PageBox(PDFDocument& document, const PageID& page) {
  std::shared_ptr<mvk::pdf::document>* engine = document.getEngineDocument();
  if (!engine || !*engine) return {};
  const morvane::Rectangle r = morvane::pdf::document::GetPageCropBox(
      morvane::pdf::document::GetPageDictionary((*engine)->store(), page));
  return Normalized(r.x, r.y, r.x + r.width, r.y + r.height);
}

// Each box outline ends in one close point, so counting those counts the boxes, however many
// corners lie between them.
std::int32_t BoxCount(const std::vector<PathPoint>& marks) {
  return static_cast<std::int32_t>(
      std::count_if(marks.begin(), marks.end(),
                    [](const PathPoint& p) { return p.kind == PathPoint::kClose; }));
}

bool IsCorner(const PathPoint& p) { return p.kind == PathPoint::kMove || p.kind == PathPoint::kLine; }

}  // namespace text_ranges_detail

namespace trd = text_ranges_detail;

// ---- Text ranges

PDFTextRangeInfo::PDFTextRangeInfo(PDFRenderer& renderer, const trd::ContentPoint& start,
                                   const trd::ContentPoint& end, const trd::PageID& firstPage,
                                   const trd::PageID& lastPage)
    : PDFRangeInfo(renderer), start_(start), end_(end), firstPage_(firstPage), lastPage_(lastPage) {}

void PDFTextRangeInfo::ComputeMarks() {
  // firstMarks_ doubles as the "already computed" flag. In reflow mode it stays unset, so the
  // marks can still be computed by a later call once the mode has changed.
  if (firstMarks_ || renderer_.reflowMode() == 1) return;
  PDFDocument& document = renderer_.document();
  std::shared_ptr<mvk::pdf::document>* engine = document.getEngineDocument();
  if (!engine || !*engine) throw mvk::unknown();
  const bool tagged = document.isDocumentTagged();
  const morvane::pdf::content::ContentRange range{start_, end_};
  // The quadrilaterals only: the caret edges are not boxes.
  const auto quadsOf = [&](const trd::PageID& page) {
    const auto path = morvane::pdf::textextract::ComputeHighlight(**engine, page, range, nullptr,
                                                                 false, tagged);
    // The points are copied out, so the cached marks do not depend on the path object, which goes
    // away when the lambda returns.
    return std::vector<trd::PathPoint>(path->points.begin() + path->quadsBegin,
                                       path->points.begin() + path->quadsEnd);
  };
  firstMarks_ = firstPage_.empty() ? std::vector<trd::PathPoint>() : quadsOf(firstPage_);
  // Set to an empty list before the page is examined, because MarksOf dereferences lastMarks_
  // whenever firstMarks_ is set.
  lastMarks_.emplace();
  const std::int32_t last = trd::IndexOf(document, lastPage_);
  // For a range within one page the last marks stay empty. MarksOf tests the first page before the
  // last, so it still finds the right list.
  if (!(lastPage_ == firstPage_) && last >= 0 && last < document.getPageCount())
    lastMarks_ = quadsOf(lastPage_);
}

const std::vector<trd::PathPoint>& PDFTextRangeInfo::firstPageMarks() {
  ComputeMarks();
  // The shared empty list gives callers a valid reference when nothing was computed.
  static const std::vector<trd::PathPoint> none;
  return firstMarks_ ? *firstMarks_ : none;
}

// A null result means that no marks are known for this page: it lies between the first and last
// pages, outside the range, or the renderer is in reflow mode. An empty list means that the page
// was examined and has no boxes.
const std::vector<trd::PathPoint>* PDFTextRangeInfo::MarksOf(const trd::PageID& page) {
  ComputeMarks();
  if (!firstMarks_) return nullptr;
  if (page == firstPage_) return &*firstMarks_;
  if (page == lastPage_) return &*lastMarks_;
  return nullptr;
}

trd::PageID PDFTextRangeInfo::getFirstPage() {
  try {
    // A range that starts behind the last text of a page really begins on the next one: with no
    // marks on page index 4, the answer is index 5. The step is one page, and the next page's
    // marks are not examined.
    if (!firstPageMarks().empty()) return firstPage_;
    PDFDocument& document = renderer_.document();
    return trd::PageAt(document, trd::IndexOf(document, firstPage_) + 1);
  } catch (...) {
    reportCurrentException(&renderer_.document(), &renderer_, "PDFTextRangeInfo::getFirstPage",
                           trd::kSeverityWarning);
    return trd::NoPage();
  }
}

trd::PageID PDFTextRangeInfo::getLastPage() {
  try {
    // The last page's own marks decide: a range ending at the top of a page
    // ends on the page before.
    const std::vector<trd::PathPoint>* marks = MarksOf(lastPage_);
    if (marks && !marks->empty()) return lastPage_;
    // A single-page range keeps its page even without marks. getFirstPage then answers one page
    // later, so first lies beyond last and BoxesOf yields no boxes.
    if (lastPage_ == firstPage_) return lastPage_;
    PDFDocument& document = renderer_.document();
    return trd::PageAt(document, trd::IndexOf(document, lastPage_) - 1);
  } catch (...) {
    reportCurrentException(&renderer_.document(), &renderer_, "PDFTextRangeInfo::getLastPage",
                           trd::kSeverityWarning);
    return trd::NoPage();
  }
}

// First and last pages count their own marks, and a page between them counts as one box. For a
// range over indexes 2 to 5, page 3 gives 1 and page 6 gives 0. The test for the first page comes
// before the one for the last, which settles the single-page case.
std::int32_t PDFTextRangeInfo::getBoxCount(const trd::PageID& page) {
  try {
    PDFDocument& document = renderer_.document();
    const std::int32_t index = trd::IndexOf(document, page);
    const std::int32_t first = trd::IndexOf(document, firstPage_);
    const std::int32_t last = trd::IndexOf(document, lastPage_);
    if (index < first || index < 0) return 0;
    if (index == first) return trd::BoxCount(firstPageMarks());
    if (index < last) return 1;
    if (index == last) return trd::BoxCount(*MarksOf(lastPage_));
    return 0;
  } catch (...) {
    reportCurrentException(&renderer_.document(), &renderer_, "PDFTextRangeInfo::getBoxCount",
                           trd::kSeverityWarning);
    return 0;
  }
}

void PDFTextRangeInfo::getQuadpoints(const trd::PageID& page, std::int32_t box,
                                     std::vector<float>& out) {
  try {
    const std::vector<trd::PathPoint>* marks = MarksOf(page);
    if (!marks || box < 0) return;
    // Close points separate the boxes, so current is the number of boxes already passed. For box
    // 2, the corners between the second and third close are appended, and the third close ends the
    // search. Coordinates are added to out without clearing it, two per corner.
    std::int32_t current = 0;
    for (const trd::PathPoint& p : *marks) {
      if (p.kind == trd::PathPoint::kClose) {
        if (current == box) return;
        ++current;
      } else if (current == box && trd::IsCorner(p)) {
        out.push_back(static_cast<float>(p.x));
        out.push_back(static_cast<float>(p.y));
      }
    }
    // Reached when the page has marks computed but box is not below their count. A page between
    // the first and last returns earlier, without a report.
    reportInternalError(&renderer_.document(), "PDFTextRangeInfo::getQuadpoints",
                        trd::kSeverityWarning);
  } catch (...) {
    reportCurrentException(&renderer_.document(), &renderer_, "PDFTextRangeInfo::getQuadpoints",
                           trd::kSeverityWarning);
  }
}

void PDFTextRangeInfo::getBoundingRect(const trd::PageID& page, double& xMin, double& yMin,
                                       double& xMax, double& yMax) {
  try {
    const std::vector<trd::PathPoint>* marks = MarksOf(page);
    // The outputs are left untouched when there are no marks. BoxesOf depends on this: it presets
    // them to NaN and takes a surviving NaN as a sign of a page covered whole.
    if (!marks || marks->empty()) return;
    xMin = xMax = marks->front().x;
    yMin = yMax = marks->front().y;
    for (const trd::PathPoint& p : *marks) {
      if (!trd::IsCorner(p)) continue;
      xMin = std::fmin(xMin, p.x);
      xMax = std::fmax(xMax, p.x);
      yMin = std::fmin(yMin, p.y);
      yMax = std::fmax(yMax, p.y);
    }
  } catch (...) {
    reportCurrentException(&renderer_.document(), &renderer_, "PDFTextRangeInfo::getBoundingRect",
                           trd::kSeverityWarning);
  }
}

// Each call creates a location that the caller has to release, as addHighlight does with those it
// compares.
nqdoc::Location* PDFTextRangeInfo::getStartLocation() {
  return PDFLocation::create(renderer_.document(), PDFLocation::kTextPosition, firstPage_, start_);
}
nqdoc::Location* PDFTextRangeInfo::getEndLocation() {
  return PDFLocation::create(renderer_.document(), PDFLocation::kTextPosition, lastPage_, end_);
}

// The page argument is not looked at: outside reflow mode a link range counts as one box.
std::int32_t PDFLinkRangeInfo::getBoxCount(const trd::PageID&) {
  return renderer_.reflowMode() == 1 ? 0 : 1;
}
// Start and end are the same page location, since this kind of range has no text positions.
nqdoc::Location* PDFLinkRangeInfo::getStartLocation() {
  return PDFLocation::create(renderer_.document(), PDFLocation::kPageLocation, page_);
}
nqdoc::Location* PDFLinkRangeInfo::getEndLocation() {
  return PDFLocation::create(renderer_.document(), PDFLocation::kPageLocation, page_);
}

// ---- The renderer's operations

namespace text_ranges_detail {

// Only types 1 and 3 have lists. Type 2 gets null here; its single colour is kept in
// heldRangeColor_.
std::vector<std::shared_ptr<HighlightRecord>>* ListOf(RendererHighlights& lists,
                                                      std::uint32_t type) {
  if (type == 1) return &lists.selection;
  if (type == 3) return &lists.found;
  return nullptr;
}

// The range's box on each page it covers: its marks' bounds on its first
// and last pages, the whole page between.
std::vector<std::pair<PageID, nq::DocRect>> BoxesOf(PDFDocument& document,
                                                    nqdoc::RangeInfo& range) {
  std::vector<std::pair<PageID, nq::DocRect>> boxes;
  const std::int32_t first = IndexOf(document, range.getFirstPage());
  const std::int32_t last = IndexOf(document, range.getLastPage());
  // Pages are visited in ascending order, so the last entry belongs to the range's last page,
  // which addHighlight relies on. An unknown first page gives -1 and no boxes at all.
  for (std::int32_t i = std::max(first, 0); first >= 0 && i <= last; ++i) {
    const PageID page = document.getPageIDForIndex(i);
    constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
    double x0 = kUnset, y0 = kUnset, x1 = kUnset, y1 = kUnset;
    range.getBoundingRect(page, x0, y0, x1, y1);
    // For a range over indexes 2 to 4, pages 2 and 4 normally get the bounds of their marks, and
    // page 3 keeps its NaN and gets the crop box.
    if (std::isnan(x0))
      boxes.emplace_back(page, PageBox(document, page));
    else
      boxes.emplace_back(page, Normalized(x0, y0, x1, y1));
  }
  return boxes;
}

void Repaint(nqdoc::RendererClient* client, const HighlightRecord& record) {
  if (!client) return;
  for (const auto& [page, box] : record.boxes) {
    // A box without width or height is not sent to the client.
    if (box.xMax - box.xMin > 0 && box.yMax - box.yMin > 0) client->requestRepaint(page, box);
  }
}

// Indexes are signed, so the -1 that addHighlight returns on failure can be passed on and is
// refused here.
bool ValidIndex(const std::vector<std::shared_ptr<HighlightRecord>>& list, std::int64_t index) {
  return index >= 0 && static_cast<std::uint64_t>(index) < list.size();
}

}  // namespace text_ranges_detail

// Accepts the two locations in either order and returns a new range that the caller owns, or null
// in reflow mode, for a missing location, or after a reported exception.
nqdoc::RangeInfo* PDFRenderer::getRangeInfo(nqdoc::Location* start, nqdoc::Location* end) {
  if (reflowMode_ == 1 || !start || !end) return nullptr;
  try {
    const std::int32_t count = document_.getPageCount();
    const auto pageOf = [&](nqdoc::Location& location) {
      const trd::PageID page = location.getPageID();
      const std::int32_t index = trd::IndexOf(document_, page);
      // A location whose page is not in the document is moved to the last page. With no pages at
      // all, PageAt receives -1 and gives the NoPage value.
      return index >= 0 && index < count ? page : trd::PageAt(document_, count - 1);
    };
    PDFLocation* a = trd::AsPDF(start);
    PDFLocation* b = trd::AsPDF(end);
    trd::PageID startPage = pageOf(*start), endPage = pageOf(*end);
    const bool startText = a && a->kind() == PDFLocation::kTextPosition;
    const bool endText = b && b->kind() == PDFLocation::kTextPosition;
    // Two locations without text positions on one page become a link range. One text position, or
    // two different pages, is enough for a text range.
    if (!startText && !endText && startPage == endPage)
      return new PDFLinkRangeInfo(*this, startPage);
    trd::ContentPoint from, to;
    from.page = startPage;
    to.page = endPage;
    // A text position replaces the whole point, including the page set just above. Without one,
    // the point carries nothing but its page.
    if (startText) from = a->point();
    if (endText) to = b->point();
    // Points and pages are swapped together, so that firstPage_ continues to go with start_ and
    // lastPage_ with end_.
    if (morvane::pdf::content::ContentPointLessThan_DocumentOrder()(to, from)) {
      std::swap(from, to);
      std::swap(startPage, endPage);
    }
    // A range from a page location starts at the top of that page.
    return new PDFTextRangeInfo(*this, from, to, startPage, endPage);
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::getRangeInfo", trd::kSeverityWarning);
    return nullptr;
  }
}

std::int64_t PDFRenderer::addHighlight(std::uint32_t type, nqdoc::Location* start,
                                       nqdoc::Location* end, nq::DocRect* box, double* handles,
                                       bool notify) {
  if (type != 1 && type != 3) return -1;
  if (!trd::ValidPair(start, end)) return -1;
  try {
    auto record = std::make_shared<HighlightRecord>();
    record->range.reset(getRangeInfo(start, end));
    if (!record->range) return -1;
    record->color = type == 3 ? trd::kFoundColor : trd::kSelectionColor;
    record->boxes = trd::BoxesOf(document_, *record->range);
    // The lists are created with the first highlight. Until then the other operations treat the
    // null pointer as having no highlights.
    if (!highlights_) highlights_ = std::make_shared<RendererHighlights>();
    auto& list = *trd::ListOf(*highlights_, type);
    // After every highlight whose start is at or before the new one's.
    nqdoc::Location* newStart = record->range->getStartLocation();
    // The search stops at the first highlight that starts after the new one, so equal starts keep
    // their order of arrival. With starts on pages 1, 4 and 9, a new one equal to the second goes
    // in at index 2, and the third moves to index 3. Indexes handed out earlier for later
    // highlights therefore shift.
    auto at = list.begin();
    for (; at != list.end(); ++at) {
      nqdoc::Location* other = (*at)->range->getStartLocation();
      bool comparable = false;
      const std::int32_t order = newStart->compare(*other, &comparable);
      // Released before the break, so the location is given back on both ways out of the loop's
      // body.
      other->release();
      if (order < 0) break;
    }
    newStart->release();
    const std::int64_t index = at - list.begin();
    list.insert(at, record);
    // Found text is repainted through its stored page boxes. A selection is announced by a single
    // client call instead, and only when notify is set.
    if (type == 3) trd::Repaint(client_, *record);
    if (box) *box = record->boxes.empty() ? nq::DocRect{} : record->boxes.back().second;
    if (handles) {
      nqdoc::RangeInfo& range = *record->range;
      const trd::PageID first = range.getFirstPage();
      const std::int32_t boxes = range.getBoxCount(first);
      if (boxes == 0) throw mvk::corrupt_data();
      std::vector<float> head, tail;
      range.getQuadpoints(first, 0, head);
      range.getQuadpoints(first, boxes - 1, tail);
      // A box needs four corners, eight numbers, before head[7] and tail[5] can be read.
      if (head.size() < 8 || tail.size() < 8) throw mvk::corrupt_data();
      // The start handle on the first box's leading edge, the end handle
      // on the last box's trailing one.
      const double values[8] = {head[0], head[1], head[6], head[7],
                                tail[2], tail[3], tail[4], tail[5]};
      // The caller's array must hold eight doubles: corners 0 and 3 of the first box, then corners
      // 1 and 2 of the last.
      std::copy(values, values + 8, handles);
    }
    if (type == 1 && notify && client_) client_->updateTextHighlightView();
    return index;
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::addHighlight", trd::kSeverityWarning);
    return -1;
  }
}

bool PDFRenderer::getSelectionRangeBounds(nqdoc::Location* start, nqdoc::Location* end,
                                          nq::SelectionRangeBounds* bounds) {
  if (reflowMode_ == 1 || !trd::ValidPair(start, end)) return false;
  try {
    // The deleter gives the range back on every way out, including the early returns and an
    // exception.
    std::unique_ptr<nqdoc::RangeInfo, HighlightRecord::Released> range(getRangeInfo(start, end));
    auto* text = dynamic_cast<PDFTextRangeInfo*>(range.get());
    if (!text) return false;
    // With no bounds to fill, the call just answers whether the two locations make a text range.
    if (!bounds) return true;
    bounds->pageID = text->getFirstPage();
    // Set while a box is being read. The first corner starts the minimum and maximum, later
    // corners widen them, and the close point stores the rectangle and resets the flag for the
    // next box.
    bool open = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const trd::PathPoint& p : text->firstPageMarks()) {
      if (trd::IsCorner(p)) {
        if (!open) {
          x0 = x1 = p.x;
          y0 = y1 = p.y;
          open = true;
        }
        x0 = std::fmin(x0, p.x);
        x1 = std::fmax(x1, p.x);
        y0 = std::fmin(y0, p.y);
        y1 = std::fmax(y1, p.y);
      } else if (p.kind == trd::PathPoint::kClose && open) {
        const nq::DocRect rect = trd::Normalized(x0, y0, x1, y1);
        bounds->rects.push_back(rect);
        nq::unionRect(bounds->boundingRect, rect);
        open = false;
      }
    }
    return true;
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::getSelectionRangeBounds",
                           trd::kSeverityWarning);
    return false;
  }
}

void PDFRenderer::setHighlightColor(std::uint32_t type, std::int64_t index, std::uint32_t color) {
  try {
    if (type == 2) {
      // Type 2 has one colour and no list, so the index is ignored and no repaint is requested.
      heldRangeColor_ = color;
      return;
    }
    auto* list = highlights_ ? trd::ListOf(*highlights_, type) : nullptr;
    if (!list || !trd::ValidIndex(*list, index)) return;
    HighlightRecord& record = *(*list)[static_cast<std::size_t>(index)];
    record.color = color;
    if (type == 3) trd::Repaint(client_, record);
    if (type == 1 && client_) client_->updateTextHighlightView();
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::setHighlightColor",
                           trd::kSeverityWarning);
  }
}

std::uint32_t PDFRenderer::getHighlightColor(std::uint32_t type, std::int64_t index) {
  if (type == 2) return heldRangeColor_;
  auto* list = highlights_ ? trd::ListOf(*highlights_, type) : nullptr;
  // All bits set stands for "no such highlight", whether the type, the list or the index is at
  // fault.
  if ((type != 1 && type != 3) || !list || !trd::ValidIndex(*list, index)) return 0xFFFFFFFF;
  return (*list)[static_cast<std::size_t>(index)]->color;
}

// Returns the number of highlights, not just yes or no. The count is 0 for a type without a list.
std::int64_t PDFRenderer::hasHighlights(std::uint32_t type) {
  auto* list = highlights_ ? trd::ListOf(*highlights_, type) : nullptr;
  return list ? static_cast<std::int64_t>(list->size()) : 0;
}

bool PDFRenderer::getHighlight(std::uint32_t type, std::int64_t index, nqdoc::Location** start,
                               nqdoc::Location** end) {
  // Both outputs are cleared before any check, so a false result never leaves an old pointer in
  // them.
  if (start) *start = nullptr;
  if (end) *end = nullptr;
  auto* list = highlights_ ? trd::ListOf(*highlights_, type) : nullptr;
  if (!list || !trd::ValidIndex(*list, index)) return false;
  try {
    nqdoc::RangeInfo& range = *(*list)[static_cast<std::size_t>(index)]->range;
    if (start) *start = range.getStartLocation();
    if (end) *end = range.getEndLocation();
    return true;
  } catch (...) {
    // If creating the end location throws, the start location already made is released here, so
    // the caller has nothing to give back after a false result.
    if (start && *start) {
      (*start)->release();
      *start = nullptr;
    }
    reportCurrentException(&document_, this, "PDFRenderer::getHighlight", trd::kSeverityWarning);
    return false;
  }
}

nqdoc::RangeInfo* PDFRenderer::getHighlightRangeInfo(std::uint32_t type, std::int64_t index) {
  auto* list = highlights_ ? trd::ListOf(*highlights_, type) : nullptr;
  if (!list || !trd::ValidIndex(*list, index)) return nullptr;
  // The record still owns the range, so this pointer is only borrowed, unlike the one from
  // getRangeInfo.
  return (*list)[static_cast<std::size_t>(index)]->range.get();
}

void PDFRenderer::removeHighlight(std::uint32_t type, std::int64_t index, bool notify) {
  try {
    auto* list = highlights_ ? trd::ListOf(*highlights_, type) : nullptr;
    if (!list || !trd::ValidIndex(*list, index)) return;
    // This copy keeps the record alive past the erase, because its boxes are still needed for the
    // repaint. Later highlights move down by one index.
    const std::shared_ptr<HighlightRecord> record = (*list)[static_cast<std::size_t>(index)];
    list->erase(list->begin() + index);
    if (type == 3) trd::Repaint(client_, *record);
    if (type == 1 && notify && client_) client_->updateTextHighlightView();
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::removeHighlight",
                           trd::kSeverityWarning);
  }
}

void PDFRenderer::removeAllHighlights(std::uint32_t type, bool notify) {
  try {
    auto* list = highlights_ ? trd::ListOf(*highlights_, type) : nullptr;
    // The stored selection index is reset even when there is no list to empty. For type 2 this is
    // the whole effect.
    if (type == 2 || type == 1 || type == 3) selectionHighlightIndex_ = -1;
    if (!list) return;
    // The records are moved out and the list emptied before the client is called, so a client that
    // queries the list during the repaint finds none of them.
    const std::vector<std::shared_ptr<HighlightRecord>> removed = std::move(*list);
    list->clear();
    if (type == 3)
      for (const auto& record : removed) trd::Repaint(client_, *record);
    if (type == 1 && notify && client_) client_->updateTextHighlightView();
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::removeAllHighlights",
                           trd::kSeverityWarning);
  }
}

}  // namespace empdf
