// What the services manager hands to the conversion workflow and the
// documents-streaming preferences (the workflow is KNDRVServicesManager),
// and a recording stand-in for tests that keeps what it was asked and
// starts nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "services/workflows/kn_outbox_transfers.h"

namespace folivo {

class KNConversionServices {
 public:
  virtual ~KNConversionServices() = default;
  virtual void startConversionForFileInfo(const KNOutboxEntryPtr& entry) = 0;
  virtual void finishInterruptedConversionForFileInfo(const KNOutboxEntryPtr& entry) = 0;
  // The user's documents-streaming preferences.
  virtual void fetchUsersRFEPrefs(std::function<void()> success, std::function<void(const platform::Error&)> failure) = 0;
  virtual void signOut() {}
};

class KNRecordingConversionServices : public KNConversionServices {
 public:
  void startConversionForFileInfo(const KNOutboxEntryPtr& entry) override { started.push_back(entry); }
  void finishInterruptedConversionForFileInfo(const KNOutboxEntryPtr& entry) override { finished.push_back(entry); }
  // Nothing to fetch yet: answers at once.
  void fetchUsersRFEPrefs(std::function<void()> success, std::function<void(const platform::Error&)>) override {
    ++fetches;
    if (success) success();
  }
  void signOut() override { ++sign_outs; }

  std::vector<KNOutboxEntryPtr> started, finished;
  int fetches = 0, sign_outs = 0;
};

}  // namespace folivo
