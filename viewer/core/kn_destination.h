// Where a link or an outline entry leads, as the view shows it: the page,
// a place on it and how the view fits it, read on the engine thread from
// the document's destination (/XYZ, /Fit, /FitH, /FitV, /FitR and the
// bounding-box kinds) and shown by the navigation state on the main loop.
#pragma once

#include <optional>

#include "docapi/nq/utilities.h"
#include "engine/document/page_id.h"

namespace empdf {
class PDFDest;
class PDFRenderer;
}  // namespace empdf

namespace folivo {

// Places are in the page's space (points, y up). What the destination
// leaves out keeps the view's own value: an /XYZ without zoom keeps the
// zoom, without left the horizontal position; without top it shows the
// page's top.
struct KNDestination {
  enum class Fit {
    kPosition,  // /XYZ: left, top and zoom as given
    kPage,      // /Fit, /FitB: the box whole in the view
    kWidth,     // /FitH, /FitBH: the box's width across the view, from top
    kHeight,    // /FitV, /FitBV: the box's height down the view, from left
    kRect,      // /FitR: the box whole in the view, centred
  };
  Fit fit = Fit::kPage;
  morvane::pdf::document::PageID page;
  std::optional<double> left, top, zoom;
  // The box a fit fits: the contents' bounds for the bounding-box kinds,
  // /FitR's rectangle; empty for the page's own box.
  nq::DocRect box;
};

// The destination as the view shows it; the bounding-box kinds ask the
// renderer for the page's content bounds (the page's box when it has
// none). Engine thread.
KNDestination destinationOf(empdf::PDFRenderer& renderer, const empdf::PDFDest& destination);

}  // namespace folivo
