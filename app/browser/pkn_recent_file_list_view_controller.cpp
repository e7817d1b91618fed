/*
 * Shows the recently opened documents and keeps that list current. The provider reads the records
 * from the recents manager and delivers the entries in the same call, keeping the records so that
 * the screen can look up the date for a row. Notifications for foreground, changed recents and
 * cloud streaming lead to folderContentChanged, which relists and then updates the Clear button.
 * Clearing and removing go to the manager with one shared completion block that shows an error.
 * The callbacks hold the screen weakly, so none of them keeps it alive.
 */
#include "app/browser/pkn_recent_file_list_view_controller.h"

#include <algorithm>
#include <cctype>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/browser/file_entry_cell_view.h"
#include "app/files/kn_recent_files_manager.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/strings/kn_string.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/reachability.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "services/cloud/sv_documents_streaming.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "viewer/ui/kn_ui_utils.h"

namespace app {

namespace bbui = platform::ui;

namespace {

// Takes the name by value because it is lowered in place: "Tax.FORM" becomes "tax.form" and
// matches. The size check comes first, since size() - 5 would wrap around for a shorter name. The
// unsigned char parameter matters as well: std::tolower is undefined for negative values, which
// the bytes of non-ASCII names can be.
bool endsWithForm(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name.size() >= 5 && name.compare(name.size() - 5, 5, ".form") == 0;
}

}  // namespace

// ---- Provider

void PKNRecentFilesContents::generateFileList() {
  std::vector<PKNFileInfoPtr> entries;
  // Emptied on each run, so that entryForFileInfo does not find records of an earlier listing.
  recent_file_entries_.clear();
  for (const auto& record : KNRecentFilesManager::shared().recentFiles()) {
    const PKNFileInfoPtr info = record ? record->fileInfo() : nullptr;
    // A record without file information, or with a form, is left out of both vectors, so the two
    // keep the same length and order.
    if (!info || endsWithForm(info->name())) continue;
    entries.push_back(info);
    // Has to happen before fileListGenerated, because the rows built from that delivery may ask
    // for their records.
    recent_file_entries_.push_back(record);
  }
  fileListGenerated(entries);
}

std::string PKNRecentFilesContents::folderName() const { return KNString::IDS_RECENTS_HEADING_STR(); }

KNRecentFilesEntryPtr PKNRecentFilesContents::entryForFileInfo(const PKNFileInfoPtr& info) const {
  if (!info) return nullptr;
  // Compares by isSameFileAs and not by pointer, so another information object for the same file
  // finds the record too. If two records name one file, the earlier in the list wins.
  for (const auto& record : recent_file_entries_)
    if (record->fileInfo() && info->isSameFileAs(*record->fileInfo())) return record;
  return nullptr;
}

// ---- Screen

std::shared_ptr<PKNFolder> PKNRecentFileListViewController::rootFolder() {
  // The heading text stands in for a path here: the recents come from the manager, and the
  // provider does not read this folder.
  return PKNFolder::folderWithPath(KNString::IDS_RECENTS_HEADING_STR());
}

PKNRecentFileListViewController::PKNRecentFileListViewController(std::shared_ptr<PKNFolder> folder,
                                                                 const KNFileListCollation* collation)
    : PKNFileListViewController(std::move(folder), KNString::IDS_RECENTS_HEADING_STR(), collation) {}

PKNRecentFileListViewController::~PKNRecentFileListViewController() {
  // The token stays 0 until ViewDidLoad registers the observer, so a screen that was never loaded
  // has nothing to remove. The observer has to go here, or it would stay registered after the
  // screen is gone.
  if (reachability_token_) platform::net::Reachability::Shared().RemoveObserver(reachability_token_);
}

std::shared_ptr<PKNFolderContentsProviderBase> PKNRecentFileListViewController::makeContentsProvider(
    std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) {
  return PKNFolderContentsProviderBase::Make<PKNRecentFilesContents>(std::move(folder), std::move(delegate));
}

std::optional<std::string> PKNRecentFileListViewController::emptyListText() const {
  return KNString::IDS_NO_RECENT_FILES_STR();
}

void PKNRecentFileListViewController::ViewDidLoad() {
  PKNFileListViewController::ViewDidLoad();
  // A shared pointer to the screen is needed for registering the observers, which is why this is
  // done here and not in the constructor, where none exists yet.
  auto me = std::static_pointer_cast<PKNRecentFileListViewController>(self());
  auto& center = platform::dispatch::NotificationCenter::Default();
  // One handler serves both the return to the foreground and a change of the recents, since each
  // calls for a full relisting.
  auto relist = [](PKNRecentFileListViewController& screen, const platform::dispatch::Notification&) {
    screen.folderContentChanged();
  };
  recents_observers_.push_back(center.AddObserver<PKNRecentFileListViewController>(
      me, bbui::kWillEnterForegroundNotification, nullptr, nullptr, relist));
  recents_observers_.push_back(center.AddObserver<PKNRecentFileListViewController>(
      me, KNRecentFilesEntryProtocolConstants::notificationRecentsChanged, nullptr, nullptr, relist));
  // Streaming switched on or off lists the cloud's recents or not: relisted
  // once the switch has settled (not while it is changing).
  recents_observers_.push_back(center.AddObserver<PKNRecentFileListViewController>(
      me, folivo::SVDocumentsStreamingConstants::notificationDocumentsStreamingStatusChanged(), nullptr, nullptr,
      [](PKNRecentFileListViewController& screen, const platform::dispatch::Notification& n) {
        // Null when the notification carries no state under that key, and then nothing is
        // relisted.
        const std::int64_t* state = n.Info<std::int64_t>(folivo::SVDocumentsStreamingConstants::kStateKey);
        if (state && (*state == folivo::SVDocumentsStreamingOn || *state == folivo::SVDocumentsStreamingOff))
          screen.folderContentChanged();
      }));
  // The monitor tells on its own thread: the screen hears it on the main loop.
  std::weak_ptr<PKNRecentFileListViewController> weak = me;
  // The monitor's thread copies just the weak pointer. It is locked on the main loop, so the last
  // reference to the screen cannot be dropped on the monitor's thread by this callback.
  reachability_token_ = platform::net::Reachability::Shared().AddObserver([weak](bool reachable) {
    platform::dispatch::MainLoop::Main().Post(
        [weak, reachable] {
          if (auto s = weak.lock()) s->setWantsPullToRefresh(reachable);
        },
        "recents follow the network");
  });
  // Kept as a member so that clear() and the Remove action report in the same way. It is set only
  // here and is empty before the view has loaded.
  lanthor_network_completion_block_ = [weak](const std::optional<platform::Error>& error) {
    if (!error) return;
    const std::string* description = error->UserInfoEntry<std::string>(folivo::utils::kLocalizedDescriptionKey);
    auto s = weak.lock();
    // An error without a description is passed over, as an alert with no text would tell the user
    // nothing.
    if (!description || !s) return;
    auto alert = bbui::AlertController::Make("", *description);
    alert->AddAction({KNString::IDS_OK_STR(), bbui::AlertAction::Style::kCancel, nullptr});
    s->presentFromFrontmost(alert);
  };
}

void PKNRecentFileListViewController::reloadFileList() {
  // Read afresh at each reload, so the setting is right even before the reachability observer has
  // reported for the first time.
  setWantsPullToRefresh(folivo::SVServicesAuthManager::shared().networkReachable());
  PKNFileListViewController::reloadFileList();
}

void PKNRecentFileListViewController::folderContentChanged() {
  reloadFileList();
  // Comes after the reload, so that the button reflects the new listing. The section count is
  // tested first, so that section 0 is not asked for in a table that has none.
  clearButton()->set_enabled(tableView().NumberOfSections() > 0 && tableView().NumberOfItems(0) > 0);
}

void PKNRecentFileListViewController::folderContentsProviderContentsAvailable(PKNFolderContentsProvider& provider,
                                                                             const std::vector<PKNFileInfoPtr>& contents) {
  // A provider of another type could not supply the dates, so it is treated as a programming error
  // and not shown as a list.
  auto* recents = dynamic_cast<PKNRecentFilesContents*>(&provider);
  if (!recents) throw platform::dispatch::InvariantError("the recent files list lists the recents only");
  // Stored before the base class gets the contents, because CellForItem reads the records through
  // this pointer. The screen shares ownership, so they stay available after the delivery.
  recent_files_contents_ = std::static_pointer_cast<PKNRecentFilesContents>(recents->shared_from_this());
  PKNFileListViewController::folderContentsProviderContentsAvailable(provider, contents);
}

const std::shared_ptr<bbui::Button>& PKNRecentFileListViewController::clearButton() {
  // Made on first use and then reused. Both bar layouts and folderContentChanged get the same
  // button, so its enabled state carries over when the layout changes.
  if (!clear_button_) {
    clear_button_ = std::make_shared<bbui::Button>();
    // Falls back to a text title when the image cannot be loaded, so the button does not end up
    // blank. With an image, the template mode lets the tint colour below apply.
    if (auto image = PKNFileInfoUtils::imageNamed("Home_Clear_List"))
      clear_button_->SetImage(image->WithRenderingMode(bbui::ImageRenderingMode::kAlwaysTemplate));
    else
      clear_button_->SetTitle(KNString::IDS_CLEAR_RECENTS_OK_STR());
    clear_button_->set_accessibility_label(KNString::IDS_LN_CLEAR_ACCESSIBILITY_LABEL());
    clear_button_->set_tint_color(PKNAppDelegateConstants::buttonIconColor());
    clear_button_->set_accessibility_identifier("ClearRecentButton");
    std::weak_ptr<PKNRecentFileListViewController> weak = std::static_pointer_cast<PKNRecentFileListViewController>(self());
    // The button is owned by the screen, so a strong pointer in its action would form a cycle and
    // the destructor would not run.
    clear_button_->AddAction(bbui::ControlEvent::kTouchUpInside, [weak](bbui::Control&) {
      if (auto s = weak.lock()) s->clear();
    });
  }
  return clear_button_;
}

std::vector<std::shared_ptr<bbui::View>> PKNRecentFileListViewController::compactRightBarItems() {
  auto items = PKNFileListViewController::compactRightBarItems();
  // Put in front of what the base class supplies, here and in the regular layout, so the button
  // has the same place in both.
  items.insert(items.begin(), clearButton());
  return items;
}

std::vector<std::shared_ptr<bbui::View>> PKNRecentFileListViewController::regularRightBarItems() {
  auto items = PKNFileListViewController::regularRightBarItems();
  items.insert(items.begin(), clearButton());
  return items;
}

void PKNRecentFileListViewController::clear() {
  auto alert = bbui::AlertController::Make(KNString::IDS_CLEAR_RECENTS_MESSAGE_STR(), "");
  std::weak_ptr<PKNRecentFileListViewController> weak = std::static_pointer_cast<PKNRecentFileListViewController>(self());
  alert->AddAction({KNString::IDS_CANCEL_STR(), bbui::AlertAction::Style::kCancel, nullptr});
  alert->AddAction({KNString::IDS_CLEAR_RECENTS_OK_STR(), bbui::AlertAction::Style::kDefault, [weak](const bbui::AlertAction&) {
                      auto s = weak.lock();
                      // The user has confirmed, so the recents are cleared even if the screen has
                      // gone in the meantime. There is then no block to report an error, and null
                      // is passed.
                      KNRecentFilesManager::shared().clearRecentsWithCompletion(
                          s ? s->lanthor_network_completion_block_ : nullptr);
                      // Relists without waiting for the completion block, which only shows errors.
                      if (s) s->folderContentChanged();
                    }});
  alert->set_may_be_dismissed(true);
  presentFromFrontmost(alert);
  // Set after presenting and only when the alert has a view, since there may be none.
  if (alert->view()) alert->view()->set_accessibility_identifier("ClearRecentAlert");
}

std::vector<std::shared_ptr<KNFileEditAction>> PKNRecentFileListViewController::fileEditActionsForRowAtIndexPath(
    const bbui::IndexPath& path) {
  std::weak_ptr<PKNRecentFileListViewController> weak = std::static_pointer_cast<PKNRecentFileListViewController>(self());
  // The action keeps the index path and looks the file up when it runs; if there is no file at
  // that path, nothing is removed. The list is not reloaded here: the observer for changed recents
  // does that.
  return {KNFileEditAction::editActionWithTitle(KNString::IDS_REMOVE_STR(), true, [weak, path] {
    auto s = weak.lock();
    if (!s) return;
    if (const PKNFileInfoPtr file = s->fileInfoForIndexPath(path))
      KNRecentFilesManager::shared().removeFileInfo(file, s->lanthor_network_completion_block_);
  })};
}

std::shared_ptr<bbui::ListCell> PKNRecentFileListViewController::CellForItem(bbui::CellListView& list,
                                                                            const bbui::IndexPath& path) {
  auto cell = PKNFileListViewController::CellForItem(list, path);
  // Checked before the lookup below, so a path outside the list keeps the cell as the base class
  // made it.
  if (!isValidForTableView(path)) return cell;
  if (auto file_cell = std::dynamic_pointer_cast<FileEntryCellView>(cell)) {
    file_cell->setIsRecentFile(true);
    const auto record = recent_files_contents_ ? recent_files_contents_->entryForFileInfo(fileInfoForIndexPath(path)) : nullptr;
    // The override is set in both cases. Passing none when there is no record clears the date that
    // a reused cell may still carry from another row.
    file_cell->setDisplayDateOverride(record ? std::optional<platform::settings::Date>(record->dateAdded()) : std::nullopt);
  }
  return cell;
}

void PKNRecentFileListViewController::DidSelectItem(bbui::CellListView& list, const bbui::IndexPath& path) {
  if (!isValidForTableView(path)) return;
  PKNFileListViewController::DidSelectItem(list, path);
  // While the list is being edited the selection marks the rows the user has picked, so it has to
  // stay. Otherwise the tap opens the entry, and the highlight is taken off again.
  if (!list.editing()) list.DeselectItem(path);
  trackEvent(KNZFKAnalytics::MY_DOCUMENTS_SOURCE_SELECTED_RECENT());
}

}  // namespace app
