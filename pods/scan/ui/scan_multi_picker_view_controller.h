// Photos from the library as new pages of a scan: the photo picker with
// multiple numbered selection of up to 50 photos (a 51st is refused with an
// alert), then the chosen ones imported one at a time under a progress
// display, in the order chosen. The session hears the first new page's
// index, or an error: the user's cancel, or why no photo became a page.
// The caller holds this object while the picker is up (the picker holds it
// only weakly, so a picker closed by others leaves nothing behind); an
// import under way holds it until it ends.
#pragma once

#include <memory>

#include "platform/photos/photo_library.h"
#include "platform/ui/activity_indicator.h"
#include "pods/scan/scan_configuration.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/scan_screens.h"
#include "pods/scan/ui/scan_photo_picker_view_controller.h"

namespace pods {

class ZFKSMultiPickerViewControllerImpl : public ZFKSMultiPickerViewController,
                                          public ZFKSPhotoPickerViewController::Delegate,
                                          public std::enable_shared_from_this<ZFKSMultiPickerViewControllerImpl> {
 public:
  static constexpr std::size_t kMostPhotos = 50;

  static std::shared_ptr<ZFKSMultiPickerViewControllerImpl> constructWithDocument(
      std::shared_ptr<ZFKScanDocument> document, const ZFKScanConfiguration& configuration,
      std::weak_ptr<ZFKSMultiPickerViewControllerDelegate> delegate,
      platform::photos::PhotoLibrary library = platform::photos::PhotoLibrary::UserLibrary());

  // The picker to present.
  std::shared_ptr<platform::ui::ViewController> viewController() override { return picker_; }
  const std::shared_ptr<ZFKSPhotoPickerViewController>& picker() const { return picker_; }
  std::size_t numPagesAtActivation() const { return num_pages_at_activation_; }
  const std::shared_ptr<platform::ui::ProgressHud>& progressHud() const { return hud_; }

  void photoPickerDidCancel(ZFKSPhotoPickerViewController& picker) override;
  void photoPickerDidFinishPicking(ZFKSPhotoPickerViewController& picker,
                                   const std::vector<platform::photos::Asset>& assets) override;
  bool photoPickerShouldSelectAsset(ZFKSPhotoPickerViewController& picker,
                                    const platform::photos::Asset& asset) override;

 private:
  explicit ZFKSMultiPickerViewControllerImpl(platform::photos::PhotoLibrary library) : library_(std::move(library)) {}

  platform::photos::PhotoLibrary library_;
  std::weak_ptr<ZFKSMultiPickerViewControllerDelegate> delegate_;
  std::shared_ptr<ZFKScanDocument> document_;
  ZFKScanConfiguration configuration_;
  std::size_t num_pages_at_activation_ = 0;
  std::shared_ptr<ZFKSPhotoPickerViewController> picker_;
  std::shared_ptr<platform::ui::ProgressHud> hud_;
};

}  // namespace pods
