// The renderer's paragraph look-ups for the paragraph editor: a tap's
// paragraph from the page's inferred text structure (what the viewer's
// double-tap zoom fits), and the editable paragraphs of the page's
// authoring record (which points share one, where they all lie). Each
// reports its failures and answers false or nothing.
#include <cfloat>
#include <memory>
#include <vector>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "engine/authoring/authoring_cache.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/textextract/highlight.h"
#include "engine/textextract/page_structure.h"

namespace empdf {

namespace {

mvk::pdf::document& EngineDocument(PDFDocument& document) {
  std::shared_ptr<mvk::pdf::document>* engine = document.getEngineDocument();
  if (!engine || !*engine) throw mvk::unknown();
  return **engine;
}

}  // namespace

bool PDFRenderer::hitTestForParagraph(const morvane::pdf::document::PageID& page, double& xMin,
                                      double& xMax, double& yMin, double& yMax, double x,
                                      double y) {
  try {
    mvk::pdf::document& doc = EngineDocument(document_);
    morvane::ContextLock lock;
    const mvk::transient_heap_scope scope;
    const std::int32_t index =
        morvane::pdf::document::GetPageMap(doc.caches(), doc.store()).GetPageIndex(page);
    if (index >= 0) doc.store().PrefetchPageData(index);
    const std::shared_ptr<morvane::pdf::textextract::PageStructure> structure =
        morvane::pdf::textextract::GetUntaggedStructureCache(doc.caches())
            .GetPageStructure(doc, page);
    for (const morvane::pdf::content::ContentRange& range : structure->blockRanges) {
      const std::unique_ptr<morvane::pdf::textextract::HighlightPath> path =
          morvane::pdf::textextract::ComputeHighlight(doc, page, range, nullptr, false, false);
      double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
      for (std::size_t i = path->quadsBegin; i < path->quadsEnd; ++i) {
        const morvane::PathPoint& p = path->points[i];
        if (p.kind == morvane::PathPoint::kClose) continue;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
      }
      if (x >= x0 && x <= x1 && y >= y0 && y <= y1) {
        xMin = x0;
        xMax = x1;
        yMin = y0;
        yMax = y1;
        return true;
      }
    }
    return false;
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::hitTestForParagraph",
                           kSeverityWarning);
    return false;
  }
}

bool PDFRenderer::doPointsBelongToSameParagraph(const morvane::pdf::document::PageID& page,
                                                double x1, double y1, double x2, double y2,
                                                double angle) {
  try {
    mvk::pdf::document& doc = EngineDocument(document_);
    morvane::ContextLock lock;
    return morvane::pdf::authoring::GetPageRecord(doc.caches(), page)
        ->PointsInSameParagraph({x1, y1}, {x2, y2}, angle);
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::doPointsBelongToSameParagraph",
                           kSeverityError);
    return false;
  }
}

std::vector<morvane::Rectangle> PDFRenderer::computeParagraphBboxCoords(
    const morvane::pdf::document::PageID& page, double angle) {
  try {
    mvk::pdf::document& doc = EngineDocument(document_);
    morvane::ContextLock lock;
    return morvane::pdf::authoring::GetPageRecord(doc.caches(), page)->ParagraphBoxes(angle);
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::computeParagraphBboxCoords",
                           kSeverityError);
    return {};
  }
}

}  // namespace empdf
