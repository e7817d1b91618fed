// The widget's geometry in page space, canvas and screen pixels, and the
// border and margin insets of its editor.

#include <algorithm>
#include <cmath>

#include "docapi/empdf/pdf_renderer.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_field.h"

using folivo::KNThreadManager;

namespace {

// The members below that reach the view manager or read several properties start with this check,
// so a call from the engine thread or a stray thread stops at the entry point.
void assertScriptThread() {
  KN_ASSERT(KNThreadManager::isUIThread() || KNThreadManager::isJSThread());
}

}  // namespace

// C++ keeps the sign of a remainder, so a negative angle is lifted by 360 before the division
// rounds it down to a quarter turn. The result is 0, 90, 180 or 270: -450 leaves -90 and becomes
// 270, 359 also becomes 270, and 45 becomes 0.
int KNField::normalisedRotation(std::int64_t rotation) {
  rotation %= 360;
  if (rotation < 0) rotation += 360;
  return static_cast<int>(rotation / 90 * 90);
}

// Both results are filled on the engine thread. They keep their default values when the document
// has no renderer client or its renderer is no PDFRenderer, and the page is handed out even then.
nq::DocRect KNField::getFieldBounds(morvane::pdf::document::PageID* page) const {
  nq::DocRect bounds;
  morvane::pdf::document::PageID where;
  folivo::KNDocument* document = getKNDocument();
  onEngine([&](nqdoc::Field&) {
    if (!document->hasRendererClient()) return;
    auto* renderer = dynamic_cast<empdf::PDFRenderer*>(document->GetRenderer());
    if (renderer) bounds = renderer->getFieldBounds(field_, &where);
  });
  // A caller that needs only the rectangle may pass null.
  if (page) *page = where;
  return bounds;
}

KNRect KNField::getFieldScrollBounds() const {
  assertScriptThread();
  morvane::pdf::document::PageID page;
  const nq::DocRect bounds = getFieldBounds(&page);
  // The page found along with the bounds goes into the conversion, since page coordinates mean
  // nothing on the canvas without it.
  const nq::RealRect canvas = getDocViewManager()->getNavigationState()->convertPageRectToCanvas(
      {bounds.xMin, bounds.yMin, bounds.xMax, bounds.yMax}, page, folivo::PDFViewMode::Invalid, -1);
  return nq::toIntegralRect(canvas);
}

KNRect KNField::getFieldScreenBounds() const {
  assertScriptThread();
  return getDocViewManager()->convertCanvasRectToScreen(getFieldScrollBounds());
}

KNRealRect KNField::getFieldRect() const {
  assertScriptThread();
  const double x0 = getNumberProperty("Rect /0", 0, false);
  const double y0 = getNumberProperty("Rect /1", 0, false);
  const double x1 = getNumberProperty("Rect /2", 0, false);
  const double y1 = getNumberProperty("Rect /3", 0, false);
  // The corners may be stored in either order, so each axis is sorted: [100 250 50 200] gives 50,
  // 200, 100, 250. A missing entry reads as 0.
  const KNRealRect r{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  const int rotation = normalisedRotation(getIntegerProperty("MK /R", 0, false));
  // A quarter turn exchanges the axes, so [0 0 100 20] turned by 90 is 20 wide and 100 high. A
  // half turn changes nothing here.
  if (rotation == 90 || rotation == 270) return {r.yMin, r.xMin, r.yMax, r.xMax};
  return r;
}

double KNField::getBorderWidth(bool force) const {
  // Unless forced, a border counts only when a border colour with at least one component is
  // present. The insets below force the width, so they apply to a field without a colour too.
  if (!force && (getPropertyType("MK /BC", false) != nqdoc::kPropertyArray ||
                 getArrayLength("MK /BC", false) == 0))
    return 0;
  // The appearance layout reads the same numbers, so the editor's insets
  // and the generated text agree on the border.
  const int kind = getPropertyType("BS /W", false);
  // /BS /W wins only when it is a number. A name such as /Thick falls through to the third entry
  // of /Border, and to 1 when that is missing as well.
  double width = kind == nqdoc::kPropertyInteger || kind == nqdoc::kPropertyReal
                     ? getNumberProperty("BS /W", 1, false)
                     : getNumberProperty("Border /2", 1, false);
  // With this and the clamp below, callers get a finite width of at least 0.
  if (!std::isfinite(width)) width = 1;
  return width < 0 ? 0 : width;
}

KNRealRect KNField::getEditableFieldRect() const {
  const KNRealRect rect = getFieldRect();
  const double w = rect.xMax - rect.xMin;
  const double h = rect.yMax - rect.yMin;
  const double b = getBorderWidth(true);
  // The result is measured from the field's own corner, not from the page: a 100 x 20 field with
  // border 1 gives 2, 1, 98, 19.
  const double left = 2 * b + std::min(w, 0.0);
  const double right = std::max(w, 0.0) - 2 * b;
  const double top = b + std::min(h, 0.0);
  const double bottom = std::max(h, 0.0) - b;
  // Wide borders make the insets cross. With width 30 on 100 x 20, left is 60 and right 40, top 30
  // and bottom -10, and sorting yields 40, -10, 60, 30.
  return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

KNCoord KNField::getBorderPadding() const {
  assertScriptThread();
  return getDocViewManager()->pointsToPixelsRounded(getBorderWidth(true), 0);
}

KNRealCoord KNField::getMarginPadding() const {
  assertScriptThread();
  // The same two border widths that getEditableFieldRect takes off at the left and right, here in
  // unrounded pixels.
  return getDocViewManager()->pointsToPixels(2 * getBorderWidth(true), 0);
}
