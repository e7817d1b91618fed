// The analytics client's public face: class operations only, no state of
// their own. Each reads or changes the configuration on the analytics
// queue, or hands the call to the part that does the work. QNLMobileClient
// is the same face as the pods' AnalyticsClient, which the app's analytics
// wrapper (ZFKAnalytics) drives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings/value.h"
#include "pods/analytics-client/audience.h"
#include "pods/analytics-client/lifetime_value.h"
#include "pods/analytics-client/location_tracking.h"
#include "pods/analytics-client/media_tracker.h"
#include "pods/analytics-client/qnl_target.h"
#include "pods/analytics-client/timed_actions.h"
#include "pods/analytics-client/visitor_id_service.h"
#include "pods/building-blocks/analytics_client.h"

namespace pods {

class QNLMobile {
 public:
  static const char* version();
  static unsigned privacyStatus();
  static void setPrivacyStatus(unsigned status);
  static std::string userIdentifier();
  static void setUserIdentifier(const std::string& identifier);
  static void setPushIdentifier(const std::string& token_bytes);
  static void setAdvertisingIdentifier(const std::string& identifier);
  static bool debugLogging();
  static void setDebugLogging(bool on);

  static void collectLifecycleDataWithAdditionalData(const platform::settings::Dictionary& data);
  static void keepLifecycleSessionAlive();
  static void overrideConfigPath(const std::string& path);
  static void setAppGroup(const std::string& group);
  static void setAppExtensionType(unsigned type);
  static bool syncSettings(const platform::settings::Dictionary& message);

  static void trackState(const std::string& state, const platform::settings::Dictionary& data);
  static void trackAction(const std::string& action, const platform::settings::Dictionary& data);
  static void trackActionFromBackground(const std::string& action, const platform::settings::Dictionary& data);
  static void trackCoordinateSpace(const std::string& name, float x, float y,
                                   const platform::settings::Dictionary& data);
  static void trackQuendalDeepLink(const std::string& url);
  static void trackLifetimeValueIncrease(const QNLDecimal& amount, const platform::settings::Dictionary& data);
  static QNLDecimal lifetimeValue();
  static void trackTimedActionStart(const std::string& action, const platform::settings::Dictionary& data);
  static void trackTimedActionUpdate(const std::string& action, const platform::settings::Dictionary& data);
  static void trackTimedActionEnd(const std::string& action, QNLAnalyticsTrackTimedAction::Logic logic);
  static bool trackingTimedActionExists(const std::string& action);
  static std::string trackingIdentifier();
  // The visitor's identity: customer ids declared (each with a state),
  // the identity held, the ids held, a URL with the visitor's payload.
  static void visitorSyncIdentifiers(const platform::settings::Dictionary& identifiers);
  static void visitorSyncIdentifiers(const platform::settings::Dictionary& identifiers,
                                     std::uint64_t authentication_state);
  static void visitorSyncIdentifierWithType(const std::string& type, const std::string& identifier,
                                            std::uint64_t authentication_state);
  static std::string visitorBrightreachID();
  static std::vector<QNLVisitorID> visitorGetIDs();
  static std::optional<std::string> visitorAppendToURL(const std::optional<std::string>& url);
  static void trackingSendQueuedHits();
  static void trackingClearQueue();
  static std::uint64_t trackingGetQueueSize();

  // Waits until everything queued so far was stored and every sending
  // loop ended, at most timeout seconds; true when it did (tools, tests).
  static bool waitUntilIdle(double timeout);
  // Tests: every singleton made again from the files and settings.
  static void resetForTesting();

  // Remote messages, targeting, audience, acquisition, location.
  static void collectPII(const platform::settings::Dictionary& data);
  static void trackLocation(const QNLLocation& location, const platform::settings::Dictionary& data);
  static void trackBeacon(const QNLBeacon& beacon, const platform::settings::Dictionary& data);
  static void trackingClearCurrentBeacon();
  static void trackPushMessageClickThrough(const platform::settings::Dictionary& payload);
  static void trackLocalNotificationClickThrough(const platform::settings::Dictionary& user_info);
  static void acquisitionCampaignStart(const std::string& app_id, const platform::settings::Dictionary& data);
  static void targetLoadRequest(const QNLTargetLocationRequest& request, QNLTarget::Callback callback);
  static void targetClearCookies();
  static void audienceSignal(const platform::settings::Dictionary& traits, QNLAudienceCallback callback);
  static platform::settings::Dictionary audienceVisitorProfile();
  static void audienceSetDpid(const std::string& dpid, const std::string& dpuuid);
  static void audienceReset();

  // Audio and video items watched in the app.
  static QNLMediaSettings mediaCreateSettingsWithName(const std::string& name, double length,
                                                      const std::string& player_name, const std::string& player_id);
  static QNLMediaSettings mediaAdCreateSettingsWithName(const std::string& name, double length,
                                                        const std::string& player_name, const std::string& parent_name,
                                                        const std::string& parent_pod, double parent_pod_position,
                                                        const std::string& cpm);
  static void mediaOpenWithSettings(const QNLMediaSettings& settings, QNLMediaItem::Callback callback);
  static void mediaClose(const std::string& name);
  static void mediaPlay(const std::string& name, double offset);
  static void mediaComplete(const std::string& name, double offset);
  static void mediaStop(const std::string& name, double offset);
  static void mediaClick(const std::string& name, double offset);
  static void mediaTrack(const std::string& name, const platform::settings::Dictionary& data);
};

class QNLMobileClient final : public AnalyticsClient {
 public:
  unsigned privacyStatus() override { return QNLMobile::privacyStatus(); }
  void setPrivacyStatus(unsigned status) override { QNLMobile::setPrivacyStatus(status); }
  void overrideConfigPath(const std::optional<std::string>& path) override;
  void collectLifecycleDataWithAdditionalData(const platform::settings::Dictionary& data) override;
  void trackAction(const std::string& action, const platform::settings::Dictionary& data) override {
    QNLMobile::trackAction(action, data);
  }
  void trackTimedActionStart(const std::string& action, const platform::settings::Dictionary& data) override {
    QNLMobile::trackTimedActionStart(action, data);
  }
  void trackTimedActionUpdate(const std::string& action, const platform::settings::Dictionary& data) override {
    QNLMobile::trackTimedActionUpdate(action, data);
  }
  void trackTimedActionEnd(const std::string& action, TimedActionLogic logic) override {
    QNLMobile::trackTimedActionEnd(action, std::move(logic));
  }
  void setDebugLogging(bool on) override { QNLMobile::setDebugLogging(on); }
  void visitorSyncIdentifierWithType(const std::string& type, const std::string& identifier,
                                     std::uint64_t authentication_state) override {
    QNLMobile::visitorSyncIdentifierWithType(type, identifier, authentication_state);
  }
};

}  // namespace pods
