/*
 * Drives a stored list of transfers around one method, executePendingQueue, which picks entries by
 * status, marks them and hands them to the weakly held transfers. Results come back through
 * successfulTransferForFile, networkErrorForFile and fileTransferInterruptedForFileInfo, which set
 * the new status, store the list and post a notification. New entries go in at index 0, so the
 * search for the oldest starts at the back. An outbox has to be built through make, because
 * loading needs a shared owner already in place.
 */
#include "services/workflows/kn_services_outbox_queue_manager.h"

#include <mutex>

#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/net_error.h"
#include "platform/ui/application.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/workflows/kn_connector_labels.h"
#include "services/workflows/kn_workflows_log.h"

namespace folivo {

namespace {

std::mutex& OutboxSharedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<KNServicesOutboxQueueManager>& TheSharedOutbox() {
  static std::shared_ptr<KNServicesOutboxQueueManager> outbox;
  return outbox;
}

using OutboxEntryPtr = KNServicesOutboxQueueManager::OutboxEntryPtr;

// Gives null for a null entry and for one of another kind, so callers use it as a filter.
OutboxEntryPtr AsOutboxEntry(const KNServicesQueueManager::EntryPtr& entry) {
  return std::dynamic_pointer_cast<KNServicesOutboxQueueFileInfo>(entry);
}

// What a relaunch makes of an entry stored while it ran.
void Normalise(KNServicesOutboxQueueFileInfo& entry) {
  // The order of the tests matters: a completed conversion may still carry its convertedFilename
  // and must be recognised before that name is looked at. A stored 1 (in progress) becomes 5
  // (interrupted) with a convertedFilename and 0 (pending) without one; an unknown 42 without one
  // also becomes 0.
  const std::int64_t status = entry.fileTransferStatus();
  if (status == KNFileTransferStatusResuming || status == KNFileTransferStatusResumeNetworkFailed) {
    entry.setFileTransferStatus(KNFileTransferStatusInterrupted);
  } else if (status == KNFileTransferStatusCompleted || status == KNFileTransferStatusFailed ||
             status == KNFileTransferStatusInterrupted) {
  } else if (entry.convertedFilename) {
    // Interrupted makes the next run finish the conversion instead of starting it a second time.
    entry.setFileTransferStatus(KNFileTransferStatusInterrupted);
  } else {
    entry.setFileTransferStatus(KNFileTransferStatusPending);
    // Left at 2 from the earlier run, the count would make firstExecutableFileInfo pass the entry
    // over.
    entry.resetRetryAttempts();
  }
}

// True for what the ordinary start must pass over, which takes in interrupted and resuming
// entries: those are handled by the second half of executePendingQueue. Pending, in progress and
// network-failed give false.
bool Finished(std::int64_t status) {
  return status == KNFileTransferStatusCompleted || status == KNFileTransferStatusNone ||
         status == KNFileTransferStatusFailed || status == KNFileTransferStatusInterrupted ||
         status == KNFileTransferStatusResuming || status == KNFileTransferStatusResumeNetworkFailed;
}

}  // namespace

std::shared_ptr<KNServicesOutboxQueueManager> KNServicesOutboxQueueManager::make(Options options) {
  KNServicesOutboxQueueFileInfo::registerKind();
  std::shared_ptr<KNServicesOutboxQueueManager> outbox(new KNServicesOutboxQueueManager(std::move(options)));
  // Runs after the shared_ptr has taken ownership: populateFileInfoArrayFromPrefs calls
  // weak_from_this, which would be empty inside the constructor.
  outbox->setUp();
  // A sign-in gives back the session the parked entries waited for (a
  // lost one fails as a network failure of the services): they go now.
  std::weak_ptr<KNServicesOutboxQueueManager> weak = outbox;
  // The observer holds the outbox weakly, as the outbox itself keeps the observation, and the run
  // is posted to the main loop instead of happening inside the notification.
  outbox->signed_in_ = platform::dispatch::NotificationCenter::Default().AddObserver(
      SVServicesAuthManagerConstants::notificationVDZSignedIn(), nullptr, nullptr, [weak](const auto&) {
        platform::dispatch::MainLoop::Main().Post(
            [weak] {
              if (const auto queue = weak.lock()) queue->executePendingQueue();
            },
            "outbox: signed in");
      });
  return outbox;
}

std::shared_ptr<KNServicesOutboxQueueManager> KNServicesOutboxQueueManager::shared() {
  std::lock_guard<std::mutex> guard(OutboxSharedMutex());
  // The copy is made under the lock, so a caller's outbox stays alive even if setShared replaces
  // it meanwhile.
  return TheSharedOutbox();
}

void KNServicesOutboxQueueManager::setShared(std::shared_ptr<KNServicesOutboxQueueManager> outbox) {
  std::lock_guard<std::mutex> guard(OutboxSharedMutex());
  TheSharedOutbox() = std::move(outbox);
}

KNServicesOutboxQueueManager::KNServicesOutboxQueueManager(Options options) : options_(std::move(options)) {
  // executePendingQueue calls this without a check, and calling an empty std::function throws, so
  // a default is filled in here.
  if (!options_.in_background)
    options_.in_background = [] {
      return platform::ui::Application::Shared().state() == platform::ui::Application::State::kBackground;
    };
}

std::vector<OutboxEntryPtr> KNServicesOutboxQueueManager::entriesFromArchive(std::string_view data,
                                                                            std::size_t* dropped) {
  KNServicesOutboxQueueFileInfo::registerKind();
  std::size_t unread = 0;
  std::vector<OutboxEntryPtr> entries;
  const auto roots = pods::BBKeyedUnarchiver::unarchiveRootObjects(data, &unread);
  if (!roots) {
    if (!data.empty()) KNWorkflowsLog("Outbox: the stored list could not be read; the outbox starts empty");
    // The count is of single elements; a list unreadable as a whole reports 0 and shows up in the
    // log alone.
    if (dropped) *dropped = 0;
    return entries;
  }
  for (const pods::BBCodingPtr& root : *roots) {
    auto entry = std::dynamic_pointer_cast<KNServicesOutboxQueueFileInfo>(root);
    if (!entry) {
      // Adds to what the unarchiver already counted: one unreadable element and one of another
      // kind give 2.
      ++unread;
      KNWorkflowsLog("Outbox: an element of kind " + (root ? root->archiveKind() : std::string("none")) +
                     " was dropped");
      continue;
    }
    Normalise(*entry);
    entries.push_back(std::move(entry));
  }
  if (unread) KNWorkflowsLog("Outbox: " + std::to_string(unread) + " stored entries could not be read");
  if (dropped) *dropped = unread;
  return entries;
}

void KNServicesOutboxQueueManager::populateFileInfoArrayFromPrefs() {
  fileInfoArray_.clear();
  const std::optional<platform::settings::Bytes> stored = kLanthorOutboxList.get();
  if (!stored) return;
  const std::string_view data(reinterpret_cast<const char*>(stored->data()), stored->size());
  for (OutboxEntryPtr& entry : entriesFromArchive(data)) {
    // Entries point back at the queue weakly, so the two do not keep each other alive.
    entry->setQueue(weak_from_this());
    fileInfoArray_.push_back(std::move(entry));
  }
}

std::string KNServicesOutboxQueueManager::archivedList() const {
  std::vector<std::shared_ptr<const pods::BBCoding>> roots(fileInfoArray_.begin(), fileInfoArray_.end());
  return pods::BBKeyedArchiver::archivedDataWithRootObjects(roots);
}

// Writes the whole list without telling observers; commit adds the notification, and posts it
// after the write so that an observer finds the new list already stored.
void KNServicesOutboxQueueManager::store() {
  const std::string archive = archivedList();
  kLanthorOutboxList.set(platform::settings::Bytes(archive.begin(), archive.end()));
}

void KNServicesOutboxQueueManager::commit() {
  store();
  platform::dispatch::NotificationCenter::Default().Post(
      KNServicesOutboxQueueManagerConstants::notificationOutboxQueueModified());
}

void KNServicesOutboxQueueManager::postStatusChanged() {
  platform::dispatch::NotificationCenter::Default().Post(
      KNServicesOutboxQueueManagerConstants::notificationOutboxFileTransferStatusChanged());
}

void KNServicesOutboxQueueManager::queueFile(EntryPtr entry) {
  const OutboxEntryPtr queued = AsOutboxEntry(entry);
  if (!queued) {
    KNWorkflowsLog("Outbox: an entry of another queue was refused");
    return;
  }
  // The search starts at the newest. With one copy running and a second waiting, a third meets the
  // waiting one first and replaces it, while the running one stays.
  auto equal = std::find_if(fileInfoArray_.begin(), fileInfoArray_.end(),
                            [&](const EntryPtr& other) { return queued->isSameDocument(*other); });
  // A running transfer of the same document is left to finish; the new one
  // runs after it.
  if (equal != fileInfoArray_.end() && !inProgressTransfer((*equal)->fileTransferStatus()))
    fileInfoArray_.erase(equal);
  insertObjectInFileInfoArray(std::move(entry), 0);
  executePendingQueue();
}

OutboxEntryPtr KNServicesOutboxQueueManager::firstExecutableFileInfo() const {
  for (auto it = fileInfoArray_.rbegin(); it != fileInfoArray_.rend(); ++it) {
    // The limit is exclusive: with maxRetryAttempts at 2, a count of 1 may still start and a count
    // of 2 may not.
    if (Finished((*it)->fileTransferStatus()) || (*it)->autoRetryAttempts() >= maxRetryAttempts()) continue;
    if (OutboxEntryPtr entry = AsOutboxEntry(*it)) return entry;
  }
  return nullptr;
}

void KNServicesOutboxQueueManager::executePendingQueue() {
  // Returns before anything else, so in the background no entry is resumed and no follow-up is set
  // either.
  if (options_.in_background()) return;
  std::shared_ptr<KNOutboxTransfers> transfers = transfers_.lock();
  if (OutboxEntryPtr next = firstExecutableFileInfo();
      next && next->fileTransferStatus() != KNFileTransferStatusInProgress && transfers) {
    switch (next->fileTransferType()) {
      case KNFileTransferTypeExport:
      case KNFileTransferTypeCreate:
        // Marked before the hand-over, so a result reported from inside the call already finds the
        // entry in progress and its attempt counted.
        setFileInfoInProgress(next);
        transfers->startConversionForFileInfo(next);
        break;
      case KNFileTransferTypeUpload:
        setFileInfoInProgress(next);
        transfers->uploadFileWithFileInfo(next);
        break;
      case KNFileTransferTypeUpdate: {
        setFileInfoInProgress(next);
        std::weak_ptr<KNServicesOutboxQueueFileInfo> weak = next;
        transfers->putAssetWithFileInfo(next, true, [weak](std::int64_t, std::int64_t sent, std::int64_t expected) {
          // The entry may be gone by the time progress arrives, and an expected size of 0 would
          // divide by zero. 25 of 100 gives the fraction 0.25.
          if (auto entry = weak.lock(); entry && expected > 0) {
            entry->setFileTransferProgressFractionCompleted(static_cast<double>(sent) / static_cast<double>(expected));
            entry->transferProgress->setTotalUnitCount(expected);
            entry->transferProgress->setCompletedUnitCount(sent);
          }
        });
        break;
      }
      default: break;
    }
  }
  // Collected first, because resuming an entry may change fileInfoArray_ while it is being walked.
  // Attempts are not looked at here, so an interrupted entry with 2 of them is still resumed.
  std::vector<OutboxEntryPtr> interrupted;
  for (const EntryPtr& entry : fileInfoArray_)
    if (entry->fileTransferStatus() == KNFileTransferStatusInterrupted ||
        entry->fileTransferStatus() == KNFileTransferStatusResumeNetworkFailed)
      if (OutboxEntryPtr outbox_entry = AsOutboxEntry(entry)) interrupted.push_back(std::move(outbox_entry));
  for (const OutboxEntryPtr& entry : interrupted) {
    // Set before the call so that a nested run does not collect the entry again. If the app ends
    // now, Normalise turns the stored state back into interrupted.
    entry->setFileTransferStatus(KNFileTransferStatusResuming);
    commit();
    if (transfers) transfers->finishInterruptedConversionForFileInfo(entry);
  }
  if (!interrupted.empty()) scheduleFollowUp();
}

void KNServicesOutboxQueueManager::scheduleFollowUp() {
  // One follow-up at a time: every run while one waits would otherwise
  // add a chain of its own.
  if (follow_up_) return;
  std::weak_ptr<KNServicesQueueManager> weak = weak_from_this();
  follow_up_ = platform::dispatch::MainLoop::Main().PostAfter(
      KNServicesOutboxQueueManagerConstants::timeoutTestInterval,
      [weak] {
        auto queue = std::static_pointer_cast<KNServicesOutboxQueueManager>(weak.lock());
        if (!queue) return;
        // Cleared before the run, or scheduleFollowUp inside it would see a follow-up still
        // waiting and the chain would end here.
        queue->follow_up_ = 0;
        queue->executePendingQueue();
      },
      "outbox follow-up");
}

void KNServicesOutboxQueueManager::setFileInfoInProgress(const EntryPtr& entry) {
  KNServicesQueueManager::setFileInfoInProgress(entry);
  postStatusChanged();
}

void KNServicesOutboxQueueManager::successfulTransferForFile(const EntryPtr& entry) {
  if (!entry) return;
  // Set before the run below, which then passes over this entry and reaches the next.
  entry->setFileTransferStatus(KNFileTransferStatusCompleted);
  postStatusChanged();
  commit();
  // The next one waiting (parked while offline, or queued behind this one)
  // goes at once.
  executePendingQueue();
}

void KNServicesOutboxQueueManager::fileTransferInterruptedForFileInfo(const EntryPtr& entry) {
  if (!entry) return;
  entry->setFileTransferStatus(KNFileTransferStatusInterrupted);
  postStatusChanged();
  store();
}

void KNServicesOutboxQueueManager::networkErrorForFile(const EntryPtr& base_entry, const platform::Error& error) {
  OutboxEntryPtr entry = AsOutboxEntry(base_entry);
  if (!entry) return;
  // A resumed conversion keeps its convertedFilename, so the next run can finish it. Other
  // transfers drop it and start over; otherwise Normalise would take the parked entry for an open
  // conversion after a relaunch.
  if (entry->fileTransferStatus() == KNFileTransferStatusResuming) {
    entry->setFileTransferStatus(KNFileTransferStatusResumeNetworkFailed);
  } else {
    entry->convertedFilename.reset();
    entry->timestamp.reset();
    entry->setFileTransferStatus(KNFileTransferStatusNetworkFailed);
  }
  switch (entry->fileTransferType()) {
    case KNFileTransferTypeUpload:
    case KNFileTransferTypeUpdate:
      // Both domain and code must match to count as a timeout. Conversions do not make this
      // distinction: an export that times out gets the same offline text as one without a network.
      entry->fileTransferErrorReason =
          error.domain() == platform::net::kNetErrorDomain && error.code() == platform::net::kNetTimedOut
              ? app::KNString::IDS_CLOUD_UPLOAD_TIMEOUT()
              : KNInstalledConnectorLabels().stringReplacingLabelForConnector(app::KNString::IDS_CLOUD_OFFLINE(),
                                                                              entry->serviceConnector());
      break;
    case KNFileTransferTypeExport: entry->fileTransferErrorReason = app::KNString::IDS_EXPORT_SERVICE_OFFLINE(); break;
    case KNFileTransferTypeCreate: entry->fileTransferErrorReason = app::KNString::IDS_CREATE_SERVICE_OFFLINE(); break;
    default: break;
  }
  // Being offline uses up no attempts: an entry that failed on its second try goes back to 0 and
  // can start again.
  entry->resetRetryAttempts();
  // Stored with its reason, so the outbox screen shows it after a relaunch.
  store();
  postStatusChanged();
  // A service out of reach while the computer's network stays up (or
  // comes back unseen) sends no network notice: the parked entry is tried
  // again after a while, one follow-up at a time.
  scheduleFollowUp();
}

}  // namespace folivo
