#include "pods/scan/ui/scan_desktop_screens.h"

#include "platform/dispatch/main_loop.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/categories.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/ui/scan_finish_screen_view_controller.h"
#include "pods/scan/ui/scan_image_capture_view_controller.h"
#include "pods/scan/ui/scan_image_cleaning_view_controller.h"
#include "pods/scan/ui/scan_image_crop_view_controller.h"
#include "pods/scan/ui/scan_image_preview_view_controller.h"
#include "pods/scan/ui/scan_organize_view_controller.h"

namespace pods {

namespace ui = platform::ui;
using platform::dispatch::MainLoop;

namespace {

template <class Interface>
class StandIn : public ui::ViewController, public Interface {
 public:
  std::shared_ptr<ui::ViewController> viewController() override { return shared_from_this(); }
};

// A screen not built yet: once shown, it reports what leaves the scan as it
// was (a cancelled pick, crop or reorder, the clean option unchanged).
template <class Interface>
class ReportingStandIn : public StandIn<Interface> {
 public:
  explicit ReportingStandIn(std::function<void(Interface&)> report) : report_(std::move(report)) {}
  void ViewDidAppear(bool) override {
    const std::weak_ptr<ui::ViewController> weak = this->shared_from_this();
    MainLoop::Main().Post(
        [weak] {
          if (auto self = std::dynamic_pointer_cast<ReportingStandIn>(weak.lock())) self->report_(*self);
        },
        "stand-in reports");
  }

 private:
  std::function<void(Interface&)> report_;
};

// The report to the delegate, held weakly.
template <class Interface, class Delegate, class... Args>
std::shared_ptr<ReportingStandIn<Interface>> Reporting(std::weak_ptr<Delegate> delegate,
                                                       void (Delegate::*report)(Interface&, Args...),
                                                       std::decay_t<Args>... args) {
  return std::make_shared<ReportingStandIn<Interface>>([delegate, report, args...](Interface& screen) {
    if (auto strong = delegate.lock()) ((*strong).*report)(screen, args...);
  });
}

}  // namespace

std::shared_ptr<ZFKSImagePreviewViewController> ZFKScanDesktopScreens::constructImagePreview(
    const Document& document, const ZFKScanConfiguration& configuration,
    std::weak_ptr<ZFKSImagePreviewViewControllerDelegate> delegate) {
  return ZFKSImagePreviewViewControllerImpl::constructWithDocument(document, configuration, std::move(delegate));
}

std::shared_ptr<ZFKSImageCaptureViewController> ZFKScanDesktopScreens::constructImageCapture(
    const Document& document, const ZFKScanConfiguration& configuration,
    std::weak_ptr<ZFKSImageCaptureViewControllerDelegate> delegate) {
  auto screen = ZFKSImageCaptureViewControllerImpl::constructWithDocument(document, configuration, std::move(delegate),
                                                                          camera_, clock_);
  // No photo library to pick from yet.
  screen->setPhotoLibraryAvailable(false);
  return screen;
}

std::shared_ptr<ZFKSPhotoLibraryViewController> ZFKScanDesktopScreens::constructPhotoLibrary(
    const Document&, const ZFKScanConfiguration&, std::weak_ptr<ZFKSPhotoLibraryDelegate> delegate) {
  return Reporting(std::move(delegate), &ZFKSPhotoLibraryDelegate::photoLibraryError, ErrorForUserCancelled());
}

std::shared_ptr<ZFKSMultiPickerViewController> ZFKScanDesktopScreens::constructMultiPicker(
    const Document&, const ZFKScanConfiguration&, std::weak_ptr<ZFKSMultiPickerViewControllerDelegate> delegate) {
  return Reporting(std::move(delegate), &ZFKSMultiPickerViewControllerDelegate::multiPickerError,
                   ErrorForUserCancelled());
}

std::shared_ptr<ZFKSFinishScreenViewController> ZFKScanDesktopScreens::constructFinishScreen(
    const Document& document, const std::string& file_name,
    std::weak_ptr<ZFKSFinishScreenViewControllerDelegate> delegate) {
  return ZFKSFinishScreenViewControllerImpl::constructWithDocument(document, file_name, std::move(delegate));
}

std::shared_ptr<ZFKSImageCropViewController> ZFKScanDesktopScreens::constructImageCrop(
    const Document& document, std::size_t page_index, std::weak_ptr<ZFKSImageCropViewControllerDelegate> delegate) {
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
