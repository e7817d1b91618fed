// The list of one folder of the cloud store or of one of its connectors:
// the folder's contents from its cache, then from the service, fetched
// again each time the screen shows, when the app comes back and on pull
// to refresh, one request at a time. A failed listing of the service
// empties the list without the empty-folder text (a lost connection keeps
// the rows); a sign-out puts a fresh list of the store's root in place of
// the whole stack. The server operations (delete, rename, add folder,
// move) run one item at a time under the screen's progress display
// (pkn_lanthor_file_list_operations.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/browser/pkn_file_list_view_controller.h"
#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "platform/ui/alert_controller.h"
#include "services/workflows/pkn_modal_progress_hud.h"
#include "platform/dispatch/observation.h"
#include "platform/settings/value.h"

namespace app {

class PKNFolderBrowserViewController;

class PKNLanthorFileListViewController : public PKNFileListViewController {
 public:
  // The store's own top folder, under the store's label.
  static std::shared_ptr<PKNFolder> rootFolder();
  // A connector's top folder (the store's for "native").
  static std::shared_ptr<PKNFolder> rootFolderForConnectorInfo(const platform::settings::Dictionary& connector_info);
  static std::shared_ptr<PKNLanthorFileListViewController> make(std::shared_ptr<PKNFolder> folder);
  explicit PKNLanthorFileListViewController(std::shared_ptr<PKNFolder> folder);
  ~PKNLanthorFileListViewController() override;

  const std::string& connectorName() const { return connector_name_; }
  bool loadRequestQueued() const { return load_request_queued_; }
  bool suppressEmptyListText = false;

  // ---- Hooks
  std::shared_ptr<PKNFolderContentsProviderBase> makeContentsProvider(
      std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) override;
  bool wantsIndex() const override { return true; }
  bool wantsSearch() const override { return true; }
  bool wantsEditMode() const override { return true; }
  bool canDuplicateFiles() const override { return false; }
  bool canRenameFile() const override { return true; }
  bool canDeleteFiles() const override { return true; }
  bool canPerformServicesOnFiles() const override { return false; }
  std::optional<std::string> emptyListText() const override;
  // A connector's folder that lists nothing offers neither Create folder
  // nor Select Files: there is nothing in it to select, and it is not one
  // of the store's own folders to add to.
  std::vector<std::shared_ptr<platform::ui::View>> compactRightBarItems() override;
  std::vector<std::shared_ptr<platform::ui::View>> regularRightBarItems() override;

  // ---- Loading
  void reloadFileList() override;
  void userRefresh() override { reloadFileList(); }
  void folderContentsProviderContentsAvailable(PKNFolderContentsProvider& provider,
                                               const std::vector<PKNFileInfoPtr>& contents) override;
  void folderContentsProviderFailedToLoad(PKNFolderContentsProvider& provider, const platform::Error& error) override;
  // Pull to refresh while the service can be reached and the list is not
  // being edited.
  void ViewWillAppear(bool animated) override;
  void enterEditMode() override;
  void exitEditMode() override;
  bool networkReachable() const;
  // A finished listing of this screen's folder (with rows or without).
  void folderListGenerated(const std::string& folder_id);
  void signOut();

  // ---- The progress display every server operation shows
  const std::shared_ptr<folivo::PKNModalProgressHUD>& hud() const { return hud_; }
  bool editingRequestQueued() const { return editing_request_queued_; }
  void showHUDWithText(const std::string& text);
  // A tap at that point of the display's parent: inside the panel it
  // stops the operation after the step under way and lists again.
  void hudWasCanceledAt(platform::ui::Point location);
  void hideHud();
  // The operation is over: list again (the display goes with the answer).
  void editCompleted();
  bool taskInProgress() const { return hud_ && hud_->taskInProgress; }

  // ---- Server operations
  // Deletes the items one after another; an item that may not be deleted
  // is skipped and named in one message at the end.
  void deleteFiles(const std::vector<PKNFileInfoPtr>& files) override;
  void renameFile(const PKNFileInfoPtr& file, const std::string& new_name, std::function<void()> completion) override;
  void addFolderWithName(const std::string& name) override;
  void addFolderFailed(const std::string& name, const platform::Error& error);
  // Offline: an alert, and edit mode stays.
  void moveFiles(const std::vector<PKNFileInfoPtr>& files) override;
  // The destination the folder chooser picked.
  void moveSelectedFilesToFolderWithAssetID(const std::vector<PKNFileInfoPtr>& files, const std::string& folder_id);
  // ---- Conversions, mail and print (pkn_lanthor_file_list_services.cpp)
  // Each reads the file's local copy: the current one at once, else one
  // downloaded first under the progress display (a tap on it cancels the
  // download and the action); offline with no current copy, the offline
  // toast and nothing sent.
  void exportFile(const PKNFileInfoPtr& file) override;
  void convertFile(const PKNFileInfoPtr& file) override;
  void mailFile(const PKNFileInfoPtr& file) override;
  void printFile(const PKNFileInfoPtr& file) override;
  // A download for one of them is under way.
  bool loadingLocalCopy() const { return cancel_load_ != nullptr; }

  // Where the operations' alerts go (null: over the front-most screen).
  std::function<void(const std::shared_ptr<platform::ui::AlertController>&)> present_alert;
  // Whether the service can be reached (null: the services' own answer).
  std::function<bool()> network_reachable;
  // Where the move dialog goes (null: over the front-most screen).
  std::function<void(const std::shared_ptr<platform::ui::ViewController>&)> present_move_dialog;

 private:
  void observe();
  bool offersItsTools() const;
  struct Chain;
  void deleteFirstFile(const std::shared_ptr<Chain>& chain);
  void checkForCompletionOfDelete(const std::shared_ptr<Chain>& chain);
  void deleteFailed(const std::shared_ptr<Chain>& chain, const platform::Error& error);
  void moveFirstFile(const std::shared_ptr<Chain>& chain);
  void checkForCompletionOfMove(const std::shared_ptr<Chain>& chain);
  void moveFailed(const std::shared_ptr<Chain>& chain, const platform::Error& error);
  // Ends the chain once: clears the operation and, unless told, lists again.
  void finish(Chain& chain, bool relist = true);
  // The chain's alert: OK for one item, Cancel and Continue for more.
  void presentChainAlert(const std::shared_ptr<Chain>& chain, const std::string& message);
  void presentAlert(const std::string& message, std::function<void()> ok = nullptr);
  void presentAlertController(const std::shared_ptr<platform::ui::AlertController>& alert);
  // Runs the action with the file's local copy once it is there.
  void withLocalCopy(const PKNFileInfoPtr& file, std::function<void(const PKNFileInfoPtr& copy)> action);

  std::string connector_name_;
  bool has_rows_ = false;
  bool load_request_queued_ = false;
  bool editing_request_queued_ = false;
  std::shared_ptr<folivo::PKNModalProgressHUD> hud_;
  std::weak_ptr<PKNFolderBrowserViewController> move_dialog_;
  std::optional<platform::dispatch::Observation> listed_, signed_out_, foreground_, converted_;
  int reachability_token_ = 0;
  // What cancels the download under way, if any.
  std::shared_ptr<std::function<void()>> cancel_load_;
};

}  // namespace app
