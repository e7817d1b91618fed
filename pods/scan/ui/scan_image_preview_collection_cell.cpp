/*
 * Shows one image in a list cell, fitted to the cell, turned by an angle and shrunk, faded and
 * moved sideways by the peek position. The setters store their value, and positionImageView works
 * out the size, centre, transform and opacity from all of them together. The veil takes the same
 * geometry as the image, so it covers it in each state.
 */
#include "pods/scan/ui/scan_image_preview_collection_cell.h"

#include <cmath>
#include <numbers>

#include "pods/building-blocks/ui/ui_categories.h"

namespace pods {

namespace ui = platform::ui;

namespace {

constexpr double kCellQuarterTurn = std::numbers::pi / 2;

// The largest rectangle of the aspect ratio inside the box, centred, made
// integral.
ui::Rect AspectFitIntegral(ui::Size aspect, const ui::Rect& box) {
  // An empty side gives an empty rectangle and avoids a division by zero.
  if (!(aspect.width > 0) || !(aspect.height > 0) || !(box.width() > 0) || !(box.height() > 0)) return {};
  const double scale = std::min(box.width() / aspect.width, box.height() / aspect.height);
  const double w = aspect.width * scale, h = aspect.height * scale;
  const double x = box.MidX() - w / 2, y = box.MidY() - h / 2;
  // Rounded outwards: an image 400 x 300 in a box 101 x 200 is 75.75 high from y 62.125, which
  // becomes 62 to 138, or 76 high. The result can thus be slightly larger than the exact fit.
  const double x0 = std::floor(x), y0 = std::floor(y);
  return {x0, y0, std::ceil(x + w) - x0, std::ceil(y + h) - y0};
}

}  // namespace

ui::Color ZFKSImagePreviewCollectionCell::BORDER_COLOR() { return colorFromHexRGB(0x888888, 1); }

ZFKSImagePreviewCollectionCell::ZFKSImagePreviewCollectionCell(const ui::Rect& frame)
    : ListCell(frame),
      image_view_(std::make_shared<ui::ImageView>()),
      veil_(std::make_shared<ui::View>()),
      spinner_(std::make_shared<ui::ActivityIndicator>()) {
  image_view_->set_content_mode(ui::ContentMode::kScaleAspectFill);
  image_view_->set_border_width(1);
  image_view_->set_border_color(ui::Color::Clear());
  AddSubview(image_view_);
  veil_->set_background_color(ui::Color::White());
  veil_->set_alpha(0);
  veil_->set_user_interaction_enabled(false);
  AddSubview(veil_);
  AddSubview(spinner_);
  set_is_accessibility_element(true);
}

void ZFKSImagePreviewCollectionCell::setImage(const ui::Image& image) {
  image_view_->set_image(image);
  setBorderVisible(!image.empty());
  // A new image starts unturned, whatever angle the last one had.
  rotation_ = 0;
  SetNeedsLayout();
}

void ZFKSImagePreviewCollectionCell::setBorderVisible(bool visible) {
  image_view_->set_border_color(visible ? BORDER_COLOR() : ui::Color::Clear());
}

void ZFKSImagePreviewCollectionCell::startLoadingAnimation() {
  spinner_->StartAnimating();
  setBorderVisible(false);
  veil_->set_alpha(0.5);
}

void ZFKSImagePreviewCollectionCell::endLoadingAnimation() {
  spinner_->StopAnimating();
  setBorderVisible(true);
  veil_->set_alpha(0);
}

void ZFKSImagePreviewCollectionCell::setPeekPosition(double position) {
  peek_position_ = position;
  // Placed at once, without waiting for a layout pass.
  positionImageView();
}

void ZFKSImagePreviewCollectionCell::setRotation(double radians) {
  rotation_ = radians;
  SetNeedsLayout();
  // Forces the pass now, so the new angle is in place when the call returns.
  LayoutIfNeeded();
}

ui::Rect ZFKSImagePreviewCollectionCell::imageViewFrame() const {
  return image_view_->superview() ? image_view_->superview()->ConvertRectTo(image_view_->frame(), this)
                                  : image_view_->frame();
}

void ZFKSImagePreviewCollectionCell::PrepareForReuse() {
  ListCell::PrepareForReuse();
  image_view_->set_image({});
  // Reset here because positionImageView returns early without an image and would leave the old
  // turn standing.
  image_view_->set_transform(ui::AffineTransform::Identity());
  rotation_ = 0;
}

void ZFKSImagePreviewCollectionCell::LayoutSubviews() {
  ListCell::LayoutSubviews();
  spinner_->set_center(bounds().Center());
  positionImageView();
}

void ZFKSImagePreviewCollectionCell::positionImageView() {
  if (image_view_->image().empty()) return;
  const double W = bounds().width(), H = bounds().height();
  const double r = rotation_;
  // Whole quarter turns (truncated) and the fraction of a turn beyond them.
  const long turns = static_cast<long>(static_cast<float>(r / kCellQuarterTurn));
  // The quotient is narrowed to float before it is cut, so a value such as 1.9999999999 counts as
  // 2 turns and not 1.
  const bool odd = turns % 2 != 0;
  const double f = std::fabs(std::fmod(r, kCellQuarterTurn)) / kCellQuarterTurn;
  const double uw = W - IMAGE_MARGIN, uh = H * USABLE_CELL_HEIGHT - IMAGE_MARGIN;
  // The box blends from one shape to the turned one while a turn runs.
  const double a = uw + f * (uh - uw), b = uh + f * (uw - uh);
  // This is the box before rotation, so its sides are swapped for an odd turn and the transform
  // brings them upright. With usable sides 300 and 400, half a quarter turn gives 350 x 350, and
  // the full quarter gives 400 x 300, where the blend was heading.
  const ui::Rect box(bounds().x(), bounds().y(), odd ? b : a, odd ? a : b);
  const ui::Rect fitted = AspectFitIntegral(image_view_->image().size(), box);
  for (const auto& view : {std::static_pointer_cast<ui::View>(image_view_), veil_})
    view->set_bounds(ui::Rect(view->bounds().origin, fitted.size));
  // Must follow the new bounds, since the centre is worked out from the image's width.
  updateCenterForPeek();
  const double s = 1 - std::fabs(peek_position_) * IMAGE_PEEK_SHRINK;
  const ui::AffineTransform transform = ui::AffineTransform::Scale(s, s).Then(ui::AffineTransform::Rotation(r));
  image_view_->set_transform(transform);
  veil_->set_transform(transform);
  image_view_->set_alpha(1 - IMAGE_PEEK_ALPHA * std::fabs(peek_position_));
}

void ZFKSImagePreviewCollectionCell::updateCenterForPeek() {
  const double W = bounds().width(), H = bounds().height();
  const double iw = image_view_->bounds().width(), ih = image_view_->bounds().height();
  const double top = tabletIdiom ? IMAGE_MARGIN_TOP_IPAD : IMAGE_MARGIN_TOP_IPHONE;
  // Rounded to the nearest turn, unlike the box above, so past 45 degrees the image's height
  // counts as its width on screen.
  const long rounded = std::lround(static_cast<float>(rotation_ / kCellQuarterTurn));
  const double shown_width = rounded % 2 != 0 ? ih : iw;
  const double p = peek_position_;
  // At a peek of 1 the image's side ends half a margin from the cell's side. In a cell 320 wide
  // with a margin of 20 and a shrunk width of 200, the centre is 160 + 50 = 210 and the right side
  // 310. A peek of 0 centres it, and -1 mirrors the shift.
  const ui::Point centre{W / 2 + p * (W - IMAGE_MARGIN - (1 - std::fabs(p) * IMAGE_PEEK_SHRINK) * shown_width) / 2,
                         H * USABLE_CELL_HEIGHT / 2 + top};
  image_view_->set_center(centre);
  veil_->set_center(centre);
}

}  // namespace pods
