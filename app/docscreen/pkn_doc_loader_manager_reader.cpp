/*
 * Runs one open file in the reader from its opening to its close. Each manager enters a shared
 * list of live managers whose last entry is the document in use; closing one takes it out and
 * makes the new last one active. A PDF goes to the base class to be opened, while another kind of
 * file is offered to the preview. On close, position and bookmarks are saved, and a changed file
 * is sent back to where it came from. References on the file's information are taken and returned
 * in pairs throughout. Callbacks that may run later check a weak token first, since the manager
 * may be gone by then.
 */
#include "app/docscreen/pkn_doc_loader_manager_reader.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/cloudfiles/lanthor_pv_file.h"
#include "app/docscreen/kn_cross_device_recents.h"
#include "app/docscreen/kn_doc_view_manager_reader.h"
#include "app/docscreen/kn_document_viewer_controller.h"
#include "app/docscreen/kn_save_thumbnail_runnable.h"
#include "app/docscreen/pkn_doc_loader_controller_reader.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_file.h"
#include "app/files/kn_file_system_protocol.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_persistent_file_metadata.h"
#include "app/files/kn_shell_services.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_home_tool_screen.h"
#include "app/tools/kn_tools_aware_navigation_controller.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/navigation_controller.h"
#include "pods/building-blocks/invariant.h"
#include "services/cloud/sv_services.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_outbox_task_store.h"
#include "viewer/core/kn_bookmark_utils.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thumbnail_manager.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/kn_ui_utils.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pkn_user_bookmark_manager.h"

namespace folivo {

namespace {

using platform::ui::AlertAction;
using platform::ui::AlertController;

// Only this many bytes from the start are searched for the PDF marker. The five-byte marker must
// lie wholly inside, so it can begin at offset 1019 at the latest.
constexpr std::size_t kHeaderWindow = 1024;
// The transition used when a document closes or fails; a removed file system uses 0 instead.
constexpr long kToFileBrowser = 3;

// Holds plain pointers and owns none of them, so each manager has to take itself out. The list is
// allocated once and never destroyed, so a manager that goes late in the program's exit can still
// reach it.
std::vector<PKNDocLoaderManagerReader*>& LiveManagers() {
  static auto* list = new std::vector<PKNDocLoaderManagerReader*>();
  return *list;
}

app::PKNFileInfoPtr InfoOf(const std::shared_ptr<PVFile>& file) { return app::KNFile::fileInfoFromPVFile(file.get()); }

// Null when there is no information or when its kind is not reference counted; callers then skip
// the counting.
app::PKNFileInfoRefCounting* CountedOf(const app::PKNFileInfoPtr& info) {
  return dynamic_cast<app::PKNFileInfoRefCounting*>(info.get());
}

void ShowFileBrowser(long transition) { app::KNDocumentViewerController::showFileBrowser(transition); }

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
};

// A missing path or a failed stat gives zeros, which hasFileChanged reads as nothing to compare.
// The time is in nanoseconds: 2 seconds and 5 nanoseconds become 2000000005.
FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  return {static_cast<std::uint64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

// The name is tried first and settles the matter without touching the file, so "Report.PDF" counts
// as a PDF even if it cannot be read. Only other names cost a read.
bool isPDFFile(const std::string& path) {
  std::string lower = path;
  // The character is taken as unsigned because tolower is undefined for negative values, which the
  // bytes of a non-ASCII name can be.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".pdf") == 0) return true;
  // Whatever its name, a file that says it is a PDF is one.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char head[kHeaderWindow];
  // A file shorter than the window makes the read fail, but gcount still gives the bytes that
  // arrived, and only those are searched. The rest of the buffer is uninitialised.
  in.read(head, sizeof head);
  const std::string_view bytes(head, static_cast<std::size_t>(in.gcount()));
  // The marker may stand anywhere in the window, so a file with other bytes before its header is
  // still recognised.
  return bytes.find("%PDF-") != std::string_view::npos;
}

const std::vector<PKNDocLoaderManagerReader*>& PKNDocLoaderManagerReader::liveList() { return LiveManagers(); }

PKNDocLoaderManagerReader* PKNDocLoaderManagerReader::create(const std::shared_ptr<PVFile>& file,
                                                             std::weak_ptr<PKNDocLoaderControllerBase> controller,
                                                             std::uint32_t open_options) {
  return new PKNDocLoaderManagerReader(file, std::move(controller), open_options);
}

// Enters the live list and takes the reference before opening, so both already hold when open()
// runs. A non-PDF is therefore listed as well, and is removed in the same way.
PKNDocLoaderManagerReader::PKNDocLoaderManagerReader(const std::shared_ptr<PVFile>& file,
                                                     std::weak_ptr<PKNDocLoaderControllerBase> controller,
                                                     std::uint32_t open_options)
    : PKNDocLoaderManager(file, std::move(controller), open_options) {
  // Taken before the document is opened, so any later write to the file shows as a change against
  // this stamp.
  recordFileStamp();
  auto& live = LiveManagers();
  // The document the user saw so far goes inactive.
  if (!live.empty()) live.back()->setDocumentState(DocumentState::Inactive);
  live.push_back(this);
  const app::PKNFileInfoPtr info = InfoOf(getFile());
  if (auto* counted = CountedOf(info)) counted->addReference();
  path_at_open_ = filePath();
  open();
  observe();
  if (info && info->opened()) info->setOpened(true);
}

// Gives back what the constructor took. It neither saves the state nor makes another document
// active; that happens in setDocumentState when the state becomes Closed.
PKNDocLoaderManagerReader::~PKNDocLoaderManagerReader() {
  // The prompt was made with a reference to this manager, so it must not stay on screen after it.
  dismissDocumentPasswordPrompt(prompt_);
  const app::PKNFileInfoPtr info = InfoOf(getFile());
  platform::dispatch::NotificationCenter::Default().Post(PKNDocLoaderManagerReaderNotifications::notificationDocumentClosed(),
                                                         info.get());
  if (info && info->opened()) info->setOpened(false);
  // getFile() may by now be a copy swapped in later. The count still balances, because
  // swapFilePath moved the reference from the old file to the new one.
  if (auto* counted = CountedOf(info)) counted->removeReference();
  observations_.clear();
  auto& live = LiveManagers();
  // A manager that was closed has already left the list; the erase then finds nothing and does no
  // harm.
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void PKNDocLoaderManagerReader::open() {
  const std::string path = filePath();
  if (isPDFFile(path)) {
    openDocument();
    return;
  }
  // Not a PDF: no document is made. The reader's loader screen hands the
  // file to the preview; any other says the open failed.
  platform::dispatch::MainLoop::Main().Post(
      [alive = std::weak_ptr<int>(alive_), this] {
        // The token expires with the manager. It is tested before any member is touched, because
        // the manager may have gone between the posting and this pass.
        if (alive.expired()) return;
        // This runs on a later pass and not at once because open() is called from the constructor,
        // when the controller has not yet received the manager it would hand to the preview. If
        // showPreview returns null, the alert below follows.
        if (auto reader = std::dynamic_pointer_cast<app::PKNDocLoaderControllerReader>(controller()))
          if (reader->showPreview()) return;
        presentAlertWithTitle(app::KNString::IDS_DOCUMENT_IS_NOT_A_PDF_HEADING(),
                              app::KNString::IDS_DOCUMENT_IS_NOT_A_PDF_BODY(),
                              AlertAction{app::KNString::IDS_OK_STR(), AlertAction::Style::kDefault,
                                          [alive, this](const AlertAction&) {
                                            // The failure is reported only after the user accepts
                                            // the alert, since it takes the screen away.
                                            if (!alive.expired()) documentLoadFailed(nullptr);
                                          }});
      },
      "not a PDF");
}

// Three notifications are followed, all delivered on the main loop: a file system removed, this
// file deleted from outside, and this file modified from outside.
void PKNDocLoaderManagerReader::observe() {
  auto& center = platform::dispatch::NotificationCenter::Default();
  platform::dispatch::Executor* main = &platform::dispatch::MainLoop::Main();
  const std::weak_ptr<int> alive = alive_;
  // The removal names the instance removed; the file's own is looked up
  // now, while it is registered.
  const app::PKNFileInfoPtr opened = InfoOf(getFile());
  // Kept only to be compared with the sender and never dereferenced, so it does no harm if the
  // file system is gone. When it is null the handler ignores all removals.
  const void* file_system =
      opened ? app::KNFileSystemRegistry::shared().fileSystemByUniqueId(opened->fileSystemUniqueId()).get() : nullptr;
  observations_.push_back(center.AddObserver(
      app::KNFileSystemProtocolConstants::notificationFileSystemRemoved, nullptr, main,
      [alive, file_system](const platform::dispatch::Notification& note) {
        if (!alive.expired() && file_system && note.sender == file_system) ShowFileBrowser(0);
      }));
  // Builds the handler shared by the deleted and modified cases, which differ only in their texts.
  // The user either closes the document or makes a copy and goes on working in that.
  const auto externally = [this, alive](const std::string& title, const std::string& message) {
    return [this, alive, title, message](const platform::dispatch::Notification& note) {
      if (alive.expired()) return;
      const app::PKNFileInfoPtr info = InfoOf(getFile());
      // The changed file's information comes under "object".
      const app::PKNFileInfoPtr* other = note.Info<app::PKNFileInfoPtr>("object");
      // The notification goes to all live managers, so one about another file, or one without file
      // information, is ignored here.
      if (!info || !other || !*other || !info->isSameFileAs(**other)) return;
      presentCreateCopyAlert(
          path_at_open_, title, message, app::KNString::IDS_CLOSE_STR(),
          [] {
            // Works through the shared viewer and not through this manager, so it needs no token
            // check.
            app::KNDocumentViewerController::shared()->closeDocument();
            ShowFileBrowser(kToFileBrowser);
          },
          [this, alive](const std::string& copy) {
            // The alert can stay up longer than the manager, so the token is checked again when
            // the copy is ready.
            if (alive.expired()) return;
            if (auto copied = app::PKNFileInfoUtils::fileInfoForPath(copy, std::nullopt))
              swapFilePath(app::KNFile::create(copied));
          });
    };
  };
  observations_.push_back(
      center.AddObserver(PKNDocLoaderManagerReaderNotifications::notificationDocumentExternallyDeleted(), nullptr, main,
                         externally(app::KNString::IDS_EXTERNALLY_DELETED_TITLE_STR(),
                                    app::KNString::IDS_EXTERNALLY_DELETED_MESSAGE_STR())));
  observations_.push_back(
      center.AddObserver(PKNDocLoaderManagerReaderNotifications::notificationDocumentExternallyModified(), nullptr,
                         main,
                         externally(app::KNString::IDS_EXTERNALLY_MODIFIED_TITLE_STR(),
                                    app::KNString::IDS_EXTERNALLY_MODIFIED_MESSAGE_STR())));
}

// Closing leaves the list before the next document is made active; otherwise this manager could
// still be the last entry and be activated again. With A and B open, closing B makes A active.
// States other than Closed go straight to the base class.
void PKNDocLoaderManagerReader::setDocumentState(DocumentState state) {
  if (state == DocumentState::Closed) dismissDocumentPasswordPrompt(prompt_);
  PKNDocLoaderManager::setDocumentState(state);
  if (state != DocumentState::Closed) return;
  auto& live = LiveManagers();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (!live.empty()) live.back()->setDocumentState(DocumentState::Active);
  saveDocState(DocumentState::Closed);
}

void PKNDocLoaderManagerReader::saveLastViewedPosition(const KNLastViewedPosition& position) {
  // An attachment keeps nothing of its own, nor does a document that was
  // never shown.
  if (!getFile() || getFile()->isAttachment()) return;
  if (!getDocument() || !getDocument()->getViewManager()) return;
  PKNDocLoaderManager::saveLastViewedPosition(position);
}

// A document with pages has its position and bookmarks saved, and then either the changed file is
// sent back or only the metadata is updated. A portfolio has no view manager, so it gets no
// further than the list of recent files. Attachments are skipped altogether.
void PKNDocLoaderManagerReader::saveDocState(DocumentState state) {
  const std::shared_ptr<PVFile>& file = getFile();
  if (!file || file->isAttachment()) return;
  KNDocument* document = getDocument();
  KNDocViewManager* view_manager = document ? document->getViewManager() : nullptr;
  const bool portfolio = document && document->getPortfolioViewManager();
  const std::string path(file->getFilePath().view());
  // A local file closed joins the user's list on their other devices; the
  // cloud store's own files are there already.
  if (app::KNFile::canAddToRecents(file.get()) && (view_manager || portfolio) && state == DocumentState::Closed &&
      !SVServices::isLanthorFile(path) && app::KNFile::shouldAddToRoamlink(file.get()))
    app::KNCrossDeviceRecents::shared().saveLocalRoamlinkFile(path);
  if (!view_manager) return;
  const KNNavigationPosition position = view_manager->getNavigationPosition();
  const KNLastViewedPosition last = lastViewedPositionFrom(position, view_manager->getPageIndex(position.page));
  // Empty means that there is no bookmark manager to ask, which is not the same as a list without
  // bookmarks. In the first case the stored bookmarks are left as they are; in the second the
  // empty list is written.
  std::optional<std::string> bookmarks;
  if (const auto* reader = dynamic_cast<const KNDocViewManagerReader*>(view_manager))
    if (const std::shared_ptr<PKNUserBookmarkManager>& manager = reader->userBookmarkManager())
      bookmarks = KNBookmarkUtils::jsonStringFromBookmarksArray(manager->userBookmarksList(), *view_manager);
  // Calls the base class directly, as the checks of this class's own version have already been
  // made above.
  PKNDocLoaderManager::saveLastViewedPosition(last);
  // The file keeps its bookmarks beside its position, so a closed and
  // reopened document still has them.
  if (bookmarks) FileOpenUtils::shared().setUserBookmarksJSONString(*bookmarks, std::string(file->getFilePath().view()));
  const auto* bridge = dynamic_cast<const app::KNFile*>(file.get());
  // The information is needed below to store the file, and only the file model's own class carries
  // it.
  pods::CheckInvariant(bridge != nullptr, "the reader's file is not a file of the file model");
  const app::PKNFileInfoPtr info = bridge->fileInfo();
  if (!info) return;
  auto metadata = std::make_shared<app::KNPersistentFileMetadata>();
  metadata->lastViewedPageIndex = last.pageIndex;
  metadata->userBookmarksJSONString = bookmarks;
  if (hasFileChanged()) {
    app::KNZFKAnalytics::Track(
        app::KNZFKAnalytics::DOCUMENT_MODIFIED(),
        platform::settings::Dictionary{{app::KNZFKAnalytics::PROP_DOCUMENT_SOURCE_TYPE(),
                                        platform::settings::Value(info->analyticsFileSourceType().value_or(""))}});
    // The new stamp is taken before the store begins, so a second save without further edits does
    // not send the same change again.
    recordFileStamp();
    if (info->usesOutbox()) {
      // The outbox sends it when it can, with the page and bookmarks.
      if (const std::shared_ptr<KNOutboxQueue> queue = KNOutboxQueue::shared())
        queue->queueTask(std::make_shared<KNOutboxTaskStore>(info, metadata));
    } else {
      storeBack();
    }
  } else {
    // The contents are unchanged, so only the last page and the bookmarks are passed on.
    info->updateMetaData(metadata, nullptr);
  }
}

// Sends the changed file back to its source. The store can finish after this manager has gone, so
// the callbacks capture the information and the path but never the manager, and a reference of
// their own is held until the end.
void PKNDocLoaderManagerReader::storeBack() {
  const app::PKNFileInfoPtr info = InfoOf(getFile());
  if (!info) return;
  auto* counted = CountedOf(info);
  if (counted) counted->addReference();
  const std::string path = filePath();
  // Each end of the store gives back the reference it took, once, on the
  // main loop.
  auto release = std::make_shared<std::function<void()>>([info, counted] {
    if (counted) counted->removeReference();
  });
  const auto release_once = [release] {
    // Leaves an empty function behind, so a second call does nothing and the count cannot drop
    // twice.
    if (*release) std::exchange(*release, nullptr)();
  };
  info->storeWithSuccess(
      [release_once] {
        // Both outcomes are posted to the main loop because they show something to the user and
        // change the reference count there.
        platform::dispatch::MainLoop::Main().Post(
            [release_once] {
              PKNToast::initWithText(app::KNString::IDS_DOCUMENT_SAVED_STR())->show();
              release_once();
            },
            "stored");
      },
      [release_once, path](const platform::Error& error) {
        platform::dispatch::MainLoop::Main().Post(
            [release_once, path, error] {
              // The user stopped the store, so no alert is shown; the reference still has to go
              // back.
              if (app::isUserCancelled(error)) return release_once();
              // Both buttons end in release_once: discarding runs it directly, a successful copy
              // runs it afterwards, and a failed copy runs it through the cancel block.
              const auto shown = presentCreateCopyAlert(
                  path, app::KNString::IDS_UNABLE_TO_SAVE_TITLE_STR(), app::KNString::IDS_UNABLE_TO_SAVE_MESSAGE_STR(),
                  app::KNString::IDS_DISCARD_STR(), release_once, [release_once](const std::string&) { release_once(); });
              // With no alert on screen no button will ever run, so the reference is given back
              // here.
              if (!shown) release_once();
            },
            "store failed");
      },
      nullptr, nullptr);
}

// The base class keeps the size and this class the modification time; hasFileChanged needs both
// from the same moment.
void PKNDocLoaderManagerReader::recordFileStamp() {
  recordFileSize();
  recorded_mtime_ = StampOf(filePath()).mtime;
}

// The time catches what the size misses: a 4096-byte file rewritten with one digit changed is
// still 4096 bytes, but its time differs.
bool PKNDocLoaderManagerReader::hasFileChanged() const {
  const FileStamp now = StampOf(filePath());
  // A missing or empty file counts as unchanged, so nothing is sent over the stored original.
  if (now.size == 0) return false;
  return hasFileSizeChanged() || now.mtime != recorded_mtime_;
}

void PKNDocLoaderManagerReader::portfolioLoaded(KNDocument* document) {
  const PVFile* file = getFile().get();
  if (app::KNFile::canAddToRecents(file)) {
    app::KNFile::addToRecents(file);
    if (app::KNFile::shouldAddToRoamlink(file))
      app::KNCrossDeviceRecents::shared().addFileToRecentFiles(std::string(file->getFilePath().view()),
                                                               lanthorAssetIDForPVFile(file), lanthorSourceForPVFile(file));
  }
  PKNDocLoaderManager::portfolioLoaded(document);
}

// Takes the failed document's screen away, lets the base class finish, and then tells whoever set
// loadFailed. The screen is held to the end because removing it could otherwise destroy this
// manager in the middle of the function.
void PKNDocLoaderManagerReader::documentLoadFailed(KNDocument* document) {
  dismissDocumentPasswordPrompt(prompt_);
  // Once the document's screen has been made it stands on the stack in the loader's place, so it
  // is asked first and the loader screen only when there is none.
  std::shared_ptr<platform::ui::ViewController> screen = documentViewController();
  if (!screen) screen = controller();
  std::shared_ptr<platform::ui::ViewController> leaving;
  if (platform::ui::NavigationController* navigation = screen ? screen->navigation_controller() : nullptr) {
    // With a single screen there is nothing to go back to, so the file browser is shown. With two
    // or more, only the top one is popped and the user lands on the screen below.
    if (navigation->view_controllers().size() == 1) {
      // The viewer's only screen: the document screen closes and the
      // file browser comes back.
      if (navigation == app::KNDocumentViewerController::shared().get()) {
        // Taken before closeDocument, which empties the stack and would release the screen.
        leaving = navigation->view_controllers().front();
        app::KNDocumentViewerController::shared()->closeDocument();
      }
      ShowFileBrowser(kToFileBrowser);
    } else {
      leaving = app::KNToolsAwareNavigationController::popOn(*navigation, true);
    }
  }
  // The controller and the password flag are fetched before the base class handles the failure, so
  // the report does not depend on what is left afterwards. The local pointer also keeps the
  // controller alive during the callback.
  const auto reader = std::dynamic_pointer_cast<app::PKNDocLoaderControllerReader>(controller());
  const bool asked = wasPasswordRequested();
  PKNDocLoaderManager::documentLoadFailed(document);
  if (reader && reader->loadFailed) reader->loadFailed(asked);
  // The screen (and with it this manager) goes on a later pass, not here.
  if (leaving) platform::dispatch::MainLoop::Main().Post([leaving] {}, "release the failed document's screen");
}

void PKNDocLoaderManagerReader::requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) {
  KNDocument* document = getDocument();
  pods::CheckInvariant(document != nullptr, "a password was asked for without a document");
  // The first request has count 1 and is no retry; from the second on, an earlier password was
  // refused.
  callback->retry = passwordRequestCount() != 1;
  if (password_to_try_) {
    std::string given = std::move(*password_to_try_);
    // Cleared before the answer is given, so the preset password is tried once. If it is wrong,
    // the next request finds none and goes to the user.
    password_to_try_.reset();
    answerPasswordRequest(callback, &given);
    // Overwrites the local password before its memory is released; explicit_bzero is a call the
    // compiler may not drop as a useless write.
    if (!given.empty()) ::explicit_bzero(given.data(), given.size());
    return;
  }
  // The prompt is remembered so that closing, failing or destroying the manager can dismiss it.
  prompt_ = presentDocumentPasswordPrompt(*this, callback, alive_);
}

// Moves the open document over to another file, such as a copy made after the original was
// deleted, without reopening it. The opened mark and the reference move along with it.
void PKNDocLoaderManagerReader::swapFilePath(const std::shared_ptr<PVFile>& file) {
  const std::string current = filePath();
  pods::CheckInvariant(dynamic_cast<const app::KNFile*>(getFile().get()) && dynamic_cast<const app::KNFile*>(file.get()),
                       "a file swap between files that are not the file model's");
  const std::string next(file->getFilePath().view());
  // Swapping a file for itself would mark it closed and copy its thumbnail onto itself, so callers
  // must pass another path.
  pods::CheckInvariant(next != current, "a file swapped for itself");
  // Both are looked up before the base class swaps, because afterwards getFile() no longer leads
  // to the old file.
  const app::PKNFileInfoPtr old_info = InfoOf(getFile()), new_info = InfoOf(file);
  if (old_info && old_info->opened()) old_info->setOpened(false);
  // The new file's reference is taken before the swap and the old one's returned after it, so the
  // file in use is counted at every step.
  if (auto* counted = CountedOf(new_info)) counted->addReference();
  PKNDocLoaderManager::swapFilePath(file);
  if (auto* counted = CountedOf(old_info)) counted->removeReference();
  if (new_info && new_info->opened()) new_info->setOpened(true);
  platform::dispatch::NotificationCenter::Default().Post(
      PKNDocLoaderManagerReaderNotifications::notificationLanthorFileSwapped(), nullptr,
      {{"object", std::filesystem::path(next).filename().string()}});
  // The copy has a time of its own; compared with the original's stamp it would look modified at
  // the next save.
  recordFileStamp();
  // The file browser shows the copy by its first page as it showed the
  // original: the original's thumbnail at once, then the page as drawn
  // now, which no redraw would otherwise bring to the copy's name.
  app::FileOpenUtils::shared().copyThumbnailForPath(current, next);
  app::FileOpenUtils::shared().sendThumbnailUpdatedNotification(next);
  KNDocument* document = getDocument();
  KNDocViewManager* manager = document ? document->getViewManager() : nullptr;
  KNThumbnailManager* thumbnails = manager ? manager->getThumbnailManager() : nullptr;
  // A document without pages has no page 0 whose thumbnail could be drawn.
  if (thumbnails && manager->getPageCount() > 0)
    app::KNSaveThumbnailRunnable::firstPageThumbnailRedrawn(*manager,
                                                            thumbnails->getThumbnailTileKey(manager->getPageID(0)));
}

// Offers to keep the work in a copy among the documents. One of the two blocks runs once the user
// has chosen and any copying is done. Null means that no alert could be shown, and then neither
// block runs, so a caller with something to release must check the result.
std::shared_ptr<AlertController> presentCreateCopyAlert(const std::string& path, const std::string& title,
                                                        const std::string& message, const std::string& cancel_title,
                                                        std::function<void()> cancel_block,
                                                        std::function<void(const std::string&)> copy_block) {
  auto alert = AlertController::Make(title, message);
  alert->AddAction({cancel_title, AlertAction::Style::kCancel, [cancel_block](const AlertAction&) {
                      if (cancel_block) cancel_block();
                    }});
  alert->AddAction(
      {app::KNString::IDS_READONLY_CREATE_COPY_STR(), AlertAction::Style::kDefault,
       [path, cancel_block, copy_block](const AlertAction&) {
         // Only the file's name is used for the copy; the folder it came from plays no part in the
         // target.
         const std::string name = std::filesystem::path(path).filename().string();
         const std::optional<std::string> target =
             app::FileOpenUtils::shared().availablePathInDocumentsForFileNamed(name);
         std::error_code error;
         // With these options an existing target is an error and is not overwritten. The error
         // code form reports failures here instead of throwing out of the button's handler.
         if (target) std::filesystem::copy_file(path, *target, std::filesystem::copy_options::none, error);
         // The copy is the user's to change, whatever the original allowed.
         if (target && !error)
           std::filesystem::permissions(*target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                        std::filesystem::perm_options::add, error);
         if (!target || error) {
           if (target) std::filesystem::remove(*target, error);
           presentAlertWithTitle(app::KNString::IDS_UNABLE_TO_SAVE_TITLE_STR(),
                                 app::KNString::IDS_UNABLE_TO_SAVE_MESSAGE_STR());
           // A failed copy ends like a refusal, so the caller's clean-up still happens: after a
           // failed store, this is what gives the reference back.
           if (cancel_block) cancel_block();
           return;
         }
         if (copy_block) copy_block(*target);
       }});
  platform::ui::ViewController* top = utils::topPresentingViewController();
  // A screen already presenting something cannot present the alert as well.
  if (!top || top->presented_view_controller()) return nullptr;
  top->Present(alert, true);
  return alert;
}

bool PKNDocLoaderManagerReader::canSharePublicLink() const {
  return app::KNFile::canSharePublicLink(getFile().get());
}

}  // namespace folivo
