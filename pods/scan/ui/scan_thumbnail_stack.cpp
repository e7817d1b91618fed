/*
 * Shows page images in two places: a fanned stack with a count badge, and a grid cell for one
 * page. A photo's flight ends in Land, which stacks the image, fades the flying view out and then
 * brings the badge back and calls the completion. Adding an image raises the badge by one, and
 * syncToDocument overwrites that sum with the page count. The cell fetches its image
 * asynchronously and compares asset names to drop an answer for a page it has left. Both views
 * call shared_from_this, so a shared_ptr must own them.
 */
#include "pods/scan/ui/scan_thumbnail_stack.h"

#include <cmath>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/image/image_transforms.h"
#include "platform/ui/application.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "pods/building-blocks/ui/ui_categories.h"

namespace pods {

namespace ui = platform::ui;

namespace {

constexpr double kDegrees = M_PI / 180;

// A rotation about the view's bottom-left corner, then a move right, as a
// transform about its centre.
ui::AffineTransform TurnAboutBottomLeft(const ui::Rect& bounds, double degrees, double dx) {
  // The corner as seen from the view's centre, with y growing downward: for bounds of 60 × 80 it
  // is (-30, 40).
  const double px = -bounds.width() / 2, py = bounds.height() / 2;
  // The order matters: the corner goes to the origin, which a rotation leaves in place, and then
  // back with dx added. With dx 5 it ends at (-25, 40) whatever the angle.
  return ui::AffineTransform::Translation(-px, -py)
      .Then(ui::AffineTransform::Rotation(degrees * kDegrees))
      .Then(ui::AffineTransform::Translation(px + dx, py));
}

// A null image becomes an empty one, so the pointer is not dereferenced.
ui::Image ImageOf(const ScanImage& image) { return image ? ui::Image(*image) : ui::Image(); }

}  // namespace

ZFKScanThumbnailStack::ZFKScanThumbnailStack(const ui::Rect& frame)
    : View(frame), holder_(std::make_shared<ui::ImageView>()), badge_(std::make_shared<ZFKScanBadgeView>()) {
  // The holder goes in before the badge, so the badge lies above the pictures.
  AddSubview(holder_);
  holder_->PinEdges();
  badge_->set_accessibility_identifier("ThumbnailBadgeNumber");
  AddSubview(badge_);
  badge_->AddPin(ui::PinEdge::kTop, -15);
  badge_->AddPin(ui::PinEdge::kLeft, -5);
  // The frames are set at once as well as pinned, because addThumbnailForImage and
  // targetRectForNewImageInView read the holder's geometry and may run before a layout pass. The
  // badge gets a position here but no size.
  holder_->set_frame({0, 0, frame.width(), frame.height()});
  badge_->set_frame({-5, -15, 0, 0});
}

std::shared_ptr<ZFKScanThumbnailStack> ZFKScanThumbnailStack::Create(const ui::Rect& frame) {
  auto stack = std::make_shared<ZFKScanThumbnailStack>(frame);
  const std::weak_ptr<ZFKScanThumbnailStack> weak = stack;
  // Registered here and not in the constructor, where no shared_ptr owns the stack yet and a weak
  // pointer to it can't be had. The handler changes views, hence the main queue; it does not look
  // at which document was deleted.
  stack->deleted_ = platform::dispatch::NotificationCenter::Default().AddObserver(
      ZFKScanDocument::NOTIFICATION_DOCUMENT_DELETED, nullptr, &platform::dispatch::MainQueue(),
      [weak](const platform::dispatch::Notification&) {
        if (auto self = weak.lock()) self->syncToDocument(nullptr);
      });
  return stack;
}

void ZFKScanThumbnailStack::addThumbnailForImage(const ui::Image& image) {
  const ui::Rect bounds = holder_->bounds();
  // Stays empty for an empty image, which still takes a place in the stack and counts on the
  // badge.
  ui::Image fitted;
  if (!image.empty()) {
    // Turned upright first, because the fit below goes by the pixels' width and height, which a
    // sideways photo has swapped. The floor of 1 keeps a holder of no size from asking for an
    // image of no pixels.
    const ui::Image upright = orientationUpImage(image);
    std::uint32_t w = 1, h = 1;
    platform::AspectFitPixels(upright.pixels().width(), upright.pixels().height(), std::max(1.0, bounds.width()),
                              std::max(1.0, bounds.height()), &w, &h);
    // A 30 × 40 image in a 60 × 80 holder is resized to 60 × 80 and becomes 62 × 82 with its
    // border; the view's aspect fit then brings it back inside the holder.
    fitted = transparentBorderImage(ui::Image(platform::ResizeImage(upright.pixels(), w, h)), 1);
  }
  const auto& views = holder_->subviews();
  if (views.size() >= MAX_STACK_SIZE) {
    // A full stack changes its top picture and keeps its views and transforms: after pages 1 to 4
    // it shows 1, 2 and 4.
    if (auto* top = dynamic_cast<ui::ImageView*>(views[MAX_STACK_SIZE - 1].get())) top->set_image(fitted);
  } else {
    auto view = std::make_shared<ui::ImageView>(bounds, fitted);
    view->set_content_mode(ui::ContentMode::kScaleAspectFit);
    holder_->AddSubview(view);
    const std::size_t n = holder_->subviews().size();
    // Angles are counted back from the newest view, so one more view changes those below it and
    // the whole fan is set again. Three views get -10, -5 and 0 degrees with shifts of 0, 5 and
    // 10.
    for (std::size_t i = 0; i < n; ++i)
      holder_->subviews()[i]->set_transform(TurnAboutBottomLeft(
          bounds, STACK_ROTATE_DEGREES * static_cast<double>(n - 1 - i), STACK_X_OFFSET * static_cast<double>(i)));
  }
  badge_->setBadgeNumber(badge_->badgeNumber() + 1);
}

ui::Rect ZFKScanThumbnailStack::targetRectForNewImageInView(const ui::View* view) const {
  ui::Rect target = holder_->frame();
  // The shift is 0, 5, 10 and then 15 for as long as three views are held.
  target.origin.x += STACK_X_OFFSET * static_cast<double>(std::min(holder_->subviews().size(), MAX_STACK_SIZE));
  return ConvertRectTo(target, view);
}

void ZFKScanThumbnailStack::Land(const std::shared_ptr<ui::ImageView>& flying, const ui::Image& image,
                                 std::function<void()> completion) {
  // Stacked before the flying view fades, so the picture is already in place when that view goes.
  addThumbnailForImage(image);
  const std::weak_ptr<ui::View> weak_badge = badge_;
  View::Animate(
      TRANSITIONAL_IMAGE_HIDE_SPEED, [flying] { flying->set_alpha(0); },
      [flying, weak_badge, completion = std::move(completion)](bool) {
        flying->RemoveFromSuperview();
        // The counterpart of the fade to 0 at the start of both flights; without it the badge
        // would stay invisible.
        if (auto badge = weak_badge.lock()) View::Animate(BADGE_ANIMATION_SPEED, [badge] { badge->set_alpha(1); });
        if (completion) completion();
      });
}

void ZFKScanThumbnailStack::addThumbnailFromUIImageView(const std::shared_ptr<ui::ImageView>& image_view,
                                                        const ui::Image& final_image, std::function<void()> completion) {
  auto badge = badge_;
  View::Animate(BADGE_ANIMATION_SPEED, [badge] { badge->set_alpha(0); }, nullptr, {FREEZE_FRAME_DURATION});
  // Measured before Land adds the image, while the count still gives the next view's place, and in
  // the superview's space because it becomes the flying view's frame.
  const ui::Rect target = targetRectForNewImageInView(image_view->superview());
  ui::AnimationOptions spring;
  spring.spring_damping = SPRING_DAMPING;
  const std::weak_ptr<ZFKScanThumbnailStack> weak = std::static_pointer_cast<ZFKScanThumbnailStack>(shared_from_this());
  View::Animate(
      TRANSITION_ANIMATION_SPEED,
      [image_view, target] {
        // The turn is undone before the frame is set, so the target applies to an upright view.
        image_view->set_transform({});
        image_view->set_frame(target);
        image_view->set_content_mode(ui::ContentMode::kScaleAspectFit);
      },
      [weak, image_view, final_image, completion = std::move(completion)](bool) mutable {
        if (auto self = weak.lock()) self->Land(image_view, final_image, std::move(completion));
      },
      spring);
}

void ZFKScanThumbnailStack::addThumbnailForImage(const ui::Image& image, const std::shared_ptr<ui::View>& container,
                                                 const ui::Rect& start, std::function<void()> completion) {
  auto flying = std::make_shared<ui::ImageView>(start, image);
  const bool portrait = ui::Screen::Main().orientation() == ui::Orientation::kPortrait ||
                        ui::Screen::Main().orientation() == ui::Orientation::kPortraitUpsideDown;
  const bool up_or_down = image.orientation() == ui::ImageOrientation::kUp || image.orientation() == ui::ImageOrientation::kDown;
  if (up_or_down && portrait) {
    // Width and height are swapped about the same centre, so that the quarter turn below covers
    // start again. A start of 100 × 200 at (0, 0) gives the frame (-50, 50, 200, 100), which
    // turned by 90 degrees fills the same 100 × 200.
    flying->set_frame({start.MidX() - start.height() / 2, start.MidY() - start.width() / 2, start.height(), start.width()});
    flying->set_transform(ui::AffineTransform::Rotation((image.orientation() == ui::ImageOrientation::kUp ? 90 : -90) * kDegrees));
  }
  flying->set_content_mode(ui::ContentMode::kScaleAspectFit);
  container->AddSubview(flying);
  auto badge = badge_;
  View::Animate(BADGE_ANIMATION_SPEED, [badge] { badge->set_alpha(0); }, nullptr, {FREEZE_FRAME_DURATION});
  const ui::Rect target = targetRectForNewImageInView(container.get());
  ui::AnimationOptions spring;
  // The photo rests at its start frame for this half second before it flies.
  spring.delay = FREEZE_FRAME_DURATION;
  spring.spring_damping = SPRING_DAMPING;
  const std::weak_ptr<ZFKScanThumbnailStack> weak = std::static_pointer_cast<ZFKScanThumbnailStack>(shared_from_this());
  View::Animate(
      TRANSITION_ANIMATION_SPEED, [flying, target] { flying->set_frame(target); },
      [weak, flying, image, completion = std::move(completion)](bool) mutable {
        if (auto self = weak.lock()) self->Land(flying, image, std::move(completion));
      },
      spring);
}

void ZFKScanThumbnailStack::syncToDocument(const std::shared_ptr<ZFKScanDocument>& document) {
  removeAllSubviews(*holder_);
  badge_->setBadgeNumber(0);
  if (!document) return;
  const auto pages = document->pages();
  // With five pages this is 2, so pages 3, 4 and 5 are stacked, oldest at the bottom.
  const std::size_t first = pages.size() > MAX_STACK_SIZE ? pages.size() - MAX_STACK_SIZE : 0;
  for (std::size_t i = first; i < pages.size(); ++i) {
    ScanError error;
    const ScanImage image = document->fetchFinalizedImageWithResolution(kZFKScanResolutionUI, pages[i], &error);
    // A page whose image can't be had is left out of the stack but still counted below.
    if (image) addThumbnailForImage(ImageOf(image));
  }
  // Must come after the loop, whose adds have brought the badge to at most three.
  badge_->setBadgeNumber(static_cast<long>(pages.size()));
}

// ---- The organise cell

ui::Color ZFKScanOrganizeViewCell::BORDER_COLOR() { return colorFromHexRGB(0x888888, 1); }
// The same blue as COLOR_IOS_TINT_BLUE: 0x21, 0x75 and 0xC8 are 33, 117 and 200.
ui::Color ZFKScanOrganizeViewCell::OVERLAY_COLOR() { return colorFromHexRGB(0x2175C8, 0.4); }

ZFKScanOrganizeViewCell::ZFKScanOrganizeViewCell(const ui::Rect& frame)
    : View(frame),
      pageNumber(std::make_shared<ui::Label>()),
      thumbnailContainer(std::make_shared<ui::View>()),
      thumbnail(std::make_shared<ui::ImageView>()),
      overlay(std::make_shared<ui::View>()) {
  AddSubview(thumbnailContainer);
  thumbnailContainer->AddSubview(thumbnail);
  // Added after the thumbnail, so that the tint lies over the picture.
  thumbnailContainer->AddSubview(overlay);
  AddSubview(pageNumber);
  pageNumber->set_alignment(ui::TextAlignment::kCenter);
  const ui::Screen& screen = ui::Screen::Main();
  if (ui::TraitCollection::ForSize(screen.bounds().size, screen.scale()).idiom == ui::Idiom::kPhone)
    pageNumber->set_font(ui::Font::System(iPhonePageNumberSize));
  thumbnail->set_content_mode(ui::ContentMode::kScaleAspectFit);
  overlay->set_hidden(true);
  PlaceContainerAndNumber();
}

void ZFKScanOrganizeViewCell::PlaceContainerAndNumber() {
  // The page number in a strip at the bottom, the thumbnail's container
  // above it: from the cell's size now, as a grid sizes its tiles only
  // after making them.
  const ui::Rect b = bounds();
  constexpr double kNumberHeight = 24;
  // A cell of 100 × 124 gets a container of 100 × 100 and the number at y 100. In a cell lower
  // than 24 the container has no height and the number takes what there is.
  const double top = std::max(0.0, b.height() - kNumberHeight);
  thumbnailContainer->set_frame({0, 0, b.width(), top});
  pageNumber->set_frame({0, top, b.width(), std::min(kNumberHeight, b.height())});
}

void ZFKScanOrganizeViewCell::setDocument(std::shared_ptr<ZFKScanDocument> document, std::uint64_t page_index) {
  document_ = std::move(document);
  page_index_ = page_index;
  syncToCurrentPageIndex();
}

void ZFKScanOrganizeViewCell::syncToCurrentPageIndex() {
  if (!document_) return;
  const auto pages = document_->pages();
  // Also true of kNotFound. The cell then keeps the picture and number it had.
  if (page_index_ >= pages.size()) return;
  const ScanPagePtr page = pages[page_index_];
  // The same page with its picture still there, perhaps at a new index after a move: the number
  // alone needs renewing, and the image doesn't flicker through grey.
  if (page->asset() == page_asset_name_ && !thumbnail->image().empty()) {
    updatePageNumber();
    return;
  }
  thumbnail->set_background_color(ui::Color::Gray(0.5));
  // Set before the fetch starts, as the callback compares it with the asset it was asked for.
  page_asset_name_ = page->asset();
  thumbnail->set_image({});
  const std::weak_ptr<ZFKScanOrganizeViewCell> weak =
      std::static_pointer_cast<ZFKScanOrganizeViewCell>(shared_from_this());
  const std::string asset = page->asset();
  document_->fetchFinalizedImageWithResolution(kZFKScanResolutionThumbnail, page,
                                               [weak, asset](const ScanImage& image, const ScanError&, bool) {
                                                 auto self = weak.lock();
                                                 // The cell may have gone or taken another page by
                                                 // now. If there is no image, the grey placeholder
                                                 // stays.
                                                 if (!self || self->page_asset_name_ != asset || !image) return;
                                                 self->thumbnail->set_image(ImageOf(image));
                                                 self->thumbnail->set_background_color(ui::Color::Clear());
                                                 // The frame still fills the container from the
                                                 // placeholder; the picture's own proportions need a
                                                 // new layout.
                                                 self->SetNeedsLayout();
                                               });
  updatePageNumber();
}

void ZFKScanOrganizeViewCell::updatePageNumber() { pageNumber->set_text(std::to_string(page_index_ + 1)); }

void ZFKScanOrganizeViewCell::setIsDragging(bool dragging) {
  dragging_ = dragging;
  pageNumber->set_hidden(dragging);
  overlay->set_hidden(!dragging);
}

void ZFKScanOrganizeViewCell::prepareForReuse() {
  // Document, index, asset name and picture are kept, so a cell given the same page again needs no
  // new fetch.
  selected_ = false;
  setIsDragging(false);
}

// The asset name stays, but syncToCurrentPageIndex also checks for an empty image and so fetches
// again.
void ZFKScanOrganizeViewCell::clearImage() { thumbnail->set_image({}); }

void ZFKScanOrganizeViewCell::LayoutSubviews() {
  PlaceContainerAndNumber();
  const ui::Rect box = thumbnailContainer->bounds();
  if (thumbnail->image().empty()) {
    // The grey placeholder fills the container until the image comes.
    thumbnail->set_frame(box);
    return;
  }
  const ui::Size image = thumbnail->image().size();
  const platform::FittedSize fit = platform::AspectFitSize(image.width, image.height, box.width(), box.height());
  // The centred fit made integral, its edges rounded outward.
  const double x0 = std::floor((box.width() - fit.width) / 2);
  const double y0 = std::floor((box.height() - fit.height) / 2), y1 = std::ceil((box.height() + fit.height) / 2);
  // The rounded height is measured up from the container's bottom, so a wide picture sits there
  // and not in the middle: 200 × 100 in a box of 100 × 100 is fitted to 100 × 50 with its top at
  // 50.
  thumbnailTop = box.height() - (y1 - y0);
  thumbnailLeft = thumbnailRight = x0;
  const ui::Rect frame(thumbnailLeft, thumbnailTop, box.width() - thumbnailLeft - thumbnailRight,
                       box.height() - thumbnailTop);
  thumbnail->set_frame(frame);
  thumbnail->set_border_width(1);
  thumbnail->set_border_color(BORDER_COLOR());
  overlayTop = thumbnailTop, overlayLeft = thumbnailLeft, overlayRight = thumbnailRight;
  overlay->set_frame(frame);
  overlay->set_background_color(OVERLAY_COLOR());
  // The drag tint is therefore taken off by a layout pass with a picture, while dragging_ and the
  // hidden number stay as they are.
  overlay->set_hidden(true);
}

}  // namespace pods
