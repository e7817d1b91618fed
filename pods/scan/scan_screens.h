// The scan screens as the scan session sees them: how each is made, what it
// is told, and what it reports back through its delegate. The screens
// themselves are view controllers of the view toolkit; this module only
// names them (forward declarations), so that it need not link the toolkit.
// Until the screens exist, tests drive the session through fakes of these
// interfaces; the document work every screen does (pages from photos, the
// crop, the clean option, the reorder) is in scan_screen_actions.h, shared
// by the fakes and the screens to come.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"

namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

namespace pods {

class ZFKScanDocument;
class ZFKScanConfiguration;

// The review screen's actions.
enum ZFKSPreviewAction : int { kZFKSPreviewSave = 0, kZFKSPreviewAddFromCamera = 1, kZFKSPreviewAddFromLibrary = 2 };
// The finish screen's actions.
enum ZFKSFinishAction : int { kZFKSFinishDone = 0, kZFKSFinishNewScan = 1 };

// Every screen is a view controller to present.
class ZFKSScreen {
 public:
  virtual ~ZFKSScreen() = default;
  virtual std::shared_ptr<platform::ui::ViewController> viewController() = 0;
};

class ZFKSImagePreviewViewController;
class ZFKSImageCaptureViewController;
class ZFKSPhotoLibraryViewController;
class ZFKSMultiPickerViewController;
class ZFKSFinishScreenViewController;
class ZFKSImageCropViewController;
class ZFKSImageCleaningViewController;
class ZFKSOrganizeViewController;

class ZFKSImagePreviewViewControllerDelegate {
 public:
  virtual ~ZFKSImagePreviewViewControllerDelegate() = default;
  // 0 save, 1 add from the camera, 2 add from the library.
  virtual void imagePreviewControllerAction(ZFKSImagePreviewViewController& screen, int action) = 0;
  virtual void imagePreviewControllerCropPageAtIndex(ZFKSImagePreviewViewController& screen, std::size_t index) = 0;
  virtual void imagePreviewControllerCleanPageAtIndex(ZFKSImagePreviewViewController& screen, std::size_t index) = 0;
  virtual void imagePreviewControllerOrganizePages(ZFKSImagePreviewViewController& screen) = 0;
  // The user-cancelled error when cancel is tapped.
  virtual void imagePreviewControllerPreviewError(ZFKSImagePreviewViewController& screen,
                                                  const platform::Error& error) = 0;
};

class ZFKSImageCaptureViewControllerDelegate {
 public:
  virtual ~ZFKSImageCaptureViewControllerDelegate() = default;
  virtual void imageCaptureControllerCaptureError(ZFKSImageCaptureViewController& screen,
                                                  const platform::Error& error) = 0;
  // The first page captured in this visit.
  virtual void imageCaptureControllerReviewFromPageIndex(ZFKSImageCaptureViewController& screen,
                                                         std::size_t index) = 0;
  virtual void imageCaptureControllerReviewFromPreviousPageIndex(ZFKSImageCaptureViewController& screen) = 0;
  virtual void imageCaptureControllerPresentMultiPicker(ZFKSImageCaptureViewController& screen) = 0;
  virtual void imageCaptureControllerPresentPhotoLibrary(ZFKSImageCaptureViewController& screen) = 0;
  virtual bool imageCaptureControllerShouldRotate(ZFKSImageCaptureViewController& screen) = 0;
};

class ZFKSPhotoLibraryDelegate {
 public:
  virtual ~ZFKSPhotoLibraryDelegate() = default;
  virtual void photoLibraryReviewFromPageIndex(ZFKSPhotoLibraryViewController& screen, std::size_t index) = 0;
  virtual void photoLibraryError(ZFKSPhotoLibraryViewController& screen, const platform::Error& error) = 0;
};

class ZFKSMultiPickerViewControllerDelegate {
 public:
  virtual ~ZFKSMultiPickerViewControllerDelegate() = default;
  virtual void multiPickerReviewFromPageIndex(ZFKSMultiPickerViewController& screen, std::size_t index) = 0;
  virtual void multiPickerError(ZFKSMultiPickerViewController& screen, const platform::Error& error) = 0;
};

class ZFKSFinishScreenViewControllerDelegate {
 public:
  virtual ~ZFKSFinishScreenViewControllerDelegate() = default;
  // The file name as entered (nothing: none entered); 0 done, 1 new scan.
  virtual void finishScreenControllerFileNameAction(ZFKSFinishScreenViewController& screen,
                                                    const std::optional<std::string>& file_name, int action) = 0;
  virtual void finishScreenControllerShareFromView(ZFKSFinishScreenViewController& screen,
                                                   const std::shared_ptr<platform::ui::View>& view,
                                                   const std::optional<std::string>& file_name) = 0;
  virtual void finishScreenControllerSaveToZFWithFileName(ZFKSFinishScreenViewController& screen,
                                                          const std::optional<std::string>& file_name) = 0;
};

class ZFKSImageCropViewControllerDelegate {
 public:
  virtual ~ZFKSImageCropViewControllerDelegate() = default;
  virtual void imageCropControllerCropUpdatedForPageIndex(ZFKSImageCropViewController& screen, std::size_t index) = 0;
  virtual void imageCropControllerCropCancelledForPageIndex(ZFKSImageCropViewController& screen,
                                                            std::size_t index) = 0;
};

class ZFKSImageCleaningViewControllerDelegate {
 public:
  virtual ~ZFKSImageCleaningViewControllerDelegate() = default;
  virtual void imageCleanControllerCleanUpdatedForPageIndex(ZFKSImageCleaningViewController& screen,
                                                            std::size_t index) = 0;
};

class ZFKSOrganizeViewControllerDelegate {
 public:
  virtual ~ZFKSOrganizeViewControllerDelegate() = default;
  virtual void organizeViewControllerComplete(ZFKSOrganizeViewController& screen, bool cancelled) = 0;
};

// The review screen: the page carousel with its toolbar.
class ZFKSImagePreviewViewController : public ZFKSScreen {
 public:
  // Replaces the document and reloads the carousel.
  virtual void setDocument(std::shared_ptr<ZFKScanDocument> document) = 0;
  // Makes the page current when the index is valid, and reloads.
  virtual void showPageIndex(std::size_t index) = 0;
  // Reloads the page's cell unless the index is invalid or the screen was
  // shut down.
  virtual void reloadPage(std::size_t index) = 0;
  // No reloads from now on.
  virtual void shutdown() = 0;
  // The anchor of the clean-option popover.
  virtual std::shared_ptr<platform::ui::View> cleanButton() = 0;
};

// The camera screen. When it opens a picker itself it is the picker's
// delegate.
class ZFKSImageCaptureViewController : public ZFKSScreen,
                                       public ZFKSPhotoLibraryDelegate,
                                       public ZFKSMultiPickerViewControllerDelegate {
 public:
  virtual void setDocument(std::shared_ptr<ZFKScanDocument> document) = 0;
};

class ZFKSPhotoLibraryViewController : public ZFKSScreen {};
class ZFKSMultiPickerViewController : public ZFKSScreen {};
class ZFKSFinishScreenViewController : public ZFKSScreen {};
class ZFKSImageCropViewController : public ZFKSScreen {};
class ZFKSImageCleaningViewController : public ZFKSScreen {};
class ZFKSOrganizeViewController : public ZFKSScreen {};

// How the session makes its screens (the screens' constructors). Delegates
// are held weakly.
class ZFKScanScreens {
 public:
  virtual ~ZFKScanScreens() = default;
  using Document = std::shared_ptr<ZFKScanDocument>;
  virtual std::shared_ptr<ZFKSImagePreviewViewController> constructImagePreview(
      const Document& document, const ZFKScanConfiguration& configuration,
      std::weak_ptr<ZFKSImagePreviewViewControllerDelegate> delegate) = 0;
  virtual std::shared_ptr<ZFKSImageCaptureViewController> constructImageCapture(
      const Document& document, const ZFKScanConfiguration& configuration,
      std::weak_ptr<ZFKSImageCaptureViewControllerDelegate> delegate) = 0;
  virtual std::shared_ptr<ZFKSPhotoLibraryViewController> constructPhotoLibrary(
      const Document& document, const ZFKScanConfiguration& configuration,
      std::weak_ptr<ZFKSPhotoLibraryDelegate> delegate) = 0;
  virtual std::shared_ptr<ZFKSMultiPickerViewController> constructMultiPicker(
      const Document& document, const ZFKScanConfiguration& configuration,
      std::weak_ptr<ZFKSMultiPickerViewControllerDelegate> delegate) = 0;
  virtual std::shared_ptr<ZFKSFinishScreenViewController> constructFinishScreen(
      const Document& document, const std::string& file_name,
      std::weak_ptr<ZFKSFinishScreenViewControllerDelegate> delegate) = 0;
  virtual std::shared_ptr<ZFKSImageCropViewController> constructImageCrop(
      const Document& document, std::size_t page_index, std::weak_ptr<ZFKSImageCropViewControllerDelegate> delegate) = 0;
  virtual std::shared_ptr<ZFKSImageCleaningViewController> constructImageCleaning(
      const Document& document, std::size_t page_index,
      std::weak_ptr<ZFKSImageCleaningViewControllerDelegate> delegate) = 0;
  virtual std::shared_ptr<ZFKSOrganizeViewController> constructOrganize(
      const Document& document, std::weak_ptr<ZFKSOrganizeViewControllerDelegate> delegate) = 0;
};

}  // namespace pods
