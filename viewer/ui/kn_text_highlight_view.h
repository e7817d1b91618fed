// The search hit's overlay: a view over the hit's page that fills one
// translucent rectangle per highlighted range. The page canvas places it
// over the page (its rectangle is the page's bounds on the canvas) and
// asks again after every zoom and scroll, so the rectangles are drawn
// again at the new scale. It takes no touches and stays while zooming.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/view.h"
#include "viewer/core/kn_doc_view_handler.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

namespace folivo {

class KNDocViewNavigationState;

class KNTextHighlightView final : public platform::ui::View, public PKNPlatformView {
 public:
  static float highlightAlpha() { return 0.3f; }

  KNTextHighlightView() { set_user_interaction_enabled(false); }
  std::string DebugName() const override { return "KNTextHighlightView"; }

  // Zero without a manager; otherwise the canvas bounds of the hit's page
  // (the rectangles are rebuilt for the current zoom first).
  nq::IntegralRect getKNRect(KNDocViewManager& manager) override;
  bool shouldHideDuringZoom() override { return false; }
  // The rectangles, in points from the page's top-left corner; those of
  // no width or height are left out.
  void updatePathUsingDocViewNavigationState(const KNDocViewNavigationState& navigation);

  const KNSelectionRangeBounds& highlightRangeBounds() const { return bounds_; }
  void setHighlightRangeBounds(const KNSelectionRangeBounds& bounds) { bounds_ = bounds; }
  // The colour's red in bits 16 to 23, green 8 to 15, blue 0 to 7; the
  // top byte is ignored.
  void setFillColour(std::uint32_t colour);
  const platform::ui::Color& fillColour() const { return fill_; }
  const std::vector<platform::ui::Rect>& pathRects() const { return path_; }

  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;

 private:
  KNSelectionRangeBounds bounds_;
  platform::ui::Color fill_;
  std::vector<platform::ui::Rect> path_;
};

}  // namespace folivo
