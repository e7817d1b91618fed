// The managed-configuration pod's companions: its texts (EMMResources), the
// error of an action the organisation forbids, key helpers of the
// dot-separated key hierarchy, and the pod's analytics events
// (EMMAnalytics).
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/settings/value.h"
#include "pods/building-blocks/zfk_analytics.h"

namespace pods {

class EMMResources {
 public:
  // The localized text for key in the "ZFKEMM_Resources" bundle; the key
  // itself when there is none.
  static std::string stringForKey(std::string_view key);
  static std::string STR_OK() { return stringForKey("STR_OK"); }
  static std::string STR_RESTART_REQUIRED_HEADER() { return stringForKey("STR_RESTART_REQUIRED_HEADER"); }
  static std::string STR_RESTART_REQUIRED_CONTENT() { return stringForKey("STR_RESTART_REQUIRED_CONTENT"); }
  static std::string STR_EMM_ACTION_NOT_PERMITTED_ALERT_TITLE() {
    return stringForKey("STR_EMM_ACTION_NOT_PERMITTED_ALERT_TITLE");
  }
  // "$ACTION$" and "$FEATURE$" stand for the forbidden action and the feature.
  static std::string STR_EMM_ACTION_NOT_PERMITTED_ALERT_MESSAGE() {
    return stringForKey("STR_EMM_ACTION_NOT_PERMITTED_ALERT_MESSAGE");
  }
};

// The user-info key of an error's localized description.
inline constexpr const char kLocalizedDescriptionKey[] = "NSLocalizedDescription";

struct EMMError {
  static constexpr const char* EMMMErrorDomain = "com.quendal.zf.emm.error";
  static constexpr long emmNotPermitted = 1000;
  static constexpr const char* emmErrorActionKey = "com.quendal.emmErrorActionKey";
  static constexpr const char* emmErrorFeatureKey = "com.quendal.emmErrorFeatureKey";
};

// Code 1000 with the action, the feature and the description (the
// forbidden-action text, $ACTION$ then $FEATURE$ filled) as std::string
// entries. invalid_argument when either is empty.
platform::Error errorWithEMMNotPermittedWhenPerformingAction(const std::string& action, const std::string& feature);
// The description of an error, when it has one.
std::string LocalizedDescription(const platform::Error& error);

// The key hierarchy: "a.b.c" has the last specifier "c" and the parent "a.b".
std::string lastFeatureSpecifier(std::string_view key);
std::string stringByDeletingLastFeatureSpecifier(std::string_view key);
std::string stringByAppendingFeatureSpecifier(std::string_view key, std::string_view specifier);

// The keys whose values differ between the dictionaries (missing on one
// side counts): the first's in its order, then the second's not listed yet.
std::vector<std::string> deltaWithDictionary(const platform::settings::Dictionary& first,
                                             const platform::settings::Dictionary& second);
// Appends to keys each key of first whose value differs in second, unless listed.
void deltaOfDictionary(const platform::settings::Dictionary& first, const platform::settings::Dictionary& second,
                       std::vector<std::string>& keys);

class EMMAnalytics {
 public:
  static constexpr const char* PRIMARY_CATEGORY = "ZFKEMM";
  static constexpr const char* SECONDARY_CATEGORY_LIFECYCLE = "Lifecycle";
  static constexpr const char* ACTION_START = "Start";
  static constexpr const char* ACTION_STOP = "Stop";
  static constexpr const char* SECONDARY_CATEGORY_EMMSTATE = "EMMState";
  static constexpr const char* ACTION_ISENABLED = "EMMState:IsEnabled";
  static constexpr const char* CONTEXT_DATA_FEATURE = "qnl.event.eventInfo.zfkemm.feature";
  static constexpr const char* CONTEXT_DATA_ISENABLED = "qnl.event.eventInfo.zfkemm.isenabled";
  static constexpr const char* CONTEXT_ENABLED = "enabled";
  static constexpr const char* CONTEXT_DISABLED = "disabled";
  static constexpr const char* SECONDARY_CATEGORY_WORKFLOW = "Workflow";
  static constexpr const char* ACTION_RESTARTANDQUITALERT = "Workflow:RestartAndQuitAlert";

  static EMMAnalytics& shared();

  // Reported once per run.
  void trackLifecycleStart();
  void trackLifecycleStop();
  void trackLifecycleAction(const std::string& action, const std::optional<platform::settings::Dictionary>& data);
  void trackFeatureAction(const std::string& action, const std::optional<platform::settings::Dictionary>& data);
  void trackWorkflowAction(const std::string& action, const std::optional<platform::settings::Dictionary>& data);
  // Only a disabled feature is reported, once per key per run.
  void trackFeature(const std::string& key, bool is_enabled);
  void trackPresentRestartThenQuitFromViewController();

  std::shared_ptr<ZFKAnalytics> analytics() const;
  void setAnalytics(std::shared_ptr<ZFKAnalytics> analytics);
  // Forgets what this run reported (tests).
  void resetRun();

 private:
  void Report(const char* secondary, const std::string& action,
              const std::optional<platform::settings::Dictionary>& data);
  mutable std::mutex mutex_;
  bool life_cycle_start_tracked_ = false;
  std::shared_ptr<ZFKAnalytics> analytics_;
  std::set<std::string> analytics_feature_tracked_;
};

}  // namespace pods
