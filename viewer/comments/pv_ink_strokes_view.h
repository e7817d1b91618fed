// What the ink being drawn looks like before it is a comment: a view over
// its page (the page's bounds on the canvas, placed again after every zoom
// and scroll) that strokes the ink view's lines in the pen's colour,
// opacity and width, to the page's scale. It takes no touches: the drag
// goes on reaching the comment gestures under it. Main loop only.
#pragma once

#include "platform/ui/view.h"
#include "viewer/comments/pv_ink_comment_view.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

namespace folivo {

class KNDocViewManager;

class PVInkStrokesView final : public platform::ui::View, public PKNPlatformView {
 public:
  // Both outlive the view (the ink handler drops it with the drawing).
  PVInkStrokesView(const PVInkCommentView& ink, KNDocViewManager& manager);
  std::string DebugName() const override { return "PVInkStrokesView"; }

  nq::IntegralRect getKNRect(KNDocViewManager& manager) override;
  bool shouldHideDuringZoom() override { return true; }
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;

 private:
  const PVInkCommentView& ink_;
  KNDocViewManager& manager_;
};

}  // namespace folivo
