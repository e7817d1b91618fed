/*
 * Maps points between an image's own coordinates and a view by way of the fitted image's
 * rectangle, and warps a view onto four corners. Both point conversions take origin and scale from
 * the same fit, so one undoes the other while the scale is above zero. The warp first gives the
 * view the corners' bounding box as its frame, then builds a transform from the resulting bounds
 * and centre.
 */
#include "pods/scan/ui/scan_quadrilateral.h"

#include <algorithm>

namespace pods {

namespace ui = platform::ui;

ui::Rect ZFKSConvertPointsAcrossView::imageRectInView(const ui::ImageView& image_view) {
  const ui::Rect f = image_view.frame();
  const ui::Size image = image_view.image().size();
  if (image.width <= 0 || image.height <= 0) return f;
  // The smaller ratio makes the whole image fit, and the spare room is split evenly. A 100 by 100
  // image in a 200 by 300 frame gets s = 2 and lies 50 below the frame's top.
  const double s = std::min(f.width() / image.width, f.height() / image.height);
  const double w = image.width * s, h = image.height * s;
  return {f.MidX() - w / 2, f.MidY() - h / 2, w, h};
}

namespace {

// Where the image's pixel (0, 0) lies in the image view's bounds, and the
// view points a pixel spans (0 without an image).
struct ImageFit {
  ui::Point origin;
  double scale = 0;
};

ImageFit FitOf(const ui::ImageView& image_view) {
  const ui::Rect r = ZFKSConvertPointsAcrossView::imageRectInView(image_view), f = image_view.frame();
  const double h = image_view.image().size().height;
  // Subtracting the frame's origin turns the superview rectangle into one relative to the image
  // view. The height ratio gives back the fitting scale, as both sides were scaled alike.
  return {{r.x() - f.x(), r.y() - f.y()}, h > 0 ? r.height() / h : 0};
}

}  // namespace

std::vector<ui::Point> ZFKSConvertPointsAcrossView::convertPointsFromImageView(const std::vector<ui::Point>& points,
                                                                               const ui::View* view,
                                                                               const ui::ImageView& image_view) {
  const ImageFit fit = FitOf(image_view);
  std::vector<ui::Point> out;
  for (const ui::Point& p : points)
    out.push_back(image_view.ConvertPointTo({fit.origin.x + fit.scale * p.x, fit.origin.y + fit.scale * p.y}, view));
  return out;
}

std::vector<ui::Point> ZFKSConvertPointsAcrossView::convertPointsToImageView(const std::vector<ui::Point>& points,
                                                                             const ui::View* view,
                                                                             const ui::ImageView& image_view) {
  const ImageFit fit = FitOf(image_view);
  std::vector<ui::Point> out;
  for (const ui::Point& p : points) {
    const ui::Point q = image_view.ConvertPointFrom(p, view);
    // Undoes the forward mapping: with origin (0, 50) and scale 2, (100, 50) becomes (50, 0). At
    // scale 0 there is nothing to divide by, so a default point stands in and the output still
    // matches the input index for index.
    out.push_back(fit.scale > 0 ? ui::Point{(q.x - fit.origin.x) / fit.scale, (q.y - fit.origin.y) / fit.scale}
                                : ui::Point{});
  }
  return out;
}

// Corner order does not affect the result here, but it differs from rectToQuad's, which takes tl
// before tr. All are plain points, so the compiler won't catch a swap.
ui::Rect ZFKSQuadrilateral::boundingBoxForQuad(ui::Point tr, ui::Point tl, ui::Point bl, ui::Point br) {
  const double x0 = std::min({tr.x, tl.x, bl.x, br.x}), y0 = std::min({tr.y, tl.y, bl.y, br.y});
  const double x1 = std::max({tr.x, tl.x, bl.x, br.x}), y1 = std::max({tr.y, tl.y, bl.y, br.y});
  return {x0, y0, x1 - x0, y1 - y0};
}

ui::ProjectiveTransform ZFKSQuadrilateral::rectToQuad(const ui::Rect& rect, ui::Point tl, ui::Point tr, ui::Point bl,
                                                      ui::Point br) {
  return ui::ProjectiveTransform::RectToQuad(rect, tl, tr, bl, br);
}

void ZFKSQuadrilateral::transformToFitQuad(ui::View& view, ui::Point tl, ui::Point tr, ui::Point bl, ui::Point br) {
  const ui::Rect box = boundingBoxForQuad(tr, tl, bl, br);
  // The frame is meant untransformed: the warp goes first.
  view.set_projective_transform({});
  view.set_frame(box);
  const ui::Point origin = box.origin;
  // Needs the new frame, since the bounds are the source rectangle. The corners are made relative
  // to the box, the space the bounds' points are in.
  const ui::ProjectiveTransform m =
      rectToQuad(view.bounds(), tl - origin, tr - origin, bl - origin, br - origin);
  // The warp acts about the centre: moved there and back, it acts on the
  // bounds' own points.
  const ui::Point o = view.center() - origin;
  // For a 100 by 80 box, o is (50, 40): the top left corner, (-50, -40) from the centre, moves to
  // (0, 0), m takes it to tl - origin, and the last step makes that relative to the centre again.
  view.set_projective_transform(
      ui::ProjectiveTransform::Translation(o.x, o.y).Then(m).Then(ui::ProjectiveTransform::Translation(-o.x, -o.y)));
}

}  // namespace pods
