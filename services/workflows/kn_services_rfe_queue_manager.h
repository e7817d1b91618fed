// The documents-streaming queue: persistent metadata updates of cloud
// assets (transfer type 5), stored in the viewer's preference
// "lanthorRFEQueueList". It runs its oldest waiting entry through the
// updater it is given; nothing queues into it yet.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "services/workflows/kn_services_queue_manager.h"

namespace folivo {

class KNServicesRFEQueueFileInfo : public KNServicesQueueFileInfo {
 public:
  static constexpr const char* kKind = "KNServicesRFEQueueFileInfo";
  static void registerKind();

  KNServicesRFEQueueFileInfo() = default;
  KNServicesRFEQueueFileInfo(const std::string& path, const std::string& asset_id,
                             const std::optional<std::string>& source);

  void saveFailedWithError(const platform::Error& error) override;
  void uploadFailedWithError(const platform::Error& error) override { saveFailedWithError(error); }

  std::string archiveKind() const override { return kKind; }
  std::shared_ptr<app::PKNFileInfo> copy() const override;
};

class KNServicesRFEQueueManager : public KNServicesQueueManager {
 public:
  // Runs one update; done with none on success, else the error.
  using Updater = std::function<void(const EntryPtr& entry, std::function<void(const std::optional<platform::Error>&)> done)>;
  struct Options {
    Updater updater;  // none: entries wait
    std::function<bool()> in_background;
  };

  static std::shared_ptr<KNServicesRFEQueueManager> make(Options options = {});

  void commit() override;
  std::uint64_t maxRetryAttempts() const override { return 2; }
  void networkErrorForFile(const EntryPtr& entry, const platform::Error& error) override;
  void fileTransferInterruptedForFileInfo(const EntryPtr& entry) override;
  void executePendingQueue() override;
  void queueFile(EntryPtr entry) override;

 protected:
  explicit KNServicesRFEQueueManager(Options options);
  void populateFileInfoArrayFromPrefs() override;

 private:
  Options options_;
};

}  // namespace folivo
