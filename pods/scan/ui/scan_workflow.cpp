/*
 * Runs a document scan from first screen to finished PDF, as the hub that the camera, review,
 * crop, clean, organize, library and finish screens report back to. The review screen is the root
 * of one navigation controller and the other screens are presented above it, so going back to
 * review means dismissing what covers it. Saving writes the PDF on a background queue, then
 * returns to the main queue to tell the host and show the finish screen or end. The object holds a
 * strong reference to itself from presentation until the completion is called, while callbacks
 * hold weak references and recheck them. Normal endings pass through cleanUpAfterCompletion, which
 * deletes the working document before callCompletion drops that self reference.
 */
#include "pods/scan/ui/scan_workflow.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/photos/photo_library.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/ui/extension_api_support.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "pods/emm/emm_support.h"
#include "pods/emm/ui/emm_ui.h"
#include "pods/scan/scan_analytics.h"
#include "pods/scan/scan_pdf_pages.h"
#include "pods/scan/scan_strings.h"

namespace pods {

namespace fs = std::filesystem;
namespace ui = platform::ui;

namespace {

platform::Error UserCancelledError() { return ErrorForUserCancelled(); }

}  // namespace

// The result is owned by a shared_ptr because later methods call shared_from_this. The analytics
// object goes to a shared instance rather than into the workflow, so the most recent workflow's
// analytics replace those of an earlier one.
std::shared_ptr<ZFKScanWorkflow> ZFKScanWorkflow::initWithConfiguration(const ZFKScanConfiguration& configuration,
                                                                        std::shared_ptr<ZFKAnalytics> analytics,
                                                                        std::weak_ptr<ZFKScanWorkflowDelegate> delegate,
                                                                        std::shared_ptr<ZFKScanScreens> screens) {
  std::shared_ptr<ZFKScanWorkflow> workflow(new ZFKScanWorkflow());
  workflow->configuration_ = configuration;
  workflow->delegate_ = std::move(delegate);
  workflow->screens_ = std::move(screens);
  ZFKScanAnalytics::shared().setAnalytics(std::move(analytics));
  return workflow;
}

// ---- File names

std::string ZFKScanWorkflow::tempDirectoryURL() const {
  // The host may choose the folder. The system temporary folder is used when the host is gone or
  // returns no folder.
  if (auto delegate = delegate_.lock())
    if (auto folder = delegate->scanWorkflowTempDirectory()) return *folder;
  return platform::files::TemporaryFolder();
}

// Builds a readable name from local time to the minute and puts it where the localized format has
// $TIMESTAMP$. For example, "Mar  5 09:07" becomes "Mar 5 09-07".
std::string ZFKScanWorkflow::makeScanFileName() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%b %e %H:%M", &local);
  std::string text = stamp;
  // %e pads a one-digit day with a space, which leaves two spaces after the month.
  ZFKScanStrings::replaceAll(text, "  ", " ");
  // A slash would split the name into two path components when it is joined to the folder, so it
  // is replaced, as is the colon of the time.
  ZFKScanStrings::replaceAll(text, "/", "-");
  ZFKScanStrings::replaceAll(text, ":", "-");
  std::string name = ZFKScanStrings::STR_FILE_NAME_FORMAT();
  ZFKScanStrings::replaceAll(name, "$TIMESTAMP$", text);
  return name;
}

std::string ZFKScanWorkflow::makeTempScanURL() const { return (fs::path(tempDirectoryURL()) / makeScanFileName()).string(); }

// Accepts one plain path component of 1 to 255 bytes; the limit counts bytes, not characters.
// Refusing a leading dot rules out "." and ".." as well as hidden files, and refusing a slash
// keeps the name from pointing into another folder.
bool ZFKScanWorkflow::IsAcceptableFileName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name.front() == '.' || name.find('/') != std::string::npos) return false;
  // No control characters (NUL among them): C0, DEL, and C1 as UTF-8 writes
  // them (0xC2 0x80 to 0xC2 0x9F).
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

// Picks the page size code from the environment's locale. "en_US.UTF-8" has its underscore at
// index 2, so the two characters from index 3 give "US" and the result is 2; "de_DE@euro" gives
// "DE" and 1. A locale without an underscore, such as "C", or no locale at all also gives 1.
std::int32_t ZFKScanWorkflow::PageSizeSpecForLocale() {
  std::string locale;
  // The first variable that is set and not empty wins, even if it names no country: LC_ALL=C hides
  // an LC_PAPER of en_US.
  for (const char* variable : {"LC_ALL", "LC_PAPER", "LANG"})
    if (const char* value = std::getenv(variable); value && *value) {
      locale = value;
      break;
    }
  // language_COUNTRY.codeset@modifier
  const std::size_t underscore = locale.find('_');
  std::string country = underscore == std::string::npos ? "" : locale.substr(underscore + 1, 2);
  return country == "US" || country == "CA" || country == "MX" ? 2 : 1;
}

// Makes a working document in the temporary folder, named by a millisecond clock value. document_
// is assigned before createDocument runs, so it is non-null even when creation fails;
// cleanUpAfterCompletion relies on that, since it uses document_ without a null check.
ScanError ZFKScanWorkflow::createNewDocument() {
  const double ms = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() * 1000 -
                    978307200000.0;
  char name[64];
  std::snprintf(name, sizeof name, "scanDoc-%.0f.%s", ms, "pdf");
  document_ = ZFKScanDocument::initWithURL((fs::path(tempDirectoryURL()) / name).string(), configuration_.jpegQuality);
  return document_->createDocument();
}

// ---- Starting

void ZFKScanWorkflow::presentWorkflowFromViewController(ui::ViewController& presenting, const std::string& output_pdf_url,
                                                        ScanErrorCallback completion) {
  ZFKScanAnalytics::shared().trackLifecycleStart();
  ui::Device::Current().BeginGeneratingOrientationNotifications();
  // Keeps the workflow alive while its screens are up, even if the caller drops its pointer.
  // callCompletion releases it, so each way out has to end there.
  retain_self_ = shared_from_this();
  result_pdf_url_ = output_pdf_url;
  completion_ = std::move(completion);
  document_ = existingDocument;
  const bool reopened = document_ != nullptr;
  // A failure here comes before any screen exists, so cleanUpAfterCompletion, which needs
  // preview_, can't be used. The orientation notifications begun above are balanced by hand and
  // the completion is called directly.
  if (ScanError error = reopened ? document_->openDocument() : createNewDocument()) {
    ui::Device::Current().EndGeneratingOrientationNotifications();
    ZFKScanAnalytics::shared().trackLifecycleError(*error);
    callCompletion(error);
    return;
  }
  const auto self = shared_from_this();
  preview_ = screens_->constructImagePreview(document_, configuration_, self);
  capture_ = screens_->constructImageCapture(document_, configuration_, self);
  nav_ = std::make_shared<BBPushPopNotifyingNavigationController>(preview_->viewController());
  nav_->delegate = self;
  // Read before the status bar is hidden below, so that cleanup can restore the state the host
  // had.
  previous_status_bar_hidden_ = BBExtensionAPIOnlySupport::shared().statusBarHidden();
  // A reopened document starts at review whatever entry point is configured, because it already
  // exists and needs no first capture.
  if (reopened || configuration_.entryPoint == kZFKScanEntryReview) {
    presenting.Present(nav_, true);
    return;
  }
  // The first screen over a navigation controller that waits unseen
  // underneath, with the review screen ready.
  nav_->modal_presentation_style = ui::PresentationStyle::kOverFullScreen;
  // Transparent until the first screen has finished animating in, so the user doesn't see the
  // review screen flash by. The shown callback sets the alpha back to 1, and by then the first
  // screen covers it.
  nav_->view()->set_alpha(0);
  BBExtensionAPIOnlySupport::shared().setStatusBarHidden(true);
  const std::weak_ptr<ZFKScanWorkflow> weak = self;
  // The first screen is presented from nav_, so it has to wait until nav_ itself is on screen. The
  // weak reference and the nav_ check are repeated in each nested callback because the workflow
  // may have ended in between.
  presenting.Present(nav_, false, [weak] {
    auto self = weak.lock();
    if (!self || !self->nav_) return;
    const auto shown = [weak] {
      if (auto self = weak.lock(); self && self->nav_) self->nav_->view()->set_alpha(1);
    };
    if (self->configuration_.entryPoint == kZFKScanEntryLibrary) {
      self->authorizeForPhotoLibraryWithCompletion(
          [weak, shown] {
            auto self = weak.lock();
            if (!self || !self->nav_) return;
            // Marks the picker as the first screen, with no camera underneath it. multiPickerError
            // reads this to decide whether cancelling the picker ends the whole workflow.
            self->entry_point_library_presented_ = true;
            auto picker = self->screens_->constructMultiPicker(self->document_, self->configuration_, self);
            self->presented_screen_ = picker;
            self->nav_->Present(picker->viewController(), true, shown);
          },
          // No library to start from: the camera instead, then the alert.
          [weak, shown] {
            auto self = weak.lock();
            if (!self || !self->nav_) return;
            // The alert waits until the camera is fully presented, as it goes on the frontmost
            // controller.
            self->nav_->Present(self->capture_->viewController(), true, [weak, shown] {
              shown();
              if (auto self = weak.lock()) self->popupPhotosDeniedAlert();
            });
          });
    } else {
      self->nav_->Present(self->capture_->viewController(), true, shown);
    }
  });
}

// Runs completion only when access is authorized. Any other status runs denied, or shows the
// standard alert if denied is empty. Neither runs if the workflow has gone by the time the answer
// arrives; otherwise the local strong reference keeps it alive throughout the call.
void ZFKScanWorkflow::authorizeForPhotoLibraryWithCompletion(std::function<void()> completion,
                                                             std::function<void()> denied) {
  // The library is the Pictures folder: access is what the folder allows.
  const std::weak_ptr<ZFKScanWorkflow> weak = shared_from_this();
  platform::photos::PhotoLibrary::UserLibrary().requestAuthorization(
      [weak, completion = std::move(completion), denied = std::move(denied)](platform::photos::AuthorizationStatus status) {
        auto self = weak.lock();
        if (!self) return;
        if (status == platform::photos::AuthorizationStatus::kAuthorized) {
          completion();
          return;
        }
        if (denied)
          denied();
        else
          self->popupPhotosDeniedAlert();
      });
}

void ZFKScanWorkflow::popupPhotosDeniedAlert() {
  PresentAlert(ZFKScanStrings::STR_ATTENTION(), ZFKScanStrings::STR_PHOTOS_NOT_AUTHORIZED(),
               {{ZFKScanStrings::STR_BUTTON_TITLE_OK(), ui::AlertAction::Style::kCancel, nullptr}});
}

// ---- Showing screens

void ZFKScanWorkflow::PresentOverNavigation(const std::shared_ptr<ZFKSScreen>& screen) {
  presented_screen_ = screen;
  nav_->Present(screen->viewController(), true);
}

void ZFKScanWorkflow::activateCaptureController() {
  BBExtensionAPIOnlySupport::shared().setStatusBarHidden(true);
  PresentOverNavigation(capture_);
}

// Returns to review by dismissing what lies above nav_. With nothing presented it does nothing, so
// no review event is tracked when review is already showing.
void ZFKScanWorkflow::activatePreviewController() {
  if (!nav_ || !nav_->presented_view_controller()) return;
  ZFKScanAnalytics::shared().trackWorkflowReview();
  nav_->Dismiss(true);
}

// The page is selected even when there was nothing to dismiss, so this also works as a plain page
// jump.
void ZFKScanWorkflow::activatePreviewControllerWithPageIndex(std::size_t index) {
  activatePreviewController();
  preview_->showPageIndex(index);
}

// The name offered for editing: the host's if it supplies one, otherwise the last component of the
// result path, so "/tmp/a/Scan.pdf" gives "Scan.pdf". RenameWanted compares against the same
// value, which is how an untouched name is recognised.
std::string ZFKScanWorkflow::EditableFileName() {
  if (auto delegate = delegate_.lock())
    if (auto name = delegate->scanEditableFileNameForWorkflow(*this)) return *name;
  return fs::path(result_pdf_url_).filename().string();
}

void ZFKScanWorkflow::activateFinishScreenController() {
  PresentOverNavigation(screens_->constructFinishScreen(document_, EditableFileName(), shared_from_this()));
}

void ZFKScanWorkflow::activateCropControllerForPageIndex(std::size_t index) {
  PresentOverNavigation(screens_->constructImageCrop(document_, index, shared_from_this()));
}

// Shown as a popover anchored to the review screen's clean button. It is presented from the
// preview controller instead of nav_, so imageCleanControllerCleanUpdatedForPageIndex dismisses it
// through that same controller.
void ZFKScanWorkflow::activateCleanControllerForPageIndex(std::size_t index) {
  auto screen = screens_->constructImageCleaning(document_, index, shared_from_this());
  presented_screen_ = screen;
  auto controller = screen->viewController();
  controller->modal_presentation_style = ui::PresentationStyle::kPopover;
  auto* popover = controller->popover_presentation_controller();
  popover->set_delegate(shared_from_this());
  popover->permitted_arrow_directions = ui::kArrowAny;
  popover->set_source_view(preview_->cleanButton());
  preview_->viewController()->Present(controller, true);
}

// The delegate decides who receives the picked images: the camera when the library was opened from
// there, or the workflow when it was opened from review.
void ZFKScanWorkflow::activatePhotoLibraryController(std::weak_ptr<ZFKSPhotoLibraryDelegate> delegate) {
  auto screen = screens_->constructPhotoLibrary(document_, configuration_, std::move(delegate));
  // Capturing a plain this works because authorizeForPhotoLibraryWithCompletion calls the lambda
  // only while it holds a strong reference to the workflow.
  authorizeForPhotoLibraryWithCompletion([this, screen] {
    presented_screen_ = screen;
    // Presented on the frontmost controller because the camera may already be covering nav_.
    frontmostPresentViewController(screen->viewController(), false, __FILE__, __LINE__, true);
  });
}

void ZFKScanWorkflow::activateMultiPickerController(std::weak_ptr<ZFKSMultiPickerViewControllerDelegate> delegate) {
  auto screen = screens_->constructMultiPicker(document_, configuration_, std::move(delegate));
  authorizeForPhotoLibraryWithCompletion([this, screen] {
    presented_screen_ = screen;
    frontmostPresentViewController(screen->viewController(), false, __FILE__, __LINE__, true);
  });
}

// When the review screen comes to the top of a stack of more than one controller, the stack is cut
// down to the review screen alone. This keeps it the root that the other screens are presented
// over. With one controller there is nothing to cut.
void ZFKScanWorkflow::didBecomeTopViewController(NavigationController& navigation, ViewController& controller, bool) {
  if (!preview_ || &controller != preview_->viewController().get() || navigation.view_controllers().size() <= 1) return;
  navigation.SetViewControllers({preview_->viewController()}, false);
}

// ---- The camera

void ZFKScanWorkflow::UserCancelled() {
  if (!document_->pages().empty())
    popUpCancelAlertView();
  else
    performCompletionWithError(UserCancelledError());
}

// Cancelling arrives as an error too, so it is separated first; other errors show an alert and
// leave the camera open.
void ZFKScanWorkflow::imageCaptureControllerCaptureError(ZFKSImageCaptureViewController&, const platform::Error& error) {
  if (IsUserCancelled(error))
    UserCancelled();
  else
    popupCaptureAlert(error);
}

void ZFKScanWorkflow::imageCaptureControllerReviewFromPageIndex(ZFKSImageCaptureViewController&, std::size_t index) {
  activatePreviewControllerWithPageIndex(index);
}

void ZFKScanWorkflow::imageCaptureControllerReviewFromPreviousPageIndex(ZFKSImageCaptureViewController&) {
  activatePreviewController();
}

void ZFKScanWorkflow::imageCaptureControllerPresentMultiPicker(ZFKSImageCaptureViewController&) {
  activateMultiPickerController(capture_);
}

void ZFKScanWorkflow::imageCaptureControllerPresentPhotoLibrary(ZFKSImageCaptureViewController&) {
  activatePhotoLibraryController(capture_);
}

bool ZFKScanWorkflow::imageCaptureControllerShouldRotate(ZFKSImageCaptureViewController&) {
  return nav_->trait_collection().idiom != ui::Idiom::kPhone;
}

// ---- The review screen

void ZFKScanWorkflow::imagePreviewControllerAction(ZFKSImagePreviewViewController&, int action) {
  if (action == kZFKSPreviewSave) {
    deliverFinishedDocument();
  } else if (action == kZFKSPreviewAddFromCamera) {
    activateCaptureController();
  } else if (action == kZFKSPreviewAddFromLibrary) {
    // The workflow passes itself as delegate here, so the pickers report to its own multiPicker
    // and photoLibrary methods.
    if (configuration_.multiSelection)
      activateMultiPickerController(shared_from_this());
    else
      activatePhotoLibraryController(shared_from_this());
  }
}

void ZFKScanWorkflow::imagePreviewControllerOrganizePages(ZFKSImagePreviewViewController&) {
  ZFKScanAnalytics::shared().trackWorkflowReorderStarted();
  PresentOverNavigation(screens_->constructOrganize(document_, shared_from_this()));
}

void ZFKScanWorkflow::imagePreviewControllerCropPageAtIndex(ZFKSImagePreviewViewController&, std::size_t index) {
  ZFKScanAnalytics::shared().trackWorkflowCropStarted();
  activateCropControllerForPageIndex(index);
}

void ZFKScanWorkflow::imagePreviewControllerCleanPageAtIndex(ZFKSImagePreviewViewController&, std::size_t index) {
  ZFKScanAnalytics::shared().trackOperationClean();
  activateCleanControllerForPageIndex(index);
}

void ZFKScanWorkflow::imagePreviewControllerPreviewError(ZFKSImagePreviewViewController&, const platform::Error& error) {
  if (IsUserCancelled(error)) UserCancelled();
}

// ---- Other screens

void ZFKScanWorkflow::imageCropControllerCropUpdatedForPageIndex(ZFKSImageCropViewController&, std::size_t index) {
  (void)document_->saveDocument();
  const std::weak_ptr<ZFKScanWorkflow> weak = shared_from_this();
  // The page is reloaded only after the crop screen is gone, and by index, since the crop concerns
  // that one page.
  nav_->Dismiss(true, [weak, index] {
    if (auto self = weak.lock(); self && self->preview_) self->preview_->reloadPage(index);
  });
}

void ZFKScanWorkflow::imageCropControllerCropCancelledForPageIndex(ZFKSImageCropViewController&, std::size_t) {
  nav_->Dismiss(true);
}

void ZFKScanWorkflow::imageCleanControllerCleanUpdatedForPageIndex(ZFKSImageCleaningViewController&, std::size_t index) {
  const std::weak_ptr<ZFKScanWorkflow> weak = shared_from_this();
  preview_->viewController()->Dismiss(true, [weak, index] {
    if (auto self = weak.lock(); self && self->preview_) self->preview_->reloadPage(index);
  });
}

void ZFKScanWorkflow::photoLibraryReviewFromPageIndex(ZFKSPhotoLibraryViewController&, std::size_t index) {
  activatePreviewControllerWithPageIndex(index);
}

void ZFKScanWorkflow::photoLibraryError(ZFKSPhotoLibraryViewController& screen, const platform::Error&) {
  screen.viewController()->Dismiss(true);
}

void ZFKScanWorkflow::multiPickerReviewFromPageIndex(ZFKSMultiPickerViewController&, std::size_t index) {
  // Once the user has moved on to review, a later picker is no longer the first screen, so
  // cancelling it should just close it.
  entry_point_library_presented_ = false;
  activatePreviewControllerWithPageIndex(index);
}

// Cancelling the picker that opened the workflow ends the workflow, since the user has not got
// past the first screen. In other cases only the picker closes and the screen beneath it comes
// back.
void ZFKScanWorkflow::multiPickerError(ZFKSMultiPickerViewController& screen, const platform::Error& error) {
  if (IsUserCancelled(error) && entry_point_library_presented_)
    performCompletionWithError(UserCancelledError());
  else
    screen.viewController()->Dismiss(true);
}

void ZFKScanWorkflow::organizeViewControllerComplete(ZFKSOrganizeViewController&, bool cancelled) {
  const std::weak_ptr<ZFKScanWorkflow> weak = shared_from_this();
  nav_->Dismiss(true, [weak, cancelled] {
    auto self = weak.lock();
    // If organizing removed the last page there is nothing left to review, so the camera opens. It
    // waits for the dismissal because it is presented from nav_ as well. A cancelled organize
    // leaves the user at review.
    if (self && self->document_ && !cancelled && self->document_->pages().empty()) self->activateCaptureController();
  });
}

// ---- The finish screen

bool ZFKScanWorkflow::RenameWanted(const std::optional<std::string>& file_name) {
  return file_name && *file_name != EditableFileName();
}

// Runs callback at once when no rename is wanted, and otherwise only after the host reports
// success. On failure an alert is shown and callback doesn't run, so the finish screen stays open
// for another try.
void ZFKScanWorkflow::renameScan(bool rename, const std::string& file_name, std::function<void()> callback) {
  if (!rename) {
    callback();
    return;
  }
  // The host is only asked to rename to one plain name of its folder.
  if (!IsAcceptableFileName(file_name)) {
    popupErrorAlert(ScanFileError(kScanFileWriteUnknownError, ZFKScanStrings::STR_FILENAME_CONTAINS_BAD_CHARACTERS()));
    return;
  }
  const std::weak_ptr<ZFKScanWorkflow> weak = shared_from_this();
  // Given to the host, which may call it after this method has returned; hence the weak reference
  // and the moved-in callback.
  auto done = [weak, callback = std::move(callback)](const ScanError& error) {
    auto self = weak.lock();
    if (!self) return;
    if (error) {
      self->popupErrorAlert(*error);
      return;
    }
    ZFKScanAnalytics::shared().trackOperationRename();
    callback();
  };
  auto delegate = delegate_.lock();
  // A true result means the host took the request and will report through done. If it returns
  // false or no longer exists, done is called here with an unsupported-feature error, so the user
  // still gets an answer.
  if (!delegate || !delegate->scanRenameWithWorkflow(*this, file_name, done))
    done(platform::Error(platform::kCocoaErrorDomain, kScanFeatureUnsupportedError));
}

void ZFKScanWorkflow::finishScreenControllerFileNameAction(ZFKSFinishScreenViewController&,
                                                           const std::optional<std::string>& file_name, int action) {
  const std::weak_ptr<ZFKScanWorkflow> weak = shared_from_this();
  renameScan(RenameWanted(file_name), file_name.value_or(""), [weak, action] {
    auto self = weak.lock();
    if (!self) return;
    if (action == kZFKSFinishDone)
      self->cleanUpAfterCompletion(std::nullopt);
    else if (action == kZFKSFinishNewScan)
      self->startNewScan();
  });
}

// Renames first if needed, then lets the host show its share menu, anchored to view. Only success
// ends the workflow. An error from the EMM domain is shown on the frontmost controller; other
// errors leave the finish screen as it is.
void ZFKScanWorkflow::finishScreenControllerShareFromView(ZFKSFinishScreenViewController&,
                                                          const std::shared_ptr<ui::View>& view,
                                                          const std::optional<std::string>& file_name) {
  const std::weak_ptr<ZFKScanWorkflow> weak = shared_from_this();
  renameScan(RenameWanted(file_name), file_name.value_or(""), [weak, view] {
    auto self = weak.lock();
    auto delegate = self ? self->delegate_.lock() : nullptr;
    if (!delegate) return;
    delegate->scanPresentShareMenuWithWorkflow(*self, view, [weak](const ScanError& error) {
      auto self = weak.lock();
      if (!self) return;
      if (!error) {
        ZFKScanAnalytics::shared().trackOperationShareMenu();
        self->cleanUpAfterCompletion(std::nullopt);
      } else if (error->domain() == EMMError::EMMMErrorDomain) {
        if (ViewController* front = frontmostPresentedViewController()) EMMUI::presentEMMErrorFromViewController(*front, *error);
      }
    });
  });
}

// Follows the same steps as sharing, with the host's save in place of its menu: a rename if
// wanted, then the save, then cleanup on success.
void ZFKScanWorkflow::finishScreenControllerSaveToZFWithFileName(ZFKSFinishScreenViewController&,
                                                                 const std::optional<std::string>& file_name) {
  const std::weak_ptr<ZFKScanWorkflow> weak = shared_from_this();
  renameScan(RenameWanted(file_name), file_name.value_or(""), [weak] {
    auto self = weak.lock();
    auto delegate = self ? self->delegate_.lock() : nullptr;
    if (!delegate) return;
    delegate->scanSaveToZFWithWorkFlow(*self, [weak](const ScanError& error) {
      auto self = weak.lock();
      if (!self) return;
      if (!error) {
        ZFKScanAnalytics::shared().trackOperationSaveToZF();
        self->cleanUpAfterCompletion(std::nullopt);
      } else if (error->domain() == EMMError::EMMMErrorDomain) {
        if (ViewController* front = frontmostPresentedViewController()) EMMUI::presentEMMErrorFromViewController(*front, *error);
      }
    });
  });
}

// ---- The PDF

void ZFKScanWorkflow::deliverFinishedDocument() {
  hud_ = ui::ProgressHud::Show(*nav_->view(), ZFKScanStrings::STR_GENERATE_PDF_TITLE(), ui::ProgressHud::Mode::kDeterminate);
  hud_->set_progress(0);
  const std::weak_ptr<ZFKScanWorkflow> weak = shared_from_this();
  // The values the background work needs are copied here on the calling thread, so that work reads
  // no workflow members. The shared pointer also keeps the document object alive until writing
  // ends.
  auto document = document_;
  const std::string pdf = result_pdf_url_;
  const double quality = configuration_.jpegQuality;
  const std::int32_t spec = PageSizeSpecForLocale();
  // Each page is fetched and written here, off the main thread, which only
  // hears the progress.
  platform::dispatch::DispatchQueue::Global().Async(
      [weak, document, pdf, quality, spec] {
        ScanError error = WriteScanDocumentPDF(*document, pdf, spec, quality, [weak](std::size_t i, std::size_t n) {
          platform::dispatch::MainQueue().Async(
              [weak, i, n] {
                auto self = weak.lock();
                // hud_ is cleared once the PDF is done, so progress that arrives after that is
                // dropped.
                if (!self || !self->hud_) return;
                // For page 2 of 5 this sets 0.4. The casts are needed because integer division
                // would give 0 until the last page.
                self->hud_->set_progress(static_cast<float>(i) / static_cast<float>(n));
                std::string detail = ZFKScanStrings::STR_GENERATE_PAGE_DETAIL();
                ZFKScanStrings::replaceAll(detail, "$INDEX$", std::to_string(i));
                ZFKScanStrings::replaceAll(detail, "$TOTAL$", std::to_string(n));
                self->hud_->set_text(detail);
              },
              "scan PDF progress");
        });
        platform::dispatch::MainQueue().Async(
            [weak, error] {
              auto self = weak.lock();
              if (!self) return;
              // The display is removed before completion, which may present the finish screen or
              // dismiss nav_.
              if (self->hud_) self->hud_->Hide();
              self->hud_.reset();
              self->performCompletionWithError(error);
            },
            "scan PDF written");
      },
      "scan PDF");
}

// ---- Ending

void ZFKScanWorkflow::performCompletionWithError(const ScanError& error) {
  if (error) {
    if (IsUserCancelled(*error))
      ZFKScanAnalytics::shared().trackLifecycleCancel();
    else
      ZFKScanAnalytics::shared().trackLifecycleError(*error);
    cleanUpAfterCompletion(error);
    return;
  }
  if (auto delegate = delegate_.lock()) delegate->scanCompleteForWorkflow(*this);
  ZFKScanAnalytics::shared().trackLifecycleSaveWithPageCount(document_->pages().size());
  if (configuration_.exportOnSave) {
    // The export is a side copy: the error_code overloads report file system failures here instead
    // of throwing, and a failed copy doesn't stop the scan from completing.
    std::error_code ignored;
    const fs::path exported = fs::path(BBDocumentsDirectoryPath()) / "Exported";
    fs::create_directories(exported, ignored);
    const fs::path result(result_pdf_url_);
    // For a result named "Tax.pdf" the folder receives "Tax.pdf" and, from the next call, the
    // working document as "Tax.scan". Both copies must precede cleanup, which deletes the working
    // document.
    fs::copy_file(result, exported / result.filename(), fs::copy_options::overwrite_existing, ignored);
    fs::copy(document_->url(), exported / fs::path(result.filename()).replace_extension("scan"),
             fs::copy_options::recursive, ignored);
  }
  if (configuration_.provideConfirmationScreen)
    activateFinishScreenController();
  else
    cleanUpAfterCompletion(std::nullopt);
}

// Ends the workflow: deletes the working document, shuts down the review screen and dismisses the
// whole screen stack. State is restored and the caller told only after the dismissal, so the
// caller can present its own screens from completion.
void ZFKScanWorkflow::cleanUpAfterCompletion(const ScanError& error) {
  document_->deleteDocumentWithCompletion(nullptr);
  preview_->shutdown();
  const std::weak_ptr<ZFKScanWorkflow> weak = shared_from_this();
  auto finish = [weak, error] {
    auto self = weak.lock();
    if (!self) return;
    BBExtensionAPIOnlySupport::shared().setStatusBarHidden(self->previous_status_bar_hidden_);
    // Balances the Begin call made in presentWorkflowFromViewController.
    ui::Device::Current().EndGeneratingOrientationNotifications();
    self->preview_.reset();
    self->capture_.reset();
    self->presented_screen_.reset();
    self->callCompletion(error);
  };
  // Dismissing from the presenter removes nav_ with everything above it. If nav_ isn't presented
  // there is nothing to wait for, and finish runs directly.
  if (ViewController* presenter = nav_ ? nav_->presenting_view_controller() : nullptr)
    presenter->Dismiss(true, finish);
  else
    finish();
}

void ZFKScanWorkflow::callCompletion(const ScanError& error) {
  // Moving the self reference into a local delays its release to the end of this method, so the
  // workflow can't be destroyed while completion runs.
  const auto keep = std::move(retain_self_);
  // The callback is taken out of the member before it is called, so a second or nested call finds
  // completion_ empty and does nothing.
  auto completion = std::move(completion_);
  completion_ = nullptr;
  if (completion) completion(error);
}

// Starts over with the same screens. The old document is deleted first, then the main queue takes
// over for the UI work, and the finish screen must be dismissed before continueNewScan can present
// the camera from nav_.
void ZFKScanWorkflow::startNewScan() {
  const std::weak_ptr<ZFKScanWorkflow> weak = shared_from_this();
  document_->deleteDocumentWithCompletion([weak](const ScanError&) {
    platform::dispatch::MainQueue().Async(
        [weak] {
          auto self = weak.lock();
          if (!self) return;
          if (self->nav_->presented_view_controller())
            self->nav_->Dismiss(true, [weak] {
              if (auto self = weak.lock()) self->continueNewScan();
            });
          else
            self->continueNewScan();
        },
        "new scan");
  });
}

// Obtains a path for the next PDF and starts a fresh document. The host may supply the path later
// through with_url; if it declines or is gone, a timestamped path in the temporary folder is used.
void ZFKScanWorkflow::continueNewScan() {
  const std::weak_ptr<ZFKScanWorkflow> weak = shared_from_this();
  auto with_url = [weak](const std::string& url) {
    auto self = weak.lock();
    if (!self) return;
    self->result_pdf_url_ = url;
    // The screens already exist at this point, so unlike a failure at first presentation this one
    // goes through the full cleanup.
    if (ScanError error = self->createNewDocument()) {
      self->cleanUpAfterCompletion(error);
      return;
    }
    // Both screens are reused and still refer to the deleted document, so they must be given the
    // new one before the camera appears.
    self->preview_->setDocument(self->document_);
    self->capture_->setDocument(self->document_);
    self->activateCaptureController();
  };
  auto delegate = delegate_.lock();
  if (!delegate || !delegate->scanStartNewScanWithWorkflow(*this, with_url)) with_url(makeTempScanURL());
}

// ---- Alerts

void ZFKScanWorkflow::PresentAlert(const std::string& title, const std::string& message,
                                   std::vector<ui::AlertAction> actions) {
  auto alert = ui::AlertController::Make(title, message);
  for (auto& action : actions) alert->AddAction(std::move(action));
  frontmostPresentViewController(alert, false, __FILE__, __LINE__, true);
}

void ZFKScanWorkflow::popUpCancelAlertView() {
  const std::weak_ptr<ZFKScanWorkflow> weak = shared_from_this();
  PresentAlert(ZFKScanStrings::STR_CANCEL_TITLE(), ZFKScanStrings::STR_CANCEL_CONFIRMATION(),
               {{ZFKScanStrings::STR_DELETE_BUTTON_TITLE(), ui::AlertAction::Style::kDestructive,
                 [weak](const ui::AlertAction&) {
                   if (auto self = weak.lock()) self->performCompletionWithError(UserCancelledError());
                 }},
                {ZFKScanStrings::STR_CANCEL_BUTTON_TITLE(), ui::AlertAction::Style::kCancel, nullptr}});
}

// Chooses the most specific text available: the disk-full message first, then the failure reason
// carried in the error, then a general description.
void ZFKScanWorkflow::popupCaptureAlert(const platform::Error& error) {
  std::string message;
  if (error.domain() == platform::kCocoaErrorDomain && error.code() == kScanFileWriteOutOfSpaceError)
    message = ZFKScanStrings::STR_ERROR_DISK_FULL();
  else if (const auto* reason = error.UserInfoEntry<std::string>(kScanErrorFailureReasonKey))
    message = *reason;
  else
    message = ScanErrorDescription(error);
  PresentAlert(ZFKScanStrings::STR_ERROR_TITLE_CAPTURE_IMAGE(), message,
               {{ZFKScanStrings::STR_BUTTON_TITLE_OK(), ui::AlertAction::Style::kDefault, nullptr}});
}

// A name that already exists gets its own title and message, since the user can solve that by
// choosing another. Other errors share one title and show the error's description.
void ZFKScanWorkflow::popupErrorAlert(const platform::Error& error) {
  const bool exists = error.domain() == platform::kCocoaErrorDomain && error.code() == kScanFileWriteFileExistsError;
  PresentAlert(exists ? ZFKScanStrings::STR_DUPLICATE_ALERT_TITLE() : ZFKScanStrings::STR_UNEXPECTED_CAMERA_ERROR(),
               exists ? ZFKScanStrings::STR_DUPLICATE_ALERT_MESSAGE() : ScanErrorDescription(error),
               {{ZFKScanStrings::STR_BUTTON_TITLE_OK(), ui::AlertAction::Style::kCancel, nullptr}});
}

}  // namespace pods
