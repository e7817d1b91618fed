// Three small trackers that turn platform events into internal actions:
// a ranged proximity beacon ("Beacon"), a device location matched against
// the configured points of interest ("Location"), and the opening of a
// marketing message's notification ("PushMessage"). The latest beacon and
// point of interest also go into the lifecycle data and every later
// targeting request. This platform ranges no beacons and reads no
// position: callers (and tests) hand records of ours in.
#pragma once

#include <optional>
#include <string>

#include "platform/settings/value.h"

namespace pods {

struct QNLBeacon {
  std::optional<long> major, minor;
  std::string uuid;
  // 3 far, 2 near, 1 immediate, anything else unknown.
  int proximity = 0;
};

struct QNLLocation {
  double latitude = 0, longitude = 0;
  double horizontalAccuracy = -1;  // metres; not positive: unknown
};

void QNLTrackBeacon(const QNLBeacon& beacon, const platform::settings::Dictionary& data);
void QNLClearCurrentBeacon();
void QNLTrackLocation(const QNLLocation& location, const platform::settings::Dictionary& data);
void QNLTrackPushMessageClickThrough(const platform::settings::Dictionary& payload);
// The user info of a message's local notification the user clicked: the
// message's click ("In-App Message" with "a.message.clicked"); nothing
// without "qnl_m_id", though the lifecycle (in the foreground) starts.
void QNLTrackLocalNotificationClickThrough(const platform::settings::Dictionary& user_info);

// The great-circle distance in metres on a sphere of 6,371 km.
double QNLPointOfInterestDistance(double latitude, double longitude, double poi_latitude, double poi_longitude);
// "a.loc.lat.a" ... "a.loc.lon.c" of a position.
platform::settings::Dictionary QNLLocationParts(double latitude, double longitude);

}  // namespace pods
