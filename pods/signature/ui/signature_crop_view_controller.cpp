// The signature crop screen and its image view.
#include "pods/signature/ui/signature_crop_view_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/touch.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/signature/fix_signature.h"
#include "pods/signature/signature_helpers.h"

namespace pods {

SSPSignatureImageView::SSPSignatureImageView() {
  image_view_ = std::make_shared<sigui::ImageView>();
  // The photo takes no touches itself, so that they reach this view's own touch handlers.
  image_view_->set_user_interaction_enabled(false);
  image_view_->set_accessibility_label("Photo of the signature");
  AddSubview(image_view_);
}

// Lays out at once, not at the next pass, because callers convert rectangles right after this
// call. An existing selection is fitted into the new photo's frame on the way.
void SSPSignatureImageView::setImage(platform::Image image) {
  image_ = std::move(image);
  image_view_->set_image(sigui::Image(image_));
  LayoutSubviews();
}

// This is the scale in points per photo pixel at which the whole photo fits. An 800 × 400 photo in
// a 768 × 416 view gives min(0.96, 1.04) = 0.96. An empty photo gives 0, which the conversions
// have to allow for.
double SSPSignatureImageView::getImageAspectRatio() const {
  if (image_.empty()) return 0;
  return std::min(bounds().size.width / image_.width(), bounds().size.height / image_.height());
}

// Centres the scaled photo: the 800 × 400 photo at 0.96 is 768 × 384 and lies at (0, 16) in a 768
// × 416 view.
UiRect SSPSignatureImageView::getImageFrame() const {
  const double a = getImageAspectRatio();
  const UiRect b = bounds();
  return UiRect(b.origin.x + (b.size.width - a * image_.width()) / 2,
                b.origin.y + (b.size.height - a * image_.height()) / 2, a * image_.width(), a * image_.height());
}

UiRect SSPSignatureImageView::convertRectFromImage(const UiRect& r) const {
  const double a = getImageAspectRatio();
  const UiRect f = getImageFrame();
  return UiRect(f.origin.x + r.origin.x * a, f.origin.y + r.origin.y * a, r.size.width * a, r.size.height * a);
}

// The inverse of convertRectFromImage. With that same photo, the view's point (96, 112) becomes
// pixel (100, 100), since (112 - 16) / 0.96 = 100. A scale of 0 returns an empty rectangle in
// place of a division by zero.
UiRect SSPSignatureImageView::convertRectToImage(const UiRect& r) const {
  const double a = getImageAspectRatio();
  if (a <= 0) return {};
  const UiRect f = getImageFrame();
  return UiRect((r.origin.x - f.origin.x) / a, (r.origin.y - f.origin.y) / a, r.size.width / a, r.size.height / a);
}

void SSPSignatureImageView::LayoutSubviews() {
  image_view_->set_frame(getImageFrame());
  if (select_) select_->set_frame(SSPSignatureSelectView::adjustFrame(select_->frame(), getImageFrame()));
}

// Replaces the selection rather than moving it, so the callback hears false for the old one and
// then true for the new one. The delegate pointer shares ownership with this view, which therefore
// has to be held by a shared_ptr before a selection is made.
void SSPSignatureImageView::setSelectFrame(const UiRect& frame) {
  clearSelection();
  select_ = std::make_shared<SSPSignatureSelectView>(frame);
  select_->delegate =
      std::shared_ptr<SSPSignatureSelectViewDelegate>(shared_from_this(), static_cast<SSPSignatureSelectViewDelegate*>(this));
  AddSubview(select_);
  if (hasSelectedAreaChanged) hasSelectedAreaChanged(true);
}

void SSPSignatureImageView::clearSelection() {
  if (!select_) return;
  select_->RemoveFromSuperview();
  select_.reset();
  if (hasSelectedAreaChanged) hasSelectedAreaChanged(false);
}

void SSPSignatureImageView::selectDefaultSignatureArea() {
  if (image_.empty()) return;
  // The extraction bounds its own work and gives the box in the photo's
  // pixels (the whole photo when it finds no signature).
  FixSignatureBridge::Box box;
  FixSignatureBridge::reduceSignature(image_, &box);
  setSelectFrame(convertRectFromImage(UiRect(box.x, box.y, box.width, box.height)));
}

// Works in photo pixels, not in the pixels on screen. The cut is fitted to 2500 × 500 before the
// ink is looked for, which bounds the size of the image that last step has to handle. A failed
// step gives nothing.
std::optional<platform::Image> SSPSignatureImageView::getSignature() const {
  if (!select_ || image_.empty()) return std::nullopt;
  const UiRect r = convertRectToImage(select_->frame());
  auto cut = SSPHelpers::cropImage(image_, {std::floor(r.origin.x), std::floor(r.origin.y), std::floor(r.size.width),
                                            std::floor(r.size.height), false});
  if (!cut) return std::nullopt;
  auto fitted = SSPHelpers::resizeImageProportionally(*cut, 2500, 500);
  if (!fitted) return std::nullopt;
  return FixSignatureBridge::detectSignatureOnImage(*fitted, nullptr);
}

void SSPSignatureImageView::rotate() {
  if (image_.empty()) return;
  // The selection is taken in photo pixels before the turn, because setImage changes the scale and
  // the frame that its view coordinates refer to.
  const std::optional<UiRect> selected = select_ ? std::optional(convertRectToImage(select_->frame())) : std::nullopt;
  const std::uint32_t w = image_.width(), h = image_.height();
  // The pixel at (x, y) goes to column h - 1 - y of row x in an image h wide. In an 800 × 400
  // photo the top left pixel lands at (399, 0), the new top right corner.
  std::vector<std::uint8_t> turned(image_.rgba().size());
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      std::copy_n(&image_.rgba()[(std::size_t{y} * w + x) * 4], 4, &turned[(std::size_t{x} * h + (h - 1 - y)) * 4]);
  setImage(platform::Image(h, w, std::move(turned)));
  if (selected) {
    // The selection turns the same way: (200, 133) sized 400 × 60 in an 800 × 400 photo becomes
    // (400 - 133 - 60, 200) = (207, 200) sized 60 × 400.
    const UiRect& s = *selected;
    setSelectFrame(convertRectFromImage(UiRect(h - s.origin.y - s.size.height, s.origin.x, s.size.height, s.size.width)));
  }
}

void SSPSignatureImageView::TouchesBegan(const sigui::TouchEvent& event) {
  auto changed = event.ChangedTouches();
  if (changed.empty()) return;
  // Reset before the test for the photo's frame, so a tap beside the photo starts no selection but
  // still clears an existing one when it ends.
  moved_ = false;
  const UiPoint p = changed[0]->LocationIn(this);
  const UiRect image = getImageFrame();
  if (!(p.x >= image.origin.x && p.x <= MaxX(image) && p.y >= image.origin.y && p.y <= MaxY(image))) return;
  // A new selection, 30 points square about the touch, inside the photo.
  setSelectFrame(KeepFrameInside(UiRect(p.x - 15, p.y - 15, 30, 30), image));
  // The first move is compared with this point to choose the corner that is dragged.
  select_->lastDragLocation = p;
}

void SSPSignatureImageView::TouchesMoved(const sigui::TouchEvent& event) {
  auto changed = event.ChangedTouches();
  if (changed.empty() || !select_) return;
  const UiPoint p = changed[0]->LocationIn(this);
  moved_ = true;
  // The first move fixes the corner for the rest of the drag. From (100, 100) to (110, 90) is up
  // and to the right, so the top right corner follows the finger. No movement on an axis counts as
  // right or down.
  if (select_->dragMode == SSPSignatureSelectView::kNone) {
    const bool left = p.x < select_->lastDragLocation.x, up = p.y < select_->lastDragLocation.y;
    select_->dragMode = up ? (left ? SSPSignatureSelectView::kTopLeft : SSPSignatureSelectView::kTopRight)
                           : (left ? SSPSignatureSelectView::kBottomLeft : SSPSignatureSelectView::kBottomRight);
  }
  select_->dragToPoint(p);
  select_->lastDragLocation = p;
}

void SSPSignatureImageView::TouchesEnded(const sigui::TouchEvent&) {
  // A tap clears the selection; a drag leaves the one it drew.
  if (!moved_) return clearSelection();
  // Forgets the corner, so that the next drag chooses its own.
  if (select_) {
    select_->dragMode = SSPSignatureSelectView::kNone;
    select_->lastDragLocation = {0, 0};
  }
}

void SSPSignatureImageView::TouchesCancelled(const sigui::TouchEvent&) { clearSelection(); }

// ---- The screen

void SSPCropSignatureViewController::Track(const std::string& action) {
  if (auto a = analytics.lock()) a->trackEvent("Signing:Crop Signature Pane:" + action);
}

void SSPCropSignatureViewController::LoadView() {
  class CropRoot : public sigui::View {
   public:
    std::function<void()> layout;
    void LayoutSubviews() override {
      if (layout) layout();
    }
  };
  auto root = std::make_shared<CropRoot>();
  root->set_background_color(colorFromHexRGB(0xF7F7F7));
  // A plain pointer, because a shared one would make the root view own itself through its layout
  // closure.
  sigui::View* raw = root.get();
  area_ = std::make_shared<SSPSignatureImageView>();
  auto make = [](const char* title) {
    auto b = std::make_shared<sigui::Button>(UiRect(0, 0, 90, 36));
    b->SetTitle(title);
    b->SetTitleColor(colorFromHexRGB(0x2175C8));
    b->SetTitleColor(sigui::Color::Gray(0.6), sigui::kStateDisabled);
    b->set_accessibility_label(title);
    return b;
  };
  done_ = make("Done");
  cancel_ = make("Cancel");
  rotate_ = make("Rotate");
  for (auto v : std::initializer_list<std::shared_ptr<sigui::View>>{area_, done_, cancel_, rotate_}) root->AddSubview(v);
  root->layout = [this, raw] {
    const UiRect b = raw->bounds();
    cancel_->set_frame(UiRect(8, 6, 90, 36));
    done_->set_frame(UiRect(b.size.width - 98, 6, 90, 36));
    rotate_->set_frame(UiRect((b.size.width - 90) / 2, 6, 90, 36));
    area_->set_frame(UiRect(16, 48, std::max(0.0, b.size.width - 32), std::max(0.0, b.size.height - 64)));
  };
  set_view(root);
}

void SSPCropSignatureViewController::ViewDidLoad() {
  Track("Opened");
  // Done starts disabled and from here follows the selection alone. The callback has to be in
  // place before ViewWillAppear proposes the first selection, or Done would stay off.
  done_->set_enabled(false);
  std::weak_ptr<sigui::Button> done = done_;
  area_->hasSelectedAreaChanged = [done](bool selected) {
    if (auto d = done.lock()) d->set_enabled(selected);
  };
  done_->AddAction(sigui::ControlEvent::kTouchUpInside, [this](sigui::Control&) { doneButtonTapped(); });
  cancel_->AddAction(sigui::ControlEvent::kTouchUpInside, [this](sigui::Control&) { cancelButtonTapped(); });
  rotate_->AddAction(sigui::ControlEvent::kTouchUpInside, [this](sigui::Control&) { rotateButtonTapped(); });
}

void SSPCropSignatureViewController::ViewWillAppear(bool) {
  // The area needs its real size first: with empty bounds the scale is 0 and the proposed
  // selection would shrink to nothing.
  view()->LayoutIfNeeded();
  area_->setImage(capturedImage);
  area_->selectDefaultSignatureArea();
}

void SSPCropSignatureViewController::doneButtonTapped() {
  std::optional<platform::Image> signature = area_->getSignature();
  if (area_->selectView()) {
    const UiRect r = area_->convertRectToImage(area_->selectView()->frame());
    // Compares whole pixels, so rounding in the conversion does not count as a crop. A selection
    // as large as the photo can only be the whole photo, so its position need not be compared.
    if (std::lround(r.size.width) != std::lround(area_->image().width()) ||
        std::lround(r.size.height) != std::lround(area_->image().height()))
      Track("Did Crop");
  }
  auto self = shared_from_this();  // alive through the delegate's work and the dismissal
  // With no ink image the callback is skipped and the screen still closes.
  if (signature && didCreateSignature) didCreateSignature(*signature);
  Dismiss(true);
}

void SSPCropSignatureViewController::cancelButtonTapped() {
  Dismiss(true);
  Track("Cancelled");
}

void SSPCropSignatureViewController::rotateButtonTapped() { area_->rotate(); }

}  // namespace pods
