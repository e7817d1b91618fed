// The scan screens of the desktop: the camera screen over a given camera,
// the review, crop, clean-option, reorder and finish screens, and the
// pickers over the user's Pictures folder as the photo library.
#pragma once

#include <memory>

#include "platform/camera/camera.h"
#include "platform/repeating_timer.h"
#include "pods/scan/scan_screens.h"

namespace pods {

class ZFKScanDesktopScreens : public ZFKScanScreens {
 public:
  // camera: null when the computer has none (the screen says so).
  explicit ZFKScanDesktopScreens(std::shared_ptr<platform::camera::Camera> camera,
                                 std::shared_ptr<platform::MonotonicClock> clock = platform::SteadyClock())
      : camera_(std::move(camera)), clock_(std::move(clock)) {}

  std::shared_ptr<ZFKSImagePreviewViewController> constructImagePreview(
      const Document& document, const ZFKScanConfiguration& configuration,
      std::weak_ptr<ZFKSImagePreviewViewControllerDelegate> delegate) override;
  std::shared_ptr<ZFKSImageCaptureViewController> constructImageCapture(
      const Document& document, const ZFKScanConfiguration& configuration,
      std::weak_ptr<ZFKSImageCaptureViewControllerDelegate> delegate) override;
  std::shared_ptr<ZFKSPhotoLibraryViewController> constructPhotoLibrary(
      const Document& document, const ZFKScanConfiguration& configuration,
      std::weak_ptr<ZFKSPhotoLibraryDelegate> delegate) override;
  std::shared_ptr<ZFKSMultiPickerViewController> constructMultiPicker(
      const Document& document, const ZFKScanConfiguration& configuration,
      std::weak_ptr<ZFKSMultiPickerViewControllerDelegate> delegate) override;
  std::shared_ptr<ZFKSFinishScreenViewController> constructFinishScreen(
      const Document& document, const std::string& file_name,
      std::weak_ptr<ZFKSFinishScreenViewControllerDelegate> delegate) override;
  std::shared_ptr<ZFKSImageCropViewController> constructImageCrop(
      const Document& document, std::size_t page_index, std::weak_ptr<ZFKSImageCropViewControllerDelegate> delegate) override;
  std::shared_ptr<ZFKSImageCleaningViewController> constructImageCleaning(
      const Document& document, std::size_t page_index,
      std::weak_ptr<ZFKSImageCleaningViewControllerDelegate> delegate) override;
  std::shared_ptr<ZFKSOrganizeViewController> constructOrganize(
      const Document& document, std::weak_ptr<ZFKSOrganizeViewControllerDelegate> delegate) override;

 private:
  std::shared_ptr<platform::camera::Camera> camera_;
  std::shared_ptr<platform::MonotonicClock> clock_;
};

}  // namespace pods
