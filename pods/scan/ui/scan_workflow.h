// One scan from the host's request to the handed-over PDF: the scan
// document made or reopened, the scan screens built and moved between,
// every screen's report answered, the PDF written with a progress display,
// the scan's alerts and analytics, and the clean-up. What lies outside the
// scan (where files go, renaming, sharing, the cloud store, the next
// scan's name) is asked of the host through ZFKScanWorkflowDelegate.
//
// Everything runs on the main thread but the PDF loop: it runs on a queue
// of its own, fetching each page there and only telling the main thread
// the progress, so the interface never waits for a page.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/ui/navigation_base.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "pods/scan/scan_configuration.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/scan_screens.h"

namespace pods {

class ZFKScanWorkflow;
using ScanErrorCallback = std::function<void(const ScanError&)>;

// Every method optional: the defaults are what the session does without a
// host's answer (false: not implemented).
class ZFKScanWorkflowDelegate {
 public:
  virtual ~ZFKScanWorkflowDelegate() = default;
  virtual std::optional<std::string> scanWorkflowTempDirectory() { return std::nullopt; }
  virtual void scanCompleteForWorkflow(ZFKScanWorkflow&) {}
  virtual std::optional<std::string> scanEditableFileNameForWorkflow(ZFKScanWorkflow&) { return std::nullopt; }
  virtual bool scanRenameWithWorkflow(ZFKScanWorkflow&, const std::string& new_name, ScanErrorCallback completion) {
    return false;
  }
  virtual bool scanPresentShareMenuWithWorkflow(ZFKScanWorkflow&, const std::shared_ptr<platform::ui::View>& view,
                                                ScanErrorCallback completion) {
    return false;
  }
  virtual bool scanSaveToZFWithWorkFlow(ZFKScanWorkflow&, ScanErrorCallback completion) { return false; }
  virtual bool scanStartNewScanWithWorkflow(ZFKScanWorkflow&, std::function<void(const std::string& url)> completion) {
    return false;
  }
};

// Cocoa's codes the session tells apart.
inline constexpr long kScanFeatureUnsupportedError = 3328;
inline constexpr long kScanFileWriteFileExistsError = 516;
inline constexpr long kScanFileWriteOutOfSpaceError = 640;
inline constexpr const char kScanErrorFailureReasonKey[] = "NSLocalizedFailureReason";

class ZFKScanWorkflow : public std::enable_shared_from_this<ZFKScanWorkflow>,
                        public ZFKSImageCaptureViewControllerDelegate,
                        public ZFKSImagePreviewViewControllerDelegate,
                        public ZFKSImageCropViewControllerDelegate,
                        public ZFKSImageCleaningViewControllerDelegate,
                        public ZFKSFinishScreenViewControllerDelegate,
                        public ZFKSPhotoLibraryDelegate,
                        public ZFKSMultiPickerViewControllerDelegate,
                        public ZFKSOrganizeViewControllerDelegate,
                        public BBPushPopNotifyingNavigationControllerDelegate,
                        public platform::ui::PopoverPresentationController::Delegate {
 public:
  // Hands the analytics object to the scan's analytics; shows nothing.
  static std::shared_ptr<ZFKScanWorkflow> initWithConfiguration(const ZFKScanConfiguration& configuration,
                                                                std::shared_ptr<ZFKAnalytics> analytics,
                                                                std::weak_ptr<ZFKScanWorkflowDelegate> delegate,
                                                                std::shared_ptr<ZFKScanScreens> screens);

  std::shared_ptr<ZFKScanDocument> existingDocument;
  const ZFKScanConfiguration& configuration() const { return configuration_; }
  const std::shared_ptr<ZFKScanDocument>& document() const { return document_; }
  const std::string& resultPDFUrl() const { return result_pdf_url_; }
  const std::shared_ptr<BBPushPopNotifyingNavigationController>& navController() const { return nav_; }
  const std::shared_ptr<ZFKSImagePreviewViewController>& previewController() const { return preview_; }
  const std::shared_ptr<ZFKSImageCaptureViewController>& captureController() const { return capture_; }
  bool entryPointLibraryPresented() const { return entry_point_library_presented_; }
  // The progress display while the PDF is written.
  const std::shared_ptr<platform::ui::ProgressHud>& progressDisplay() const { return hud_; }

  void presentWorkflowFromViewController(platform::ui::ViewController& presenting, const std::string& output_pdf_url,
                                         ScanErrorCallback completion);

  std::string makeScanFileName() const;
  std::string makeTempScanURL() const;
  std::string tempDirectoryURL() const;
  // A name the host may rename the result to (whole, ".pdf" included): one
  // path component (no "/" or leading "."), no control characters, 1 to 255
  // bytes of UTF-8.
  static bool IsAcceptableFileName(const std::string& name);
  // The paper of the current locale's region: Letter (2) for US, CA and
  // MX, else A4 (1).
  static std::int32_t PageSizeSpecForLocale();

  // ---- The screens' reports
  void imageCaptureControllerCaptureError(ZFKSImageCaptureViewController&, const platform::Error& error) override;
  void imageCaptureControllerReviewFromPageIndex(ZFKSImageCaptureViewController&, std::size_t index) override;
  void imageCaptureControllerReviewFromPreviousPageIndex(ZFKSImageCaptureViewController&) override;
  void imageCaptureControllerPresentMultiPicker(ZFKSImageCaptureViewController& screen) override;
  void imageCaptureControllerPresentPhotoLibrary(ZFKSImageCaptureViewController& screen) override;
  bool imageCaptureControllerShouldRotate(ZFKSImageCaptureViewController&) override;
  void imagePreviewControllerAction(ZFKSImagePreviewViewController&, int action) override;
  void imagePreviewControllerCropPageAtIndex(ZFKSImagePreviewViewController&, std::size_t index) override;
  void imagePreviewControllerCleanPageAtIndex(ZFKSImagePreviewViewController&, std::size_t index) override;
  void imagePreviewControllerOrganizePages(ZFKSImagePreviewViewController&) override;
  void imagePreviewControllerPreviewError(ZFKSImagePreviewViewController&, const platform::Error& error) override;
  void imageCropControllerCropUpdatedForPageIndex(ZFKSImageCropViewController&, std::size_t index) override;
  void imageCropControllerCropCancelledForPageIndex(ZFKSImageCropViewController&, std::size_t index) override;
  void imageCleanControllerCleanUpdatedForPageIndex(ZFKSImageCleaningViewController&, std::size_t index) override;
  void photoLibraryReviewFromPageIndex(ZFKSPhotoLibraryViewController&, std::size_t index) override;
  void photoLibraryError(ZFKSPhotoLibraryViewController&, const platform::Error& error) override;
  void multiPickerReviewFromPageIndex(ZFKSMultiPickerViewController&, std::size_t index) override;
  void multiPickerError(ZFKSMultiPickerViewController&, const platform::Error& error) override;
  void organizeViewControllerComplete(ZFKSOrganizeViewController&, bool cancelled) override;
  void finishScreenControllerFileNameAction(ZFKSFinishScreenViewController&,
                                            const std::optional<std::string>& file_name, int action) override;
  void finishScreenControllerShareFromView(ZFKSFinishScreenViewController&,
                                           const std::shared_ptr<platform::ui::View>& view,
                                           const std::optional<std::string>& file_name) override;
  void finishScreenControllerSaveToZFWithFileName(ZFKSFinishScreenViewController&,
                                                  const std::optional<std::string>& file_name) override;
  // Whenever the review screen becomes the top, it is the whole stack.
  void didBecomeTopViewController(NavigationController& navigation, ViewController& controller, bool animated) override;
  // The clean options stay a popover on compact screens too.
  platform::ui::PresentationStyle AdaptivePresentationStyle(const platform::ui::TraitCollection&) override {
    return platform::ui::PresentationStyle::kPopover;
  }

 private:
  ZFKScanWorkflow() = default;
  ScanError createNewDocument();
  void activateCaptureController();
  void activatePreviewController();
  void activatePreviewControllerWithPageIndex(std::size_t index);
  void activateFinishScreenController();
  void activateCropControllerForPageIndex(std::size_t index);
  void activateCleanControllerForPageIndex(std::size_t index);
  void activatePhotoLibraryController(std::weak_ptr<ZFKSPhotoLibraryDelegate> delegate);
  void activateMultiPickerController(std::weak_ptr<ZFKSMultiPickerViewControllerDelegate> delegate);
  // completion when the photo library may be read; else denied when
  // given, or the refusal's alert.
  void authorizeForPhotoLibraryWithCompletion(std::function<void()> completion, std::function<void()> denied = nullptr);
  void popupPhotosDeniedAlert();
  void deliverFinishedDocument();
  void performCompletionWithError(const ScanError& error);
  void cleanUpAfterCompletion(const ScanError& error);
  void callCompletion(const ScanError& error);
  void startNewScan();
  void continueNewScan();
  void renameScan(bool rename, const std::string& file_name, std::function<void()> callback);
  bool RenameWanted(const std::optional<std::string>& file_name);
  std::string EditableFileName();
  void UserCancelled();
  void popUpCancelAlertView();
  void popupErrorAlert(const platform::Error& error);
  void popupCaptureAlert(const platform::Error& error);
  void PresentAlert(const std::string& title, const std::string& message,
                    std::vector<platform::ui::AlertAction> actions);
  void PresentOverNavigation(const std::shared_ptr<ZFKSScreen>& screen);

  ZFKScanConfiguration configuration_;
  std::weak_ptr<ZFKScanWorkflowDelegate> delegate_;
  std::shared_ptr<ZFKScanScreens> screens_;
  std::shared_ptr<ZFKScanDocument> document_;
  std::string result_pdf_url_;
  ScanErrorCallback completion_;
  std::shared_ptr<ZFKScanWorkflow> retain_self_;
  std::shared_ptr<BBPushPopNotifyingNavigationController> nav_;
  std::shared_ptr<ZFKSImagePreviewViewController> preview_;
  std::shared_ptr<ZFKSImageCaptureViewController> capture_;
  // The screens shown over the navigation controller, kept while shown.
  std::shared_ptr<ZFKSScreen> presented_screen_;
  std::shared_ptr<platform::ui::ProgressHud> hud_;
  bool previous_status_bar_hidden_ = false;
  bool entry_point_library_presented_ = false;
};

}  // namespace pods
