/*
 * Runs the file list for local folders, on top of the general list controller. Loading the view
 * starts a watcher on the folder, and its notices come back as list reloads, so creating a folder
 * here changes the disk and leaves the list alone. Choosing a folder row pushes another controller
 * of the same class for that path, while files and edit mode go to the base class. A folder
 * without a path stands for the Documents directory.
 */
#include "app/browser/pkn_documents_file_list_view_controller.h"

#include <sys/stat.h>

#include <thread>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/browser/pkn_folder_browser_view_controller.h"
#include "app/browser/pkn_folder_list_view_controller.h"
#include "app/files/file_open_utils.h"
#include "app/files/pkn_local_folder_content_provider.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tools_aware_navigation_controller.h"
#include "platform/files/folder_problems.h"
#include "pods/building-blocks/file_utilities.h"

namespace app {

std::shared_ptr<PKNFolder> PKNDocumentsFileListViewController::rootFolder() {
  return PKNFolder::folderWithPath(pods::BBDocumentsDirectoryPath());
}

PKNDocumentsFileListViewController::PKNDocumentsFileListViewController(std::shared_ptr<PKNFolder> folder,
                                                                       const KNFileListCollation* collation)
    : PKNFileListViewController(std::move(folder), KNString::IDS_LOCAL_LABEL(), collation) {}

// The watcher is null when the view was never loaded, because it is made in ViewDidLoad and not in
// the constructor.
PKNDocumentsFileListViewController::~PKNDocumentsFileListViewController() {
  if (folder_watcher_) folder_watcher_->stopWatcher();
}

std::shared_ptr<PKNFolderContentsProviderBase> PKNDocumentsFileListViewController::makeContentsProvider(
    std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) {
  return PKNFolderContentsProviderBase::Make<PKNLocalFolderContentProvider>(std::move(folder), std::move(delegate));
}

std::optional<std::string> PKNDocumentsFileListViewController::emptyListText() const {
  return KNString::IDS_LOCAL_EMPTY_FOLDER_STR();
}

void PKNDocumentsFileListViewController::ViewDidLoad() {
  PKNFileListViewController::ViewDidLoad();
  // Copied into a string of its own, because the detached cleanup thread below may still run after
  // this screen is gone.
  const std::string path = folder() && folder()->path() ? *folder()->path() : pods::BBDocumentsDirectoryPath();
  // One watcher for the screen's life, however often its view is loaded.
  if (!folder_watcher_) {
    // The delegate pointer shares this controller's ownership but points at its watcher delegate
    // base. It is handed over as a weak pointer, so the watcher does not keep a closed screen
    // alive, which would also keep the destructor from stopping it.
    auto me = std::static_pointer_cast<PKNDocumentsFileListViewController>(self());
    folder_watcher_ = std::make_unique<PKNFolderWatcher>(
        std::weak_ptr<PKNFolderWatcherDelegate>(std::shared_ptr<PKNFolderWatcherDelegate>(me, this)), path);
  }
  // Thumbnails whose document went; touches thumbnail files only.
  std::thread([path] { FileOpenUtils::shared().deleteOrphanThumbnailFilesForDirectory(path); }).detach();
}

void PKNDocumentsFileListViewController::DidSelectItem(platform::ui::CellListView& list,
                                                       const platform::ui::IndexPath& path) {
  if (!isValidForTableView(path)) return;
  const PKNFileInfoPtr entry = fileInfoForIndexPath(path);
  // In edit mode a folder row is something to pick, not to enter, so it falls through to the base
  // class, which updates the count in the prompt.
  if (!list.editing() && entry && entry->isDirectory()) {
    // A folder's list, made as the root's is, from its own path.
    auto sub = std::make_shared<PKNDocumentsFileListViewController>(PKNFolder::folderWithPath(entry->path()));
    // Handed on at each level, so file operations started in a subfolder reach the same handler as
    // those of the list above.
    sub->on_file_operation = on_file_operation;
    if (auto* tools = dynamic_cast<KNToolsAwareNavigationController*>(navigation_controller()))
      tools->pushViewController(sub, true);
    else if (platform::ui::NavigationController* navigation = navigation_controller())
      navigation->Push(sub, true);
  } else {
    PKNFileListViewController::DidSelectItem(list, path);
  }
  // Outside edit mode the row is only a way in and must not stay highlighted. In edit mode the
  // selected rows are the chosen files and have to remain.
  if (!list.editing()) list.DeselectItem(path);
}

// The dialog gets the files before edit mode ends, since leaving that mode gives up the selection
// they came from.
void PKNDocumentsFileListViewController::moveFiles(const std::vector<PKNFileInfoPtr>& files) {
  auto chooser = std::make_shared<PKNFolderListViewController>(PKNFolderListViewController::rootFolder());
  PKNFolderBrowserViewController::presentBrowserDialogForSelectedFiles(
      files, chooser, [this](const std::shared_ptr<platform::ui::ViewController>& dialog) { presentFromFrontmost(dialog); });
  exitEditMode();
}

// A taken name is reported before anything is made. If the name gets taken between that test and
// mkdir, mkdir fails and the general message below is shown instead. The mode 0777 is narrowed by
// the process's umask.
void PKNDocumentsFileListViewController::addFolderWithName(const std::string& name) {
  const std::string base = folder() && folder()->path() ? *folder()->path() : pods::BBDocumentsDirectoryPath();
  const std::string path = pods::stringByAppendingPathComponent(base, name);
  if (FileOpenUtils::shared().pathExists(path)) {
    // Weak, so the alert's callback does not hold the screen; if the screen has gone by then, the
    // name is not asked for again.
    std::weak_ptr<PKNFileListViewController> weak = self();
    presentValidationError(inputValidationError(KNString::IDS_DUPLICATE_NAME_ALERT_TITLE(),
                                                formatWithTokens(KNString::IDS_DUPLICATE_NAME_ALERT_MESSAGE(), {}, name)),
                           [weak] {
                             if (auto s = weak.lock()) s->presentAddFolderUI();
                           });
    return;
  }
  // The watcher reports the new folder and the list follows.
  if (::mkdir(path.c_str(), 0777) == 0) return trackEvent(KNZFKAnalytics::MY_DOCUMENTS_LOCAL_CREATE_FOLDER());
  // Where it cannot be made (no documents folder, a folder gone or locked) the user reads why.
  std::string why = platform::files::WhyFolderCannotBeMade(base);
  // Without a fallback the sentence below would end in a colon and a full stop with no reason
  // between them.
  if (why.empty()) why = "the system refused it";
  presentValidationError(inputValidationError("The Folder Could Not Be Made",
                                              "\u201c" + name + "\u201d could not be made in \u201c" + base +
                                                  "\u201d: " + why + "."),
                         nullptr);
}

}  // namespace app
