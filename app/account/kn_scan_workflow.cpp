// The scan host: the session's start and end, its file names and moves,
// and the share, save and next-scan answers.
#include "app/account/kn_scan_workflow.h"

#include <cctype>
#include <filesystem>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_file.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/strings/kn_string.h"
#include "pods/building-blocks/timers_and_folders.h"
#include "pods/building-blocks/ui/coachmarks.h"
#include "pods/emm/emm_support.h"
#include "pods/scan/scan_errors.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Runs one scan session and keeps what it yields. initiateWorkflowFromViewController builds the
// session, picks an output path and presents the screens; while they run, the module calls back to
// have the PDF moved, renamed, shared or uploaded, and these steps work on final_scan_file_info_.
// When the session ends, its callback combines that file with move_error_ and user_shared_scan_
// into one answer for the caller. The share menu and the upload sit in process-wide slots, so they
// are installed once and serve every session.
KNScanWorkflow::ShareMenu& InstalledShareMenu() {
  static KNScanWorkflow::ShareMenu menu;
  return menu;
}

// Empty until installSaveToCloud fills it, so the caller tests it before the call. The static is
// built on first use, which makes an early install work whatever the initialization order.
KNScanWorkflow::SaveToCloud& InstalledSaveToCloud() {
  static KNScanWorkflow::SaveToCloud save;
  return save;
}

// Whether the managed configuration lets the action happen; without a
// configuration every switch reads off.
bool ScanActionAllowed(bool (KNEMMFeatureTrevix::*allowed)() const) {
  // The null test has to come first: calling through the member pointer on a missing configuration
  // would be undefined.
  const KNEMMFeatureTrevix* features = KNEMMFeatureTrevix::installed();
  return features && (features->*allowed)();
}

// Compares the extension without regard to case but returns the name as typed: "Report.PDF" stays,
// "x" becomes "x.pdf" and "notes.txt" becomes "notes.txt.pdf".
std::string WithPdfExtension(const std::string& name) {
  const fs::path path(name);
  std::string extension = path.extension().string();
  // The cast to unsigned char matters for names beyond ASCII: std::tolower is undefined for
  // negative values, which such bytes have where char is signed.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".pdf" ? name : name + ".pdf";
}

}  // namespace

// Passing nullptr empties the slot again, and sharing goes back to the unsupported-feature error.
void KNScanWorkflow::installShareMenu(ShareMenu menu) { InstalledShareMenu() = std::move(menu); }
void KNScanWorkflow::installSaveToCloud(SaveToCloud save) { InstalledSaveToCloud() = std::move(save); }

void KNScanWorkflow::installAtStart() {
  // The lambda captures no session, so the document screen can call it after the scan that asked
  // for the hint is gone.
  PKNDocumentViewControllerReader::installScanShareCoachmark([](platform::ui::View& anchor) {
    if (auto view = anchor.shared_from_this()) presentShareCoachmarkFromView(view);
  });
}

std::shared_ptr<KNScanWorkflow> KNScanWorkflow::Make(std::shared_ptr<pods::ZFKScanScreens> screens) {
  // The constructor is private, so std::make_shared cannot reach it. Shared ownership is required,
  // since starting a session calls shared_from_this.
  return std::shared_ptr<KNScanWorkflow>(new KNScanWorkflow(std::move(screens)));
}

void KNScanWorkflow::initiateWorkflowFromViewController(platform::ui::ViewController& presenting, Completion completion) {
  // The host owns itself while the session runs, so the caller may drop its pointer at once. The
  // ending callback breaks this cycle; the session and the callback hold only weak references to
  // the host.
  retain_self_ = shared_from_this();
  pods::ZFKScanConfiguration configuration = pods::ZFKScanConfiguration::defaultConfiguration();
  configuration.setAutoEdgeDetection(true);
  configuration.setShowLiveEdgeDetection(true);
  workflow_ = pods::ZFKScanWorkflow::initWithConfiguration(configuration, KNZFKAnalytics::shared(), weak_from_this(),
                                                           screens_);
  // Needs workflow_ to exist already, because the session supplies the file name and the fallback
  // folder.
  const std::string output = createTempScanDocURLWithWorkflow(*workflow_);
  const std::weak_ptr<KNScanWorkflow> weak = weak_from_this();
  workflow_->presentWorkflowFromViewController(presenting, output, [weak, completion](const pods::ScanError& error) {
    auto self = weak.lock();
    if (!self) return;
    // The order of the cases counts: a session error wins and brings no file, then a failed move,
    // and only a scan that passed both can spend a share hint.
    if (error) {
      if (completion) completion(error, nullptr, 0);
    } else if (self->move_error_) {
      // The PDF is still whole where the scan wrote it: the caller says why
      // it is not in the documents folder and may still open it.
      if (completion) completion(self->move_error_, self->final_scan_file_info_, 0);
    } else {
      std::uint32_t options = 0;
      const std::int64_t remaining = remainingTimesToShowScanCoachmark.get();
      // With the default count of 1, the first unshared scan stores 0 and sets the option; the
      // next one finds 0 and gets options 0. A scan the user has already shared leaves the count
      // alone.
      if (!self->user_shared_scan_ && remaining >= 1) {
        remainingTimesToShowScanCoachmark.set(remaining - 1);
        options = kShowScanShareCoachmarkOption;
      }
      if (completion) completion(std::nullopt, self->final_scan_file_info_, options);
    }
    // The local self keeps the host alive until the callback returns, even if this drops the last
    // other reference.
    self->retain_self_.reset();
  });
}

std::string KNScanWorkflow::createTempScanDocURLWithWorkflow(pods::ZFKScanWorkflow& workflow) {
  // The scan module's name is a title: the file is a PDF and says so.
  const std::string name = WithPdfExtension(workflow.makeScanFileName());
  // The search is made in the documents folder, where the PDF will end up, but only the file name
  // of the result is used: the scan is first written to the temporary folder. If no free path is
  // found, the plain name serves.
  const std::optional<std::string> free = FileOpenUtils::shared().availablePathInDocumentsForFileNamed(name);
  const std::string folder = scanWorkflowTempDirectory().value_or(workflow.tempDirectoryURL());
  const fs::path output = fs::path(folder) / fs::path(free.value_or(name)).filename();
  std::error_code ignored;
  // A name free in the documents folder may still be taken in the temporary one by an earlier
  // output. With the error code the call does not throw, and a missing file is no error.
  fs::remove(output, ignored);
  return output.string();
}

std::optional<std::string> KNScanWorkflow::scanWorkflowTempDirectory() {
  const std::string& url = pods::BBTempFileManager::shared().url();
  // No answer, rather than an empty path, makes createTempScanDocURLWithWorkflow fall back to the
  // session's own folder.
  if (url.empty()) return std::nullopt;
  return url;
}

void KNScanWorkflow::scanCompleteForWorkflow(pods::ZFKScanWorkflow& workflow) {
  const std::string from = workflow.resultPDFUrl();
  const std::string to = FileOpenUtils::shared().moveFileToDocuments(from);
  // Cleared for each finished scan, so that one failed move does not mark a later scan that moved
  // well.
  move_error_.reset();
  // The move has failed when the path comes back unchanged or lies outside the documents folder.
  // The file information below is taken from that path either way, so the caller can still open
  // the scan.
  if (to == from || !FileOpenUtils::shared().pathInDocumentsFolder(to))
    move_error_ = pods::ScanFileError(pods::kScanFileWriteUnknownError,
                                      "The scan could not be moved into your documents folder (" +
                                          FileOpenUtils::shared().documentsFolder() + ").");
  final_scan_file_info_ = PKNFileInfoUtils::fileInfoForPath(to, std::nullopt);
}

std::optional<std::string> KNScanWorkflow::scanEditableFileNameForWorkflow(pods::ZFKScanWorkflow&) {
  if (!final_scan_file_info_) return std::nullopt;
  return fs::path(final_scan_file_info_->path()).filename().string();
}

bool KNScanWorkflow::scanRenameWithWorkflow(pods::ZFKScanWorkflow&, const std::string& new_name,
                                            pods::ScanErrorCallback completion) {
  // Returns true even for a refusal: the request was handled, and the reason travels through the
  // completion.
  const auto fail = [&](const std::string& why) {
    if (completion) completion(pods::ScanFileError(pods::kScanFileWriteUnknownError, why));
    return true;
  };
  if (!final_scan_file_info_) return fail("There is no scan to rename.");
  // A name, never a way into another folder.
  if (!pods::ZFKScanWorkflow::IsAcceptableFileName(new_name) || new_name == "..")
    return fail("A file name cannot contain \"/\" or begin with \".\".");
  const std::string name = WithPdfExtension(new_name);
  // Checked after the extension is added, so ".pdf" counts towards the limit, which is measured in
  // bytes.
  if (name.size() > FileOpenUtils::kMaxNameLength) return fail("The file name is too long.");
  const fs::path from(final_scan_file_info_->path());
  const fs::path to = from.parent_path() / name;
  // Must precede the existence test, or keeping the current name would be refused because the scan
  // itself holds it.
  if (to == from) {
    if (completion) completion(std::nullopt);
    return true;
  }
  std::error_code exists;
  // symlink_status does not follow links, so a link whose target is gone still counts as a taken
  // name.
  if (fs::exists(fs::symlink_status(to, exists)))
    return fail("A file named \"" + name + "\" already exists.");
  // A nonzero result is read as an errno value; final_scan_file_info_ then keeps the old path.
  if (const int failed = FileOpenUtils::shared().moveItemAndThumbnailAtPath(from.string(), to.string()))
    return fail("The scan could not be renamed: " + std::generic_category().message(failed) + ".");
  final_scan_file_info_ = PKNFileInfoUtils::fileInfoForPath(to.string(), std::nullopt);
  if (completion) completion(std::nullopt);
  return true;
}

KNScanWorkflow::ResultBlock KNScanWorkflow::resultBlockFor(pods::ScanErrorCallback completion) {
  // One shared slot, emptied by the first answer; none once the host has gone.
  auto slot = std::make_shared<pods::ScanErrorCallback>(std::move(completion));
  const std::weak_ptr<KNScanWorkflow> weak = weak_from_this();
  // Copies of this function share the slot, so an answer through one copy silences the others.
  // Save uses it too, so a finished upload also counts as shared and withholds the hint.
  return [weak, slot](bool success, const PKNFileInfoPtr& file) {
    auto self = weak.lock();
    if (!self || !*slot) return;
    if (success) {
      if (file) self->final_scan_file_info_ = file;
      self->user_shared_scan_ = true;
    }
    // Taken out and emptied before the call, so an answer given from inside done finds nothing
    // left to run.
    const pods::ScanErrorCallback done = std::move(*slot);
    *slot = nullptr;
    done(success ? pods::ScanError() : pods::ScanError(errorForUserCancelled()));
  };
}

bool KNScanWorkflow::scanPresentShareMenuWithWorkflow(pods::ZFKScanWorkflow&,
                                                      const std::shared_ptr<platform::ui::View>& view,
                                                      pods::ScanErrorCallback completion) {
  if (!ScanActionAllowed(&KNEMMFeatureTrevix::applicationSharingIsEnabled)) {
    if (completion)
      completion(pods::errorWithEMMNotPermittedWhenPerformingAction(KNString::IDS_EMM_ALERT_ACTION_SHARE(),
                                                                    pods::EMMFeature::applicationSharingFeature));
    return true;
  }
  // The managed switch is tested before this, so a forbidden share reports the policy error even
  // when no menu is installed.
  const ShareMenu& menu = InstalledShareMenu();
  if (!menu || !final_scan_file_info_) {
    if (completion) completion(errorForUnsupportedFeature());
    return true;
  }
  menu(final_scan_file_info_, view, resultBlockFor(std::move(completion)));
  return true;
}

bool KNScanWorkflow::scanSaveToZFWithWorkFlow(pods::ZFKScanWorkflow&, pods::ScanErrorCallback completion) {
  if (!ScanActionAllowed(&KNEMMFeatureTrevix::lanthorStorageIsEnabled)) {
    if (completion)
      completion(pods::errorWithEMMNotPermittedWhenPerformingAction(KNString::IDS_EMM_ALERT_ACTION_SAVE_TO_ZEFIRA(),
                                                                    KNEMMFeatureTrevix::lanthorStorageFeature));
    return true;
  }
  const SaveToCloud& save = InstalledSaveToCloud();
  // Tested before the upload slot, so a missing scan gives the read error whether or not an upload
  // is installed.
  if (!final_scan_file_info_) {
    if (completion) completion(pods::ScanFileError(pods::kScanFileReadUnknownError, "There is no scan to save."));
    return true;
  }
  if (!save) {
    if (completion) completion(errorForUnsupportedFeature());
    return true;
  }
  save(KNFile::create(final_scan_file_info_), resultBlockFor(std::move(completion)));
  return true;
}

bool KNScanWorkflow::scanStartNewScanWithWorkflow(pods::ZFKScanWorkflow& workflow,
                                                  std::function<void(const std::string& url)> completion) {
  // final_scan_file_info_ still describes the previous scan until scanCompleteForWorkflow runs for
  // the new one.
  if (completion) completion(createTempScanDocURLWithWorkflow(workflow));
  return true;
}

void KNScanWorkflow::presentShareCoachmarkFromView(const std::shared_ptr<platform::ui::View>& view) {
  if (!view) return;
  auto coachmark = pods::BBTextCoachmarkController::initWithContentText(KNString::IDS_SCAN_SHARE_MENU_COACHMARK_CONTENT());
  coachmark->autoDismissTimeout = scanShareCoachmarkDismissTimeout;
  // The value 2 is the direction bit for an arrow pointing down, which puts the hint above the
  // view.
  coachmark->setPermittedArrowDirections(2);
  platform::ui::Rect rect = view->bounds();
  // Moves the anchor up by the margin: bounds starting at y 0 give a rectangle at y -10, leaving a
  // gap between arrow and view.
  rect.origin.y -= scanShareCoachmarkMargin;
  coachmark->presentFromView(view, rect);
}

}  // namespace app
