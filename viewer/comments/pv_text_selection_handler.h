// Text selection by touch when no comment tool takes the gesture: a long
// press selects the word under it and, held and dragged, extends the
// selection by word; a tap elsewhere drops it. When the drag ends the
// selection's menu (copy) is the platform's to show. Main loop.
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

  // The selection goes before the document does (its locations are the
  // engine's).
  void docWillClose() override;

  void selectionEndedOnPage(const nqdoc::PageID& page) override { showSelectionMenu(page); }
  // The platform's half: the selection's context menu (copy).
  virtual void showSelectionMenu(const nqdoc::PageID& page) {}

 private:
  PVTextSelector* selector_;
  bool selecting_ = false;
};

}  // namespace folivo
