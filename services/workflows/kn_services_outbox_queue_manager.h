// The upload outbox: the persistent queue of the user's cloud transfers
// (new assets, new versions, export and create conversions), stored in the
// preference "lanthorOutboxList". It runs one transfer at a time, oldest
// first, at most twice automatically, hands each to the services manager
// (KNOutboxTransfers), finishes conversions an earlier run left open,
// turns network failures into texts for the outbox screen, and posts its
// two notifications on every change. An entry parked as offline goes up
// when the network returns, when the user signs in again, at the next
// launch, after the transfer before it succeeds, and else is tried again
// every timeoutTestInterval seconds. Only a sign-out
// empties it: a launch before the keyring answers keeps what was stored.
// Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "pods/building-blocks/prefs.h"
#include "services/workflows/kn_outbox_transfers.h"
#include "services/workflows/kn_services_outbox_queue_file_info.h"
#include "services/workflows/kn_services_queue_manager.h"

namespace folivo {

struct KNServicesOutboxQueueManagerConstants {
  static std::string notificationOutboxQueueModified() {
    return "KNServicesOutboxQueueManagerConstants.notificationOutboxQueueModified";
  }
  static std::string notificationOutboxFileTransferStatusChanged() {
    return "KNServicesOutboxQueueManagerConstants.notificationOutboxFileTransferStatusChanged";
  }
  static constexpr double timeoutTestInterval = 60.0;
};

// The stored outbox (a keyed archive of the entries).
inline const pods::BBPref<pods::PrefKind::kData> kLanthorOutboxList{"lanthorOutboxList"};

class KNServicesOutboxQueueManager : public KNServicesQueueManager {
 public:
  struct Options {
    // Whether the app is in the background (then nothing starts); empty:
    // the application's state.
    std::function<bool()> in_background;
  };
  using OutboxEntryPtr = std::shared_ptr<KNServicesOutboxQueueFileInfo>;

  // A loaded outbox that follows the network.
  static std::shared_ptr<KNServicesOutboxQueueManager> make(Options options = {});
  // The app's outbox (installed at start; none before).
  static std::shared_ptr<KNServicesOutboxQueueManager> shared();
  static void setShared(std::shared_ptr<KNServicesOutboxQueueManager> outbox);

  // Where transfers go (the services manager), held weakly.
  void setTransfers(std::weak_ptr<KNOutboxTransfers> transfers) { transfers_ = std::move(transfers); }

  // ---- The hooks of the base
  void commit() override;
  std::uint64_t maxRetryAttempts() const override { return 2; }
  void networkErrorForFile(const EntryPtr& entry, const platform::Error& error) override;
  void fileTransferInterruptedForFileInfo(const EntryPtr& entry) override;
  void executePendingQueue() override;

  void queueFile(EntryPtr entry) override;
  void setFileInfoInProgress(const EntryPtr& entry) override;
  void successfulTransferForFile(const EntryPtr& entry) override;

  // The next entry to start: the oldest not finished, not interrupted and
  // with attempts left (a running one holds back those after it).
  OutboxEntryPtr firstExecutableFileInfo() const;
  // Whether a follow-up run is waiting.
  bool followUpPending() const { return follow_up_ != 0; }

  // The stored list's archive (what commit writes).
  std::string archivedList() const;
  // The entries a stored archive holds, normalised as after a relaunch;
  // the number dropped (unreadable, or not outbox entries) in *dropped.
  static std::vector<OutboxEntryPtr> entriesFromArchive(std::string_view data, std::size_t* dropped = nullptr);

 protected:
  explicit KNServicesOutboxQueueManager(Options options);
  void populateFileInfoArrayFromPrefs() override;

 private:
  void store();
  void postStatusChanged();
  void scheduleFollowUp();

  Options options_;
  std::weak_ptr<KNOutboxTransfers> transfers_;
  platform::dispatch::MainLoop::TaskId follow_up_ = 0;
  std::optional<platform::dispatch::Observation> signed_in_;
};

}  // namespace folivo
