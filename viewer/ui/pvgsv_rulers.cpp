/*
 * Keeps four ruler views in the host's pages view for the object's whole life, and a set of
 * outlines that is rebuilt on each update. Frames and boxes come in document coordinates and are
 * shifted by the scroll offset and inset. Set the visibility before updating, because a hidden
 * ruler is not moved and would reappear at its old place.
 */
#include "viewer/ui/pvgsv_rulers.h"

#include <algorithm>

namespace folivo {

using platform::ui::Rect;
using platform::ui::View;

PVGSVRulers::PVGSVRulers(PVGSVRulersHost& host) : host_(host) {
  // Only the thickness is fixed here; the length stays zero until an update stretches a visible
  // ruler across the view.
  const float t = PVGSVRulersConstants::rulerThickness;
  leftRuler_ = std::make_shared<View>(Rect(0, 0, t, 0));
  rightRuler_ = std::make_shared<View>(Rect(0, 0, t, 0));
  topRuler_ = std::make_shared<View>(Rect(0, 0, 0, t));
  bottomRuler_ = std::make_shared<View>(Rect(0, 0, 0, t));
  for (const auto& ruler : {leftRuler_, rightRuler_, topRuler_, bottomRuler_}) {
    ruler->set_background_color(PVGSVRulersConstants::rulerColor());
    ruler->set_user_interaction_enabled(false);
    host_.pagesView().AddSubview(ruler);
  }
  hide();
}

PVGSVRulers::~PVGSVRulers() {
  // The pages view holds the rulers too, so dropping the pointers alone would leave them on
  // screen.
  for (const auto& ruler : {leftRuler_, rightRuler_, topRuler_, bottomRuler_})
    ruler->RemoveFromSuperview();
  removeMatchedBBoxesFromView();
}

void PVGSVRulers::setVisibility(bool left, bool right, bool top, bool bottom) {
  topRuler_->set_hidden(!top);
  bottomRuler_->set_hidden(!bottom);
  leftRuler_->set_hidden(!left);
  rightRuler_->set_hidden(!right);
}

void PVGSVRulers::hide() {
  setVisibility(false, false, false, false);
  removeMatchedBBoxesFromView();
}

void PVGSVRulers::removeMatchedBBoxesFromView() {
  for (const auto& outline : matchedBBoxes_) outline->RemoveFromSuperview();
  matchedBBoxes_.clear();
}

void PVGSVRulers::updateWithFrame(const Rect& frame, const PVGSVSnapInfo& info) {
  const platform::ui::Point scroll = host_.scrollOffset();
  const platform::ui::Point offset = host_.visibleContentOffset();
  const platform::ui::EdgeInsets inset = host_.contentInset();
  View& pages = host_.pagesView();
  const double width = pages.bounds().width();
  const double height = pages.bounds().height();

  // The left and top rulers stay on the view; the right and bottom ones may
  // lie beyond it.
  const double leftX = std::max(0.0, frame.x() - scroll.x + offset.x + inset.left);
  const double topY = std::max(0.0, frame.y() - scroll.y + offset.y + inset.top);
  // The line offset is taken off here but added on the left, because the frame lies outside its
  // content by that much on each side. A frame at 97, 86 wide, with an offset of 3 gives content
  // edges 100 and 180.
  const double rightX = frame.x() + frame.width() - scroll.x - offset.x + inset.left;
  const double bottomY = frame.y() + frame.height() - scroll.y - offset.y + inset.top;

  removeMatchedBBoxesFromView();
  if (info.bboxes) {
    for (std::uint64_t index : info.matchedIndices) {
      // Indices are positions in the provider's own list, so the info must be used before that
      // list is replaced.
      if (index >= info.bboxes->size()) continue;
      const Rect& box = (*info.bboxes)[index];
      // Boxes carry no line offset, and are not held to the view as the left ruler is.
      auto outline = std::make_shared<View>(
          Rect(box.x() - scroll.x + inset.left, box.y() - scroll.y + inset.top, box.width(),
               box.height()));
      outline->set_background_color(platform::ui::Color::Clear());
      outline->set_border_color(PVGSVRulersConstants::bboxBorderColor());
      outline->set_border_width(PVGSVRulersConstants::bboxBorderWidth);
      outline->set_user_interaction_enabled(false);
      pages.AddSubview(outline);
      matchedBBoxes_.push_back(std::move(outline));
    }
  }

  const auto placeVertical = [height](View& ruler, double x) {
    if (ruler.hidden()) return;
    const Rect f = ruler.frame();
    ruler.set_frame(Rect(x, f.y(), f.width(), height));
  };
  const auto placeHorizontal = [width](View& ruler, double y) {
    if (ruler.hidden()) return;
    const Rect f = ruler.frame();
    ruler.set_frame(Rect(f.x(), y, width, f.height()));
  };
  placeVertical(*leftRuler_, leftX);
  placeHorizontal(*topRuler_, topY);
  placeVertical(*rightRuler_, rightX);
  placeHorizontal(*bottomRuler_, bottomY);
}

}  // namespace folivo
