#include "app/integration/pkn_share_menu.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "app/account/pkn_share_action.h"
#include "app/account/pkn_share_service_item.h"
#include "app/analytics/kn_zfk_analytics.h"
#include "app/docscreen/pkn_doc_preview_controller.h"
#include "app/docscreen/pkn_app_reader.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_file_system_manager_base.h"
#include "app/files/run_folder_lock.h"
#include "app/integration/pkn_share_menu_items.h"
#include "app/integration/pkn_share_screens.h"
#include "app/strings/kn_string.h"
#include "docapi/host/host.h"
#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/pkn_mail_share.h"
#include "viewer/ui/pv_analytics.h"

namespace app {

namespace {

namespace fs = std::filesystem;

struct PrintExport {
  std::string path;
  std::string page_ranges;
};
PrintExport& PrintExportForTesting() {
  static auto* exporting = new PrintExport;
  return *exporting;
}

void TrackShareEvent(const std::string& event) { folivo::PVAnalytics::shared().trackEvent(event); }

// Why a print did not go, in a notice whose window says it is about Print.
void TellPrintNotDone(const std::string& why) {
  folivo::presentNoticeInWindowTitled(KNString::IDS_PRINTDOCUMENT_COMMAND_LABEL(), why);
}

std::string Replaced(std::string text, const std::string& token, const std::string& value) {
  if (const auto at = text.find(token); at != std::string::npos) text.replace(at, token.size(), value);
  return text;
}

}  // namespace

std::shared_ptr<PKNShareMenu> PKNShareMenu::initWithDocController(std::shared_ptr<PKNShareMenuDocument> document) {
  if (!document || !folivo::sharingAllowedByManagedConfiguration()) return nullptr;
  std::shared_ptr<PKNShareMenu> menu(new PKNShareMenu);
  menu->file_ = document->fileInfo();
  menu->is_portfolio_ = document->isPortfolio();
  menu->document_ = std::move(document);
  return menu;
}

std::shared_ptr<PKNShareMenu> PKNShareMenu::initWithFile(PKNFileInfoPtr file, bool is_portfolio) {
  if (!folivo::sharingAllowedByManagedConfiguration()) return nullptr;
  std::shared_ptr<PKNShareMenu> menu(new PKNShareMenu);
  menu->file_ = std::move(file);
  menu->is_portfolio_ = is_portfolio;
  return menu;
}

PKNShareMenu::~PKNShareMenu() { removeOperationFolder(); }

void PKNShareMenu::setPrintExportForTesting(std::string path, std::string page_ranges) {
  PrintExportForTesting() = {std::move(path), std::move(page_ranges)};
}

bool PKNShareMenu::canPerformShareLink() const { return PKNShareMenuItems::canShareLink(file_); }

std::vector<std::shared_ptr<KNFileSystemProtocol>> PKNShareMenu::uploadTargets() const {
  return PKNShareMenuItems::uploadTargets(file_);
}

void PKNShareMenu::presentFromView(const std::shared_ptr<platform::ui::View>& view, Completion completion) {
  completion_ = std::move(completion);
  retain_self_ = shared_from_this();
  source_view_ = view;
  sheet_ = PKNShareMenuItems::makeSheet(view);
  // The sheet's handlers hold the menu: it lives until its completion.
  const auto self = shared_from_this();
  auto add = [&](const std::string& title, std::function<void()> action,
                 platform::ui::AlertAction::Style style = platform::ui::AlertAction::Style::kDefault) {
    sheet_->AddAction({title, style, [self, action](const platform::ui::AlertAction&) { action(); }});
  };
  add(KNString::IDS_SHARE_FILE_LABEL(), [self] { self->shareFile(); });
  if (canPerformShareLink()) add(KNString::IDS_SHARE_LINK_LABEL(), [self] { self->shareLink(); });
  for (const auto& target : uploadTargets())
    add(PKNShareMenuItems::uploadTitle(*target), [self, target] { self->uploadFileToFileSystem(target); });
  add(KNString::IDS_OPEN_IN_STR(), [self] { self->openIn(); });
  if (canPerformPrint()) {
    add(KNString::IDS_PRINTDOCUMENT_COMMAND_LABEL(), [self] { self->print(); });
    // Greyed where the document forbids printing.
    if (document_ && document_->forbidsPrinting())
      sheet_->SetActionEnabled(KNString::IDS_PRINTDOCUMENT_COMMAND_LABEL(), false);
  }
  add(KNString::IDS_CANCEL_STR(), [self] { self->callCompletionWithSuccess(false, self->file_); },
      platform::ui::AlertAction::Style::kCancel);
  sheet_->set_may_be_dismissed(true);
  pods::frontmostPresentViewController(sheet_, true, __FILE__, __LINE__, true);
  if (document_ && file_)
    TrackShareEvent(Replaced("Share:Button Tapped:$FILE_SOURCE_TYPE$:PDF", "$FILE_SOURCE_TYPE$",
                             file_->analyticsFileSourceType().value_or("")));
}

std::vector<std::string> PKNShareMenu::itemTitles() const {
  std::vector<std::string> titles;
  if (sheet_)
    for (const auto& action : sheet_->actions()) titles.push_back(action.title);
  return titles;
}

bool PKNShareMenu::shouldOfferShareOptions() {
  if (!document_) return false;
  // The restrictions a signed document's signatures impose, asked in
  // order until one refuses.
  if (document_->hasViewManager() &&
      !(document_->isOperationPermittedByNonUBPerms(0, 2) && document_->isOperationPermittedByNonUBPerms(1, 1) &&
        document_->isOperationPermittedByNonUBPerms(2, 1)))
    return false;
  return !document_->isPortfolio();
}

void PKNShareMenu::chooseOption(std::function<void(bool chosen, std::int32_t flags)> next) {
  if (!shouldOfferShareOptions()) {
    next(true, PKNShareMenuDocument::kPlainCopy);
    return;
  }
  PKNShareScreens::shared().presentShareOptions([self = shared_from_this(), next](bool chosen, int option) {
    next(chosen, option == 1 ? PKNShareMenuDocument::kFlattenedCopy : PKNShareMenuDocument::kPlainCopy);
  });
}

namespace {

// The operation folders not yet removed, so that the end of the process
// takes them along (an operation may never end: its chooser may never
// answer, or the app may be closed while it shows).
// Each is held for this run (see RunFolderLock), so that a start of
// another instance leaves it alone while the end of this run, however it
// ends, lets the next start remove it.
struct LiveOperationFolders {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<RunFolderLock>> folders;
};

LiveOperationFolders& LiveFolders() {
  static auto* live = [] {
    auto* made = new LiveOperationFolders;
    std::atexit(PKNShareMenu::removeOperationFoldersLeft);
    return made;
  }();
  return *live;
}

}  // namespace

void PKNShareMenu::removeOperationFoldersLeft() {
  auto& left = LiveFolders();
  std::lock_guard guard(left.mutex);
  std::error_code ignored;
  for (const auto& [folder, lock] : left.folders) fs::remove_all(folder, ignored);
  left.folders.clear();
}

std::string PKNShareMenu::makeOperationFolder() {
  const std::string root = FileOpenUtils::shared().tempDirectoryForFlattenedCopies();
  if (root.empty()) return {};
  std::error_code error;
  platform::files::PrivateFolder(root);
  // mkdtemp makes it 0700: the copy is nobody else's to read.
  auto& live = LiveFolders();
  std::lock_guard guard(live.mutex);
  // A clean-up of another instance may take a folder before its lock is
  // in: then another one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string pattern = (fs::path(root) / "share-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return std::string();
    if (std::unique_ptr<RunFolderLock> lock = RunFolderLock::Hold(pattern)) {
      live.folders.emplace(pattern, std::move(lock));
      return pattern;
    }
    fs::remove_all(pattern, error);
  }
  return std::string();
}

void PKNShareMenu::removeOperationFolder() {
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  auto& live = LiveFolders();
  std::lock_guard guard(live.mutex);
  live.folders.erase(folder_);
  folder_.clear();
}

void PKNShareMenu::keepOperationFolderUntilExit() {
  // The folder stays among the live ones, which the end of the process
  // removes; the menu no longer removes it itself.
  folder_.clear();
}

void PKNShareMenu::reportCopyFailed() {
  folivo::presentAlertWithTitle(KNString::IDS_UNABLE_TO_SAVE_TITLE_STR(), KNString::IDS_UNABLE_TO_SAVE_MESSAGE_STR());
}

std::optional<std::string> PKNShareMenu::preparedCopy(std::int32_t flags, const std::string& folder) {
  if (!document_) return file_ ? std::optional<std::string>(file_->path()) : std::nullopt;
  if (!document_->hasViewManager()) return file_ ? std::optional<std::string>(file_->path()) : std::nullopt;
  if (folder.empty()) return std::nullopt;
  // The copy keeps the document's name; a name that would leave the
  // folder keeps only its last part.
  std::string name = pods::lastPathComponent(document_->fileName());
  if (name.empty() || name == "." || name == "..") name = "Document.pdf";
  const std::string path = (fs::path(folder) / name).string();
  // What the window shows, never the file as last saved: a document
  // opened read-only, or one whose file another program has changed, has
  // its edits only in the window. Nothing is saved into the file first.
  if (document_->createCurrentFlattenedCopy(path, flags) && fs::is_regular_file(path)) return path;
  // The engine writes no flattened copy when there is nothing to flatten
  // (for a plain copy, no marked ink): the document as it stands, plain,
  // is the copy then. A flattened copy of a document with comments or
  // fields that did not come is a failure: its unflattened pages are not
  // handed out instead.
  std::error_code error;
  if (document_->createCurrentCopy(path) && fs::is_regular_file(path) &&
      (flags != PKNShareMenuDocument::kFlattenedCopy || !needsFlattening(path, document_->openPassword())))
    return path;
  fs::remove(path, error);
  return std::nullopt;
}

std::optional<std::string> PKNShareMenu::printedCopy() {
  // Printing saves nothing either: what is printed is what the screen
  // shows, and the user's file stays as it is until the user saves it.
  if (document_) folder_ = makeOperationFolder();
  return preparedCopy(PKNShareMenuDocument::kFlattenedCopy, folder_);
}

bool PKNShareMenu::needsFlattening(const std::string& path, const std::optional<std::string>& password) {
  nqhost::HostClient client(password);
  nqhost::DocumentPointer document = nqhost::openDocument(client, path);
  // A file that does not open is not known to need nothing.
  if (!document || client.loadingState() != nqdoc::kLoadingStateLoaded) return true;
  if (document->hasAcroFormFields()) return true;
  // Flattened in memory only (never saved): whether it changed anything.
  return document->flattenPDFInPlace(PKNShareMenuDocument::kFlattenedCopy);
}

void PKNShareMenu::shareFile() {
  TrackShareEvent("Share:File Menu Tapped:PDF");
  chooseOption([self = shared_from_this()](bool chosen, std::int32_t flags) {
    if (!chosen) {
      self->callCompletionWithSuccess(false, self->file_);
      return;
    }
    if (self->document_) self->folder_ = makeOperationFolder();
    self->hands_out_copy_ = true;
    const std::optional<std::string> path = self->preparedCopy(flags, self->folder_);
    if (!path) {
      self->reportCopyFailed();
      self->callCompletionWithSuccess(false, self->file_);
      return;
    }
    PKNShareScreens::shared().presentShareSheet(
        *path, self->file_ ? self->file_->userDisplayName().value_or(self->file_->name()) : "", "PDF", "File",
        self->heldFiles(), [self](bool success) { self->callCompletionWithSuccess(success, self->file_); });
  });
}

void PKNShareMenu::emailFileWithMailToURL(const std::optional<std::string>& mailto) {
  TrackShareEvent("Email Document");
  chooseOption([self = shared_from_this(), mailto](bool chosen, std::int32_t flags) {
    if (!chosen) return;
    // The mail program reads the attachment after the hand-over: the copy
    // lives with the mail share's own, removed when the app ends.
    const std::string folder = self->document_ ? folivo::PKNMailShare::shared().makeTemporaryCopyFolder().string() : "";
    const std::optional<std::string> path = self->preparedCopy(flags, folder);
    if (!path) {
      if (!folder.empty()) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
      }
      self->reportCopyFailed();
      return;
    }
    const std::string title = self->file_ ? pods::lastPathComponent(self->file_->path()) : pods::lastPathComponent(*path);
    // Without a mail program the alert offers the copy saved instead.
    std::optional<folivo::PKNMailShare::Instead> instead;
    if (self->document_)
      instead = folivo::PKNMailShare::Instead{KNString::IDS_SAVEACOPY_COMMAND_LABEL() + "\u2026",
                                              [self] { self->saveACopyAlone(); }, nullptr};
    folivo::PKNMailShare::shared().emailFileAtURL(*path, title, mailto, std::move(instead));
  });
}

void PKNShareMenu::shareLink() {
  TrackShareEvent("Share:Link Menu Tapped:PDF");
  // The link is the file's storage back end's; the service screens ask for
  // it and offer it in the share sheet.
  PKNShareScreens::shared().presentPublicLink(file_, source_view_, [self = shared_from_this()](bool shared) {
    self->callCompletionWithSuccess(shared, self->file_);
  });
}

void PKNShareMenu::uploadFileToFileSystem(const std::shared_ptr<KNFileSystemProtocol>& file_system) {
  if (!file_system) {
    callCompletionWithSuccess(false, file_);
    return;
  }
  if (const auto analytics = KNZFKAnalytics::shared(); analytics && document_ && file_system->manager())
    analytics->trackUploadFromLocation("Viewer PDF", file_system->manager()->fileSystemId(), std::nullopt);
  // The menu ends with the upload: it went up (the uploaded file), or the
  // user was told why not.
  const auto upload = [self = shared_from_this(), file_system] {
    auto done = [self](bool success, const PKNFileInfoPtr& uploaded) {
      self->callCompletionWithSuccess(success, uploaded ? uploaded : self->file_);
    };
    if (self->document_)
      self->document_->uploadToFileSystem(file_system, std::move(done));
    else
      PKNShareMenuDocument::uploadFile(self->file_, file_system, std::move(done));
  };
  // From here the upload holds the menu (a sign-in given up ends both).
  const auto held = std::move(retain_self_);
  whenSignedInTo(file_system, source_view_, upload);
}

void PKNShareMenu::whenSignedInTo(const std::shared_ptr<KNFileSystemProtocol>& file_system,
                                  const std::shared_ptr<platform::ui::View>& view, std::function<void()> then) {
  // The cloud store asks for its sign-in (its get-started page) before it
  // takes a file; a sign-in given up drops then, and with it what it holds.
  auto* source = dynamic_cast<KNFileBrowserSourceProtocol*>(file_system.get());
  if (!source || !file_system->manager() ||
      file_system->manager()->fileSystemId() != KNZFKAnalytics::kLanthorFileSystemId) {
    then();
    return;
  }
  source->wasChosenFromView(view.get(), std::move(then));
}

void PKNShareMenu::openIn() {
  TrackShareEvent("Open In Document");
  if (document_) folder_ = makeOperationFolder();
  hands_out_copy_ = true;
  const std::optional<std::string> path = preparedCopy(PKNShareMenuDocument::kPlainCopy, folder_);
  if (!path) {
    if (document_) reportCopyFailed();
    removeOperationFolder();
    callCompletionWithSuccess(false, file_);
    return;
  }
  interaction_ = std::make_unique<platform::ui::DocumentInteraction>();
  interaction_->set_url(*path);
  const std::weak_ptr<PKNShareMenu> weak = shared_from_this();
  interaction_->did_end_sending_to_application = [weak](const std::string&) {
    if (auto self = weak.lock()) self->callCompletionWithSuccess(true, self->file_);
  };
  interaction_->did_dismiss_open_in_menu = [weak] {
    if (auto self = weak.lock()) self->callCompletionWithSuccess(false, self->file_);
  };
  if (!PKNShareMenuItems::presentOpenIn(*interaction_)) {
    callCompletionWithSuccess(false, file_);
    return;
  }
  open_in_wait_ = platform::dispatch::MainLoop::Main().PostAfter(
      kOpenInAnswerTimeout,
      [weak] {
        if (auto self = weak.lock()) {
          self->open_in_wait_ = 0;
          self->callCompletionWithSuccess(false, self->file_);
        }
      },
      "open-in answer");
}

void PKNShareMenu::print() {
  if (document_ && document_->forbidsPrinting()) {
    TellPrintNotDone(KNString::IDS_ERR_DOCUMENT_PRINTING_DISALLOWED());
    callCompletionWithSuccess(false, file_);
    return;
  }
  std::optional<std::string> path = file_ ? std::optional<std::string>(file_->path()) : std::nullopt;
  if (document_) {
    TrackShareEvent("Print");
    // The printed pages show the comments and fields as they look.
    path = printedCopy();
  }
  if (!path) {
    reportCopyFailed();
    callCompletionWithSuccess(false, file_);
    return;
  }
  // The copy of a document opened with a password opens with it too.
  print_ = std::make_unique<platform::ui::PrintOperation>(
      *path, document_ ? document_->openPassword() : std::optional<std::string>());
  print_->job_name = pods::lastPathComponent(file_ ? file_->path() : *path);
  print_->show_page_range = !document_ || document_->pageCount() > 1;
  if (document_) print_->current_page = document_->currentPageIndex();
  // The printed copy never takes the user's file's place.
  if (file_) print_->held_files.push_back(file_->path());
  print_->export_path = PrintExportForTesting().path;
  print_->page_ranges = PrintExportForTesting().page_ranges;
  print_started_ = false;
  const std::weak_ptr<PKNShareMenu> weak = shared_from_this();
  print_->set_finish([weak](platform::ui::PrintResult result) {
    if (auto self = weak.lock()) {
      self->print_started_ = result == platform::ui::PrintResult::kCompleted;
      if (result == platform::ui::PrintResult::kFailed)
        TellPrintNotDone(KNString::IDS_ERR_AIR_PRINT_FAILED());
      if (result == platform::ui::PrintResult::kRefused)
        TellPrintNotDone(KNString::IDS_ERR_PRINT_OVER_OPEN_FILE());
      self->callCompletionWithSuccess(self->print_started_, self->file_);
    }
  });
  platform::ui::Window* window = platform::ui::Application::Shared().key_window();
  if (!window || !print_->Present(*window)) {
    TellPrintNotDone(KNString::IDS_ERR_AIR_PRINT_FAILED());
    callCompletionWithSuccess(false, file_);
  }
}

void PKNShareMenu::printAlone() {
  retain_self_ = shared_from_this();
  print();
}

void PKNShareMenu::saveACopyAlone() {
  retain_self_ = shared_from_this();
  if (document_) folder_ = makeOperationFolder();
  const std::optional<std::string> path = preparedCopy(PKNShareMenuDocument::kPlainCopy, folder_);
  if (!path) {
    if (document_) reportCopyFailed();
    callCompletionWithSuccess(false, file_);
    return;
  }
  PKNShareAction::shared().performActivity(
      PKNShareServiceItem(PKNDocPreviewController::fileUrlOfPath(*path), std::nullopt, heldFiles()),
      PKNShareActivityType::saveCopy,
      [self = shared_from_this()](bool saved) { self->callCompletionWithSuccess(saved, self->file_); });
}

std::vector<std::string> PKNShareMenu::heldFiles() const {
  if (document_) return document_->heldFiles();
  return file_ ? std::vector<std::string>{file_->path()} : std::vector<std::string>{};
}

void PKNShareMenu::callCompletionWithSuccess(bool success, const PKNFileInfoPtr& file) {
  if (open_in_wait_) {
    platform::dispatch::MainLoop::Main().Cancel(open_in_wait_);
    open_in_wait_ = 0;
  }
  // A copy handed to another program (the mail program, the application
  // chosen to open it, the clipboard's address) is read after the hand-over
  // returns: it stays until the app ends. Any other copy goes with its end.
  if (success && hands_out_copy_)
    keepOperationFolderUntilExit();
  else
    removeOperationFolder();
  auto completion = std::move(completion_);
  completion_ = nullptr;
  if (completion) completion(success, file);
  // Last: this may end the menu.
  auto keep = std::move(retain_self_);
}

}  // namespace app
