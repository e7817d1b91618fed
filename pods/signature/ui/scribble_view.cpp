// The native drawing canvas and the render view.
#include "pods/signature/ui/scribble_view.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/ui/application.h"
#include "platform/ui/drawing_renderer.h"
#include "platform/ui/path.h"
#include "platform/ui/touch.h"
#include "platform/ui/window.h"
#include "pods/signature/signature_drawing.h"
#include "pods/signature/signature_helpers.h"

namespace pods {


// Paints signature drawings and records new ones from touches. Touch handlers feed one tracked
// finger or pen into the stroke recorder; painting, vector data, the image and the PDF stream are
// each produced afresh from that recorder's drawing, so they agree with each other. The render
// view shows a stored record instead, parsed once when it is set, and sizes itself by the
// drawing's aspect ratio. Both views and the off-screen image share one painting routine, which
// stretches the drawing's own units to the target rectangle.
void DrawSignatureDrawing(sigui::DrawContext& context, const SignatureDrawing& drawing, const UiRect& into,
                          const UiColor& color) {
  if (drawing.width <= 0 || drawing.height <= 0 || into.size.width <= 0 || into.size.height <= 0) return;
  const double sx = into.size.width / drawing.width, sy = into.size.height / drawing.height;
  sigui::StrokeStyle style;
  // The smaller factor keeps the line from swelling when the stretch is uneven: a 300 by 100
  // drawing put into 600 by 100 has factors 2 and 1, and the pen keeps its width.
  style.width = drawing.PenWidth() * std::min(sx, sy);
  style.cap = sigui::LineCap::kRound;
  style.join = sigui::LineJoin::kRound;
  for (const auto& stroke : drawing.strokes) {
    if (stroke.empty()) continue;
    sigui::Path path;
    auto at = [&](const SignaturePoint& p) { return sigui::Point{into.origin.x + p.x * sx, into.origin.y + p.y * sy}; };
    path.MoveTo(at(stroke[0]));
    for (std::size_t i = 1; i < stroke.size(); ++i) path.LineTo(at(stroke[i]));
    // A single point gets a segment back to itself, so a tap has something for the round cap to
    // show as a dot.
    if (stroke.size() == 1) path.LineTo(at(stroke[0]));
    context.StrokePath(path, color, style);
  }
}

platform::Image RenderSignatureDrawing(const SignatureDrawing& drawing, std::uint32_t width, std::uint32_t height,
                                       const UiColor& color) {
  if (width == 0 || height == 0) return platform::Image();
  sigui::DrawContext context(UiSize{double(width), double(height)});
  DrawSignatureDrawing(context, drawing, UiRect(0, 0, width, height), color);
  // The context is already sized in pixels, hence scale 1.
  return sigui::RenderDrawing(context.drawing(), 1, false);
}

// A line width of 0 marks a path that is an outline to fill; with another width the path is a
// centre line to stroke.
void drawScribblePath(const SSPScribblePath& path, sigui::DrawContext& context, const UiColor& color) {
  if (path.path.empty()) return;
  if (path.lineWidth != 0) {
    sigui::StrokeStyle style;
    style.width = path.lineWidth;
    context.StrokePath(path.path, color, style);
  } else {
    context.FillPath(path.path, color);
  }
}

std::optional<platform::Image> drawScribblePathImage(const SSPScribblePath& path, const UiColor& color, double scale) {
  // Writing the test as not greater than zero also turns away a NaN scale.
  if (path.path.empty() || !std::isfinite(path.lineWidth) || !(scale > 0) || !std::isfinite(scale)) return std::nullopt;
  const UiRect control = path.path.ControlBounds();
  const SSPRect bounds = SSPHelpers::validateBoundingBoxForPath(
      {control.origin.x, control.origin.y, control.size.width, control.size.height, false});
  // Room on each side for half the line plus half a unit for soft edges: a line width of 3 gives
  // 2, so bounds 10 wide make an image 14 wide.
  const double grow = (std::abs(path.lineWidth) + 1) / 2;
  const double width = bounds.width + 2 * grow, height = bounds.height + 2 * grow;
  const double pixels_w = std::ceil(width * scale), pixels_h = std::ceil(height * scale);
  // The limits are tested on doubles before anything is rendered, so a huge path is refused and
  // not allocated. Each side may have at most 65536 pixels, and the product must also stay within
  // the image pixel limit.
  if (!std::isfinite(pixels_w) || !std::isfinite(pixels_h) || pixels_w > (1 << 16) || pixels_h > (1 << 16) ||
      pixels_w * pixels_h > double(platform::GetImagePixelLimit()))
    return std::nullopt;
  sigui::DrawContext context(UiSize{width, height});
  // The path's bounds begin at the growth, wherever the path itself lies.
  context.Translate(grow - bounds.x, grow - bounds.y);
  drawScribblePath(path, context, color);
  try {
    return sigui::RenderDrawing(context.drawing(), scale, false);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// ---- The canvas

ZFScribbleView::ZFScribbleView(const UiRect& frame) : View(frame) {
  set_background_color(UiColor::Clear());
  set_is_accessibility_element(true);
  set_accessibility_label("Signature drawing area");
  strokes_.SetSize(frame.size.width, frame.size.height);
}

void ZFScribbleView::setScribbleInteractive(bool interactive) {
  interactive_ = interactive;
  set_user_interaction_enabled(interactive);
}

void ZFScribbleView::setPenColor(const UiColor& color) {
  // Strokes are drawn opaque; the exported colour text has no place for alpha, so canvas and
  // export stay alike.
  pen_color_ = color.WithAlpha(1);
  SetNeedsDisplay();
}

// Dropping the touch id as well means a finger still on the canvas no longer matches, and its
// later moves are ignored. Resetting the touched flag lets the first-touch callback run again for
// the next stroke.
void ZFScribbleView::clearScribble() {
  strokes_.Clear();
  touched_ = false;
  touch_id_ = -1;
  SetNeedsDisplay();
}

void ZFScribbleView::BoundsSizeChanged() { strokes_.SetSize(bounds().size.width, bounds().size.height); }

// Finds the touch that owns the current stroke, or null if this event does not concern it. The id
// -1 stands for no touch, which relies on real ids not being negative.
const sigui::Touch* ZFScribbleView::Tracked(const sigui::TouchEvent& event) const {
  for (const sigui::Touch* touch : event.ChangedTouches())
    if (touch->id == touch_id_) return touch;
  return nullptr;
}

void ZFScribbleView::TouchesBegan(const sigui::TouchEvent& event) {
  // While one touch is tracked, further fingers are ignored, so strokes never interleave. The
  // interactive flag is tested only here, at the start of a stroke.
  if (!interactive_ || touch_id_ >= 0) return;
  auto changed = event.ChangedTouches();
  if (changed.empty()) return;
  const sigui::Touch* touch = changed.front();
  touch_id_ = touch->id;
  const sigui::Point p = touch->LocationIn(this);
  strokes_.BeginStroke(p.x, p.y, touch->timestamp, touch->type);
  SetNeedsDisplay();
  if (!touched_) {
    // Set before the callback runs, so a callback that clears the canvas leaves the flag reset.
    // The stroke has already begun by then, so the callback finds a drawing that is not empty.
    touched_ = true;
    if (first_touch_) first_touch_();
  }
}

void ZFScribbleView::TouchesMoved(const sigui::TouchEvent& event) {
  if (const sigui::Touch* touch = Tracked(event)) {
    const sigui::Point p = touch->LocationIn(this);
    strokes_.AddPoint(p.x, p.y, touch->timestamp);
    SetNeedsDisplay();
  }
}

void ZFScribbleView::TouchesEnded(const sigui::TouchEvent& event) {
  if (const sigui::Touch* touch = Tracked(event)) {
    const sigui::Point p = touch->LocationIn(this);
    // The lifting position is added before the stroke is closed, or the last piece of the line
    // would be missing.
    strokes_.AddPoint(p.x, p.y, touch->timestamp);
    strokes_.EndStroke();
    touch_id_ = -1;
    SetNeedsDisplay();
  }
}

void ZFScribbleView::TouchesCancelled(const sigui::TouchEvent& event) {
  // What was drawn before the interruption stays.
  if (Tracked(event)) {
    // Unlike a normal end, the position of the cancelled touch is not added. The id must still be
    // released, or no new stroke could begin.
    strokes_.EndStroke();
    touch_id_ = -1;
    SetNeedsDisplay();
  }
}

void ZFScribbleView::Draw(sigui::DrawContext& context, const UiRect&) {
  DrawSignatureDrawing(context, strokes_.Drawing(), bounds(), pen_color_);
}

void ZFScribbleView::getSignatureVectorData(
    const std::function<void(std::shared_ptr<ZFSignatureVectorData>)>& completion) {
  completion(WriteSignatureVectorData(strokes_.Drawing(),
                                      SignaturePenColorString(pen_color_.red, pen_color_.green, pen_color_.blue)));
}

// Fits the pixel size under both caps and keeps the aspect ratio: a width of twice the cap is
// halved together with the height. The height step comes second and can only shrink the width
// further, so the first cap still holds. Rounding down can leave 0 for a very thin frame, which
// the caller has to check.
UiSize ZFScribbleView::ImageSizeFor(UiSize frame, double scale) {
  double w = scale * frame.width, h = scale * frame.height;
  if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return {0, 0};
  if (w > kMaxImageWidth) h *= kMaxImageWidth / w, w = kMaxImageWidth;
  if (h > kMaxImageHeight) w *= kMaxImageHeight / h, h = kMaxImageHeight;
  return {std::floor(w), std::floor(h)};
}

double ZFScribbleView::CustomAspectRatio(UiSize frame) {
  return frame.height == 0 ? 1 : frame.width / frame.height;
}

// Truncates where SignaturePenColorString rounds, so 0.5 gives 127 here and 128 there.
void ZFScribbleView::PenColorComponents(const UiColor& color, int rgb[3]) {
  const double c[3] = {color.red, color.green, color.blue};
  for (int i = 0; i < 3; ++i) rgb[i] = static_cast<int>(std::clamp(c[i], 0.0, 1.0) * 255);
}

void ZFScribbleView::getScribbleImage(const std::function<void(std::optional<sigui::Image>)>& completion) {
  // A view outside a window has no scale of its own, so the main screen's is used.
  const double scale = window() ? window()->scale() : sigui::Screen::Main().scale();
  const UiSize pixels = ImageSizeFor(bounds().size, scale);
  if (pixels.width < 1 || pixels.height < 1) return completion(std::nullopt);
  platform::Image image;
  try {
    image = RenderSignatureDrawing(strokes_.Drawing(), static_cast<std::uint32_t>(pixels.width),
                                   static_cast<std::uint32_t>(pixels.height), pen_color_);
  } catch (const std::exception&) {
    return completion(std::nullopt);
  }
  if (image.empty()) return completion(std::nullopt);
  // The image scale is worked out from the final pixels, not taken from the screen, because the
  // caps may have shrunk them. A view 200 points wide with 400 pixels gets scale 2 and the image
  // still measures 200 points.
  completion(sigui::Image(std::move(image), pixels.width / bounds().size.width));
}

void ZFScribbleView::getPDFStreamData(const std::function<void(std::shared_ptr<ZFSignaturePDFStreamData>)>& completion) {
  completion(WriteSignaturePDFStream(strokes_.Drawing(), pen_color_.red, pen_color_.green, pen_color_.blue));
}

// ---- The render view

ZFRenderScribbleView::ZFRenderScribbleView(std::shared_ptr<ZFSignatureVectorData> data) : ZFScribbleView(UiRect()) {
  setSignatureVectorData(std::move(data));
  setScribbleInteractive(false);
  set_accessibility_label("Signature");
}

// Replaces the record and derives drawing, aspect ratio and colour from it at once; painting uses
// these copies, so a record changed later must be set again to show. Null data clears the drawing
// and leaves the colour black.
void ZFRenderScribbleView::setSignatureVectorData(std::shared_ptr<ZFSignatureVectorData> data) {
  data_ = std::move(data);
  auto render = data_ ? data_->renderData() : nullptr;
  drawing_ = render ? ReadSignatureDrawing(*render) : std::nullopt;
  // A drawing without a usable area has no aspect: the view keeps its size.
  aspect_ratio_ = drawing_ ? drawing_->width / drawing_->height : 0;
  double rgb[3] = {0, 0, 0};
  if (data_) SignatureColorFromText(StringOf(data_->penColor.get()).value_or(std::string()), rgb);
  color_ = UiColor::Rgb(rgb[0], rgb[1], rgb[2]);
  SetNeedsDisplay();
}

void ZFRenderScribbleView::addReadyBlock(const std::function<void()>& block) {
  // The drawing is parsed as soon as it is set, so there is nothing to wait for and the block runs
  // before this returns.
  if (block) block();
}

void ZFRenderScribbleView::setFrameForWidth(double width) {
  // Ratio 0 means there is no usable drawing, and the check also prevents a division by zero. For
  // a 300 by 100 drawing the ratio is 3, and width 150 gives height 50.
  if (aspect_ratio_ == 0 || !std::isfinite(width)) return;
  set_frame(UiRect(frame().origin.x, frame().origin.y, width, width / aspect_ratio_));
}

void ZFRenderScribbleView::setFrameForHeight(double height) {
  if (aspect_ratio_ == 0 || !std::isfinite(height)) return;
  // The inverse of setFrameForWidth: with ratio 3, height 60 gives width 180. The origin stays
  // where it was.
  set_frame(UiRect(frame().origin.x, frame().origin.y, aspect_ratio_ * height, height));
}

void ZFRenderScribbleView::Draw(sigui::DrawContext& context, const UiRect&) {
  if (drawing_) DrawSignatureDrawing(context, *drawing_, bounds(), color_);
}

}  // namespace pods
