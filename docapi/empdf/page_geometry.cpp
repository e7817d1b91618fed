// Page geometry of the renderer: the matrices from page space to device
// space, the fit of complex pages in reflow mode, the boxes of all pages.
#include <boost/thread/exceptions.hpp>
#include <algorithm>
#include <cmath>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/geometry.h"
#include "engine/textextract/reflow/reflow_drawing.h"
#include "engine/textextract/reflow/reflow_layout_cache.h"

namespace empdf {

namespace {

morvane::Matrix toEngine(const nqdoc::Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }
nqdoc::Matrix fromEngine(const morvane::Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

// p, then q.
nqdoc::Matrix followedBy(const nqdoc::Matrix& p, const nqdoc::Matrix& q) {
  return fromEngine(morvane::ConcatMatrices(toEngine(p), toEngine(q)));
}

// Rounds to float precision and widens again: 0.1 comes back as about 0.1000000015.
double single(double v) { return static_cast<double>(static_cast<float>(v)); }

// The quarter-turn matrices of getAllPagesData, by rotation code.
constexpr nqdoc::Matrix kQuarterTurns[4] = {
    {1, 0, 0, 1, 0, 0}, {0, 1, -1, 0, 0, 0}, {-1, 0, 0, -1, 0, 0}, {0, -1, 1, 0, 0, 0}};

}  // namespace

// Maps the page box to device space with y pointing down and the shown top left corner at the
// origin. rotation receives the turn really applied, which is 0 for a page that reflows, whatever
// info says.
nqdoc::Matrix PDFRenderer::rotationMatrix(const morvane::pdf::document::PageID& page,
                                          const nqdoc::PageInfo& info, std::int32_t& rotation) {
  rotation = info.rotation;
  if (reflowMode_ == 1 && !reflowLayout(page, 0).complexPage) rotation = 0;
  const double x0 = single(info.xMin), y0 = single(info.yMin);
  const double x1 = single(info.xMax), y1 = single(info.yMax);
  switch (rotation) {
    // A point (x, y) goes to (y - y0, x - x0): with the box 0 0 612 792, the corner (612, 792)
    // lands on (792, 612).
    case 90: return {0, 1, 1, 0, -y0, -x0};
    case 180: return {-1, 0, 0, 1, x1, -y0};
    case 270: return {0, -1, -1, 0, y1, x1};
    // Any value other than 90, 180 or 270 is drawn upright and reported as 0, so that pageMatrix
    // picks the matching turn.
    default: rotation = 0; return {1, 0, 0, -1, -x0, y1};
  }
}

// Applies the rotation first, then the fit of a complex page in reflow mode, then paintMatrix,
// then matrix_. Matrix order matters: the fit is computed from bounds that are already rotated.
nqdoc::Matrix PDFRenderer::pageMatrix(const morvane::pdf::document::PageID& page,
                                      const nqdoc::PageInfo& info,
                                      const nqdoc::Matrix& paintMatrix, nqdoc::Matrix* unscaled) {
  std::int32_t rotation = 0;
  nqdoc::Matrix r = rotationMatrix(page, info, rotation);
  if (unscaled) {
    // The square root of the determinant's size is the uniform scale of matrix_, whatever its turn
    // or mirroring: a matrix that doubles both axes has determinant 4 and gives 2.
    const double s = std::sqrt(std::fabs(matrix_.a * matrix_.d - matrix_.c * matrix_.b));
    nqdoc::Matrix turn;
    // These are the turns of rotationMatrix without its y flip and its translation.
    switch (rotation) {
      case 90: turn = {0, -1, 1, 0, 0, 0}; break;
      case 180: turn = {-1, 0, 0, -1, 0, 0}; break;
      case 270: turn = {0, 1, -1, 0, 0, 0}; break;
      default: break;
    }
    *unscaled = followedBy(turn, {s, 0, 0, s, 0, 0});
  }
  if (reflowMode_ == 1) {
    // A page that reflows gets neither paintMatrix nor matrix_ here; reflowPageMatrix applies
    // matrix_ itself. unscaled is already filled at this point.
    if (!reflowLayout(page, 0).complexPage) return r;
    r = followedBy(r, getComplexPageMatrix(page, info));
  }
  return followedBy(followedBy(r, paintMatrix), matrix_);
}

// Fits the page's content bounds, not its box, into the viewport with a margin of one page unit on
// each side.
nqdoc::Matrix PDFRenderer::getComplexPageMatrix(const morvane::pdf::document::PageID& page,
                                                const nqdoc::PageInfo& info) {
  try {
    std::int32_t rotation = 0;
    const morvane::Rectangle bounds = morvane::TransformRectBounds(
        getPageContentBounds(page), toEngine(rotationMatrix(page, info, rotation)));
    const double w = bounds.width, h = bounds.height;
    const double s = complexPageScale(w, h, viewportWidth_);
    // Centred along the looser axis; a viewport without a height has none.
    const double dx = (viewportWidth_ - (w + 2) * s) / 2;
    const double dy = viewportHeight_ > 0 ? (viewportHeight_ - (h + 2) * s) / 2 : 0;
    // With bounds 98 by 198 in a viewport of 200 by 300, s is min(2, 1.5) = 1.5, dx is 25 and dy
    // is 0. The content's left edge then lands at 25 + 1.5 = 26.5, the margin being scaled too.
    return {s, 0, 0, s, std::max(0.0, dx) + s * (1 - bounds.x),
            std::max(0.0, dy) + s * (1 - bounds.y)};
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::getComplexPageMatrix", kSeverityError);
    return {};
  }
}

double PDFRenderer::complexPageScale(double w, double h, double width) const {
  // The 2 is the margin of one unit on both sides; it also keeps the divisor above zero for empty
  // bounds.
  const double sx = width / (w + 2);
  // A viewport without a height (a column as tall as what it shows, as the
  // command line draws one) fits the width: scaling to a height of 0 drew
  // nothing.
  if (!(viewportHeight_ > 0)) return sx;
  return std::min(sx, viewportHeight_ / (h + 2));
}

// The height a complex page takes at the width, margins included. It shares complexPageScale with
// getComplexPageMatrix, so both must keep the same margin.
double PDFRenderer::complexPageHeight(const morvane::pdf::document::PageID& page, double width) {
  std::shared_ptr<mvk::pdf::document>* engine = document_.getEngineDocument();
  if (!engine || !*engine) throw mvk::unknown();
  std::int32_t quarterTurns = 0;
  {
    morvane::ContextLock lock;
    morvane::Rectangle box;
    morvane::pdf::document::GetPageBoxAndRotation(
        morvane::pdf::document::GetPageDictionary((*engine)->store(), page), box, quarterTurns);
  }
  const morvane::Rectangle bounds = getPageContentBounds(page);
  // An odd number of quarter turns swaps the sides: content of 298 by 98 counts as 98 wide and 298
  // high, which at width 200 without a viewport height gives 300 * 2 = 600.
  const bool turned = (quarterTurns & 1) != 0;
  const double w = std::fabs(turned ? bounds.height : bounds.width);
  const double h = std::fabs(turned ? bounds.width : bounds.height);
  return (h + 2) * complexPageScale(w, h, width);
}

namespace {

// The key of the page's layout in one column of the width, in the page's
// own rotation. Needs the engine's context lock.
morvane::pdf::reflow::ReflowLayoutKey reflowLayoutKey(mvk::pdf::document& doc,
                                                      const morvane::pdf::document::PageID& page,
                                                      double width) {
  morvane::Rectangle box;
  std::int32_t quarterTurns = 0;
  morvane::pdf::document::GetPageBoxAndRotation(
      morvane::pdf::document::GetPageDictionary(doc.store(), page), box, quarterTurns);
  // Counts that differ by full turns must share one cache entry: 5 becomes 1 and -1 becomes 3.
  quarterTurns &= 3;
  return {page, width, quarterTurns, quarterTurns, 0, 0};
}

// The page's layout in one column of the width; null for a page whose
// layout cannot be built.
std::shared_ptr<const morvane::pdf::reflow::ReflowLayout> cachedReflowLayout(
    mvk::pdf::document& doc, const morvane::pdf::document::PageID& page, double width) {
  try {
    morvane::ContextLock lock;
    return morvane::pdf::reflow::GetReflowLayoutCache(doc.caches())
        .GetLayout(doc, reflowLayoutKey(doc, page, width));
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the page, so it must not pass for a layout that
    // cannot be built.
    throw;
  } catch (const boost::thread_interrupted&) {
    // Boost's interruption is not a std::exception and would end in the catch-all below, letting
    // interrupted work carry on.
    throw;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

// Without an engine document the result keeps its default values. A layout that cannot be built
// falls back to the height of the page scaled to the width.
ReflowLayout PDFRenderer::reflowLayout(const morvane::pdf::document::PageID& page, double width) {
  // 0 stands for the viewport's width. It is replaced before the lookup because the width is part
  // of the cache key.
  if (width == 0) width = viewportWidth_;
  ReflowLayout layout;
  std::shared_ptr<mvk::pdf::document>* engine = document_.getEngineDocument();
  if (!engine || !*engine) return layout;
  if (const auto built = cachedReflowLayout(**engine, page, width)) {
    layout.height = built->height;
    layout.complexPage = built->tooComplex;
    return layout;
  }
  // The picture of the page at the width.
  morvane::Rectangle box;
  std::int32_t quarterTurns = 0;
  morvane::pdf::document::GetPageBoxAndRotation(
      morvane::pdf::document::GetPageDictionary((*engine)->store(), page), box, quarterTurns);
  const bool turned = quarterTurns % 2 != 0;
  const double w = turned ? box.height : box.width;
  const double h = turned ? box.width : box.height;
  // A box 612 by 792 at width 306 gives 396. A box without width leaves the default height instead
  // of dividing by zero.
  if (w > 0) layout.height = width * h / w;
  return layout;
}

std::shared_ptr<const morvane::pdf::render::ReflowLinkLayout> PDFRenderer::reflowDrawingLayout(
    const morvane::pdf::document::PageID& page, double width) {
  if (width == 0) width = viewportWidth_;
  std::shared_ptr<mvk::pdf::document>* engine = document_.getEngineDocument();
  if (!engine || !*engine) return nullptr;
  // Fetched first because it decides whether there is anything to draw and serves as the fallback
  // when the drawing layout fails.
  std::shared_ptr<const morvane::pdf::reflow::ReflowLayout> layout =
      cachedReflowLayout(**engine, page, width);
  if (!layout) return nullptr;
  // Drawn through the layout's content ranges (kept with the layout: each
  // tile asks again): each glyph and figure where the layout puts it.
  // Without the page's text information, unflowed.
  try {
    // cachedReflowLayout has released its lock on return, and building the key again needs it.
    morvane::ContextLock lock;
    return morvane::pdf::reflow::GetReflowLayoutCache((*engine)->caches())
        .GetDrawingLayout(**engine, reflowLayoutKey(**engine, page, width));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const boost::thread_interrupted&) {
    throw;
  } catch (...) {
    return layout;
  }
}

// Keeps only the linear part of pageMatrix. The offsets are subtracted before matrix_ scales: with
// an upright page, offset (0, 100) and a scale of 2, the point (10, -150) goes to (10, 150), (10,
// 50) and then (20, 100).
nqdoc::Matrix PDFRenderer::reflowPageMatrix(const nqdoc::Matrix& pageMatrix, double offsetX,
                                            double offsetY) {
  nqdoc::Matrix p = pageMatrix;
  p.e = 0;
  p.f = 0;
  return followedBy(followedBy(p, {1, 0, 0, 1, -offsetX, -offsetY}), matrix_);
}

// Appends one entry per page to both vectors, so that equal indexes belong together. A failure
// outside a single page's box replaces both contents with one Letter page, so callers cannot count
// on getting count entries.
void PDFRenderer::getAllPagesData(std::int32_t count, std::vector<PageSize>& sizes,
                                  std::vector<PageRecord>& records) {
  try {
    std::shared_ptr<mvk::pdf::document>* engine = document_.getEngineDocument();
    if (!engine || !*engine) throw mvk::unknown();
    mvk::pdf::document& doc = **engine;
    const morvane::pdf::document::PageMap& map =
        morvane::pdf::document::GetPageMap(doc.caches(), doc.store());
    for (std::int32_t i = 0; i < count; ++i) {
      morvane::Rectangle box = morvane::pdf::document::kDefaultMediaBox;
      std::int32_t code = 0;
      // One page whose box cannot be read shows at US Letter; the others
      // keep theirs.
      try {
        morvane::pdf::document::GetPageBoxAndRotation(
            morvane::pdf::document::GetPageDictionary(doc.store(), map.GetPageIDForIndex(i)),
            box, code);
      } catch (const std::bad_alloc&) {
        // Leaves the loop for the outer handler, which gives up the whole list.
        throw;
      } catch (...) {
        // Set again because the failed call may already have written to box or code.
        box = morvane::pdf::document::kDefaultMediaBox;
        code = 0;
      }
      // Keeps the index into kQuarterTurns within 0 to 3 and the recorded rotation within 0 to
      // 270.
      code &= 3;
      // The record holds the unrotated box with its corners in order, even for a negative width: x
      // 612 with width -612 becomes 0 to 612.
      records.push_back({std::min(box.x, box.x + box.width), std::min(box.y, box.y + box.height),
                         std::max(box.x, box.x + box.width), std::max(box.y, box.y + box.height),
                         code * 90});
      const morvane::Rectangle shown =
          morvane::TransformRectBounds(box, toEngine(kQuarterTurns[code]));
      // The size is the one shown after the turn: a Letter page with code 1 gives 792 by 612.
      sizes.push_back({shown.width, shown.height});
    }
  } catch (...) {
    sizes.assign(1, {612, 792});
    records.assign(1, {0, 0, 612, 792, 0});
    reportCurrentException(&document_, this, "PDFRenderer::getAllPagesData", kSeverityWarning);
  }
}

}  // namespace empdf
