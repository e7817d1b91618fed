/*
 * Shows a page image under a crop overlay and turns the overlay's corners into stored crop points.
 * The views are built first and the image is fetched after that; the overlay is created when a
 * final, non-empty image arrives. From then on a layout pass saves the corners in image points
 * before the views move and restores them afterwards. Done divides those points by the image size,
 * checks the resulting page size, stores changed corners and tells the delegate, while Cancel just
 * tells the delegate. Neither closes the screen itself.
 */
#include "pods/scan/ui/scan_image_crop_view_controller.h"

#include <array>
#include <cmath>

#include "platform/ui/alert_controller.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "pods/scan/scan_analytics.h"
#include "pods/scan/scan_screen_actions.h"
#include "pods/scan/scan_screen_bridges.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/ui/scan_appearance.h"
#include "pods/scan/ui/scan_quadrilateral.h"

namespace pods {

namespace ui = platform::ui;
using CropScreen = ZFKSImageCropViewControllerImpl;

// The screen's view: its layout pass is the screen's.
class ZFKSImageCropViewControllerImpl::RootView : public ui::View {
 public:
  explicit RootView(CropScreen* owner) : owner_(owner) {}
  std::string DebugName() const override { return "ZFKSImageCropView"; }
  void LayoutSubviews() override {
    // The first call must come before the second: it converts the corners through the crop view's
    // old frame, and the second one changes that frame. Swapped, the corners would slide over the
    // page on a resize.
    owner_->viewWillLayoutSubviews();
    owner_->viewDidLayoutSubviews();
  }

 private:
  // A plain pointer, because the screen holds this view and a shared pointer back would keep both
  // alive for good.
  CropScreen* owner_;
};

std::shared_ptr<CropScreen> CropScreen::constructWithDocument(std::shared_ptr<ZFKScanDocument> document, std::size_t page_index,
                                                      std::weak_ptr<ZFKSImageCropViewControllerDelegate> delegate) {
  // The constructor is private, so std::make_shared cannot reach it.
  std::shared_ptr<CropScreen> screen(new CropScreen());
  screen->delegate_ = std::move(delegate);
  screen->document_ = std::move(document);
  screen->page_index_ = page_index;
  return screen;
}

std::shared_ptr<CropScreen> CropScreen::Self() { return std::static_pointer_cast<CropScreen>(ViewController::shared_from_this()); }

// Looked up afresh on each call. Null without a document or when the index is past the last page,
// so callers must check.
ScanPagePtr CropScreen::Page() const {
  if (!document_) return nullptr;
  const std::vector<ScanPagePtr> pages = document_->pages();
  return page_index_ < pages.size() ? pages[page_index_] : nullptr;
}

void CropScreen::LoadView() {
  auto root = std::make_shared<RootView>(this);
  root->set_background_color(ZFKSAppearance::COLOR_BACKGROUNG_LIGHT_GRAY());
  crop_view_ = std::make_shared<ui::ImageView>();
  crop_view_->set_content_mode(ui::ContentMode::kScaleAspectFit);
  crop_view_->set_is_accessibility_element(true);
  crop_view_->set_accessibility_label(ZFKScanStrings::STR_CROP_ACCESSIBILITY());
  nav_bar_ = std::make_shared<ui::BarView>();
  cancel_button_ = std::make_shared<ui::BarButtonItem>(ZFKScanStrings::STR_CANCEL_BUTTON_TITLE());
  done_button_ = std::make_shared<ui::BarButtonItem>(ZFKScanStrings::STR_REVIEW_DONE_TITLE());
  nav_bar_->SetItems("", {cancel_button_}, {done_button_});
  // The page's view first: the loupe takes its measure from it.
  root->AddSubview(crop_view_);
  root->AddSubview(nav_bar_);
  set_view(root);
}

void CropScreen::ViewDidLoad() {
  const auto self = Self();
  cancel_button_->SetTarget<CropScreen>(self, [](CropScreen& screen, ui::BarButtonItem&) { screen.doCancel(); });
  done_button_->SetTarget<CropScreen>(self, [](CropScreen& screen, ui::BarButtonItem&) { screen.doDone(); });
  spinner_ = std::make_shared<ui::ActivityIndicator>(view()->bounds().Center());
  view()->AddSubview(spinner_);
  spinner_->StartAnimating();
  // Done stays off until there is an image, since the corners are divided by its size.
  done_button_->set_enabled(false);
  const ScanPagePtr page = Page();
  // Without a page the spinner keeps turning and Done stays off, but Cancel already has its target
  // and works.
  if (!page) return;
  // The callback holds the screen weakly, so a fetch still running does not keep a closed screen
  // alive.
  const std::weak_ptr<CropScreen> weak = self;
  document_->fetchImageForCroppingWithResolution(
      kZFKScanResolutionUI, page, [weak](const ScanImage& image, const ScanError&, bool final) {
        auto screen = weak.lock();
        // No image, nothing to crop: the screen keeps waiting, and Cancel
        // leaves it; no corners are made from an empty image.
        if (!screen || !final || !image || image->empty()) return;
        screen->spinner_->StopAnimating();
        screen->spinner_->RemoveFromSuperview();
        screen->done_button_->set_enabled(true);
        screen->crop_view_->set_image(ui::Image(image));
        // Old corners are dropped and the new overlay starts without points, so the next layout
        // pass reads the page's stored ones.
        screen->edge_points_.clear();
        screen->manipulator_ = ZFKSCropManipulator::Create(screen->view()->bounds());
        screen->manipulator_->set_accessibility_label(ZFKScanStrings::STR_CROP_ACCESSIBILITY());
        // Index 1 is between the page's view at 0 and the bar, so the overlay covers the page but
        // not the buttons.
        screen->view()->InsertSubview(screen->manipulator_, 1);
        // The overlay gets its frame, corners and constraints in the layout pass, so one has to be
        // requested.
        screen->view()->SetNeedsLayout();
      });
}

// Empty while there is no overlay or it has no points; callers take that as nothing to convert.
std::vector<ui::Point> CropScreen::ManipulatorCornersInImage() const {
  if (!manipulator_ || !manipulator_->points()) return {};
  return ZFKSConvertPointsAcrossView::convertPointsToImageView(*manipulator_->points(), manipulator_.get(), *crop_view_);
}

void CropScreen::viewWillLayoutSubviews() {
  if (!manipulator_) return;
  // The stored crop points are used for the first pass alone. Later the overlay's corners win, or
  // a resize would undo a drag not yet confirmed.
  edge_points_ = manipulator_->points() ? ManipulatorCornersInImage() : findCornersOfImage();
}

void CropScreen::viewDidLayoutSubviews() {
  const ui::Rect b = view()->bounds();
  nav_bar_->set_frame(ui::Rect(0, 0, b.width(), ui::BarView::kHeight));
  // A margin of 20 on each side, so a window 480 wide leaves 440. The lower bound of 0 keeps a
  // tiny window from giving a negative size.
  crop_view_->set_frame(ui::Rect(20, ui::BarView::kHeight + 20, std::max(0.0, b.width() - 40),
                                 std::max(0.0, b.height() - ui::BarView::kHeight - 40)));
  if (spinner_) spinner_->set_center(b.Center());
  if (!manipulator_) return;
  // Both frames must be final before the corners are converted, because the conversion goes from
  // one view to the other.
  manipulator_->set_frame(b);
  updatePageBoundary(edge_points_);
  manipulator_->SetNeedsDisplay();
  manipulator_->setConstraints(ZFKSConvertPointsAcrossView::imageRectInView(*crop_view_));
}

std::vector<ui::Point> CropScreen::findCornersOfImage() const {
  const ui::Size size = crop_view_->image().size();
  const ScanPagePtr page = Page();
  const auto ops = page ? page->operations() : nullptr;
  const auto crop = ops ? ops->crop() : nullptr;
  const auto points = crop ? crop->points() : nullptr;
  // A missing corner falls back to its own corner of the whole page. A stored x of 0.25 on an
  // image 400 wide gives 100.
  const auto at = [&](const BBProperty<BBObject>& which, double dx, double dy) {
    const auto corner = points ? points->corner(which) : nullptr;
    return ui::Point{(corner ? corner->x.get() : dx) * size.width, (corner ? corner->y.get() : dy) * size.height};
  };
  // Must come before the next return, which reads through the pointer. A page without crop points
  // gets the whole image.
  if (!points) return {{0, 0}, {size.width, 0}, {size.width, size.height}, {0, size.height}};
  return {at(points->topLeft, 0, 0), at(points->topRight, 1, 0), at(points->bottomRight, 1, 1),
          at(points->bottomLeft, 0, 1)};
}

void CropScreen::updatePageBoundary(const std::vector<ui::Point>& corners) {
  // A list without exactly four corners, such as the empty one, leaves the overlay as it is.
  if (!manipulator_ || corners.size() != 4) return;
  manipulator_->setPoints(ZFKSConvertPointsAcrossView::convertPointsFromImageView(corners, manipulator_.get(), *crop_view_));
}

void CropScreen::doCancel() {
  if (auto delegate = delegate_.lock()) delegate->imageCropControllerCropCancelledForPageIndex(*this, page_index_);
}

bool CropScreen::CropPointDiffers(const ZFKScanCropPoint* point, double x, double y) {
  // A missing point counts as (0, 0).
  const double old_x = point ? point->x.get() : 0, old_y = point ? point->y.get() : 0;
  return std::fabs(old_x - x) > kCropPointEpsilon || std::fabs(old_y - y) > kCropPointEpsilon;
}

void CropScreen::doDone() {
  const ScanPagePtr page = Page();
  const ui::Size s = crop_view_->image().size();
  // Written as not greater than zero so that NaN is refused too; the divisions below need both
  // sides positive.
  if (!page || !manipulator_ || !(s.width > 0) || !(s.height > 0)) return;
  // Read again from the overlay, as a drag since the last layout pass is not in edge_points_.
  edge_points_ = ManipulatorCornersInImage();
  if (edge_points_.size() != 4) return;
  std::array<double, 8> list{};
  for (std::size_t i = 0; i < 4; ++i) {
    list[2 * i] = edge_points_[i].x / s.width;
    list[2 * i + 1] = edge_points_[i].y / s.height;
  }
  // The crop points are fractions of the turned page: an odd number of
  // quarter turns turns the captured size too.
  const auto captured = page->size();
  double wc = captured ? captured->width.get() : 0, hc = captured ? captured->height.get() : 0;
  const auto ops = page->operations();
  const auto rotation = ops ? ops->rotation() : nullptr;
  // A page captured as 400 x 150 and turned once is shown as 150 x 400, and the fractions refer to
  // that shape.
  if (rotation && rotation->quarterTurnsCW.get() % 2 == 1) std::swap(wc, hc);
  const auto size = ZFKSEdgeDetectionBR::getFinalWidthAndHeight(list, wc, hc);
  // One short side is enough to refuse, and exactly 100 passes. The return comes before storing
  // and before the delegate call, so the user can go on adjusting.
  if (size[0] < kMinimumCropPixels || size[1] < kMinimumCropPixels) {
    popUpSmallAreaAlert();
    return;
  }
  const auto crop = ops ? ops->crop() : nullptr;
  const auto points = crop ? crop->points() : nullptr;
  const auto stored = [&](const BBProperty<BBObject>& which) { return points ? points->corner(which) : nullptr; };
  // The null test must stay first: it stops the evaluation before points->topLeft is read. The
  // epsilon absorbs the rounding from converting to the screen and back.
  const bool changed = !points || CropPointDiffers(stored(points->topLeft).get(), list[0], list[1]) ||
                       CropPointDiffers(stored(points->topRight).get(), list[2], list[3]) ||
                       CropPointDiffers(stored(points->bottomRight).get(), list[4], list[5]) ||
                       CropPointDiffers(stored(points->bottomLeft).get(), list[6], list[7]);
  if (changed) {
    ZFKSCorners corners;
    corners.topLeftX = list[0], corners.topLeftY = list[1];
    corners.topRightX = list[2], corners.topRightY = list[3];
    corners.bottomRightX = list[4], corners.bottomRightY = list[5];
    corners.bottomLeftX = list[6], corners.bottomLeftY = list[7];
    // The operation is counted when the store call returns true, so an unchanged crop is not
    // counted.
    if (ZFKSStoreCropPoints(*document_, page_index_, corners)) ZFKScanAnalytics::shared().trackOperationCrop();
  }
  // Reached for unchanged corners as well.
  if (auto delegate = delegate_.lock()) delegate->imageCropControllerCropUpdatedForPageIndex(*this, page_index_);
}

void CropScreen::popUpSmallAreaAlert() {
  auto alert = ui::AlertController::Make(ZFKScanStrings::STR_SMALL_AREA_TITLE(), ZFKScanStrings::STR_SMALL_AREA_MESSAGE());
  alert->AddAction({ZFKScanStrings::STR_BUTTON_TITLE_OK(), ui::AlertAction::Style::kCancel, nullptr});
  // Presented from the frontmost controller, or from this screen when there is none.
  ui::ViewController* front = frontmostParentForPresentingViewController();
  (front ? front : this)->Present(alert, true);
}

}  // namespace pods
