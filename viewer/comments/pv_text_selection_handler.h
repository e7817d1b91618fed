// Text selection when no comment tool takes the gesture. By touch: a long
// press selects the word under it and, held and dragged, extends the
// selection by word; a tap elsewhere drops it. With the pointer, as desktop
// readers select: a press and drag that begins on text selects from the
// character under the press to the pointer, a double click selects the
// word and a triple click the line under it, and Shift with a click or a
// drag extends the selection there (a drag that begins beside the text
// still scrolls the view). When a drag ends the selection's menu (copy) is
// the platform's to show. Main loop.
#pragma once

#include <cstdint>

#include "viewer/comments/pv_text_selector.h"
#include "viewer/core/kn_doc_view_handler.h"

namespace folivo {

class PVTextSelectionHandler : public KNDocViewHandler, public PVTextSelectionConsumer {
 public:
  static constexpr std::int32_t kPriority = -100;

  explicit PVTextSelectionHandler(PVTextSelector* selector);
  ~PVTextSelectionHandler() override;

  std::int32_t GesturePriority() override { return kPriority; }
  // A tool's touch is the user's work, not a view change: it is not lost
  // while tiles are still being drawn.
  bool ignoreGesturesDuringOnScreenRendering() override { return false; }
  bool WantsLongPressGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) override;
  GestureResponse HandleLongPressGesture(bool handled_previously, GestureID id, GesturePhase phase,
                                         const nqdoc::PageID& page, KNPoint point) override;
  bool WantsTapGesture(bool wanted_previously, GestureID id, const nqdoc::PageID& page,
                       KNPoint point) override;
  GestureResponse HandleTapGesture(bool handled_previously, GestureID id, const nqdoc::PageID& page,
                                   KNPoint point) override;
  bool WantsDoubleTapGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) override;
  GestureResponse HandleDoubleTapGesture(bool handled_previously, GestureID id, const nqdoc::PageID& page,
                                         KNPoint point) override;
  bool WantsDragGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) override;
  GestureResponse HandleDragGesture(bool handled_previously, GestureID id, GesturePhase phase,
                                    const nqdoc::PageID& page, KNPoint point) override;

  // The selection goes before the document does (its locations are the
  // engine's).
  void docWillClose() override;

  void selectionEndedOnPage(const nqdoc::PageID& page) override { showSelectionMenu(page); }
  // The platform's half: the selection's context menu (copy).
  virtual void showSelectionMenu(const nqdoc::PageID& page) {}

 private:
  // The page point of a canvas point (its page none when the canvas
  // point lies on none).
  KNDocPoint pagePoint(const nqdoc::PageID& page, KNPoint point) const;

  PVTextSelector* selector_;
  bool selecting_ = false;
  bool dragging_ = false;
};

}  // namespace folivo
