// The text operations of empdf::PDFDocument (text_access.h).
#include "docapi/empdf/text_access.h"

#include <atomic>
#include <boost/thread/thread.hpp>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_location.h"
#include "docapi/uft/utf.h"
#include "engine/document/accessible.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/structure_element.h"
#include "engine/foundation/base/baton_release_scope.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/utf32_to_utf8.h"
#include "engine/foundation/base/thread_handoff.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/textextract/highlight.h"
#include "engine/textextract/page_structure.h"
#include "engine/foundation/base/utf16_units.h"

namespace empdf {

namespace text_access_detail {

// Answers text questions about a document: searching, copying text, listing accessible leaves and
// giving statistics of the inferred structure. Locations become content points, patterns become
// UTF-16 code units held in 32-bit values, and the installed TextAccessServices object does the
// searching and copying, so it has to be set before those calls. A search between two locations
// runs on its own thread in turns with the caller, while the search over pages stays on the
// calling thread and asks the client through a callback. The PDFDocument methods catch exceptions,
// report them as warnings and return a plain failure or empty value. The pointer here is shared by
// all documents and is not owned.
std::atomic<TextAccessServices*> g_services{nullptr};

using morvane::pdf::document::PageID;
namespace te = morvane::pdf::textextract;

// A text position gives its point; any other location the start of its
// page.
ContentPoint PointOf(nqdoc::Location& location) {
  // The cast fails for locations of another class, and a PDFLocation of another kind is refused by
  // the second test; both fall through to the page start.
  if (auto* pdf = dynamic_cast<PDFLocation*>(&location);
      pdf && pdf->kind() == PDFLocation::kTextPosition)
    return pdf->point();
  return PageStartPoint(location.getPageID());
}

TextAccessServices& Services() {
  // Loaded once, so that the pointer tested is the pointer returned even if another thread
  // replaces it in between. With nothing installed the exception reaches the calling method's
  // catch and becomes a warning.
  TextAccessServices* services = g_services.load();
  if (!services) throw mvk::unimplemented();
  return *services;
}

mvk::pdf::document& EngineDocument(PDFDocument& document) {
  std::shared_ptr<mvk::pdf::document>* engine = document.getEngineDocument();
  // Two things can be absent: the holder itself and the document inside it. The reference returned
  // does not keep the engine document alive.
  if (!engine || !*engine) throw mvk::unknown();
  return **engine;
}

// Covers the options the services understand. kFindWrap is left out because findText decides about
// wrapping itself, from the order of the two points.
SearchOptions OptionsOf(std::int32_t flags) {
  SearchOptions options;
  options.matchCase = (flags & kFindMatchCase) != 0;
  options.backward = (flags & kFindBackward) != 0;
  options.wholeWords = (flags & kFindWholeWords) != 0;
  options.foldLatin = (flags & kFindFoldLatin) != 0;
  return options;
}

// An empty pattern gives an empty vector, which both findText overloads turn into corrupt_data
// before any search starts.
std::vector<std::uint32_t> PatternOf(const nq::String& pattern) {
  std::vector<std::uint32_t> units = utf8ToCodeUnits(pattern.view());
  units.pop_back();  // the NUL
  return units;
}

// A range search on a thread of its own, taking turns with its caller:
// the caller runs only while the search waits in Yield, and the other way
// round. Stopping it mid-search interrupts and joins the thread.
class RangeSearchRun final : public SearchTurn {
 public:
  template <class Work>
  explicit RangeSearchRun(Work work)
      : callerIsEngineThread_(morvane::detail::CurrentRingRecord() != nullptr) {
    // Started in the constructor body, when all other members exist, since the thread uses them at
    // once. It then waits for the first Resume, so constructing the object searches nothing yet.
    thread_ = std::make_unique<boost::thread>([this, work = std::move(work)]() mutable {
      std::optional<morvane::ContextLock> lock;
      std::optional<mvk::transient_heap_scope> heap;
      // A caller with a ring record is matched by a ContextLock on this thread, any other caller
      // by a transient heap scope. Whichever is made lives until the thread function returns,
      // around both the waiting and the work.
      if (callerIsEngineThread_)
        lock.emplace();
      else
        heap.emplace();
      // Kept for the destructor, which needs this thread's record to request an interruption. It
      // is read only after the lock or heap scope is in place.
      record_ = morvane::detail::CurrentRingRecord();
      try {
        toSearch_.Wait();
        match_ = work(*this);
      } catch (const boost::thread_interrupted&) {
        // No signal to the caller here: the interruption comes from the destructor, which waits in
        // join and not on toCaller_.
        finished_ = true;
        return;
      } catch (...) {
        // Carried over to the caller, who reads it through error() after Resume has returned true;
        // an exception may not leave the thread function.
        error_ = std::current_exception();
      }
      // Set before the signal, because Resume reads the plain bool as soon as its wait ends.
      finished_ = true;
      toCaller_.Signal();
    });
  }
  ~RangeSearchRun() override {
    // join is an interruption point of boost; without this, an interruption of the calling thread
    // could throw out of the destructor.
    const boost::this_thread::disable_interruption quiet;
    if (!finished_) {
      // An unfinished search is told twice, through the engine's record and through boost, so that
      // it can stop in engine code as well as in a boost wait.
      if (record_) morvane::RequestInterruption(*record_);
      thread_->interrupt();
    }
    // Has to cover the join, during which the search thread still unwinds and gives up its lock or
    // heap scope.
    const morvane::detail::BatonReleaseScope release;
    thread_->join();
  }

  // Lets the search run until it hands control back; true when it ended.
  bool Resume() {
    // Signal first, then wait; the other order would leave both threads waiting. Do not call this
    // again after it returned true, since the thread has ended and nothing would signal toCaller_.
    toSearch_.Signal();
    toCaller_.Wait();
    return finished_;
  }
  // The mirror image of Resume, called on the search thread. If the caller gives up, the
  // destructor runs while the search is waiting here.
  void Yield() override {
    toCaller_.Signal();
    toSearch_.Wait();
  }

  // Meaningful only after Resume has returned true; empty then means no match, or an error held in
  // error().
  const std::optional<SearchMatch>& match() const { return match_; }
  std::exception_ptr error() const { return error_; }

 private:
  bool callerIsEngineThread_;
  morvane::detail::ThreadHandoff toSearch_;
  morvane::detail::ThreadHandoff toCaller_;
  morvane::ThreadLocalStore* record_ = nullptr;
  bool finished_ = false;
  std::optional<SearchMatch> match_;
  std::exception_ptr error_;
  std::unique_ptr<boost::thread> thread_;
};

// The text of a range, in the reading order asked for.
nq::String TextOf(PDFDocument& document, ContentRange range, bool tagged) {
  // The two ends may come in either order, as getText passes on whatever its caller chose.
  if (BeforeInDocument(range.end, range.start)) std::swap(range.start, range.end);
  const std::vector<std::uint32_t> units =
      Services().CopyText(EngineDocument(document), range, tagged);
  const std::string text = codeUnitsToUTF8(units);
  return nq::String(text.data(), text.size());
}

// The leaves of the page's structure with their text and the union box of
// their highlight, for the two accessible-content answers.
template <class Add>
void WalkAccessibleLeaves(PDFDocument& document, const PageID& page, Add&& add) {
  mvk::pdf::document& engine = EngineDocument(document);
  const bool tagged = document.isDocumentTagged();
  // The same tagged flag picks the cache here and is passed to CopyText and ComputeHighlight
  // below, so that structure, text and boxes follow one reading order.
  te::StructureCache& cache = tagged ? te::GetTaggedStructureCache(engine.caches())
                                     : te::GetUntaggedStructureCache(engine.caches());
  const std::shared_ptr<te::PageStructure> structure = cache.GetPageStructure(engine, page);
  if (!structure) return;
  // Walks depth first with its own stack instead of recursion, so a deep tree does not use up the
  // call stack. Null nodes, including a null root, are skipped when popped.
  std::vector<const te::StructureNode*> pending{structure->ActiveRoot()};
  while (!pending.empty()) {
    const te::StructureNode* node = pending.back();
    pending.pop_back();
    if (!node) continue;
    const auto& children = node->children();
    if (!children.empty()) {
      // Pushed in reverse so that the first child is popped first: children A, B, C go on as C, B,
      // A and come off as A, B, C.
      for (auto child = children.rbegin(); child != children.rend(); ++child)
        pending.push_back(*child);
      continue;
    }
    const ContentRange* range = node->leafRange();
    if (!range) continue;
    const std::string text =
        codeUnitsToUTF8(Services().CopyText(engine, *range, tagged));
    const auto path = te::ComputeHighlight(engine, page, *range, nullptr, false, tagged);
    // Starts as an inverted box, so the first point sets all four sides. With no points at all x1
    // - x0 stays minus infinity and the leaf fails the size test below.
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (std::size_t i = path->quadsBegin; i < path->quadsEnd; ++i) {
      const morvane::PathPoint& p = path->points[i];
      // A close entry only ends a figure, so its coordinates must not widen the box.
      if (p.kind == morvane::PathPoint::kClose) continue;
      // fmin and fmax return the other argument when one is NaN, so a NaN coordinate leaves the
      // box as it was.
      x0 = std::fmin(x0, p.x);
      y0 = std::fmin(y0, p.y);
      x1 = std::fmax(x1, p.x);
      y1 = std::fmax(y1, p.y);
    }
    // Leaves with an empty box are dropped, text or not.
    if (x1 - x0 > 0 && y1 - y0 > 0) add(text, x0, y0, x1, y1);
  }
}

}  // namespace text_access_detail

namespace tad = text_access_detail;

// The caller keeps ownership and must keep the object alive while calls may use it. Setting null
// makes later searches and copies fail with unimplemented.
void setTextAccessServices(TextAccessServices* services) { tad::g_services = services; }
TextAccessServices* textAccessServices() { return tad::g_services.load(); }

// The vector ends with a 0 that count does not include, so callers that want only the text drop
// the last element, as PatternOf does.
std::vector<std::uint32_t> utf8ToCodeUnits(std::string_view utf8, std::size_t* count) {
  std::vector<std::uint32_t> units;
  units.reserve(utf8.size() + 1);
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t position = 0; position < utf8.size();) {
    // The decoder moves position forward; the loop has no step of its own.
    const char32_t c = uft::utf::decodeUTF8(bytes, utf8.size(), &position);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // Splits a character beyond 16 bits into a surrogate pair. For U+1F600 the offset is 0xF600:
      // its high bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
      units.push_back(0xD800 | ((c - 0x10000) >> 10));
      units.push_back(0xDC00 | ((c - 0x10000) & 0x3FF));
    } else {
      units.push_back(c);
    }
  }
  if (count) *count = units.size();
  units.push_back(0);
  return units;
}

// Converts the whole vector; a 0 unit does not end it, so a terminator should be removed first.
std::string codeUnitsToUTF8(const std::vector<std::uint32_t>& units) {
  std::string out;
  out.reserve(units.size());
  const auto put = [&](std::uint32_t c) { mvk::append_utf8(out, c); };
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t u = units[i];
    // A pair uses up two units, hence the extra step of i. A surrogate without its partner, or a
    // value above 0xFFFF, comes out as a question mark instead of invalid UTF-8.
    if (i + 1 < units.size() && mvk::is_surrogate_pair(u, units[i + 1])) {
      put(mvk::combine_surrogates(u, units[i + 1]));
      ++i;
    } else if ((u >= 0xD800 && u <= 0xDFFF) || u > 0xFFFF) {
      out += '?';
    } else {
      put(u);
    }
  }
  return out;
}

bool PDFDocument::isDocumentTagged() {
  try {
    // loaded_ is tested first so that an unloaded document gives a quiet false rather than a
    // reported exception.
    return loaded_ && mvk::pdf::is_tagged(tad::EngineDocument(*this));
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::isDocumentTagged", kSeverityWarning);
    return false;
  }
}

bool PDFDocument::findText(nqdoc::Location* from, nqdoc::Location* to, std::int32_t flags,
                           const nq::String& pattern, nqdoc::Location** foundStart,
                           nqdoc::Location** foundEnd) {
  if (!loaded_) return false;
  // Cleared before any work, so that from here on each way out without a match leaves them null.
  if (foundStart) *foundStart = nullptr;
  if (foundEnd) *foundEnd = nullptr;
  if (!from || !to) {
    reportInternalError(this, "PDFDocument::findText", kSeverityWarning);
    return false;
  }
  // Lives outside the try block so that the handler can release it when creating the end location
  // throws.
  PDFLocation* start = nullptr;
  try {
    const ContentPoint f = tad::PointOf(*from), t = tad::PointOf(*to);
    const SearchOptions options = tad::OptionsOf(flags);
    // Whether the search direction leads from the first point to the second. Going forward from
    // page 5 to page 2 is not ordered: that is an error without kFindWrap and a wrapped search
    // with it.
    const bool ordered = options.backward ? BeforeInDocument(t, f) : BeforeInDocument(f, t);
    bool wrap = (flags & kFindWrap) != 0;
    if (!wrap && !ordered) {
      reportInternalError(this, "PDFDocument::findText", kSeverityWarning);
      return false;
    }
    // An ordered range is reached without passing the end of the document, so the flag has no
    // effect there.
    if (ordered) wrap = false;
    const std::vector<std::uint32_t> units = tad::PatternOf(pattern);
    if (units.empty()) throw mvk::corrupt_data();
    TextAccessServices& services = tad::Services();
    mvk::pdf::document& engine = tad::EngineDocument(*this);
    // The lambda refers to locals of this method. They are declared before search, so its
    // destructor has joined the thread before they go away.
    tad::RangeSearchRun search([&](SearchTurn& turn) {
      return services.SearchRange(engine, f, t, wrap, units, options, turn);
    });
    // The search hands control back between pages: the client may stop it.
    for (bool finished = search.Resume(); !finished; finished = search.Resume()) {
      // Returning destroys search, which interrupts and joins the thread. A stop by the client is
      // not reported as an error.
      if (client_ && !client_->shouldContinueOperation(2)) return false;
    }
    if (search.error()) {
      reportException(this, nullptr, "PDFDocument::findText", search.error(), kSeverityWarning);
      return false;
    }
    if (!search.match()) return false;
    start = PDFLocation::create(*this, PDFLocation::kTextPosition, search.match()->start.page,
                                search.match()->start);
    PDFLocation* end = PDFLocation::create(*this, PDFLocation::kTextPosition,
                                           search.match()->end.page, search.match()->end);
    // Written only when both locations exist, so the caller does not get half a match.
    if (foundStart) *foundStart = start;
    if (foundEnd) *foundEnd = end;
    return true;
  } catch (...) {
    if (start) start->release();
    if (foundStart) *foundStart = nullptr;
    if (foundEnd) *foundEnd = nullptr;
    reportCurrentException(this, nullptr, "PDFDocument::findText", kSeverityWarning);
    return false;
  }
}

bool PDFDocument::findText(const nqdoc::PageID& firstPage, std::int32_t pageCount,
                           std::int32_t flags, const nq::String& pattern,
                           std::vector<nqdoc::LocationPair>* found) {
  if (!loaded_ || !found) return false;
  // Marks where this call's matches begin, since the caller's vector may already hold some.
  const std::size_t before = found->size();
  try {
    const std::int32_t first = getPageIndex(firstPage);
    const std::int32_t count = getPageCount();
    // Below one page nothing is searched; past the end the last page ends
    // the range. In 64 bits, so that a huge count cannot wrap.
    if (pageCount < 1 || first < 0 || first >= count) return true;
    // With 5 pages, first 3 and pageCount 10 this is min(12, 4) = 4, the last page.
    const std::int64_t last =
        std::min<std::int64_t>(static_cast<std::int64_t>(first) + pageCount - 1, count - 1);
    const ContentRange range{PageStartPoint(firstPage),
                             PageEndPoint(getPageIDForIndex(static_cast<std::int32_t>(last)))};
    const std::vector<std::uint32_t> units = tad::PatternOf(pattern);
    if (units.empty()) throw mvk::corrupt_data();
    SearchOptions options = tad::OptionsOf(flags);
    // Matches are gathered in document order whatever the flag says; kFindWrap is not looked at
    // here either.
    options.backward = false;
    std::exception_ptr failure;
    // The callback lets the client stop the search; without a client it goes on. An error that
    // FindAll puts into failure does not discard the groups it returns.
    const auto groups = tad::Services().FindAll(
        tad::EngineDocument(*this), range, units, options, failure,
        [this] { return !client_ || client_->shouldContinueOperation(2); });
    for (const auto& [page, matches] : groups) {
      for (const SearchMatch& match : matches) {
        PDFLocation* start =
            PDFLocation::create(*this, PDFLocation::kTextPosition, match.start.page, match.start);
        // Stored with a null end first, so that if creating the end location throws, the handler
        // finds the start in the vector and releases it.
        found->emplace_back(start, nullptr);
        found->back().second =
            PDFLocation::create(*this, PDFLocation::kTextPosition, match.end.page, match.end);
      }
    }
    // Reported after the matches were added, so false can come together with matches found before
    // the failure.
    if (failure) {
      reportException(this, nullptr, "PDFDocument::findText", failure, kSeverityWarning);
      return false;
    }
    return true;
  } catch (...) {
    // What this call added goes; what the caller had stays.
    for (std::size_t i = before; i < found->size(); ++i) {
      if ((*found)[i].first) (*found)[i].first->release();
      if ((*found)[i].second) (*found)[i].second->release();
    }
    found->resize(before);
    reportCurrentException(this, nullptr, "PDFDocument::findText", kSeverityWarning);
    return false;
  }
}

nq::String PDFDocument::getText(nqdoc::Location* start, nqdoc::Location* end) {
  if (!loaded_ || !start || !end) return nq::String();
  try {
    // The last argument asks for untagged order, even in a tagged document.
    return tad::TextOf(*this, {tad::PointOf(*start), tad::PointOf(*end)}, false);
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getTextInternal", kSeverityWarning);
    return nq::String();
  }
}

nq::String PDFDocument::getPageText(const nqdoc::PageID& page, bool structureOrder) {
  if (!loaded_) return nq::String();
  try {
    // Structure order applies only when it is asked for and the document is tagged; otherwise the
    // page is read in untagged order.
    const bool tagged = structureOrder && isDocumentTagged();
    return tad::TextOf(*this, {PageStartPoint(page), PageEndPoint(page)}, tagged);
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getTextInternal", kSeverityWarning);
    return nq::String();
  }
}

std::vector<nqdoc::AccessibleTextItem> PDFDocument::getPageAccessibleContent(
    const nqdoc::PageID& page) {
  std::vector<nqdoc::AccessibleTextItem> items;
  if (!loaded_) return items;
  try {
    tad::WalkAccessibleLeaves(*this, page,
                              [&](const std::string& text, double x0, double y0, double x1,
                                  double y1) {
                                nqdoc::AccessibleTextItem item;
                                item.text = nq::String(text.data(), text.size());
                                // The box is given by its two corners, unlike the rectangle in
                                // get_aaa_PageAccessibleContent.
                                item.box = {x0, y0, x1, y1};
                                item.page = page;
                                items.push_back(std::move(item));
                              });
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getPageAccessibleContent",
                           kSeverityWarning);
    // Items gathered before the exception are dropped, so a caller does not take part of a page
    // for all of it.
    return {};
  }
  return items;
}

std::vector<mvk::aaa::accessible> PDFDocument::get_aaa_PageAccessibleContent(
    const nqdoc::PageID& page) {
  std::vector<mvk::aaa::accessible> items;
  if (!loaded_) return items;
  try {
    tad::WalkAccessibleLeaves(
        *this, page, [&](const std::string& text, double x0, double y0, double x1, double y1) {
          // Here the rectangle takes an origin and a size: corners (10, 20) and (110, 32) become
          // 10, 20, 100, 12.
          items.emplace_back(text, mvk::aaa::accessible_rect{x0, y0, x1 - x0, y1 - y0});
        });
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::get_aaa_PageAccessibleContent",
                           kSeverityWarning);
    return {};
  }
  return items;
}

nqdoc::InferredStructureStats PDFDocument::getInferredStructureStats(const nqdoc::PageID& page) {
  nqdoc::InferredStructureStats stats;
  if (!loaded_) return stats;
  try {
    mvk::pdf::document& engine = tad::EngineDocument(*this);
    // Reads the untagged cache even for a tagged document, since the statistics describe the
    // inferred structure.
    const std::shared_ptr<tad::te::PageStructure> structure =
        tad::te::GetUntaggedStructureCache(engine.caches()).GetPageStructure(engine, page);
    // Without a structure or statistics the caller gets the default values, and nothing is
    // reported.
    if (!structure || !structure->statistics) return stats;
    const tad::te::InferenceStatistics& s = *structure->statistics;
    stats.paragraphCount = s.paragraphCount;
    stats.pageArea = s.pageArea;
    stats.figuresArea = 0;
    for (double area : s.figureAreas) stats.figuresArea += area;
    stats.orthogonalLineFiguresArea = s.orthogonalFigureArea;
    stats.glyphCount = s.glyphCount;
    stats.visibleGlyphCount = s.visibleGlyphCount;
    // The test avoids dividing by zero. The mean is cut to a whole number: counts 10 and 15 give
    // 12.
    if (!s.visibleCounts.empty()) {
      double sum = 0;
      for (std::uint64_t n : s.visibleCounts) sum += static_cast<double>(n);
      stats.meanParagraphSize =
          static_cast<std::uint64_t>(sum / static_cast<double>(s.visibleCounts.size()));
    }
    stats.periodCount = s.periodCount;
    stats.numberColumnCount = s.numberColumnCount;
    stats.widgetsArea = s.formFieldArea;
    stats.textShowCount = s.textRunCount;
    stats.dropShadowCount = s.dropShadowCount;
    stats.reflowable = s.reflowable;
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getInferredStructureStats",
                           kSeverityWarning);
  }
  return stats;
}

}  // namespace empdf
