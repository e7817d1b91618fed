#include "pods/analytics-client/qnl_mobile.h"

#include "pods/analytics-client/acquisition.h"
#include "pods/analytics-client/qnl_message.h"

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/analytics_worker.h"
#include "pods/analytics-client/deep_link_tracking.h"
#include "pods/analytics-client/lifecycle.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/network_object.h"
#include "pods/analytics-client/postback_queue.h"
#include "pods/analytics-client/qnl_message.h"
#include "pods/analytics-client/shared_defaults.h"
#include "pods/analytics-client/track_actions.h"
#include "pods/analytics-client/visitor_id_service.h"

namespace pods {

using platform::settings::Dictionary;

const char* QNLMobile::version() { return kQNLMobileVersion; }

unsigned QNLMobile::privacyStatus() {
  unsigned status = QNLMobilePrivacyStatusOptOut;
  QNLAnalyticsProcessingQueue().Sync([&] { status = QNLMobileConfig::sharedInstance().privacyStatus(); });
  return status;
}

void QNLMobile::setPrivacyStatus(unsigned status) { QNLMobileConfig::sharedInstance().setPrivacyStatus(status); }

std::string QNLMobile::userIdentifier() {
  std::string identifier;
  QNLAnalyticsProcessingQueue().Sync([&] { identifier = QNLMobileConfig::sharedInstance().userIdentifier(); });
  return identifier;
}

void QNLMobile::setUserIdentifier(const std::string& identifier) {
  QNLMobileConfig::sharedInstance().setUserIdentifier(identifier);
}
void QNLMobile::setPushIdentifier(const std::string& token_bytes) {
  QNLMobileConfig::sharedInstance().setPushIdentifier(token_bytes);
}
void QNLMobile::setAdvertisingIdentifier(const std::string& identifier) {
  QNLMobileConfig::sharedInstance().setAdvertisingIdentifier(identifier);
}
bool QNLMobile::debugLogging() { return QNLDebugLogging(); }
void QNLMobile::setDebugLogging(bool on) { QNLSetDebugLogging(on); }
void QNLMobile::overrideConfigPath(const std::string& path) { QNLMobileConfig::overrideConfigPath(path); }
void QNLMobile::setAppGroup(const std::string& group) { QNLMobileConfig::setAppGroup(group); }
void QNLMobile::setAppExtensionType(unsigned type) { QNLMobileConfig::sharedInstance().setAppExtensionType(type); }
bool QNLMobile::syncSettings(const Dictionary& message) { return QNLSyncSettings(message); }

void QNLMobile::trackState(const std::string& state, const Dictionary& data) { QNLTrackState(state, data); }
void QNLMobile::trackAction(const std::string& action, const Dictionary& data) { QNLTrackAction(action, data); }
void QNLMobile::trackActionFromBackground(const std::string& action, const Dictionary& data) {
  QNLTrackAction(action, data, false);
}
void QNLMobile::collectLifecycleDataWithAdditionalData(const Dictionary& data) {
  QNLLifecycleSetAdditionalData(platform::settings::Value(data));
}
void QNLMobile::keepLifecycleSessionAlive() { QNLLifecycleKeepAlive(); }
void QNLMobile::trackCoordinateSpace(const std::string& name, float x, float y, const Dictionary& data) {
  QNLTrackCoordinates(name, x, y, data);
}

void QNLMobile::trackQuendalDeepLink(const std::string& url) { QNLAnalyticsTrackQuendalLink::trackQuendalLink(url); }
void QNLMobile::trackLifetimeValueIncrease(const QNLDecimal& amount, const Dictionary& data) {
  QNLTrackLifetimeValueIncrease(amount, data);
}
QNLDecimal QNLMobile::lifetimeValue() {
  QNLDecimal value;
  QNLAnalyticsProcessingQueue().Sync([&] { value = QNLLifetimeValue(); });
  return value;
}

void QNLMobile::trackTimedActionStart(const std::string& action, const Dictionary& data) {
  QNLAnalyticsTrackTimedAction::sharedInstance().startAction(action, data);
}
void QNLMobile::trackTimedActionUpdate(const std::string& action, const Dictionary& data) {
  QNLAnalyticsTrackTimedAction::sharedInstance().updateAction(action, data);
}
void QNLMobile::trackTimedActionEnd(const std::string& action, QNLAnalyticsTrackTimedAction::Logic logic) {
  QNLAnalyticsTrackTimedAction::sharedInstance().endAction(action, std::move(logic));
}
bool QNLMobile::trackingTimedActionExists(const std::string& action) {
  return QNLAnalyticsTrackTimedAction::sharedInstance().hasAction(action);
}

std::string QNLMobile::trackingIdentifier() {
  std::string identifier;
  QNLAnalyticsProcessingQueue().Sync([&] { identifier = QNLTrackingIdentifier().value_or(""); });
  return identifier;
}

void QNLMobile::visitorSyncIdentifiers(const Dictionary& identifiers) {
  QNLVisitorIDService::sharedInstance().idSync(identifiers);
}
void QNLMobile::visitorSyncIdentifiers(const Dictionary& identifiers, std::uint64_t authentication_state) {
  QNLVisitorIDService::sharedInstance().idSync(identifiers, authentication_state);
}
void QNLMobile::visitorSyncIdentifierWithType(const std::string& type, const std::string& identifier,
                                              std::uint64_t authentication_state) {
  QNLVisitorIDService::sharedInstance().idSync(Dictionary{{type, platform::settings::Value(identifier)}},
                                               authentication_state);
}
std::string QNLMobile::visitorBrightreachID() { return QNLVisitorIDService::sharedInstance().brightreachID(); }
std::vector<QNLVisitorID> QNLMobile::visitorGetIDs() {
  return QNLVisitorIDService::sharedInstance().getVisitorIDs().value_or(std::vector<QNLVisitorID>{});
}
std::optional<std::string> QNLMobile::visitorAppendToURL(const std::optional<std::string>& url) {
  return QNLVisitorIDService::sharedInstance().appendVisitorInformationForURL(url);
}

void QNLMobile::trackingSendQueuedHits() {
  QNLAnalyticsProcessingQueue().Async([] { QNLAnalyticsWorker::sharedInstance().forceKick(); }, "force kick");
}
void QNLMobile::trackingClearQueue() { QNLAnalyticsWorker::sharedInstance().clearAllHits(); }
std::uint64_t QNLMobile::trackingGetQueueSize() { return QNLAnalyticsWorker::sharedInstance().queueSize(); }

bool QNLMobile::waitUntilIdle(double timeout) {
  // Work moves between the queues (a privacy change clears the timed
  // actions, a timed action's end or a media event becomes a hit): settle them in turn, twice.
  bool idle = true;
  for (int round = 0; round < 2; ++round) {
    // Media operations, then the progress checks they queued.
    QNLMediaTrackingQueue().Sync([] {});
    QNLMediaTrackingQueue().Sync([] {});
    QNLAnalyticsProcessingQueue().Sync([] {});
    QNLTimedActionProcessingQueue().Sync([] {});
    QNLAnalyticsProcessingQueue().Sync([] {});
    QNLVisitorIDService::waitUntilIdleIfStarted();
    // An opt-out's forgetting of the audience visitor: a command that ends
    // after this has it done, not cut off by the process's exit.
    QNLAudienceProcessingQueue().Sync([] {});
    idle = QNLAnalyticsWorker::sharedInstance().waitUntilIdle(timeout) &&
           QNLThirdPartyQueue::sharedInstance().waitUntilIdle(timeout) &&
           QNLPIIQueue::sharedInstance().waitUntilIdle(timeout);
  }
  return idle;
}

void QNLMobile::resetForTesting() {
  QNLTimedActionProcessingQueue().Sync([] {});
  QNLAnalyticsProcessingQueue().Sync([] {});
  QNLMedia::resetForTesting();
  QNLAnalyticsProcessingQueue().Sync([] {});
  QNLVisitorIDService::resetForTesting();
  QNLAnalyticsWorker::resetForTesting();
  QNLThirdPartyQueue::resetForTesting();
  QNLPIIQueue::resetForTesting();
  QNLAnalyticsTrackTimedAction::resetForTesting();
  QNLResetTrackingIdentifierForTesting();
  QNLLifecycleResetForTesting();
  QNLMobileConfig::resetForTesting();
}

void QNLMobile::collectPII(const Dictionary& data) { QNLMessage::evaluatePii(data); }
void QNLMobile::trackLocation(const QNLLocation& location, const Dictionary& data) { QNLTrackLocation(location, data); }
void QNLMobile::trackBeacon(const QNLBeacon& beacon, const Dictionary& data) { QNLTrackBeacon(beacon, data); }
void QNLMobile::trackingClearCurrentBeacon() { QNLClearCurrentBeacon(); }
void QNLMobile::trackPushMessageClickThrough(const Dictionary& payload) { QNLTrackPushMessageClickThrough(payload); }
void QNLMobile::trackLocalNotificationClickThrough(const Dictionary& user_info) {
  QNLTrackLocalNotificationClickThrough(user_info);
}
void QNLMobile::acquisitionCampaignStart(const std::string& app_id, const Dictionary& data) {
  QNLAcquisitionCampaignStart(app_id, data);
}
void QNLMobile::targetLoadRequest(const QNLTargetLocationRequest& request, QNLTarget::Callback callback) {
  QNLTarget::loadRequest(request.name, request.defaultContent, request.parameters, std::move(callback));
}
void QNLMobile::targetClearCookies() {
  QNLAnalyticsProcessingQueue().Async(&QNLTarget::resetUserExperience, "target reset");
}
void QNLMobile::audienceSignal(const Dictionary& traits, QNLAudienceCallback callback) {
  QNLAudienceSignal(traits, std::move(callback));
}
Dictionary QNLMobile::audienceVisitorProfile() { return QNLAudienceVisitorProfile(); }
void QNLMobile::audienceSetDpid(const std::string& dpid, const std::string& dpuuid) {
  QNLAudienceSetDpidAndDpuuid(dpid, dpuuid);
}
void QNLMobile::audienceReset() { QNLAudienceReset(); }

QNLMediaSettings QNLMobile::mediaCreateSettingsWithName(const std::string& name, double length,
                                                        const std::string& player_name, const std::string& player_id) {
  return QNLMediaSettingsMake(name, length, player_name, player_id);
}
QNLMediaSettings QNLMobile::mediaAdCreateSettingsWithName(const std::string& name, double length,
                                                          const std::string& player_name,
                                                          const std::string& parent_name, const std::string& parent_pod,
                                                          double parent_pod_position, const std::string& cpm) {
  return QNLMediaAdSettingsMake(name, length, player_name, parent_name, parent_pod, parent_pod_position, cpm);
}
void QNLMobile::mediaOpenWithSettings(const QNLMediaSettings& settings, QNLMediaItem::Callback callback) {
  QNLMedia::sharedInstance().openMediaWith(settings, std::move(callback));
}
void QNLMobile::mediaClose(const std::string& name) { QNLMedia::sharedInstance().close(name); }
void QNLMobile::mediaPlay(const std::string& name, double offset) { QNLMedia::sharedInstance().play(name, offset); }
void QNLMobile::mediaComplete(const std::string& name, double offset) {
  QNLMedia::sharedInstance().complete(name, offset);
}
void QNLMobile::mediaStop(const std::string& name, double offset) { QNLMedia::sharedInstance().stop(name, offset); }
void QNLMobile::mediaClick(const std::string& name, double offset) { QNLMedia::sharedInstance().click(name, offset); }
void QNLMobile::mediaTrack(const std::string& name, const Dictionary& data) {
  QNLMedia::sharedInstance().track(name, data);
}

void QNLMobileClient::overrideConfigPath(const std::optional<std::string>& path) {
  if (path) QNLMobile::overrideConfigPath(*path);
}

void QNLMobileClient::collectLifecycleDataWithAdditionalData(const Dictionary& data) {
  QNLMobile::collectLifecycleDataWithAdditionalData(data);
}

}  // namespace pods
