#include "pods/scan/ui/scan_desktop_screens.h"

#include "platform/dispatch/main_loop.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/categories.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/ui/scan_image_capture_view_controller.h"
#include "pods/scan/ui/scan_image_preview_view_controller.h"

namespace pods {

namespace ui = platform::ui;
using platform::dispatch::MainLoop;

namespace {

template <class Interface>
class StandIn : public ui::ViewController, public Interface {
 public:
  std::shared_ptr<ui::ViewController> viewController() override { return shared_from_this(); }
};

// A picker with nothing to pick from: the pick is cancelled once shown.
template <class Interface, class Delegate, void (Delegate::*Report)(Interface&, const platform::Error&)>
class CancellingPicker : public StandIn<Interface> {
 public:
  explicit CancellingPicker(std::weak_ptr<Delegate> delegate) : delegate_(std::move(delegate)) {}
  void ViewDidAppear(bool) override {
    const std::weak_ptr<ui::ViewController> weak = this->shared_from_this();
    MainLoop::Main().Post(
        [weak] {
          auto self = std::static_pointer_cast<CancellingPicker>(weak.lock());
          if (!self) return;
          if (auto delegate = self->delegate_.lock()) ((*delegate).*Report)(*self, ErrorForUserCancelled());
        },
        "pick cancelled");
  }

 private:
  std::weak_ptr<Delegate> delegate_;
};

using CancellingLibrary =
    CancellingPicker<ZFKSPhotoLibraryViewController, ZFKSPhotoLibraryDelegate, &ZFKSPhotoLibraryDelegate::photoLibraryError>;
using CancellingMultiPicker = CancellingPicker<ZFKSMultiPickerViewController, ZFKSMultiPickerViewControllerDelegate,
                                               &ZFKSMultiPickerViewControllerDelegate::multiPickerError>;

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
  return std::make_shared<CancellingLibrary>(std::move(delegate));
}

std::shared_ptr<ZFKSMultiPickerViewController> ZFKScanDesktopScreens::constructMultiPicker(
    const Document&, const ZFKScanConfiguration&, std::weak_ptr<ZFKSMultiPickerViewControllerDelegate> delegate) {
  return std::make_shared<CancellingMultiPicker>(std::move(delegate));
}

std::shared_ptr<ZFKSFinishScreenViewController> ZFKScanDesktopScreens::constructFinishScreen(
    const Document&, const std::string&, std::weak_ptr<ZFKSFinishScreenViewControllerDelegate>) {
  return std::make_shared<StandIn<ZFKSFinishScreenViewController>>();
}

std::shared_ptr<ZFKSImageCropViewController> ZFKScanDesktopScreens::constructImageCrop(
    const Document&, std::size_t, std::weak_ptr<ZFKSImageCropViewControllerDelegate>) {
  return std::make_shared<StandIn<ZFKSImageCropViewController>>();
}

std::shared_ptr<ZFKSImageCleaningViewController> ZFKScanDesktopScreens::constructImageCleaning(
    const Document&, std::size_t, std::weak_ptr<ZFKSImageCleaningViewControllerDelegate>) {
  return std::make_shared<StandIn<ZFKSImageCleaningViewController>>();
}

std::shared_ptr<ZFKSOrganizeViewController> ZFKScanDesktopScreens::constructOrganize(
    const Document&, std::weak_ptr<ZFKSOrganizeViewControllerDelegate>) {
  return std::make_shared<StandIn<ZFKSOrganizeViewController>>();
}

}  // namespace pods
