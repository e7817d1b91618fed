/*
 * Keeps a list of metadata updates in a preference and hands them one at a time to the updater
 * given in the options. The entry kind must be registered before the list is decoded, and make()
 * sees to that order. Network errors and interruptions change an entry's status and then store the
 * whole list again. The updater's answer returns through a callback into the base queue's success
 * or failure path.
 */
#include "services/workflows/kn_services_rfe_queue_manager.h"

#include <mutex>

#include "platform/ui/application.h"
#include "services/workflows/kn_workflows_log.h"
#include "viewer/core/kn_prefs.h"

namespace folivo {

// However many queues are made, the body runs once. An entry that fails to decode is logged and
// answered with null, so a half-filled one is not handed on.
void KNServicesRFEQueueFileInfo::registerKind() {
  static std::once_flag once;
  std::call_once(once, [] {
    SVRegisterServicesArchiveKinds();
    pods::BBArchiveKinds::shared().registerKind(kKind, [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr {
      auto entry = std::make_shared<KNServicesRFEQueueFileInfo>();
      std::string why;
      if (!entry->decodeQueueFields(coder, &why)) {
        KNWorkflowsLog("Streaming queue: an entry was dropped: " + why);
        return nullptr;
      }
      return entry;
    });
  });
}

KNServicesRFEQueueFileInfo::KNServicesRFEQueueFileInfo(const std::string& path, const std::string& asset_id,
                                                       const std::optional<std::string>& source)
    : KNServicesQueueFileInfo(path, asset_id, KNFileTransferTypeUpdateMetadata, -1, std::nullopt, false, source) {}

// The queue is reached through the entry's own link; when that gives null, the error goes no
// further. The cast needs the entry to be owned by a shared_ptr.
void KNServicesRFEQueueFileInfo::saveFailedWithError(const platform::Error& error) {
  auto self = std::static_pointer_cast<KNServicesRFEQueueFileInfo>(shared_from_this());
  if (auto queue = this->queue()) queue->transferFailedForFile(self, error);
}

std::shared_ptr<app::PKNFileInfo> KNServicesRFEQueueFileInfo::copy() const {
  auto other = std::make_shared<KNServicesRFEQueueFileInfo>();
  copyQueueFieldsTo(*other);
  return other;
}

std::shared_ptr<KNServicesRFEQueueManager> KNServicesRFEQueueManager::make(Options options) {
  KNServicesRFEQueueFileInfo::registerKind();
  // The shared_ptr must own the queue before setUp(): weak_from_this(), which loaded entries are
  // linked with, is empty inside a constructor.
  std::shared_ptr<KNServicesRFEQueueManager> queue(new KNServicesRFEQueueManager(std::move(options)));
  queue->setUp();
  return queue;
}

KNServicesRFEQueueManager::KNServicesRFEQueueManager(Options options) : options_(std::move(options)) {
  // Filled in here so that executePendingQueue() can call it unchecked; calling an empty
  // std::function throws.
  if (!options_.in_background)
    options_.in_background = [] {
      return platform::ui::Application::Shared().state() == platform::ui::Application::State::kBackground;
    };
}

void KNServicesRFEQueueManager::populateFileInfoArrayFromPrefs() {
  fileInfoArray_.clear();
  const auto stored = KNPrefs::shared().get_lanthorRFEQueueList();
  if (!stored) return;
  std::size_t dropped = 0;
  const auto roots = pods::BBKeyedUnarchiver::unarchiveRootObjects(
      std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()), &dropped);
  if (!roots) {
    KNWorkflowsLog("Streaming queue: the stored list could not be read; it starts empty");
    return;
  }
  for (const auto& root : *roots) {
    auto entry = std::dynamic_pointer_cast<KNServicesRFEQueueFileInfo>(root);
    // Null roots and entries of another kind fail the cast and add to the unarchiver's own count.
    if (!entry) {
      ++dropped;
      continue;
    }
    // Stored while it ran: it waits again.
    if (inProgressTransfer(entry->fileTransferStatus())) entry->setFileTransferStatus(KNFileTransferStatusPending);
    entry->setQueue(weak_from_this());
    fileInfoArray_.push_back(std::move(entry));
  }
  if (dropped) KNWorkflowsLog("Streaming queue: " + std::to_string(dropped) + " stored entries could not be read");
}

void KNServicesRFEQueueManager::commit() {
  std::vector<std::shared_ptr<const pods::BBCoding>> roots(fileInfoArray_.begin(), fileInfoArray_.end());
  const std::string archive = pods::BBKeyedArchiver::archivedDataWithRootObjects(roots);
  KNPrefs::shared().set_lanthorRFEQueueList(platform::settings::Bytes(archive.begin(), archive.end()));
}

// Other kinds are turned away before they enter the list, since populateFileInfoArrayFromPrefs()
// would drop them at the next load.
void KNServicesRFEQueueManager::queueFile(EntryPtr entry) {
  if (!std::dynamic_pointer_cast<KNServicesRFEQueueFileInfo>(entry)) {
    KNWorkflowsLog("Streaming queue: an entry of another queue was refused");
    return;
  }
  KNServicesQueueManager::queueFile(std::move(entry));
}

// The entry stays listed, and executePendingQueue() accepts this status just like pending.
void KNServicesRFEQueueManager::networkErrorForFile(const EntryPtr& entry, const platform::Error&) {
  entry->setFileTransferStatus(KNFileTransferStatusNetworkFailed);
  commit();
}

void KNServicesRFEQueueManager::fileTransferInterruptedForFileInfo(const EntryPtr& entry) {
  // A metadata update has nothing to finish: it is sent again.
  entry->setFileTransferStatus(KNFileTransferStatusPending);
  commit();
}

void KNServicesRFEQueueManager::executePendingQueue() {
  if (!options_.updater || options_.in_background()) return;
  if (hasInProgressFiles()) return;
  for (auto it = fileInfoArray_.rbegin(); it != fileInfoArray_.rend(); ++it) {
    const EntryPtr entry = *it;
    const std::int64_t status = entry->fileTransferStatus();
    // With the limit of 2, an entry with 0 or 1 attempts counted may run; one with 2 is passed
    // over.
    if (entry->fileTransferType() != KNFileTransferTypeUpdateMetadata ||
        (status != KNFileTransferStatusPending && status != KNFileTransferStatusNetworkFailed) ||
        entry->autoRetryAttempts() >= maxRetryAttempts())
      continue;
    // Marked before the updater is called, because the updater may answer at once.
    setFileInfoInProgress(entry);
    // Held weakly, so a slow update doesn't keep a discarded queue alive; the entry is held
    // strongly until the answer.
    std::weak_ptr<KNServicesQueueManager> weak = weak_from_this();
    options_.updater(entry, [weak, entry](const std::optional<platform::Error>& error) {
      auto queue = weak.lock();
      if (!queue) return;
      if (error)
        queue->transferFailedForFile(entry, *error);
      else
        queue->successfulTransferForFile(entry);
    });
    return;
  }
}

}  // namespace folivo
