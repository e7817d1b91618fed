/*
 * Turns actions, states and coordinates into the text body of an analytics hit and queues it for
 * sending. The entry functions copy their arguments into a block on the analytics queue, after
 * starting the lifecycle on the calling thread where that is asked for. The block adds the page
 * name and naming variables, then one shared path checks consent, assembles the body, lets the
 * messages evaluate the hit and hands it to the worker. Context data and variables stay in two
 * flat dictionaries until the last step, when the context is nested under "c".
 */
#include "pods/analytics-client/track_actions.h"

#include <cmath>
#include <cstdio>

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/analytics_worker.h"
#include "pods/analytics-client/app_only_func_bridge.h"
#include "pods/analytics-client/lifecycle.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/network_object.h"
#include "pods/analytics-client/qnl_message.h"
#include "pods/analytics-client/shared_defaults.h"
#include "pods/analytics-client/visitor_id_service.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

std::string QNLBuildAnalyticsHitBody(const Dictionary& context_data, const Dictionary& variables,
                                     std::int64_t timestamp, Dictionary* final_variables,
                                     Dictionary* final_context) {
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  Dictionary context;
  if (const std::int64_t since = QNLTimeSinceSessionStart(); since > 0)
    context["a.TimeSinceLaunch"] = Value(std::to_string(since));
  context["a.Resolution"] = Value(QNLResolution());
  context["a.DeviceName"] = Value(QNLDeviceName());
  context["a.OSVersion"] = Value(QNLOperatingSystem());
  context["a.CarrierName"] = Value(QNLCarrierName());
  context["a.AppID"] = Value(QNLApplicationID());
  // A later write wins here. The caller's data can replace the device values above, such as
  // "a.AppID", but not "a.RunMode", nor "a.privacy.mode" while consent is unknown, because those
  // are written afterwards.
  for (const auto& [key, value] : context_data) context.insert_or_assign(key, value);
  if (config.privacyStatus() == QNLMobilePrivacyStatusUnknown) context["a.privacy.mode"] = Value("unknown");
  context["a.RunMode"] = Value(QNLIsRunningAsExtension() ? "Extension" : "Application");

  Dictionary plain = variables;
  if (config.visitorIDServiceEnabled())
    for (auto& [key, value] : QNLVisitorIDService::sharedInstance().analyticsParameters())
      plain.insert_or_assign(key, std::move(value));
  // The identifiers and "ts" are left out when there is none to give, and a value the caller
  // passed under that key then stays. "t", "ce" and "cp" are always overwritten.
  if (const auto aid = QNLTrackingIdentifier()) plain["aid"] = Value(*aid);
  if (const std::string vid = config.userIdentifier(); !vid.empty()) plain["vid"] = Value(vid);
  if (config.offlineTrackingEnabled()) plain["ts"] = Value(std::to_string(timestamp));
  // The offset of the moment the hit was made.
  plain["t"] = Value(QNLTimezoneOffsetString(static_cast<double>(timestamp)));
  plain["ce"] = Value(config.characterSet());
  plain["cp"] = Value("foreground");

  std::string body = "ndh=1";
  if (const auto ids = QNLVisitorIDService::sharedInstance().getAnalyticsIdsSafe()) body += *ids;
  // The block works on locals by reference and body is returned right after it, so this call has
  // to run the block before it returns.
  QNLAppOnlyFuncBridge::runLogicAfterUpdateBackgroundState([&] {
    if (QNLAppOnlyFuncBridge::isRunningOnBackground()) plain["cp"] = Value("background");
    // "&&name" keys are variables given through the context data.
    for (auto it = context.begin(); it != context.end();) {
      // "&&pageName" becomes the variable "pageName" and leaves the context. As this runs last, it
      // overrides any variable set so far, even "cp". A bare "&&" would give an empty name, so it
      // stays in the context.
      if (it->first.size() > 2 && it->first.starts_with("&&")) {
        plain.insert_or_assign(it->first.substr(2), it->second);
        // Erasing invalidates the iterator and returns the next one, so only the other branch
        // advances.
        it = context.erase(it);
      } else {
        ++it;
      }
    }
    QNLVariables all;
    for (const auto& [key, value] : plain) all.emplace(key, value);
    QNLContextData frame;
    frame.subValues = QNLNestContextData(context);
    // Copied after the "&&" keys have moved, so the messages see the same variables as the body,
    // with the context still flat.
    if (final_variables) *final_variables = plain;
    if (final_context) *final_context = context;
    // The nested context takes the name "c" even if a variable already uses it.
    all.insert_or_assign("c", frame);
    body += QNLSerializeContextData(all);
  });
  return body;
}

void QNLTrackAnalyticsHit(const Dictionary& context_data, const Dictionary& variables, std::int64_t timestamp) {
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  // No consent, no hit: not even assembled (it would ask for identifiers).
  if (config.privacyStatus() == QNLMobilePrivacyStatusOptOut || !QNLAnalyticsConfigured()) return;
  Dictionary final_variables, final_context;
  const std::string body =
      QNLBuildAnalyticsHitBody(context_data, variables, timestamp, &final_variables, &final_context);
  // The remote messages hear every hit as it is sent.
  QNLMessage::evaluateInAppMessages(final_variables, final_context);
  QNLMessage::evaluateCallbacks(final_variables, final_context);
  // An extension's hit is dropped until "TLCK1" exists in the shared defaults, whatever its value.
  // The messages above have already evaluated the hit by then.
  if (config.requiresContainingAppLaunchFirst() && !QNLSharedDefaults().ObjectForKey("TLCK1")) {
    QNLLogDebug("Analytics - Failed to queue request, containing app should get launched before extesion app.");
    return;
  }
  QNLAnalyticsWorker::sharedInstance().queue(body, timestamp);
}

namespace {

// The name goes in twice: "login" with the app's prefix gives "a.action" = "login" in the context
// and "pev2" = "KXACTION:login". A value the caller stored under the name key is replaced.
void TrackNamed(const char* name_key, const char* prefix, const std::string& action, const Dictionary& data,
                std::int64_t timestamp) {
  Dictionary context = data;
  context.insert_or_assign(name_key, Value(action));
  const Dictionary variables = {
      {"pe", Value("lnk_o")}, {"pev2", Value(prefix + action)}, {"pageName", Value(QNLApplicationPageName())}};
  QNLTrackAnalyticsHit(context, variables, timestamp);
}

}  // namespace

void QNLTrackAction(const std::string& action, const Dictionary& data, bool start_lifecycle) {
  if (start_lifecycle) QNLLifecycleStart();
  // The time is read when the block runs, not when the call is made. Internal actions instead
  // carry the caller's timestamp through the queue unchanged.
  QNLAnalyticsProcessingQueue().Async(
      [action, data] { TrackNamed("a.action", "KXACTION:", action, data, QNLUnixTimeNow()); }, "track action");
}

void QNLTrackInternalAction(const std::string& action, const Dictionary& data, std::int64_t timestamp,
                            bool start_lifecycle) {
  if (start_lifecycle) QNLLifecycleStart();
  QNLAnalyticsProcessingQueue().Async(
      [action, data, timestamp] { TrackNamed("a.internalaction", "QNLINTERNAL:", action, data, timestamp); },
      "track internal action");
}

void QNLTrackState(const std::string& state, const Dictionary& data) {
  QNLLifecycleStart();
  QNLAnalyticsProcessingQueue().Async(
      [state, data] {
        // An empty state falls back to the application's page name. No "pe" or "pev2" is added,
        // which sets a state apart from an action.
        QNLTrackAnalyticsHit(data, {{"pageName", Value(state.empty() ? QNLApplicationPageName() : state)}},
                             QNLUnixTimeNow());
      },
      "track state");
}

bool QNLTrackCoordinates(const std::string& name, float x, float y, const Dictionary& data) {
  char text[160];
  // The edges 0 and 1 are accepted.
  if (y > 1 || x < 0 || x > 1 || y < 0) {
    std::snprintf(text, sizeof text, "Analytics - Trackcoordinates failed, the coordinates (x:%.3f, y:%.3f) must be "
                  "between 0.0f & 1.0f.", x, y);
    QNLLogWarning(text);
    return false;
  }
  if (name.find_first_not_of(" \t\r\n\v\f") == std::string::npos) {
    QNLLogWarning("Analytics - Trackcoordinates failed, the name was empty or only contained whitespace and is "
                  "required to map the coorindates to a coordinates space.");
    return false;
  }
  Dictionary context = data;
  context["a.map.name"] = Value(name);
  // Two decimals are kept, so 0.126 is sent as "0.13". Negative zero passes the range check, and
  // fabs keeps it from printing as "-0.00".
  std::snprintf(text, sizeof text, "%.2f", std::fabs(x));
  context["a.map.x"] = Value(text);
  std::snprintf(text, sizeof text, "%.2f", std::fabs(y));
  context["a.map.y"] = Value(text);
  QNLTrackInternalAction("Coordinates", context, QNLUnixTimeNow(), true);
  // True means the input was accepted and queued; the hit can still be dropped later, for instance
  // when the user has opted out.
  return true;
}

}  // namespace pods
