// The analytics client's one configuration: the file QNLMobileConfig.json
// (the setting analyticsConfigPath, else the path the app gave, else the
// installed resource) read once with its defaults, the privacy status and
// the user's identifiers restored from the shared defaults, and the
// network's reachability followed.
//
// Consent comes first: whatever the file, the store or a failure leaves
// undecided reads as opted out (2). Nothing is sent unless the status is
// opted in (1); unknown (3) only keeps hits waiting, and only with offline
// tracking.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings/user_defaults.h"
#include "platform/settings/value.h"

namespace pods {

class QNLMessage;

enum QNLMobilePrivacyStatus : unsigned {
  QNLMobilePrivacyStatusOptIn = 1,
  QNLMobilePrivacyStatusOptOut = 2,
  QNLMobilePrivacyStatusUnknown = 3,
};

// The setting that names the configuration file, over the app's own path.
inline constexpr char kAnalyticsConfigPathSetting[] = "analyticsConfigPath";

class QNLMobileConfig {
 public:
  using DataCallback = std::function<void(unsigned event, const std::optional<platform::settings::Dictionary>&)>;

  static QNLMobileConfig& sharedInstance();
  // A configuration read from a parsed file and a store, outside the
  // process's one (the fuzzer's).
  static std::unique_ptr<QNLMobileConfig> fromFile(const platform::settings::Value& root,
                                                   platform::settings::UserDefaults& store);
  // Tests: the next sharedInstance reads the file, the store and the
  // path and group settings again (the old object stays valid, unused).
  static void resetForTesting();

  // The first call only is kept (later ones are ignored), before first use.
  static void overrideConfigPath(const std::string& path);
  static void setAppGroup(const std::string& group);

  static std::optional<platform::settings::Value> loadBundleConfig();
  static std::optional<platform::settings::Value> loadConfigFromFile(const std::optional<std::string>& path);
  // Reloads the watch keys after another process changed the store.
  static void qnlMobileUserDefaultsChanged();

  std::string version() const { return Read(version_); }
  std::string userIdentifier() const { return Read(user_identifier_); }
  std::string pushIdentifier() const { return Read(push_identifier_); }
  std::string advertisingIdentifier() const { return Read(advertising_identifier_); }
  std::optional<std::string> appGroup() const { return app_group_; }
  std::string reportSuiteIDs() const { return report_suite_ids_; }
  std::string trackingServer() const { return tracking_server_; }
  std::string characterSet() const { return character_set_; }
  bool ssl() const { return ssl_; }
  bool offlineTrackingEnabled() const { return offline_tracking_enabled_; }
  bool backdateSessionInfoEnabled() const { return backdate_session_info_enabled_; }
  double lifecycleTimeout() const { return lifecycle_timeout_; }
  double referrerTimeout() const { return referrer_timeout_; }
  std::uint64_t batchLimit() const { return batch_limit_; }
  unsigned analyticsResponseType() const { return qcx_analytics_forwarding_enabled_ ? 10 : 0; }
  unsigned privacyStatus() const { return privacy_status_; }
  std::string acquisitionAppIdentifier() const { return acquisition_app_identifier_; }
  std::string acquisitionServer() const { return acquisition_server_; }
  std::string clientCode() const { return client_code_; }
  // The targeting service's host (and port): no built-in default; the
  // edge hosts its answers name must lie under it.
  std::string targetServer() const { return target_server_; }
  double defaultLocationTimeout() const { return default_location_timeout_; }
  std::string qcxServer() const { return qcx_server_; }
  bool qcxAnalyticsForwardingEnabled() const { return qcx_analytics_forwarding_enabled_; }
  double qcxTimeout() const { return qcx_timeout_; }
  std::string messagesURL() const { return messages_url_; }
  std::string remotePoiURL() const { return remote_poi_url_; }
  std::string brightreachOrganizationIdentifier() const { return brightreach_organization_identifier_; }
  std::string brightreachServer() const { return brightreach_server_; }
  bool visitorIDServiceEnabled() const { return !brightreach_organization_identifier_.empty(); }
  bool pushEnabled() const { return push_enabled_; }
  unsigned appExtensionType() const { return app_extension_type_; }
  // The network's reachability as the platform reports it.
  bool networkConnectivity() const;
  bool requiresContainingAppLaunchFirst() const;

  // "https", or "http" when the file turned ssl off and the server is this
  // machine: hits never cross a network in clear text.
  std::string schemeForServer(const std::string& server) const;

  void callbackWithEvent(unsigned event, const std::optional<platform::settings::Dictionary>& data) const;

  // The facade's operations: queued on the analytics queue, they return at once.
  void setPrivacyStatus(unsigned status);
  void setUserIdentifier(const std::optional<std::string>& identifier);
  void setPushIdentifier(const std::string& token_bytes);
  void setAdvertisingIdentifier(const std::string& identifier);
  void registerDataCallback(DataCallback callback);
  void setAppExtensionType(unsigned type);
  // True when the push token's digest differs from the stored one (then stored).
  bool processNewPushToken(const std::optional<std::string>& token);

  // Direct setters for the analytics queue's own blocks.
  void setPrivacyStatusProperty(unsigned status) { privacy_status_ = status; }
  void setUserIdentifierProperty(std::string identifier) { Write(user_identifier_, std::move(identifier)); }
  void setPushEnabledProperty(bool enabled) { push_enabled_ = enabled; }

  // Remote messages and points of interest (mobile_config_remotes.cpp).
  // The lists come from the file's "messages", then from the cached and
  // downloaded messages document; each load replaces them whole.
  std::vector<std::shared_ptr<QNLMessage>> inAppMessages();
  std::vector<std::shared_ptr<QNLMessage>> callbackTemplates();
  std::vector<std::shared_ptr<QNLMessage>> piiRequests();
  std::optional<platform::settings::Value> pointsOfInterest() const;
  void loadCachedRemotes();
  // At each new session: both documents fetched again (conditional GETs).
  void downloadRemoteConfigs();
  void updateMessagesData(const std::optional<std::string>& data);
  void updatePOIData(const std::optional<std::string>& data);
  void loadMessagesData(const platform::settings::Value& document);
  void syncRemoteAssets();
  // The blacklist: message id to the show rule it had when blacklisted,
  // kept under "QNLMessageBlackList" across runs.
  bool isBlacklisted(const QNLMessage& message);
  void blacklistMessage(const QNLMessage& message);
  void removeMessageFromBlacklist(const QNLMessage& message);
  void updateBlacklist();

 private:
  // The file's own messages, then the cached documents, on first use
  // (outside the creation's lock: messages ask the shared configuration).
  void EnsureMessagesLoaded();
  platform::settings::Dictionary& Blacklist();
  QNLMobileConfig();
  void Load();
  void ApplyFile(const platform::settings::Value& root, platform::settings::UserDefaults& store);
  void ApplyPrivacyStatus(unsigned status);
  std::string Read(const std::string& field) const {
    std::lock_guard lock(mutex_);
    return field;
  }
  void Write(std::string& field, std::string value) {
    std::lock_guard lock(mutex_);
    field = std::move(value);
  }

  mutable std::mutex mutex_;
  // Fixed once the file is read.
  std::optional<std::string> app_group_;
  std::string report_suite_ids_, tracking_server_, character_set_ = "UTF-8";
  bool ssl_ = true, offline_tracking_enabled_ = false, backdate_session_info_enabled_ = true;
  double lifecycle_timeout_ = 300, referrer_timeout_ = 0;
  std::uint64_t batch_limit_ = 0;
  std::string acquisition_app_identifier_, acquisition_server_, client_code_, qcx_server_, target_server_;
  double default_location_timeout_ = 0, qcx_timeout_ = 0;
  bool qcx_analytics_forwarding_enabled_ = false;
  std::string messages_url_, remote_poi_url_, brightreach_organization_identifier_, brightreach_server_;
  // Changed afterwards (under mutex_ or atomic).
  std::string version_ = "1.0", user_identifier_, push_identifier_, advertising_identifier_;
  std::atomic<unsigned> privacy_status_{QNLMobilePrivacyStatusOptOut};
  std::atomic<bool> push_enabled_{false};
  std::atomic<unsigned> app_extension_type_{0};
  DataCallback data_callback_;
  int reachability_token_ = 0;

  platform::settings::Value file_messages_;
  std::once_flag messages_loaded_;
  mutable std::mutex messages_mutex_;
  std::vector<std::shared_ptr<QNLMessage>> in_app_messages_, callback_templates_, pii_requests_;
  std::optional<platform::settings::Value> points_of_interest_;
  std::optional<platform::settings::Dictionary> blacklist_;
};

}  // namespace pods
