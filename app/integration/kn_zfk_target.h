// The app's remote feature switches: each a named targeting request whose
// answer "enable" turns the switch on for good. The switches live in the
// preference "featureSwitches" (name to boolean), so the app decides from
// the stored value at once; the launch asks for fresh answers in the
// background, and an answer, whatever thread it comes on, is stored on
// the main loop. A switch once on is never asked again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/integration/kn_targeting_service.h"
#include "platform/settings/value.h"
#include "pods/building-blocks/prefs.h"

namespace app {

extern const pods::BBPref<pods::PrefKind::kDictionary> featureSwitches;

class KNZFKTarget : public std::enable_shared_from_this<KNZFKTarget> {
 public:
  // The one instance, over the standard targeting service.
  static std::shared_ptr<KNZFKTarget> shared();
  // A new instance over the service (tests).
  static std::shared_ptr<KNZFKTarget> make(std::shared_ptr<KNTargetingService> service);

  // The class's name followed by the switch's word: the request's name on
  // the targeting service and the key in the preference.
  static std::string SCAN_APP_INTEGRATION_FEATURE() { return "KNZFKTargetSCAN_APP_INTEGRATION_FEATURE"; }
  static std::string TARGET_CONTENT_ENABLE() { return "enable"; }
  static std::string TARGET_CONTENT_DISABLE() { return "disable"; }
  static std::vector<std::string> features() { return {SCAN_APP_INTEGRATION_FEATURE()}; }

  // Every known switch without an entry is stored off; entries stay.
  void initFeatureSwitches();
  // Once a launch: asks again for every stored switch that is off.
  void updateFeatureSwitchesOnAppLaunch();
  bool featureEnabled(const std::string& name) const;
  bool scanAppIntegrationFeatureEnabled() const { return featureEnabled(SCAN_APP_INTEGRATION_FEATURE()); }

  // Whether the scan-app switch was settled in this run (on at launch, or
  // answered), so its value can be trusted.
  bool updatedScanAppIntegrationFeatureSwitchInThisSession() const { return updated_scan_switch_; }
  void setUpdatedScanAppIntegrationFeatureSwitchInThisSession(bool updated) { updated_scan_switch_ = updated; }

 private:
  explicit KNZFKTarget(std::shared_ptr<KNTargetingService> service) : service_(std::move(service)) {}
  // The stored dictionary (empty when absent or not a dictionary).
  static platform::settings::Dictionary storedSwitches();
  // On the main loop: the answer stored; the run's flag on the instance
  // when it is still there.
  static void storeAnswer(const std::weak_ptr<KNZFKTarget>& target, const std::string& name,
                          const std::string& content);

  std::shared_ptr<KNTargetingService> service_;
  bool updated_scan_switch_ = false;
};

}  // namespace app
