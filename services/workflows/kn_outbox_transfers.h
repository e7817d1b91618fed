// What the upload outbox hands its entries to: the app's services manager
// uploads and converts them and reports back to the outbox.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace folivo {

class KNServicesOutboxQueueFileInfo;
using KNOutboxEntryPtr = std::shared_ptr<KNServicesOutboxQueueFileInfo>;

class KNOutboxTransfers {
 public:
  // This step's bytes, the bytes sent so far, the bytes expected.
  using Progress = std::function<void(std::int64_t, std::int64_t, std::int64_t)>;
  virtual ~KNOutboxTransfers() = default;
  virtual void uploadFileWithFileInfo(const KNOutboxEntryPtr& entry) = 0;
  virtual void putAssetWithFileInfo(const KNOutboxEntryPtr& entry, bool auto_promote, Progress progress) = 0;
  virtual void startConversionForFileInfo(const KNOutboxEntryPtr& entry) = 0;
  virtual void finishInterruptedConversionForFileInfo(const KNOutboxEntryPtr& entry) = 0;
};

}  // namespace folivo
