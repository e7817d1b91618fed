// The comment hit test of a page through the document: what the renderer
// asks when the user taps a page.
#pragma once

#include "docapi/uft/dict.h"
#include "engine/document/page_id.h"

namespace empdf {

class PDFComment;
class PDFDocument;

// The comment under the point (page space) at the zoom, its properties
// read into properties: sticky notes before any other comment, each kind
// topmost first; null when none is hit.
PDFComment* hitTestComments(PDFDocument& document, const morvane::pdf::document::PageID& page,
                            double x, double y, uft::Dict& properties, double zoom);

}  // namespace empdf
