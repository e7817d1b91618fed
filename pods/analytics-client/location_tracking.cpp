/*
 * Sends hits for beacons, positions and notification clicks, starting the lifecycle first when the
 * app is in the foreground. The work on shared state is queued, and the current beacon or point of
 * interest is also kept as persistent target parameters and session facts. These outlive the
 * single hit, so a new beacon or a position outside all points first removes the old values.
 * Positions are split into text parts and matched against the configured points by great-circle
 * distance.
 */
#include "pods/analytics-client/location_tracking.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/app_only_func_bridge.h"
#include "pods/analytics-client/deep_link_tracking.h"
#include "pods/analytics-client/lifecycle.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/qnl_target.h"
#include "pods/analytics-client/track_actions.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

namespace {

// Setting and clearing a beacon must cover the same keys; one missing here would survive the
// beacon.
constexpr const char* kBeaconKeys[] = {"a.beacon.major", "a.beacon.minor", "a.beacon.uuid", "a.beacon.prox"};

void RemoveBeaconParameters() {
  for (const char* key : kBeaconKeys) QNLTarget::removePersistentParameter(key);
  for (const char* key : kBeaconKeys) QNLLifecycleRemoveData(key);
}

// In the background the hit is still tracked, just without opening a session.
void StartLifecycleInForeground() {
  if (!QNLAppOnlyFuncBridge::isRunningOnBackground()) QNLLifecycleStart();
}

std::string TrimBlanks(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(' ');
  // Text made only of spaces gives an empty string, and blanks inside the text stay.
  return begin == std::string::npos ? std::string() : text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

std::string Metres(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// The points of interest: the file's, replaced by the remote document's.
std::optional<Value> PointsOfInterest() { return QNLMobileConfig::sharedInstance().pointsOfInterest(); }

}  // namespace

// The haversine formula on a sphere with a radius of 6371 km, with degrees going in and metres
// coming out. One degree of latitude gives about 111195 m.
double QNLPointOfInterestDistance(double latitude, double longitude, double poi_latitude, double poi_longitude) {
  constexpr double kRadians = std::numbers::pi / 180;
  const double lat = latitude * kRadians, lat_p = poi_latitude * kRadians;
  const double d_lat = lat - lat_p, d_lon = (longitude - poi_longitude) * kRadians;
  const double h = std::pow(std::sin(d_lat / 2), 2) + std::cos(lat_p) * std::cos(lat) * std::pow(std::sin(d_lon / 2), 2);
  return 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h)) * 6371 * 1000;
}

Dictionary QNLLocationParts(double latitude, double longitude) {
  Dictionary parts;
  for (const auto& [name, degrees] : {std::pair{"lat", latitude}, {"lon", longitude}}) {
    char text[64];
    // The format gives a sign or blank, three zero-padded digits, the point and six decimals.
    // 37.7749 becomes " 037.774900", split into "037.7", "74" and "90"; -122.4194 gives "-122.4",
    // "19" and "40". The sixth decimal is left out.
    std::snprintf(text, sizeof text, "% 011.6f", degrees);
    const std::string digits = text;
    const std::string prefix = std::string("a.loc.") + name + ".";
    parts[prefix + "a"] = Value(TrimBlanks(digits.substr(0, 6)));
    parts[prefix + "b"] = Value(digits.size() > 6 ? digits.substr(6, 2) : std::string());
    parts[prefix + "c"] = Value(digits.size() > 8 ? digits.substr(8, 2) : std::string());
  }
  return parts;
}

void QNLTrackBeacon(const QNLBeacon& beacon, const Dictionary& data) {
  StartLifecycleInForeground();
  // Major, minor and uuid are optional, so without clearing first a beacon lacking one would keep
  // its predecessor's value.
  QNLAnalyticsProcessingQueue().Async(&RemoveBeaconParameters, "clear beacon");
  QNLAnalyticsProcessingQueue().Async(
      [beacon, data] {
        Dictionary hit;
        // Hit and session get the typed value, while the target parameter gets it as text.
        const auto set = [&hit](const char* key, const Value& value, const std::string& text) {
          hit[key] = value;
          QNLTarget::addPersistentParameter(key, Value(text));
        };
        if (beacon.major) set("a.beacon.major", Value(*beacon.major), std::to_string(*beacon.major));
        if (beacon.minor) set("a.beacon.minor", Value(*beacon.minor), std::to_string(*beacon.minor));
        if (!beacon.uuid.empty()) set("a.beacon.uuid", Value(beacon.uuid), beacon.uuid);
        // Values outside 1 to 3 become 0, so 5 is sent as 0.
        const int proximity = beacon.proximity >= 1 && beacon.proximity <= 3 ? beacon.proximity : 0;
        set("a.beacon.prox", Value(proximity), std::to_string(proximity));
        // Done before the caller's data is merged, so that data goes with this hit only and does
        // not stay in the session.
        QNLLifecycleAddData(hit);
        // Here the caller's entries win over the beacon's on equal keys, the reverse of the
        // location hit.
        for (const auto& [key, value] : data) hit.insert_or_assign(key, value);
        QNLTrackInternalAction("Beacon", hit, QNLUnixTimeNow());
      },
      "beacon");
}

void QNLClearCurrentBeacon() { QNLAnalyticsProcessingQueue().Async(&RemoveBeaconParameters, "clear beacon"); }

void QNLTrackLocation(const QNLLocation& location, const Dictionary& data) {
  // NaN or infinite coordinates are dropped before anything is started or queued.
  if (!std::isfinite(location.latitude) || !std::isfinite(location.longitude)) return;
  StartLifecycleInForeground();
  QNLAnalyticsProcessingQueue().Async(
      [location, data] {
        // The caller's data goes in first, so the computed location keys replace equal ones.
        Dictionary hit = data;
        for (auto& [key, value] : QNLLocationParts(location.latitude, location.longitude))
          hit.insert_or_assign(key, std::move(value));
        // An accuracy of zero or below is left out of the hit.
        if (location.horizontalAccuracy > 0) hit["a.loc.acc"] = Value(Metres(location.horizontalAccuracy));
        if (const auto points = PointsOfInterest(); points && points->array()) {
          for (const Value& point : **points->array()) {
            // An entry has exactly four items: name, latitude, longitude and radius in metres.
            // Entries of another shape, or with numbers missing, are skipped without ending the
            // search.
            if (!point.array() || (*point.array())->size() != 4) continue;
            const auto& entry = **point.array();
            if (!entry[1].is_number() || !entry[2].is_number() || !entry[3].is_number()) continue;
            const double distance = QNLPointOfInterestDistance(location.latitude, location.longitude,
                                                               entry[1].AsReal(), entry[2].AsReal());
            // A position exactly on the radius still counts as inside.
            if (distance > static_cast<float>(entry[3].AsReal())) continue;
            const std::string name = QNLStringFromValue(entry[0]).value_or("");
            // The first match in list order wins, even if a later point is nearer, so the order of
            // the configured points matters.
            hit["a.loc.poi"] = Value(name);
            QNLTarget::addPersistentParameter("a.loc.poi", Value(name));
            QNLLifecycleAddData({{"a.loc.poi", Value(name)}});
            hit["a.loc.dist"] = Value(Metres(distance));
            QNLTarget::addPersistentParameter("a.loc.dist", Value(Metres(distance)));
            QNLTrackInternalAction("Location", hit, QNLUnixTimeNow());
            // Ends the task here, as going on would remove the values just set and send a second
            // hit.
            return;
          }
        }
        // Reached when no point matches or none are configured: the last point has been left, so
        // later hits must not carry it.
        QNLTarget::removePersistentParameter("a.loc.dist");
        QNLTarget::removePersistentParameter("a.loc.poi");
        // The distance was never added to the session facts, so only the name is removed from
        // them.
        QNLLifecycleRemoveData("a.loc.poi");
        QNLTrackInternalAction("Location", hit, QNLUnixTimeNow());
      },
      "location");
}

namespace {

// A click on a push or local notification: the lifecycle (in the
// foreground), the deep link prepared, then the internal action with the
// message's id under id_key and any link data.
void TrackNotificationClickThrough(const Dictionary& payload, const char* action, const char* id_key,
                                   Dictionary extra) {
  StartLifecycleInForeground();
  const auto id = payload.find("qnl_m_id");
  // Without a non-empty text id no click is sent and no link is prepared, though the lifecycle
  // start is already queued.
  if (id == payload.end() || !id->second.is_string() || id->second.string()->empty()) return;
  // The link is optional. It is prepared before the task below is queued, so that task can pick up
  // its data.
  if (const auto link = payload.find("qnl_deeplink"); link != payload.end() && link->second.is_string())
    QNLAnalyticsTrackQuendalLink::prepareQuendalLinkTracking(*link->second.string());
  extra[id_key] = Value(*id->second.string());
  // The task may run after this call has returned, so it owns its own copies of the action name
  // and the hit.
  QNLAnalyticsProcessingQueue().Async(
      [action = std::string(action), hit = std::move(extra)]() mutable {
        if (const auto link = QNLAnalyticsTrackQuendalLink::consumeQuendalLinkData())
          for (const auto& [key, value] : *link) hit.insert_or_assign(key, value);
        QNLTrackInternalAction(action, hit, QNLUnixTimeNow());
      },
      "notification click-through");
}

}  // namespace

void QNLTrackPushMessageClickThrough(const Dictionary& payload) {
  TrackNotificationClickThrough(payload, "PushMessage", "a.push.payloadId", {});
}

// Reads the same payload keys as a push click but reports the id under another key and adds a
// click marker of 1.
void QNLTrackLocalNotificationClickThrough(const Dictionary& user_info) {
  TrackNotificationClickThrough(user_info, "In-App Message", "a.message.id", {{"a.message.clicked", Value(1)}});
}

}  // namespace pods
