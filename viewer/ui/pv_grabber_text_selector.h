// What a selection's grabber handles and the copy step on the main loop
// need of the text selector that owns them. The selector lives in a
// library above this one (with the comment tools), so it implements this
// small interface and hands itself to the handles it makes.
#pragma once

#include "docapi/nq/document.h"
#include "docapi/nq/range_info.h"
#include "docapi/nq/string.h"

namespace folivo {

class PVGrabberTextSelector {
 public:
  virtual ~PVGrabberTextSelector() = default;
  // Moves the selection's start (or its end) to the text at the page
  // point, keeping the other end; the selector places the handles again.
  virtual void moveSelectionEdgeTo(bool start, const nq::DocPoint& at) = 0;
  // A handle drag is over on the page (the selection's menu may show).
  virtual void selectionDragEnded(const nqdoc::PageID& page) = 0;
  virtual void clearSelection() = 0;
  // The text onto the clipboard when copying is allowed; false otherwise.
  virtual bool copyToClipboard(const nq::String& text) = 0;
};

}  // namespace folivo
