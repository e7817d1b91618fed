// Points between an aspect-fitted image and any view, and a view warped so
// that its rectangle lands on a quadrilateral (the capture animation lays
// the straightened page over the page seen in the preview).
#pragma once

#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/projective_transform.h"
#include "platform/ui/view.h"

namespace pods {

class ZFKSConvertPointsAcrossView {
 public:
  // Where the image view's aspect-fitted image lies, in its superview's
  // space.
  static platform::ui::Rect imageRectInView(const platform::ui::ImageView& image_view);
  // Image points (the image's size in points, y down) to the view's space
  // (null: the window's), and back.
  static std::vector<platform::ui::Point> convertPointsFromImageView(const std::vector<platform::ui::Point>& points,
                                                                     const platform::ui::View* view,
                                                                     const platform::ui::ImageView& image_view);
  static std::vector<platform::ui::Point> convertPointsToImageView(const std::vector<platform::ui::Point>& points,
                                                                   const platform::ui::View* view,
                                                                   const platform::ui::ImageView& image_view);
};

class ZFKSQuadrilateral {
 public:
  // The least axis-aligned rectangle holding the four points.
  static platform::ui::Rect boundingBoxForQuad(platform::ui::Point tr, platform::ui::Point tl, platform::ui::Point bl,
                                               platform::ui::Point br);
  static platform::ui::ProjectiveTransform rectToQuad(const platform::ui::Rect& rect, platform::ui::Point tl,
                                                      platform::ui::Point tr, platform::ui::Point bl,
                                                      platform::ui::Point br);
  // Sets the view's frame to the points' bounding box and its projective
  // transform so that its bounds' corners land on the points (in the
  // superview's space).
  static void transformToFitQuad(platform::ui::View& view, platform::ui::Point tl, platform::ui::Point tr,
                                 platform::ui::Point bl, platform::ui::Point br);
};

}  // namespace pods
