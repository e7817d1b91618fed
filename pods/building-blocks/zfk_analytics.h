// The pods' layer over the analytics client: every event the pods and the
// app report goes through it. It stamps each event with the common context
// data, sends nothing while the user's consent (the preference
// userOptInStatus, off until the user turns it on) is off, and moves the
// client's privacy status with the consent, at once both ways: after the
// user said no, nothing more leaves, not even a note that they did.
//
// Made through Create, so that its observer can hold it weakly; a subclass
// (the app's event catalogue) supplies the optional values.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/settings/value.h"
#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/prefs.h"

namespace pods {

// The user's consent to usage analytics; its owner is ZFKAnalytics.
extern const BBPref<PrefKind::kBoolean> userOptInStatus;

class ZFKAnalytics : public std::enable_shared_from_this<ZFKAnalytics> {
 public:
  static constexpr const char* EVENT_NAME = "qnl.event.context.eventname";
  static constexpr const char* QUENDAL_GUID = "qnl.user.attribute.quendalguid";
  static constexpr const char* AUTHENTICATION_STATUS = "qnl.user.attribute.authenticationstatus";
  static constexpr const char* PRODUCT_VERSION = "qnl.client.attribute.productversion";
  static constexpr const char* BUILD_VARIANT = "qnl.client.attribute.buildvariant";
  static constexpr const char* CURRENT_LOCALE = "qnl.os.attribute.currentlocale";
  static constexpr const char* ACCESSIBILITY_STATUS = "qnl.os.attribute.accessibilitystatus";
  static constexpr const char* NETWORK_STATUS = "qnl.os.attribute.networkstatus";
  static constexpr const char* SPLIT_VIEW_STATUS = "qnl.os.attribute.splitviewstatus";
  static constexpr const char* NIGHT_SHIFT_STATUS = "qnl.os.attribute.nightmodestatus";
  static constexpr const char* VOICEOVER_ON = "VoiceOver On";
  static constexpr const char* VOICEOVER_OFF = "VoiceOver Off";
  static constexpr const char* ANALYTICS_SETTINGS_OPT_OUT_TO_OPT_IN = "Analytics Settings:Opt-out to Opt-in";
  static constexpr const char* ANALYTICS_SETTINGS_OPT_IN_TO_OPT_OUT = "Analytics Settings:Opt-in to Opt-out";
  static constexpr const char* kDefaultConfigName = "QNLMobileConfig.json";

  // Makes T (ZFKAnalytics or a subclass, constructed from client and
  // args), then starts it: the consent observer, the configuration
  // resource of that name, lifecycle data with the context data.
  template <class T = ZFKAnalytics, class... Args>
  static std::shared_ptr<T> Create(std::shared_ptr<AnalyticsClient> client,
                                   std::optional<platform::settings::Dictionary> context_data = std::nullopt,
                                   std::string config_name = kDefaultConfigName, Args&&... args) {
    auto analytics = std::make_shared<T>(std::move(client), std::forward<Args>(args)...);
    analytics->Start(std::move(context_data), config_name);
    return analytics;
  }

  explicit ZFKAnalytics(std::shared_ptr<AnalyticsClient> client);
  virtual ~ZFKAnalytics();

  void trackEvent(const std::string& name) { trackEvent(name, std::nullopt); }
  // The app's catalogue adds its own common data first.
  virtual void trackEvent(const std::string& name, const std::optional<platform::settings::Dictionary>& context_data);
  void trackTimedEventStart(const std::string& name,
                            const std::optional<platform::settings::Dictionary>& context_data);
  // Passed straight on: no common data; the client's own consent gate
  // stops them (an update or end of an action never started sends nothing).
  void trackTimedEventUpdate(const std::string& name, const platform::settings::Dictionary& context_data);
  void trackTimedEventEnd(const std::string& name, AnalyticsClient::TimedActionLogic logic);

  bool enableDebugLogging() const { return enable_debug_logging_; }
  void setEnableDebugLogging(bool on);

  // Adds the common context data in place (replacing equal keys).
  void addCommonContextDataToDictionary(platform::settings::Dictionary& data) const;
  // Reads the consent again and applies it.
  void updateUserOptInStatusCache();

  bool userOptInStatusCache() const { return user_opt_in_status_cache_; }
  AnalyticsClient& client() const { return *client_; }

  // Values of the common context data; subclasses supply the optional ones.
  virtual std::string productVersion() const { return product_version_; }
  virtual std::string currentLocale() const { return current_locale_; }
  virtual std::string voiceOverStatus() const;
  virtual std::optional<std::string> quendalGUID() const { return std::nullopt; }
  virtual std::optional<std::string> buildVariant() const { return std::nullopt; }
  virtual std::optional<std::string> authenticationStatus() const { return std::nullopt; }
  virtual std::optional<std::string> networkStatus() const { return std::nullopt; }
  virtual std::optional<std::string> splitViewStatus() const { return std::nullopt; }
  virtual std::optional<std::string> nightShiftStatus() const { return std::nullopt; }

  // Whether a screen reader runs (the view toolkit installs its answer;
  // none: no screen reader).
  static void SetScreenReaderQuery(std::function<bool()> query);
  // The user's own settings, when the standard store is another (a window
  // running on a copy in memory): the consent is read from them before
  // each event and a change there carried into the standard store, so that
  // another process's withdrawal still stops this one. Null: the standard
  // store alone.
  static void SetConsentStore(platform::settings::UserDefaults* store);

 private:
  void Start(std::optional<platform::settings::Dictionary> context_data, const std::string& config_name);

  std::shared_ptr<AnalyticsClient> client_;
  bool enable_debug_logging_ = false;
  std::atomic<bool> user_opt_in_status_cache_{false};
  std::string product_version_;
  std::string current_locale_;
};

}  // namespace pods
