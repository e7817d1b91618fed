// A stand-in for the services manager in outbox tests: it records what the
// outbox hands it and leaves the entries as they are.
#pragma once

#include <string>
#include <vector>

#include "services/workflows/kn_outbox_transfers.h"
#include "services/workflows/kn_services_outbox_queue_file_info.h"

namespace folivo::testing {

class RecordingTransfers : public KNOutboxTransfers {
 public:
  struct Call {
    std::string what;  // "upload", "put", "convert", "finish"
    KNOutboxEntryPtr entry;
    KNOutboxTransfers::Progress progress;
  };
  void uploadFileWithFileInfo(const KNOutboxEntryPtr& entry) override { calls.push_back({"upload", entry, {}}); }
  void putAssetWithFileInfo(const KNOutboxEntryPtr& entry, bool, Progress progress) override {
    calls.push_back({"put", entry, std::move(progress)});
  }
  void startConversionForFileInfo(const KNOutboxEntryPtr& entry) override { calls.push_back({"convert", entry, {}}); }
  void finishInterruptedConversionForFileInfo(const KNOutboxEntryPtr& entry) override {
    calls.push_back({"finish", entry, {}});
  }
  // "upload:a.pdf" for each call, in order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Call& call : calls) out.push_back(call.what + ":" + call.entry->name());
    return out;
  }
  std::vector<Call> calls;
};

}  // namespace folivo::testing
