#include "app/account/pkn_services_outbox_file_list_view_controller.h"

#include <utility>

#include "app/account/outbox_file_entry_cell_view.h"
#include "app/browser/kn_connector_labels.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/strings/kn_string.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/dispatch/executor.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "services/cloud/sv_services.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"
#include "services/workflows/pkn_services_outbox_folder_contents.h"

namespace app {

namespace ui = platform::ui;
using folivo::KNOutboxQueue;
using folivo::KNOutboxTask;
using folivo::KNServicesOutboxQueueManager;
using folivo::KNServicesOutboxQueueManagerConstants;

namespace {

const KNOutboxTask* outboxTaskOf(const PKNFileInfoPtr& entry) { return dynamic_cast<const KNOutboxTask*>(entry.get()); }

}  // namespace

std::shared_ptr<PKNFolder> PKNServicesOutboxFileListViewController::rootFolder() {
  return PKNFolder::folderWithPath(folivo::SVServices::pathToLanthorOutboxFolder());
}

PKNServicesOutboxFileListViewController::PKNServicesOutboxFileListViewController(std::shared_ptr<PKNFolder> folder)
    : PKNFileListViewController(std::move(folder), KNString::IDS_OUTBOX_LABEL()) {}

PKNServicesOutboxFileListViewController::~PKNServicesOutboxFileListViewController() = default;

std::shared_ptr<PKNServicesOutboxFileListViewController> PKNServicesOutboxFileListViewController::make(
    std::shared_ptr<PKNFolder> folder) {
  std::shared_ptr<PKNServicesOutboxFileListViewController> list(new PKNServicesOutboxFileListViewController(std::move(folder)));
  list->registerObservers();
  list->updateUIState();
  return list;
}

void PKNServicesOutboxFileListViewController::registerObservers() {
  auto me = std::static_pointer_cast<PKNServicesOutboxFileListViewController>(shared_from_this());
  auto& center = platform::dispatch::NotificationCenter::Default();
  using Self = PKNServicesOutboxFileListViewController;
  using Note = platform::dispatch::Notification;
  // A change of either queue's list lists it again; any change of a
  // queue or of an entry's state refreshes the buttons and the bar.
  for (const std::string& name : {KNServicesOutboxQueueManagerConstants::notificationOutboxQueueModified(),
                                  KNOutboxQueue::notificationTaskOutboxQueueModified()})
    observers_.push_back(center.AddObserver<Self>(me, name, nullptr, nullptr, [](Self& s, const Note&) { s.reloadFileList(); }));
  for (const std::string& name : {KNServicesOutboxQueueManagerConstants::notificationOutboxFileTransferStatusChanged(),
                                  KNServicesOutboxQueueManagerConstants::notificationOutboxQueueModified(),
                                  KNOutboxQueue::notificationTaskOutboxQueueModified(),
                                  KNOutboxQueue::notificationTaskOutboxStatusChanged()})
    observers_.push_back(center.AddObserver<Self>(me, name, nullptr, nullptr, [](Self& s, const Note&) { s.updateUIState(); }));
  observers_.push_back(center.AddObserver<Self>(me, ui::kDidBecomeActiveNotification, nullptr, nullptr,
                                                [](Self& s, const Note&) { s.applicationDidBecomeActive(); }));
}

void PKNServicesOutboxFileListViewController::applicationDidBecomeActive() {
  if (const auto uploads = KNServicesOutboxQueueManager::shared()) uploads->resetAutoRetryAttemptCount();
  if (const auto tasks = KNOutboxQueue::shared()) tasks->releaseThrottledTasks();
  setWantsPullToRefresh(false);
  retry();
}

std::shared_ptr<PKNFolderContentsProviderBase> PKNServicesOutboxFileListViewController::makeContentsProvider(
    std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) {
  return PKNFolderContentsProviderBase::Make<folivo::PKNServicesOutboxFolderContents>(std::move(folder), std::move(delegate));
}

std::optional<std::string> PKNServicesOutboxFileListViewController::emptyListText() const {
  return stringReplacingLabelForZefira(KNString::IDS_CLOUD_EMPTY_OUTBOX_STR());
}

void PKNServicesOutboxFileListViewController::reloadFileList() {
  if (const auto uploads = KNServicesOutboxQueueManager::shared()) uploads->executePendingQueue();
  if (const auto tasks = KNOutboxQueue::shared()) tasks->executeQueue();
  PKNFileListViewController::reloadFileList();
}

void PKNServicesOutboxFileListViewController::folderContentsProviderContentsAvailable(
    PKNFolderContentsProvider& provider, const std::vector<PKNFileInfoPtr>& contents) {
  PKNFileListViewController::folderContentsProviderContentsAvailable(provider, contents);
  updateUIState();
}

void PKNServicesOutboxFileListViewController::userRefresh() {
  if (const auto tasks = KNOutboxQueue::shared()) tasks->releaseThrottledTasks();
  PKNFileListViewController::userRefresh();
}

void PKNServicesOutboxFileListViewController::ViewDidLoad() {
  PKNFileListViewController::ViewDidLoad();
  tableView().RegisterCell(OutboxFileEntryCellView::kReuseIdentifier, [] { return std::make_shared<OutboxFileEntryCellView>(); });
  tableView().set_accessibility_identifier("OutboxFileListView");
}

// ---- Bar buttons

const std::shared_ptr<ui::Button>& PKNServicesOutboxFileListViewController::clearButton() {
  if (!clear_button_) {
    clear_button_ = std::make_shared<ui::Button>();
    const auto picture = PKNFileInfoUtils::imageNamed("Home_Clear_List");
    if (picture && !picture->empty()) clear_button_->SetImage(picture->WithRenderingMode(ui::ImageRenderingMode::kAlwaysTemplate));
    else clear_button_->SetTitle(KNString::IDS_CLEAR_COMMAND_LABEL());
    clear_button_->set_tint_color(PKNAppDelegateConstants::buttonIconColor());
    clear_button_->set_accessibility_label(KNString::IDS_LT_CLEAR_ACCESSIBILITY_LABEL());
    clear_button_->set_accessibility_identifier("OutboxClearButton");
    std::weak_ptr<PKNServicesOutboxFileListViewController> weak =
        std::static_pointer_cast<PKNServicesOutboxFileListViewController>(shared_from_this());
    clear_button_->AddAction(ui::ControlEvent::kTouchUpInside, [weak](ui::Control&) {
      if (auto s = weak.lock()) s->clear();
    });
  }
  return clear_button_;
}

std::vector<std::shared_ptr<ui::View>> PKNServicesOutboxFileListViewController::compactRightBarItems() {
  auto items = PKNFileListViewController::compactRightBarItems();
  items.insert(items.begin(), clearButton());
  return items;
}

std::vector<std::shared_ptr<ui::View>> PKNServicesOutboxFileListViewController::regularRightBarItems() {
  auto items = PKNFileListViewController::regularRightBarItems();
  items.insert(items.begin(), clearButton());
  return items;
}

void PKNServicesOutboxFileListViewController::clear() {
  if (const auto uploads = KNServicesOutboxQueueManager::shared()) uploads->clearCompletedFilesFromQueue();
  if (const auto tasks = KNOutboxQueue::shared()) tasks->clearCompletedTasks();
}

// ---- State

bool PKNServicesOutboxFileListViewController::hasActiveUploads() {
  for (const Section& section : fileList())
    for (const PKNFileInfoPtr& entry : section) {
      const KNOutboxTask* task = outboxTaskOf(entry);
      if (!task || task->taskCategory() != folivo::KNOutboxTaskConstants::taskCategoryUpload()) continue;
      // Only a transfer that runs: one parked for the network, waiting its
      // turn or interrupted is not being uploaded.
      if (task->taskStatus() == folivo::KNOutboxTaskStatusInProgress) return true;
    }
  return false;
}

void PKNServicesOutboxFileListViewController::updateUIState() {
  const auto uploads = KNServicesOutboxQueueManager::shared();
  const auto tasks = KNOutboxQueue::shared();
  const bool uploads_wait = uploads && uploads->hasPendingFiles() && !uploads->hasInProgressFiles();
  const bool tasks_wait = tasks && tasks->hasPendingFiles() && !tasks->hasInProgressFiles();
  setWantsPullToRefresh(uploads_wait || tasks_wait);
  const bool clearable = (uploads && (uploads->hasCompletedFiles() || uploads->hasPermanentlyFailedFiles())) ||
                         (tasks && (tasks->hasCompletedFiles() || tasks->hasPermanentlyFailedFiles()));
  clearButton()->set_enabled(clearable);
  if (!bottom_status_bar_) bottom_status_bar_ = KNUploadingFilesBottomStatusBar::make();
  bottom_status_bar_->setActiveUploads(hasActiveUploads());
}

// ---- Rows

std::shared_ptr<ui::ListCell> PKNServicesOutboxFileListViewController::CellForItem(ui::CellListView& list,
                                                                                  const ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<OutboxFileEntryCellView>(list.DequeueReusableCell(OutboxFileEntryCellView::kReuseIdentifier, path));
  if (!cell) throw platform::dispatch::InvariantError("an outbox row must be an outbox cell");
  if (isValidForTableView(path)) {
    const PKNFileInfoPtr entry = fileInfoForIndexPath(path);
    if (!outboxTaskOf(entry)) throw platform::dispatch::InvariantError("an outbox row's entry must be an outbox task");
    cell->setFileInfo(entry);
    cell->set_accessibility_identifier(entry->name());
  }
  return cell;
}

void PKNServicesOutboxFileListViewController::DidSelectItem(ui::CellListView& list, const ui::IndexPath& path) {
  if (!isValidForTableView(path)) return;
  PKNFileListViewController::DidSelectItem(list, path);
  list.DeselectItem(path);
}

std::vector<std::shared_ptr<KNFileEditAction>> PKNServicesOutboxFileListViewController::fileEditActionsForRowAtIndexPath(
    const ui::IndexPath& path) {
  if (!isValidForTableView(path)) return {};
  // The action acts on the entry of the row it was made for: a cell taken
  // for another row meanwhile must not turn it on that row's entry.
  const PKNFileInfoPtr entry = fileInfoForIndexPath(path);
  const KNOutboxTask* task = outboxTaskOf(entry);
  if (!task) throw platform::dispatch::InvariantError("an outbox row's entry must be an outbox task");
  if (task->statusInProgress()) return {};
  const bool finished = task->taskStatus() == 3 || task->statusPermanentFailure();
  std::weak_ptr<PKNFileInfo> weak_entry = entry;
  auto handler = [weak_entry] {
    const PKNFileInfoPtr target = weak_entry.lock();
    if (!target) return;
    if (const auto* upload = dynamic_cast<const folivo::KNServicesOutboxQueueFileInfo*>(target.get())) {
      if (const auto uploads = KNServicesOutboxQueueManager::shared()) uploads->dequeueFile(*upload);
    } else if (const auto* queued = dynamic_cast<const folivo::KNOutboxTaskBase*>(target.get())) {
      if (const auto tasks = KNOutboxQueue::shared()) tasks->dequeueTask(*queued);
    }
  };
  return {KNFileEditAction::editActionWithTitle(finished ? KNString::IDS_CLEAR_COMMAND_LABEL() : KNString::IDS_CANCEL_STR(),
                                                true, std::move(handler))};
}

}  // namespace app
