// The crop screen of one page: the page image (turned, not yet cropped or
// cleaned) fitted in the screen with the crop overlay over it at the page's
// stored corners, Cancel and Done above. Done stores the corners as the
// page's crop points (fractions of the turned image) unless the cropped
// page would be under 100 pixels either way, which an alert refuses. The
// corners are kept in image points across layout passes, so they stay on
// the same places of the page when the window changes size.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/activity_indicator.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/scan_screens.h"
#include "pods/scan/ui/scan_crop_manipulator.h"

namespace pods {

class ZFKSImageCropViewControllerImpl : public platform::ui::ViewController, public ZFKSImageCropViewController {
 public:
  // The least width and height, in pixels, of a cropped page.
  static constexpr std::int32_t kMinimumCropPixels = 100;
  static constexpr double kCropPointEpsilon = 1.1920928955078125e-07;

  static std::shared_ptr<ZFKSImageCropViewControllerImpl> constructWithDocument(
      std::shared_ptr<ZFKScanDocument> document, std::size_t page_index,
      std::weak_ptr<ZFKSImageCropViewControllerDelegate> delegate);

  std::shared_ptr<platform::ui::ViewController> viewController() override { return ViewController::shared_from_this(); }

  platform::ui::BarView* navBar() { view(); return nav_bar_.get(); }
  platform::ui::ImageView* cropView() { view(); return crop_view_.get(); }
  const std::shared_ptr<platform::ui::BarButtonItem>& doneButton() const { return done_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& cancelButton() const { return cancel_button_; }
  ZFKSCropManipulator* cropManipulator() const { return manipulator_.get(); }
  platform::ui::ActivityIndicator* spinner() const { return spinner_.get(); }
  const std::vector<platform::ui::Point>& edgePoints() const { return edge_points_; }
  std::size_t pageIndex() const { return page_index_; }

  void LoadView() override;
  void ViewDidLoad() override;
  void viewWillLayoutSubviews();
  void viewDidLayoutSubviews();

  // The stored crop points in image points, top left, top right, bottom
  // right, bottom left.
  std::vector<platform::ui::Point> findCornersOfImage() const;
  void updatePageBoundary(const std::vector<platform::ui::Point>& corners);
  void doCancel();
  void doDone();
  void popUpSmallAreaAlert();
  // Whether (x, y) differs from what the corner holds by more than the
  // epsilon either way.
  static bool CropPointDiffers(const ZFKScanCropPoint* point, double x, double y);

 private:
  class RootView;
  ZFKSImageCropViewControllerImpl() = default;
  std::shared_ptr<ZFKSImageCropViewControllerImpl> Self();
  ScanPagePtr Page() const;
  std::vector<platform::ui::Point> ManipulatorCornersInImage() const;

  std::weak_ptr<ZFKSImageCropViewControllerDelegate> delegate_;
  std::shared_ptr<ZFKScanDocument> document_;
  std::size_t page_index_ = 0;
  std::shared_ptr<platform::ui::BarView> nav_bar_;
  std::shared_ptr<platform::ui::ImageView> crop_view_;
  std::shared_ptr<platform::ui::BarButtonItem> done_button_, cancel_button_;
  std::shared_ptr<ZFKSCropManipulator> manipulator_;
  std::shared_ptr<platform::ui::ActivityIndicator> spinner_;
  std::vector<platform::ui::Point> edge_points_;
};

}  // namespace pods
