/*
 * Supplies texts and the forbidden-action error, splits dot-separated keys, compares
 * configurations and sends analytics events. EMMFeature climbs to parent keys with the helpers
 * here, and the change watcher takes its changed keys from deltaWithDictionary. The track methods
 * all end in Report, which drops the event when no analytics object is set. One mutex guards that
 * object and the record of what this run has reported.
 */
#include "pods/emm/emm_support.h"

#include <stdexcept>

#include "platform/files/files.h"
#include "pods/building-blocks/categories.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

std::string EMMResources::stringForKey(std::string_view key) {
  const std::optional<platform::files::ResourceBundle> bundle =
      platform::files::ResourceBundle::Named("ZFKEMM_Resources");
  return bundle ? bundle->LocalizedString(key) : std::string(key);
}

platform::Error errorWithEMMNotPermittedWhenPerformingAction(const std::string& action, const std::string& feature) {
  // Checked first, so an error never carries an empty action or feature.
  if (action.empty() || feature.empty()) throw std::invalid_argument("an action and a feature are required");
  std::string description = EMMResources::STR_EMM_ACTION_NOT_PERMITTED_ALERT_MESSAGE();
  description = StringByReplacingTokensFromDictionary(description, {{"$ACTION$", action}});
  // This pass runs over the result of the first, including the action text just put in.
  description = StringByReplacingTokensFromDictionary(description, {{"$FEATURE$", feature}});
  // The raw action and feature travel beside the finished text, so a handler need not parse the
  // description.
  return platform::Error(EMMError::EMMMErrorDomain, EMMError::emmNotPermitted,
                         {{EMMError::emmErrorActionKey, action},
                          {EMMError::emmErrorFeatureKey, feature},
                          {kLocalizedDescriptionKey, description}});
}

std::string LocalizedDescription(const platform::Error& error) {
  const std::string* text = error.UserInfoEntry<std::string>(kLocalizedDescriptionKey);
  return text ? *text : std::string();
}

// Without a dot there is no last specifier: "abc" gives an empty string, while
// stringByDeletingLastFeatureSpecifier gives "abc" back.
std::string lastFeatureSpecifier(std::string_view key) {
  const std::size_t dot = key.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(key.substr(dot + 1));
}

std::string stringByDeletingLastFeatureSpecifier(std::string_view key) {
  const std::size_t dot = key.rfind('.');
  return std::string(dot == std::string_view::npos ? key : key.substr(0, dot));
}

std::string stringByAppendingFeatureSpecifier(std::string_view key, std::string_view specifier) {
  return std::string(key) + "." + std::string(specifier);
}

void deltaOfDictionary(const Dictionary& first, const Dictionary& second, std::vector<std::string>& keys) {
  for (const auto& [key, value] : first) {
    auto it = second.find(key);
    // Values compare by content: 1 equals 1.0, and a change inside a nested dictionary reports the
    // outer key.
    if (it != second.end() && it->second == value) continue;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
}

// The second pass finds the keys that only second has. For {a:1, b:1} and {a:2, c:1} the first
// pass gives a and b, the second skips a and adds c.
std::vector<std::string> deltaWithDictionary(const Dictionary& first, const Dictionary& second) {
  std::vector<std::string> keys;
  deltaOfDictionary(first, second, keys);
  deltaOfDictionary(second, first, keys);
  return keys;
}

EMMAnalytics& EMMAnalytics::shared() {
  static EMMAnalytics* const analytics = new EMMAnalytics();
  return *analytics;
}

// The caller gets its own reference, so the object stays alive if setAnalytics replaces it
// meanwhile.
std::shared_ptr<ZFKAnalytics> EMMAnalytics::analytics() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return analytics_;
}

void EMMAnalytics::setAnalytics(std::shared_ptr<ZFKAnalytics> analytics) {
  std::lock_guard<std::mutex> lock(mutex_);
  analytics_ = std::move(analytics);
}

void EMMAnalytics::resetRun() {
  std::lock_guard<std::mutex> lock(mutex_);
  life_cycle_start_tracked_ = false;
  analytics_feature_tracked_.clear();
}

// An action constant may bring its own prefix: ACTION_ISENABLED becomes
// "ZFKEMM:EMMState:EMMState:IsEnabled".
void EMMAnalytics::Report(const char* secondary, const std::string& action, const std::optional<Dictionary>& data) {
  if (std::shared_ptr<ZFKAnalytics> analytics = this->analytics())
    analytics->trackEvent(std::string(PRIMARY_CATEGORY) + ":" + secondary + ":" + action, data);
}

// The flag is tested and set under one lock, so concurrent callers report once. The lock must be
// released before reporting, because Report takes the same non-recursive mutex through
// analytics().
void EMMAnalytics::trackLifecycleStart() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (life_cycle_start_tracked_) return;
    life_cycle_start_tracked_ = true;
  }
  trackLifecycleAction(ACTION_START, std::nullopt);
}

void EMMAnalytics::trackLifecycleStop() { trackLifecycleAction(ACTION_STOP, std::nullopt); }

void EMMAnalytics::trackLifecycleAction(const std::string& action, const std::optional<Dictionary>& data) {
  Report(SECONDARY_CATEGORY_LIFECYCLE, action, data);
}

void EMMAnalytics::trackFeatureAction(const std::string& action, const std::optional<Dictionary>& data) {
  Report(SECONDARY_CATEGORY_EMMSTATE, action, data);
}

void EMMAnalytics::trackWorkflowAction(const std::string& action, const std::optional<Dictionary>& data) {
  Report(SECONDARY_CATEGORY_WORKFLOW, action, data);
}

void EMMAnalytics::trackFeature(const std::string& key, bool is_enabled) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Unlike the lifecycle start, a feature seen without an analytics object is not recorded, so a
    // later call can still report it.
    if (!analytics_ || is_enabled || analytics_feature_tracked_.count(key)) return;
    analytics_feature_tracked_.insert(key);
  }
  const std::string specifier = lastFeatureSpecifier(key);
  // For copyPasteFeature the data holds "copypaste" and "copypaste-disabled".
  trackFeatureAction(ACTION_ISENABLED, Dictionary{{CONTEXT_DATA_FEATURE, specifier},
                                                  {CONTEXT_DATA_ISENABLED, specifier + "-" + CONTEXT_DISABLED}});
}

void EMMAnalytics::trackPresentRestartThenQuitFromViewController() {
  trackWorkflowAction(ACTION_RESTARTANDQUITALERT, std::nullopt);
}

}  // namespace pods
