// The renderer's text hit test, word boundary and selection
// (pdf_renderer.h), over the hit tester and the highlight lists.
#include <cmath>
#include <memory>
#include <optional>

#include "docapi/empdf/document_comments.h"
#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/empdf/hit_tester.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_location.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/text_ranges.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/store.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/text_info.h"

namespace empdf {

namespace text_selection_detail {

// The page's text runs into the tester.
void RunTester(PDFDocument& document, const nqdoc::PageID& page,
               morvane::pdf::textextract::TextInfoHandler& tester) {
  // With no engine document, an empty page ID or a page the document can't index, the tester is
  // left just as it was constructed, so callers must read its result flag and not assume that text
  // was walked.
  std::shared_ptr<mvk::pdf::document>* engine = document.getEngineDocument();
  if (!engine || !*engine || page.empty()) return;
  const std::int32_t index = document.getPageIndex(page);
  if (index < 0) return;
  (*engine)->store().PrefetchPageData(index);
  // The page data is prefetched before this lookup. The text info may still come back null, and
  // then the walk is skipped.
  auto& caches = (*engine)->caches();
  const std::shared_ptr<const morvane::pdf::textextract::TextInfo> info =
      morvane::pdf::textextract::GetTextInfoCache(caches).GetTextInfo(caches, page);
  if (info) morvane::pdf::textextract::WalkTextInfo(*info, nullptr, nullptr, tester, true);
}

// Hands back a raw location that the caller must release; callers here put it straight into a
// releasing pointer.
PDFLocation* TextLocation(PDFDocument& document, const nqdoc::PageID& page,
                          const morvane::pdf::textextract::ContentPoint& point) {
  return PDFLocation::create(document, PDFLocation::kTextPosition, page, point);
}

// A copy of a location of this document (a text position stays one).
nqdoc::Location* Copy(PDFDocument& document, nqdoc::Location& location) {
  // Kind, point and destination carry over only for a PDFLocation. Another location type is
  // reduced to its page, and its position within the page is lost. The result is a new object that
  // the caller releases.
  if (auto* pdf = dynamic_cast<PDFLocation*>(&location))
    return PDFLocation::create(document, pdf->kind(), location.getPageID(), pdf->point(),
                               pdf->destination());
  return PDFLocation::create(document, PDFLocation::kPageLocation, location.getPageID());
}

// Negative means a lies before b, zero the same position. The comparable flag is dropped, so
// callers see only the order.
std::int32_t Compare(nqdoc::Location& a, nqdoc::Location& b) {
  bool comparable = false;
  return a.compare(b, &comparable);
}

// The order test is strict: two equal positions, which would select nothing, are refused just like
// a reversed pair. Null is accepted as input, because dynamic_cast turns it into null and the pair
// then fails.
bool ValidPair(nqdoc::Location* a, nqdoc::Location* b) {
  auto* x = dynamic_cast<PDFLocation*>(a);
  auto* y = dynamic_cast<PDFLocation*>(b);
  return x && y && x->kind() <= 2 && y->kind() <= 2 && Compare(*x, *y) < 0;
}

// The start snapped to its word over the page's inferred reading order.
morvane::pdf::textextract::ContentPoint SnappedStart(
    PDFDocument& document, const morvane::pdf::textextract::ContentPoint& start) {
  // Without an engine document, a page or text info the start comes back unchanged, so callers can
  // use the result without a check.
  std::shared_ptr<mvk::pdf::document>* engine = document.getEngineDocument();
  if (!engine || !*engine || start.page.empty()) return start;
  auto& caches = (*engine)->caches();
  const auto info =
      morvane::pdf::textextract::GetTextInfoCache(caches).GetTextInfo(caches, start.page);
  const auto structure = morvane::pdf::textextract::GetUntaggedStructureCache(caches)
                             .GetPageStructure(**engine, start.page);
  return info ? SnapToWordStart(*info, structure.get(), start) : start;
}

}  // namespace text_selection_detail

namespace tsel = text_selection_detail;

// Lets unique_ptr own locations, which are given up through release() and not through delete.
void RendererHighlights::Released::operator()(nqdoc::Location* location) const {
  if (location) location->release();
}

bool PDFRenderer::hitTestForText(std::uint32_t flags, const nqdoc::PageID& page, double x,
                                 double y, float tolerance) {
  // Bit 2 of the flags asks for text at all; bit 4 is only passed on to the tester. An exception
  // further down is reported and counts as no hit.
  if (!(flags & 2) || reflowMode_ == 1) return false;
  try {
    HitTester tester(x, y, (flags & 4) != 0, tolerance);
    tsel::RunTester(document_, page, tester);
    return tester.found;
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::hitTestForText", 1);
    return false;
  }
}

nq::WordBoundaryResult PDFRenderer::getWordBoundary(const nq::DocPoint& point,
                                                    std::uint32_t flags, nqdoc::Location** start,
                                                    nqdoc::Location** end, std::int32_t anchor,
                                                    std::int32_t wordMode) {
  nq::WordBoundaryResult result;
  // In this mode the call succeeds without writing start or end, so a caller that reads them must
  // have set them to null beforehand.
  if (reflowMode_ == 1) {
    result.ok = true;
    return result;
  }
  if (!(flags & 2)) return result;
  try {
    using Point = morvane::pdf::textextract::ContentPoint;
    Point from, to;
    // Mode 2 takes the whole line, mode 1 the word, and other values the two positions around the
    // glyph that was hit.
    if (wordMode == 2) {
      LineTester line(point.x, point.y, (flags & 4) != 0);
      tsel::RunTester(document_, point.page, line);
      // Finish comes after the walk and before found and the line's ends are read.
      line.Finish();
      if (!line.found) return result;
      from = line.lineStart;
      to = line.lineEnd;
    } else {
      const bool words = wordMode == 1;
      HitTester first = HitTester::ForWords(point.x, point.y, (flags & 4) != 0, words);
      tsel::RunTester(document_, point.page, first);
      HitTester* hit = &first;
      // Declared outside the block below because hit may point into it until the positions have
      // been read.
      std::optional<HitTester> second;
      if (!first.found) {
        // A miss is retried only if bit 4 is set and the first pass noted a candidate glyph;
        // otherwise the result stays not ok and the current selection is untouched.
        if (!(flags & 4) || !first.hasCandidate) return result;
        // Again at the nearest glyph's nearer corner, which lies on its box.
        second.emplace(HitTester::ForWords(first.nearestCorner.x, first.nearestCorner.y, true, words));
        tsel::RunTester(document_, point.page, *second);
        if (!second->found) return result;
        hit = &*second;
      }
      from = words ? hit->wordStart : hit->hitPosition;
      to = words ? hit->wordEnd : hit->hitEndPosition;
    }
    // Both locations are owned here until the end, so an exception in a later step releases them.
    std::unique_ptr<nqdoc::Location, RendererHighlights::Released> s(
        tsel::TextLocation(document_, point.page, from));
    std::unique_ptr<nqdoc::Location, RendererHighlights::Released> e(
        tsel::TextLocation(document_, point.page, to));
    if (!highlights_) highlights_ = std::make_shared<RendererHighlights>();
    RendererHighlights& h = *highlights_;
    // Anchor 0 starts a new selection: its ends and its anchor both become this word, and the old
    // highlights go. With another anchor and a selection present, as in mid-drag, the word is only
    // reported. Copies are stored because the originals go to the caller.
    if (anchor == 0 || h.selection.empty()) {
      h.selectionStart.reset(tsel::Copy(document_, *s));
      h.selectionEnd.reset(tsel::Copy(document_, *e));
      h.anchorStart.reset(tsel::Copy(document_, *s));
      h.anchorEnd.reset(tsel::Copy(document_, *e));
      removeAllHighlights(1, true);
    }
    // Ownership passes to the caller, who must release it. For a null out parameter the location
    // stays here and is released on return.
    if (start) *start = s.release();
    if (end) *end = e.release();
    result.ok = true;
  } catch (const morvane::pdf::store::invalid_token&) {
    // This parse failure is returned as text in the result and, unlike other exceptions, not
    // reported through the renderer.
    result.error = "Morvane Exception: /ToUnicode CMap | Invalid Token Exception";
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::getWordBoundary", 1);
  }
  return result;
}

std::int64_t PDFRenderer::updateTextSelection(nqdoc::Location* start, nqdoc::Location* end,
                                              std::int32_t which, std::uint32_t oneEnd,
                                              std::int32_t snap, std::int32_t granularity,
                                              nq::DocRect* box, double* handles) {
  // Needs the ends that getWordBoundary stores; until then there is nothing to update.
  if (!highlights_ || !highlights_->selectionStart || !highlights_->selectionEnd) return -1;
  RendererHighlights& h = *highlights_;
  using Pointer = RendererHighlights::LocationPointer;
  try {
    Pointer s, e;
    const bool words = granularity == 2;
    // One handle moves: end carries its new position whichever handle it is, and start is ignored.
    // Bit 1 of which picks the start handle. Dragging it past the other end fails the pair check
    // below, which leaves the selection as it was.
    if (oneEnd) {
      if (!end) return -1;
      if (which & 1) {
        s.reset(tsel::Copy(document_, *end));
        e.reset(tsel::Copy(document_, *h.selectionEnd));
      } else {
        s.reset(tsel::Copy(document_, *h.selectionStart));
        e.reset(tsel::Copy(document_, *end));
      }
    } else {
      if (!start || !end) return -1;
      s.reset(tsel::Copy(document_, *start));
      e.reset(tsel::Copy(document_, *end));
      if (!tsel::ValidPair(s.get(), e.get())) return -1;
      // The anchor word stays inside the selection while the handles move.
      nqdoc::Location& S = *h.selectionStart;
      nqdoc::Location& E = *h.selectionEnd;
      // The new pair is compared with the current selection S..E. Take anchor word 10..14 and S..E
      // = 10..20: a new pair 8..22 passes both tests and is kept as given.
      const bool startBack = tsel::Compare(*s, S) <= 0;
      if (startBack && tsel::Compare(*e, E) > 0) {
        // grows on both sides
      } else if (startBack) {
        // With the same numbers, 8..12 has moved back at the start and shrunk at the end, so its
        // end becomes 14 and the result is 8..14.
        e.reset(tsel::Copy(document_, *h.anchorEnd));
      } else if (tsel::Compare(*e, E) >= 0) {
        // 12..22 grows at the end only, so its start returns to 10, giving 10..22.
        s.reset(tsel::Copy(document_, *h.anchorStart));
      } else if (tsel::Compare(*h.anchorEnd, *s) <= 0) {
        // 15..18 lies wholly behind the anchor word; its start goes back to 10, giving 10..18. By
        // word that is the anchor's start, otherwise the current selection's.
        s.reset(tsel::Copy(document_, words ? *h.anchorStart : S));
      } else if (tsel::Compare(*e, *h.anchorStart) <= 0) {
        // The mirror case: with S..E = 5..14, a new pair 6..8 ends before the anchor word, so its
        // end becomes 14.
        e.reset(tsel::Copy(document_, words ? *h.anchorEnd : E));
      }
    }
    // Checked again because the steps above may have replaced an end, and the one-handle path has
    // not been checked yet.
    if (!tsel::ValidPair(s.get(), e.get())) return -1;
    if (granularity == 0 && (snap & 1)) {
      // The start moves back to its word's first character.
      if (auto* pdf = dynamic_cast<PDFLocation*>(s.get());
          pdf && pdf->kind() == PDFLocation::kTextPosition) {
        const morvane::pdf::textextract::ContentPoint snapped =
            tsel::SnappedStart(document_, pdf->point());
        s.reset(tsel::TextLocation(document_, s->getPageID(), snapped));
        // The anchor follows the snapped start, so later updates measure against the whole word.
        h.anchorStart.reset(tsel::Copy(document_, *s));
      }
    }
    // An unchanged selection returns -1 with no redraw and no notice to the client, so -1 doesn't
    // always mean failure. While no highlight exists the test is skipped: the first update after a
    // tap, with the very same ends, must still draw.
    if (!h.selection.empty() && tsel::Compare(*s, *h.selectionStart) == 0 &&
        tsel::Compare(*e, *h.selectionEnd) == 0)
      return -1;
    // From here s and e are null, so the highlight is built from the stored ends. The old
    // highlights are removed first, and the index returned belongs to the new one.
    h.selectionStart = std::move(s);
    h.selectionEnd = std::move(e);
    removeAllHighlights(1, false);
    // The last argument is false only for a selection by word with both ends given.
    const std::int64_t index =
        addHighlight(1, h.selectionStart.get(), h.selectionEnd.get(), box, handles,
                     !(words && !oneEnd));
    selectionHighlightIndex_ = static_cast<std::int32_t>(index);
    if (client_) client_->textSelectionChanged(1);
    return index;
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::updateTextSelection", 2);
    // After a failure the ends are dropped, so further updates return -1 until getWordBoundary
    // sets new ones.
    h.selectionStart.reset();
    h.selectionEnd.reset();
    return -1;
  }
}

std::shared_ptr<PDFField> PDFRenderer::hitTest(const nq::DocPoint& point, nq::String* fieldType,
                                               double tolerance) {
  try {
    // A missing field manager, or one of another type, counts as no field hit.
    auto* manager = dynamic_cast<PDFFieldManager*>(document_.getFieldManager());
    if (!manager) return nullptr;
    return manager->hitTestForField(point.page, point.x, point.y, fieldType, tolerance);
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::hitTest", 1);
    return nullptr;
  }
}

nq::DocRect PDFRenderer::getFieldBounds(const std::shared_ptr<nqdoc::Field>& field,
                                        morvane::pdf::document::PageID* page) {
  // The page is marked as none first, so a null field or one that isn't a PDFField leaves no stale
  // page behind.
  if (page) {
    page->m_map = nullptr;
    page->m_id = -2;
  }
  try {
    auto* pdf = dynamic_cast<PDFField*>(field.get());
    if (!pdf) return {};
    const morvane::Rectangle r = pdf->getRect();
    if (page) *page = pdf->getPageID();
    // A rectangle may have a negative width or height: x 250 with width -200 gives 50 to 250. The
    // result is ordered low x, low y, high x, high y.
    return {std::fmin(r.x, r.x + r.width), std::fmin(r.y, r.y + r.height),
            std::fmax(r.x, r.x + r.width), std::fmax(r.y, r.y + r.height)};
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::getFieldBounds", 1);
    // Reset again, since the exception may have come after the page was touched.
    if (page) {
      page->m_map = nullptr;
      page->m_id = -2;
    }
    return {};
  }
}

nqdoc::Comment* PDFRenderer::hitTestForComments(const nq::DocPoint& point, uft::Dict& properties,
                                                double tolerance) {
  try {
    // An exception here is reported and looks to the caller like a point with no comment.
    return hitTestComments(document_, point.page, point.x, point.y, properties, tolerance);
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::hitTestForComments", 1);
    return nullptr;
  }
}

}  // namespace empdf
