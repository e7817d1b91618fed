// The comment tools' gestures on the pages, first of all handlers while a
// comment tool is on: a tap puts a sticky note (or asks for the text of a
// free text) there; a drag draws an ink stroke in the ink view, or selects
// words and, when it ends, marks them up with the tool's highlight,
// strike-out or underline. Main loop.
#pragma once

#include <cstdint>

#include "viewer/core/kn_doc_view_handler.h"
#include "viewer/core/kn_pdf_link_gesture_handler.h"

namespace folivo {

class PVCommentManager;
class PVTextSelector;

class PVCommentGestureHandler : public KNDocViewHandler {
 public:
  static constexpr std::int32_t kPriority = -500;

  PVCommentGestureHandler(PVCommentManager* manager, PVTextSelector* selector)
      : manager_(manager), selector_(selector) {}

  std::int32_t GesturePriority() override { return kPriority; }
  // A tool's touch is the user's work, not a view change: it is not lost
  // while tiles are still being drawn.
  bool ignoreGesturesDuringOnScreenRendering() override { return false; }
  bool WantsTapGesture(bool wanted_previously, GestureID id, const nqdoc::PageID& page,
                       KNPoint point) override;
  GestureResponse HandleTapGesture(bool handled_previously, GestureID id, const nqdoc::PageID& page,
                                   KNPoint point) override;
  bool WantsDragGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) override;
  GestureResponse HandleDragGesture(bool handled_previously, GestureID id, GesturePhase phase,
                                    const nqdoc::PageID& page, KNPoint point) override;

  // The platform's half: asks the user for a free text's text, then makes
  // it with the comment manager.
  virtual void editFreeTextAt(const KNDocPoint& at) {}

 private:
  KNDocPoint pagePoint(const nqdoc::PageID& page, KNPoint point) const;

  PVCommentManager* manager_;
  PVTextSelector* selector_;
  bool markup_drag_ = false;
};

}  // namespace folivo
