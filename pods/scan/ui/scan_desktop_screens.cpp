/*
 * Builds each scan screen as its concrete Impl class and returns it as the abstract controller
 * type, so code that works through ZFKScanScreens need not know the Impl classes. The methods are
 * independent of one another and may be called in any order, as nothing built here is stored: the
 * returned shared pointer is handed straight to the caller. Document, configuration and delegate
 * go on to constructWithDocument unchanged. Only the camera screen needs more, namely the camera
 * and clock kept by this object and the state of the photo library.
 */
#include "pods/scan/ui/scan_desktop_screens.h"

#include "platform/ui/view_controller.h"
#include "pods/building-blocks/categories.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/ui/scan_finish_screen_view_controller.h"
#include "pods/scan/ui/scan_image_capture_view_controller.h"
#include "pods/scan/ui/scan_image_cleaning_view_controller.h"
#include "pods/scan/ui/scan_image_crop_view_controller.h"
#include "pods/scan/ui/scan_image_preview_view_controller.h"
#include "pods/scan/ui/scan_multi_picker_view_controller.h"
#include "pods/scan/ui/scan_organize_view_controller.h"
#include "pods/scan/ui/scan_photo_library_view_controller.h"

namespace pods {

namespace ui = platform::ui;

std::shared_ptr<ZFKSImagePreviewViewController> ZFKScanDesktopScreens::constructImagePreview(
    const Document& document, const ZFKScanConfiguration& configuration,
    std::weak_ptr<ZFKSImagePreviewViewControllerDelegate> delegate) {
  // The delegate is weak throughout, so a screen does not keep its delegate alive; somebody else
  // has to own it for as long as reports are wanted.
  return ZFKSImagePreviewViewControllerImpl::constructWithDocument(document, configuration, std::move(delegate));
}

std::shared_ptr<ZFKSImageCaptureViewController> ZFKScanDesktopScreens::constructImageCapture(
    const Document& document, const ZFKScanConfiguration& configuration,
    std::weak_ptr<ZFKSImageCaptureViewControllerDelegate> delegate) {
  // camera_ and clock_ are passed without std::move, unlike the delegate: a later call must be
  // able to build another camera screen over the same pair.
  auto screen = ZFKSImageCaptureViewControllerImpl::constructWithDocument(document, configuration, std::move(delegate),
                                                                          camera_, clock_);
  // The pictures folder is the photo library, when it can be read.
  screen->setPhotoLibraryAvailable(platform::photos::PhotoLibrary::UserLibrary().authorizationStatus() ==
                                   platform::photos::AuthorizationStatus::kAuthorized);
  // The permission is read once for each screen built, and any status other than kAuthorized
  // counts as unavailable. A permission granted later is seen by the next screen built here.
  return screen;
}

std::shared_ptr<ZFKSPhotoLibraryViewController> ZFKScanDesktopScreens::constructPhotoLibrary(
    const Document& document, const ZFKScanConfiguration& configuration,
    std::weak_ptr<ZFKSPhotoLibraryDelegate> delegate) {
  return ZFKSPhotoLibraryViewControllerImpl::constructWithDocument(document, configuration, std::move(delegate));
}

std::shared_ptr<ZFKSMultiPickerViewController> ZFKScanDesktopScreens::constructMultiPicker(
    const Document& document, const ZFKScanConfiguration& configuration,
    std::weak_ptr<ZFKSMultiPickerViewControllerDelegate> delegate) {
  return ZFKSMultiPickerViewControllerImpl::constructWithDocument(document, configuration, std::move(delegate));
}

std::shared_ptr<ZFKSFinishScreenViewController> ZFKScanDesktopScreens::constructFinishScreen(
    const Document& document, const std::string& file_name,
    std::weak_ptr<ZFKSFinishScreenViewControllerDelegate> delegate) {
  return ZFKSFinishScreenViewControllerImpl::constructWithDocument(document, file_name, std::move(delegate));
}

std::shared_ptr<ZFKSImageCropViewController> ZFKScanDesktopScreens::constructImageCrop(
    const Document& document, std::size_t page_index, std::weak_ptr<ZFKSImageCropViewControllerDelegate> delegate) {
  // The page is given by its index, not as a page object, so the index has to fit the document's
  // page order at the time of the call.
  return ZFKSImageCropViewControllerImpl::constructWithDocument(document, page_index, std::move(delegate));
}

std::shared_ptr<ZFKSImageCleaningViewController> ZFKScanDesktopScreens::constructImageCleaning(
    const Document& document, std::size_t page_index, std::weak_ptr<ZFKSImageCleaningViewControllerDelegate> delegate) {
  return ZFKSImageCleaningViewControllerImpl::constructWithDocument(document, page_index, std::move(delegate));
}

std::shared_ptr<ZFKSOrganizeViewController> ZFKScanDesktopScreens::constructOrganize(
    const Document& document, std::weak_ptr<ZFKSOrganizeViewControllerDelegate> delegate) {
  return ZFKSOrganizeViewControllerImpl::constructWithDocument(document, std::move(delegate));
}

}  // namespace pods
