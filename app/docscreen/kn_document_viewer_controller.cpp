/*
 * Runs the one shared navigation controller in which documents load, show and close. An open
 * request goes through loadAndOpenDocWithFileInfo, whose callbacks post to the main loop; there a
 * loader screen replaces the stack, a download screen reports progress, or an alert tells of the
 * failure. Screen changes pass through setViewControllers, which tells the outgoing screen that it
 * is leaving. current_doc_file_info_ ties opening to the saved state: encodeStateInfo writes it
 * out, and decodeStateInfo followed by restoreState brings the document back. previousRunCrashed
 * has to be asked before decodeStateInfo, which removes the marker it looks for.
 */
#include "app/docscreen/kn_document_viewer_controller.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/docscreen/kn_cross_device_recents.h"
#include "app/docscreen/pkn_doc_loader_controller_reader.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/pkn_download_progress_view_controller.h"
#include "app/docscreen/shown_file_check.h"
#include "app/files/kn_file.h"
#include "app/files/kn_shell_services.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_home_tool_screen.h"
#include "app/tools/kn_tool.h"
#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/keyed_archive.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/ui/kn_alert.h"

namespace app {

namespace {

constexpr char kRecordName[] = "open-document.json";
constexpr char kCleanExitName[] = "clean-exit";
constexpr char kFirstDocReportedKey[] = "analyticsHasReportedFirstDoc";
// The record is a few hundred bytes; anything far larger is not ours.
constexpr std::size_t kRecordLimit = 1 << 20;
// Transition codes for activatePrimaryViewController: the viewer comes in with the first, the file
// browser returns with the second.
constexpr long kSlideFromRight = 2;
constexpr long kSlideFromLeft = 3;

// The pointer is allocated once and never freed, so no static destructor runs on the controller at
// exit. Handing out a reference lets resetSharedForTesting empty the same slot that shared()
// fills.
std::shared_ptr<KNDocumentViewerController>& SharedSlot() {
  static auto* slot = new std::shared_ptr<KNDocumentViewerController>();
  return *slot;
}

// The top screen's side of the tool protocol, when it has one.
KNToolPrimaryControllerProtocol* PrimarySide(platform::ui::ViewController* controller) {
  return controller ? dynamic_cast<KNToolPrimaryControllerProtocol*>(controller) : nullptr;
}


// Whether two paths name the same file (links followed where they exist).
bool IsSameFile(const std::string& a, const std::string& b) {
  // weakly_canonical also resolves paths whose last parts do not exist, so "/a/../b.pdf" equals
  // "/b.pdf" even before the file is there. If either path can't be resolved, the plain strings
  // are compared.
  std::error_code error;
  const std::filesystem::path pa = std::filesystem::weakly_canonical(a, error);
  if (error) return a == b;
  const std::filesystem::path pb = std::filesystem::weakly_canonical(b, error);
  return error ? a == b : pa == pb;
}

// Tells the user why a load failed. The alert's one action leads back to the file browser, so a
// failed open does not end on an empty viewer.
void ShowLoadFailure(const PKNFileInfoPtr& info, const platform::Error& error) {
  std::string title, message;
  // Errors of the URL domain get the offline text with the source's name filled in, or an empty
  // name without info. Others show their own localized description, or an empty message when they
  // carry none.
  if (error.domain() == kURLErrorDomain) {
    title = KNString::IDS_NETWORK_UNAVAILABLE_ERROR();
    const std::string source = info ? info->sourceDisplayName() : std::string();
    message = replacingTokens(KNString::IDS_CLOUD_OFFLINE(), {{"$CONNECTOR_NAME$", source}});
  } else {
    title = KNString::IDS_OPEN_DOCUMENT_ERROR();
    const std::string* description = error.UserInfoEntry<std::string>(KNLocalizedDescriptionKey);
    message = description ? *description : std::string();
  }
  folivo::presentAlertWithTitle(
      title, message,
      platform::ui::AlertAction{KNString::IDS_OK_STR(), platform::ui::AlertAction::Style::kDefault,
                                [](const platform::ui::AlertAction&) { KNDocumentViewerController::showFileBrowser(kSlideFromLeft); }});
}

}  // namespace

const std::shared_ptr<KNDocumentViewerController>& KNDocumentViewerController::shared() {
  auto& slot = SharedSlot();
  if (!slot) {
    // The slot is filled before the bar is made because the bar needs a shared pointer to its
    // delegate, which a constructor could not supply. installDefaultTopBarView comes last, since
    // it does nothing until default_top_bar_ is set.
    slot = std::make_shared<KNDocumentViewerController>();
    // The bar's delegate is the viewer, held weakly: made once it is shared.
    slot->default_top_bar_ = std::make_shared<KNStandardTopBarViewController>(
        std::static_pointer_cast<KNStandardTopBarViewControllerDelegate>(slot));
    slot->installDefaultTopBarView();
  }
  return slot;
}

void KNDocumentViewerController::installDocumentViewer() {
  // The aliasing constructor shares ownership with the controller but points at its
  // KNDocumentViewer side, so any copy of this pointer keeps the whole controller alive.
  KNDocumentViewer::install(std::shared_ptr<KNDocumentViewer>(shared(), shared().get()));
}

void KNDocumentViewerController::showFileBrowser(long transition) {
  KNShellServices::shared().activatePrimaryViewController(KNHomeToolScreen::shared(), transition);
}

void KNDocumentViewerController::resetSharedForTesting() {
  auto& slot = SharedSlot();
  if (!slot) return;
  // Screens are emptied while the slot still holds the controller, so the top one hears that it is
  // leaving before the controller can go.
  slot->setViewControllers({});
  slot.reset();
}

KNDocumentViewerController::KNDocumentViewerController() = default;
KNDocumentViewerController::~KNDocumentViewerController() = default;

void KNDocumentViewerController::ViewDidLoad() {
  KNToolsAwareNavigationController::ViewDidLoad();
  set_navigation_bar_hidden(true);
}

// Starts a load and returns before anything opens. The three callbacks only post, so screens are
// touched on the main loop whichever thread reports. document_open_pending_ stays true until the
// posted success or failure has run.
void KNDocumentViewerController::loadAndOpenDocWithFileInfo(const PKNFileInfoPtr& info, std::uint32_t open_options) {
  document_open_pending_ = true;
  // Held weakly so that a slow load does not keep the viewer alive; each posted task locks it
  // again and skips the viewer's part when it has gone.
  const std::weak_ptr<KNDocumentViewerController> weak =
      std::static_pointer_cast<KNDocumentViewerController>(shared_from_this());
  platform::dispatch::MainLoop& main = platform::dispatch::MainLoop::Main();
  KNSuccessBlock success = [weak, info, open_options, &main] {
    // The count is raised before posting and lowered at the end of the task, so it covers the wait
    // in the queue. The raw pointer stays valid because the task also captures info. A null info
    // casts to null and is not counted.
    auto* counted = dynamic_cast<PKNFileInfoRefCounting*>(info.get());
    if (counted) counted->addReference();
    main.Post(
        [weak, info, open_options, counted] {
          // Asked before the viewer is activated or the stack is touched, so a file that can't be
          // shown leaves the open document as it was.
          if (const auto self = weak.lock(); self && self->keepsShownDocumentFor(info)) {
            self->document_open_pending_ = false;
          } else if (self) {
            KNShellServices::shared().activatePrimaryViewController(self, kSlideFromRight);
            std::optional<OpenRequest> asked;
            // A request is used up only by the file it names, and only once: exchange empties it,
            // so a later opening of the same file starts without its page, password or zoom. A
            // request for another path stays waiting.
            if (info && self->open_request_ && IsSameFile(info->path(), self->open_request_->path))
              asked = std::exchange(self->open_request_, std::nullopt);
            // The page asked for is the loader's: the document's screen
            // opens on it (the last when the document is shorter).
            auto loader = std::make_shared<PKNDocLoaderControllerReader>(
                info ? info->pvFile() : nullptr, open_options, asked ? std::max(asked->page_index, -1) : -1);
            if (asked) {
              loader->passwordToTryFirst = asked->password;
              // The hook is set only when there is something to apply. View mode 4 counts as no
              // mode asked for, so a request with zoom 0, mode 4 and no screenMade leaves the
              // screen untouched.
              if (asked->zoom > 0 || asked->view_mode != 4 || asked->screenMade)
                loader->documentScreenMade = [zoom = asked->zoom, mode = asked->view_mode,
                                              made = asked->screenMade](PKNDocumentViewControllerReader& screen) {
                  const folivo::KNLastViewedPosition& at = screen.initialPosition();
                  // The page is read back from the screen, since the loader has already settled
                  // it; only zoom and mode are laid over it. Zoom 1.5 with mode 4 keeps the
                  // screen's own mode, while zoom 0 with mode 2 passes both on as they are.
                  if (zoom > 0 || mode != 4) screen.setInitialPage(at.pageIndex, zoom, mode != 4 ? mode : at.viewMode);
                  if (made) made(screen);
                };
            }
            self->openDocWithLoaderController(loader);
          }
          // Released only after the loader has been given its file, and also when the viewer is
          // gone and nothing was opened.
          if (counted) counted->removeReference();
          if (const auto self = weak.lock()) self->document_open_pending_ = false;
        },
        "open document");
  };
  KNFailureBlock failure = [weak, info, &main](const platform::Error& error) {
    main.Post(
        [weak, info, error] {
          // The load made no screen of its own: what shows (a document
          // opened meanwhile, or nothing) stays.
          if (!isUserCancelled(error)) ShowLoadFailure(info, error);
          // Runs for a cancelled load too: no alert is shown then, but its progress screen still
          // has to go and the pending flag still has to fall.
          if (const auto self = weak.lock()) {
            self->removeDownloadProgress(info);
            self->document_open_pending_ = false;
          }
        },
        "open document failed");
  };
  KNProgressBlock progress = [weak, info, &main](const std::shared_ptr<KNProgress>& report) {
    main.Post(
        [weak, info, report] {
          if (const auto self = weak.lock()) self->showProgressOfLoad(info, report);
        },
        "open document progress");
  };
  // With no info, or when loadWithSuccess returns false, success is called right here. It only
  // posts, so the opening still happens later on the main loop, in the same way as after a real
  // load.
  if (!info || !info->loadWithSuccess(success, failure, progress)) success();
}

// Returns true when the new file can't be shown and the open document should stay, after telling
// the user why. With nothing open, or when the same file is opened again, it returns false and the
// normal opening goes ahead.
bool KNDocumentViewerController::keepsShownDocumentFor(const PKNFileInfoPtr& info) {
  const PKNFileInfoPtr shown = current_doc_file_info_;
  if (!info || !shown || !documentOpened() || IsSameFile(info->path(), shown->path())) return false;
  const std::optional<std::string> why = whyFileWouldNotShow(info->path());
  if (!why) return false;
  // The refused file's request is dropped here, as otherwise its page and password would be
  // applied whenever that path is next opened.
  if (open_request_ && IsSameFile(info->path(), open_request_->path)) open_request_.reset();
  const auto name = [](const PKNFileInfoPtr& file) { return std::filesystem::path(file->path()).filename().string(); };
  folivo::presentAlertWithTitle(
      replacingTokens(KNString::IDS_FILE_NOT_SHOWN_TITLE(), {{"$FILE_NAME$", name(info)}}),
      replacingTokens(KNString::IDS_FILE_NOT_SHOWN_MESSAGE(), {{"$REASON$", *why}, {"$OPEN_NAME$", name(shown)}}));
  return true;
}

void KNDocumentViewerController::showDownloadProgress(const std::shared_ptr<KNProgress>& progress,
                                                      const std::string& file_name) {
  // Reports come repeatedly for one download; a screen already following this progress is kept
  // instead of being rebuilt each time.
  const auto* shown = dynamic_cast<PKNDownloadProgressViewController*>(top_view_controller());
  if (shown && shown->progress() == progress) return;
  setViewControllers({PKNDownloadProgressViewController::Make(progress, file_name)});
}

void KNDocumentViewerController::showProgressOfLoad(const PKNFileInfoPtr& info,
                                                    const std::shared_ptr<KNProgress>& report) {
  // A download the user left says nothing more: a late report must not
  // bring its screen, or the viewer, back.
  if (!report || report->isCancelled()) return;
  // Only a cloud file with metadata gets the detailed download screen. Anything else, a null info
  // included, has no record and takes the general one below.
  const auto* cloud = dynamic_cast<const PKNLanthorFileInfo*>(info.get());
  const std::shared_ptr<folivo::SVLanthorFileMetadata> record = cloud ? cloud->metadata() : nullptr;
  auto* shown = dynamic_cast<PKNDownloadProgressScreen*>(top_view_controller());
  // True when the top screen is a progress screen made for this very info. The viewer is activated
  // only while this is false, so later reports don't pull the user back from another tool.
  const bool showing = shown && download_shown_for_.lock() == info;
  if (!record) {
    if (!showing) KNShellServices::shared().activatePrimaryViewController(shared_from_this(), kSlideFromRight);
    showDownloadProgress(report, info ? info->name() : std::string());
    download_shown_for_ = info;
    return;
  }
  auto* screen = dynamic_cast<PKNLanthorDownloadProgressViewController*>(shown);
  if (!showing || !screen) {
    KNShellServices::shared().activatePrimaryViewController(shared_from_this(), kSlideFromRight);
    // info can't be null at this point, because the record was obtained through it.
    const std::shared_ptr<PKNLanthorDownloadProgressViewController> made = openProgressForFileMetadata(
        {record->name, static_cast<std::int64_t>(record->size), record->assetID}, info->path());
    // The load hears of the leaving too, while its bytes are still coming
    // (a download cancelled before its transfer began then opens nothing);
    // a finished one stays whole.
    std::weak_ptr<KNProgress> followed = report;
    // The store's own handler is moved into the new one before the assignment replaces it, and it
    // is called first. At a fraction of 0.4 the load is then cancelled as well, and the
    // isCancelled test above drops its late reports; at 1 it is left alone. The weak pointer keeps
    // the screen from holding the progress.
    made->cancelDownloadForAsset = [in_store = std::move(made->cancelDownloadForAsset),
                                    followed](const std::string& asset_id) {
      if (in_store) in_store(asset_id);
      const auto held = followed.lock();
      if (held && held->fractionCompleted() < 1) held->cancel();
    };
    download_shown_for_ = info;
    // The raw pointer outlives this block because openProgressForFileMetadata has put the screen
    // on the navigation stack.
    screen = made.get();
  }
  const double size = static_cast<double>(record->size);
  // Measured against the size in the record: 512 of 2048 gives 0.25. A size of zero gives 0 and
  // avoids the division.
  screen->setProgress(size > 0 ? static_cast<float>(static_cast<double>(report->completedUnitCount()) / size) : 0.0f);
}

// Puts a download screen alone on the stack with its default cancel and analytics handlers. The
// screen is returned so that the caller can wrap those handlers, as showProgressOfLoad does.
std::shared_ptr<PKNLanthorDownloadProgressViewController> KNDocumentViewerController::openProgressForFileMetadata(
    PKNLanthorDownloadProgressViewController::FileMetadata metadata, const std::string& file_path) {
  auto screen = PKNLanthorDownloadProgressViewController::Make(std::move(metadata), file_path);
  screen->cancelDownloadForAsset = [](const std::string& asset_id) {
    if (const std::shared_ptr<folivo::SVServicesManager> manager = folivo::SVServicesManager::shared())
      manager->cancelDownloadForAsset(asset_id);
  };
  screen->trackEvent = [](const std::string& event) { KNZFKAnalytics::Track(event); };
  setViewControllers({screen});
  return screen;
}

void KNDocumentViewerController::removeDownloadProgress(const PKNFileInfoPtr& info) {
  // Both tests matter: if a document or another download has taken the top since, a late failure
  // must not close it.
  if (dynamic_cast<PKNDownloadProgressScreen*>(top_view_controller()) && download_shown_for_.lock() == info)
    closeDocument();
}

void KNDocumentViewerController::openDocWithFile(const std::shared_ptr<folivo::PVFile>& file,
                                                 std::uint32_t open_options,
                                                 std::int32_t last_viewed_page_index_override) {
  openDocWithLoaderController(
      std::make_shared<PKNDocLoaderControllerReader>(file, open_options, last_viewed_page_index_override));
}

// Every opening ends here, from a finished load or directly from a file. The loader may carry no
// file, in which case the recents step is skipped.
void KNDocumentViewerController::openDocWithLoaderController(
    const std::shared_ptr<PKNDocLoaderControllerReader>& loader) {
  // A local file opened again is no longer what its old cloud copy held;
  // the cloud store's own files keep theirs.
  if (const std::shared_ptr<folivo::PVFile>& file = loader->file()) {
    const std::string path(file->getFilePath().view());
    if (!folivo::SVServices::isLanthorFile(path) && KNFile::shouldAddToRoamlink(file.get()))
      KNCrossDeviceRecents::shared().openLocalRoamlinkFile(path);
  }
  setViewControllers({loader});
  // Set after the swap, so the field still has its earlier value while the outgoing screen is
  // being told that it leaves.
  current_doc_file_info_ = KNFile::fileInfoFromPVFile(loader->file().get());
  platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
  // Only the first document ever opened can be reported as a first, and
  // only a Dropbox one is.
  if (!defaults.BoolForKey(kFirstDocReportedKey)) {
    const std::optional<std::string> source =
        current_doc_file_info_ ? current_doc_file_info_->analyticsFileSourceType() : std::nullopt;
    // A substring match, so a longer source type containing this name counts too. The flag below
    // is set whatever the source, and also when there is none: a local file opened first means no
    // event for a later one.
    if (source && source->find(KNZFKAnalytics::DOCUMENT_SOURCE_TYPE_DROPBOX()) != std::string::npos)
      KNZFKAnalytics::Track(KNZFKAnalytics::DROPBOX_FIRST_DOCUMENT_OPENED());
    defaults.SetBool(kFirstDocReportedKey, true);
  }
}

// The info is cleared only if a document is open, which is asked before the stack is emptied. The
// default bar is put back last, because willBecomeTopViewController took it out when a screen came
// in.
void KNDocumentViewerController::closeDocument() {
  if (documentOpened()) current_doc_file_info_ = nullptr;
  setViewControllers({});
  installDefaultTopBarView();
}

void KNDocumentViewerController::setViewControllers(
    std::vector<std::shared_ptr<platform::ui::ViewController>> controllers) {
  // Order of a change: the old top hears willDeactivate, the departing screens go, the new stack
  // is set, and only then does it hear didDeactivate. old is a raw pointer into old_screen, which
  // must therefore live to the end of the method.
  KNToolPrimaryControllerProtocol* old = PrimarySide(top_view_controller());
  // Held while it is told it left.
  const std::shared_ptr<platform::ui::ViewController> old_screen =
      old ? top_view_controller()->shared_from_this() : nullptr;
  if (old) old->willDeactivate();
  // Works on a copy of the stack. Going from A, B, C to A, D, the departing screens are B and C:
  // the stack becomes A, B, then A, and finally A, D.
  std::vector<std::shared_ptr<platform::ui::ViewController>> remaining = view_controllers();
  std::vector<std::shared_ptr<platform::ui::ViewController>> departing;
  for (const auto& current : remaining)
    if (std::find(controllers.begin(), controllers.end(), current) == controllers.end()) departing.push_back(current);
  // Departing screens leave one at a time, topmost first.
  for (auto it = departing.rbegin(); it != departing.rend(); ++it) {
    remaining.erase(std::find(remaining.begin(), remaining.end(), *it));
    KNToolsAwareNavigationController::setViewControllers(remaining, false);
  }
  KNToolsAwareNavigationController::setViewControllers(std::move(controllers), false);
  if (old) old->didDeactivate();
}

// Clears whatever the bar area holds and fits the default bar to it. Safe to repeat, as the bar's
// own view is removed and added again. Its state is refreshed once it is in place.
void KNDocumentViewerController::installDefaultTopBarView() {
  if (!default_top_bar_) return;
  platform::ui::View* container = topBarView().get();
  while (!container->subviews().empty()) container->subviews().back()->RemoveFromSuperview();
  platform::ui::View* bar = default_top_bar_->view();
  bar->set_frame(container->bounds());
  container->AddSubview(default_top_bar_->shared_view());
  default_top_bar_->updateState();
}

void KNDocumentViewerController::willBecomeTopViewController(platform::ui::ViewController* incoming, bool animated) {
  KNToolsAwareNavigationController::willBecomeTopViewController(incoming, animated);
  // A null incoming means the stack is becoming empty, and the default bar stays. The
  // is_view_loaded test avoids creating the bar's view just to remove it.
  if (incoming && default_top_bar_ && default_top_bar_->is_view_loaded())
    default_top_bar_->view()->RemoveFromSuperview();
}

// ---- The record of the open document

namespace {

// Only absolute paths are accepted: with XDG_STATE_HOME set to "state" and HOME to "/home/u" the
// result is "/home/u/.local/state/folivo". If neither variable is usable the result is empty,
// which callers take as no saved state.
std::string StateFolderPath() {
  std::filesystem::path folder;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') {
    folder = state;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return {};
    folder = std::filesystem::path(home) / ".local" / "state";
  }
  return (folder / "folivo").string();
}

}  // namespace

std::string KNDocumentViewerController::stateFolder() {
  const std::string folder = StateFolderPath();
  return folder.empty() ? std::string() : platform::files::PrivateFolder(folder);
}

// A state folder without the clean-exit marker means the last run did not finish encodeStateInfo.
// No folder, as on a first run, or a failed lookup counts as no crash. Uses the bare path, so
// asking does not go through PrivateFolder.
bool KNDocumentViewerController::previousRunCrashed() {
  const std::string folder = StateFolderPath();
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return false;
  return !std::filesystem::exists(folder + "/" + kCleanExitName, error) && !error;
}

// Saves the open document, then writes the marker last, so that the marker never stands for a
// record still being written. Returns true only if both writes succeeded.
bool KNDocumentViewerController::encodeStateInfo() {
  const std::string folder = stateFolder();
  if (folder.empty()) return false;
  const std::string record = folder + "/" + kRecordName;
  bool written = true;
  if (current_doc_file_info_) {
    written = pods::BBWriteFileAtomically(record, pods::BBKeyedArchiver::archivedDataWithRootObject(
                                                      *current_doc_file_info_)) == 0;
  } else {
    // With no document open, an earlier record is deleted, or the next start would reopen a
    // document the user had closed.
    std::error_code error;
    std::filesystem::remove(record, error);
  }
  // The marker's write stands before "&& written" so that it happens even when the record could
  // not be saved; this was still an orderly exit.
  return pods::BBWriteFileAtomically(folder + "/" + kCleanExitName, "") == 0 && written;
}

void KNDocumentViewerController::decodeStateInfo() {
  const std::string folder = stateFolder();
  if (folder.empty()) return;
  std::error_code error;
  // The marker is read and then removed, so it vouches for one run only. If this run ends without
  // encodeStateInfo, the next start finds none.
  previous_run_clean_ = std::filesystem::exists(folder + "/" + kCleanExitName, error);
  std::filesystem::remove(folder + "/" + kCleanExitName, error);
  current_doc_file_info_ = nullptr;
  // A missing record, one that can't be read within the limit, or one that decodes to another type
  // leaves the field null, and nothing is restored.
  if (const auto data = pods::BBReadFileLimited(folder + "/" + kRecordName, kRecordLimit))
    current_doc_file_info_ = std::dynamic_pointer_cast<PKNFileInfo>(pods::BBKeyedUnarchiver::unarchiveRootObject(*data));
}

void KNDocumentViewerController::restoreState() {
  if (documentOpened()) return;
  // Moved out because the document is not open yet; openDocWithLoaderController sets the field
  // again once the load succeeds. After an unclean run, or with credentials no longer valid, the
  // info is dropped here and the document is not reopened.
  PKNFileInfoPtr info = std::move(current_doc_file_info_);
  current_doc_file_info_ = nullptr;
  if (!info || !previous_run_clean_ || !info->credentialsAreValid()) return;
  loadAndOpenDocWithFileInfo(info, 0);
}

// ---- The viewer tool

const KNTool& KNDocumentViewerController::tool() const {
  // The top screen's tool stands for the viewer's while it has one. The activation calls below are
  // passed on in the same way and do nothing when the stack is empty or its top does not speak the
  // protocol.
  if (auto* top = PrimarySide(top_view_controller())) return top->tool();
  return KNTool::viewer();
}

void KNDocumentViewerController::willActivateWithPreviousTool(const KNTool* previous) {
  if (auto* top = PrimarySide(top_view_controller())) top->willActivateWithPreviousTool(previous);
}
void KNDocumentViewerController::didActivateWithPreviousTool(const KNTool* previous) {
  if (auto* top = PrimarySide(top_view_controller())) top->didActivateWithPreviousTool(previous);
}
void KNDocumentViewerController::willDeactivate() {
  if (auto* top = PrimarySide(top_view_controller())) top->willDeactivate();
}
void KNDocumentViewerController::didDeactivate() {
  if (auto* top = PrimarySide(top_view_controller())) top->didDeactivate();
}

bool KNDocumentViewerController::respondsToTopBarAction(KNTopBarAction action) const {
  // These two actions match the handlers below, topBarTools and topBarBack.
  return action == KNTopBarAction::kTools || action == KNTopBarAction::kBack;
}

void KNDocumentViewerController::topBarTools(platform::ui::View*) { KNShellServices::shared().showToolsMenu(); }

void KNDocumentViewerController::topBarBack(platform::ui::View*) {
  // Closed before the browser slides in, so the outgoing screen is told and the default bar is
  // back in place by the time the viewer is left.
  closeDocument();
  KNDocumentViewerController::showFileBrowser(kSlideFromLeft);
}

}  // namespace app
