// For tests of screens and files that report what the user did: the app's
// analytics object made over a recording client, with the user's consent,
// for the life of this object (the settings then in use keep the consent
// they had before); events() answers the names sent, in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/analytics/kn_zfk_analytics.h"
#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/zfk_analytics.h"

namespace app::testing {

class RecordedAnalytics {
 public:
  RecordedAnalytics() {
    KNZFKAnalytics::ResetSharedForTesting();
    KNZFKAnalytics::SetCohortDraw([] { return 1; });
    consented_before_ = pods::userOptInStatus.get();
    pods::userOptInStatus.set(true);
    analytics_ = KNZFKAnalytics::Make(client_);
    client_->clear();
  }
  ~RecordedAnalytics() {
    KNZFKAnalytics::ResetSharedForTesting();
    KNZFKAnalytics::SetCohortDraw(nullptr);
    pods::userOptInStatus.set(consented_before_);
  }
  RecordedAnalytics(const RecordedAnalytics&) = delete;
  RecordedAnalytics& operator=(const RecordedAnalytics&) = delete;

  std::vector<std::string> events() const { return client_->names("trackAction"); }
  void clear() { client_->clear(); }

 private:
  std::shared_ptr<pods::RecordingAnalyticsClient> client_ = std::make_shared<pods::RecordingAnalyticsClient>();
  bool consented_before_ = false;
  std::shared_ptr<KNZFKAnalytics> analytics_;
};

}  // namespace app::testing
