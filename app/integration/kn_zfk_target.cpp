/*
 * Keeps the feature switches in one stored dictionary and refreshes the ones that are off from the
 * targeting service. Creating a target fills in missing entries; the launch update then sends the
 * requests, and each answer is posted to the main loop and merged into the dictionary. Reads go to
 * the preference, so instances share the switch values but not the flag for this run.
 */
#include "app/integration/kn_zfk_target.h"

#include "platform/dispatch/main_loop.h"

namespace app {

using platform::settings::Dictionary;
using platform::settings::Value;

const pods::BBPref<pods::PrefKind::kDictionary> featureSwitches{"featureSwitches"};

std::shared_ptr<KNZFKTarget> KNZFKTarget::shared() {
  static const auto instance = make(KNTargetingService::standard());
  return instance;
}

std::shared_ptr<KNZFKTarget> KNZFKTarget::make(std::shared_ptr<KNTargetingService> service) {
  // The shared pointer has to own the object before an update, since weak_from_this gives an empty
  // pointer otherwise.
  std::shared_ptr<KNZFKTarget> target(new KNZFKTarget(std::move(service)));
  target->initFeatureSwitches();
  return target;
}

Dictionary KNZFKTarget::storedSwitches() { return featureSwitches.get().value_or(Dictionary{}); }

void KNZFKTarget::initFeatureSwitches() {
  // Held across read and write, so a change made under the same lock in between is not
  // overwritten.
  std::lock_guard<std::recursive_mutex> guard(pods::BBPrefs::shared().lock());
  Dictionary switches = storedSwitches();
  for (const std::string& name : features()) {
    if (switches.count(name)) continue;
    switches[name] = Value(false);
    featureSwitches.set(switches);
  }
}

bool KNZFKTarget::featureEnabled(const std::string& name) const {
  const Dictionary switches = storedSwitches();
  const auto it = switches.find(name);
  return it != switches.end() && it->second.AsBool();
}

void KNZFKTarget::updateFeatureSwitchesOnAppLaunch() {
  // Loops over a copy, so answers stored meanwhile cannot disturb it.
  for (const auto& [name, value] : storedSwitches()) {
    if (value.AsBool()) {
      if (name == SCAN_APP_INTEGRATION_FEATURE()) updated_scan_switch_ = true;
      continue;
    }
    if (!service_) continue;
    service_->targetLoadRequest(name, TARGET_CONTENT_DISABLE(),
                                [weak = weak_from_this(), name = name](const std::string& content) {
                                  // The service answers on a thread of its own.
                                  platform::dispatch::MainLoop::Main().Post(
                                      [weak, name, content] { storeAnswer(weak, name, content); }, "feature switch");
                                });
  }
}

void KNZFKTarget::storeAnswer(const std::weak_ptr<KNZFKTarget>& target, const std::string& name,
                              const std::string& content) {
  {
    std::lock_guard<std::recursive_mutex> guard(pods::BBPrefs::shared().lock());
    // Read again under the lock: an answer for one switch must keep those stored since the request
    // left.
    Dictionary switches = storedSwitches();
    switches[name] = Value(content == TARGET_CONTENT_ENABLE());
    featureSwitches.set(switches);
  }
  if (name != SCAN_APP_INTEGRATION_FEATURE()) return;
  if (auto self = target.lock()) self->updated_scan_switch_ = true;
}

}  // namespace app
