/*
 * Turns a document's destination into the page, fit and box that a view can show. destinationOf
 * picks the fit from the kind and fills in only the values that kind carries, leaving the others
 * unset. For the bounding-box kinds it then gets the box from contentBounds, where an empty box
 * stands for the page's own.
 */
#include "viewer/core/kn_destination.h"

#include "docapi/empdf/outline.h"
#include "docapi/empdf/pdf_renderer.h"
#include "engine/foundation/base/rectangle.h"

namespace folivo {

namespace {

using Fit = KNDestination::Fit;

// The page's content bounds, or an empty box (the page's own) when the
// contents cannot be read: a damaged page still goes to its page.
nq::DocRect contentBounds(empdf::PDFRenderer& renderer, const morvane::pdf::document::PageID& page) {
  try {
    const morvane::Rectangle r = renderer.getPageContentBounds(page);
    if (r.width > 0 && r.height > 0) return {r.x, r.y, r.x + r.width, r.y + r.height};
  } catch (...) {
  }
  return {};
}

}  // namespace

KNDestination destinationOf(empdf::PDFRenderer& renderer, const empdf::PDFDest& d) {
  using empdf::PDFDest;
  KNDestination out;
  out.page = d.page;
  switch (d.kind) {
    case PDFDest::kXYZ: {
      out.fit = Fit::kPosition;
      // The presence value is compared whole with each named combination, so kLeftOnly sets left
      // and nothing else. A zoom of 0 or less stays unset even when presence names it.
      const std::int32_t p = d.presence;
      if (p == PDFDest::kLeftTopZoom || p == PDFDest::kLeftTop || p == PDFDest::kLeftZoom || p == PDFDest::kLeftOnly)
        out.left = d.left;
      if (p == PDFDest::kLeftTopZoom || p == PDFDest::kLeftTop || p == PDFDest::kTopZoom || p == PDFDest::kTopOnly)
        out.top = d.top;
      if ((p == PDFDest::kLeftTopZoom || p == PDFDest::kLeftZoom || p == PDFDest::kTopZoom ||
           p == PDFDest::kZoomOnly) &&
          d.zoom > 0)
        out.zoom = d.zoom;
      break;
    }
    case PDFDest::kFitH:
    case PDFDest::kFitBH:
      out.fit = Fit::kWidth;
      out.top = d.top;
      break;
    case PDFDest::kFitV:
    case PDFDest::kFitBV:
      out.fit = Fit::kHeight;
      out.left = d.left;
      break;
    case PDFDest::kFitR:
      out.fit = Fit::kRect;
      // The corners may come in either order: left 300 and right 100 give a box from 100 to 300.
      out.box = {std::min(d.left, d.right), std::min(d.bottom, d.top), std::max(d.left, d.right),
                 std::max(d.bottom, d.top)};
      break;
    default:
      out.fit = Fit::kPage;
      break;
  }
  // kFitB got its fit from the default case above; only its box is added here.
  if (d.kind == PDFDest::kFitB || d.kind == PDFDest::kFitBH || d.kind == PDFDest::kFitBV)
    out.box = contentBounds(renderer, d.page);
  return out;
}

}  // namespace folivo
