/*
 * Checks the location trackers from both ends: the pure helpers by their results, the tracking
 * calls by the request bodies a local collector receives. A test on the fixture starts the
 * collector, opts in, calls the trackers, then waits for idle before it reads the hits, since they
 * are sent asynchronously. The beacon test also reads the lifecycle data, which outlives the
 * single hit. Tests that need an outside tool or the collector skip themselves when it cannot be
 * had.
 */
#include "pods/analytics-client/location_tracking.h"

#include <gtest/gtest.h>

#include <sstream>

#include "pods/analytics-client/lifecycle.h"
#include "pods/analytics-client/testing/analytics_fixture.h"

namespace pods {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

TEST(LocationTracking, CoordinatesAreSplitInThree) {
  struct Row {
    double lat, lon;
    const char *a, *b, *c, *lon_a, *lon_b, *lon_c;
  };
  // The parts are cut, not rounded: 37.331686 gives 037.3, 31 and 68, and the last digit is
  // dropped. The whole degrees are padded to three digits with the sign outside that width, so
  // -5.5 becomes -005.5.
  for (const Row& row : {Row{37.331686, -122.030656, "037.3", "31", "68", "-122.0", "30", "65"},
                         Row{-5.5, 0, "-005.5", "00", "00", "000.0", "00", "00"}}) {
    const Dictionary parts = QNLLocationParts(row.lat, row.lon);
    EXPECT_EQ(parts.at("a.loc.lat.a"), Value(row.a)) << row.lat;
    EXPECT_EQ(parts.at("a.loc.lat.b"), Value(row.b)) << row.lat;
    EXPECT_EQ(parts.at("a.loc.lat.c"), Value(row.c)) << row.lat;
    EXPECT_EQ(parts.at("a.loc.lon.a"), Value(row.lon_a)) << row.lon;
    EXPECT_EQ(parts.at("a.loc.lon.b"), Value(row.lon_b)) << row.lon;
    EXPECT_EQ(parts.at("a.loc.lon.c"), Value(row.lon_c)) << row.lon;
  }
}

TEST(LocationTracking, DistancesAgreeWithGeodesics) {
  if (std::system("/usr/bin/python3 -c 'import geographiclib' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-geographiclib is not installed";
  const double pairs[][4] = {{37.331686, -122.030656, 37.3318, -122.0312}, {48.8566, 2.3522, 51.5074, -0.1278},
                             {-33.8688, 151.2093, -37.8136, 144.9631}, {0, 0, 0.001, 0.001},
                             {60.1699, 24.9384, 59.4370, 24.7536}};
  std::ostringstream script;
  script.precision(12);
  script << "from geographiclib.geodesic import Geodesic\n";
  for (const auto& p : pairs)
    script << "print(Geodesic.WGS84.Inverse(" << p[0] << "," << p[1] << "," << p[2] << "," << p[3] << ")['s12'])\n";
  // The script goes through a file in the fixture's folder, and its output is read back in the
  // order of the pairs, one distance per line.
  testing::TestFolders folders;
  const std::string path = folders.root() + "/geodesic.py";
  std::ofstream(path) << script.str();
  std::istringstream lines(testing::CommandOutput("/usr/bin/python3 " + path, true));
  for (const auto& p : pairs) {
    double expected = 0;
    lines >> expected;
    const double distance = QNLPointOfInterestDistance(p[0], p[1], p[2], p[3]);
    // The reference measures on the WGS84 ellipsoid and the tested function on a sphere, so the
    // two may differ by up to half a percent.
    EXPECT_NEAR(distance, expected, expected * 0.005) << p[0] << "," << p[1] << " to " << p[2] << "," << p[3];
  }
}

class Locations : public testing::AnalyticsTest {};

TEST_F(Locations, TheFirstPointOfInterestInReachIsReported) {
  // The position used below is about 50 m from "office", inside its radius of 60, and exactly on
  // "nearer", which comes later in the list. The expected "office" shows that list order decides
  // and not distance, and that "three", at the same place but without a radius, is passed over.
  if (!StartCollector(R"(, "poi": [["three", 37.3318, -122.0312], ["office", 37.3318, -122.0312, 60],
      ["nearer", 37.331686, -122.030656, 500], ["far", 0, 0, 10]])"))
    GTEST_SKIP() << server_->skip_reason();
  QNLMobile::setPrivacyStatus(QNLMobilePrivacyStatusOptIn);
  QNLMobile::waitUntilIdle(10);
  // The caller's own "a.loc.poi" must not keep the matched name out of the hit, while its
  // unrelated "x" is passed on.
  QNLTrackLocation({37.331686, -122.030656, 12.4}, {{"a.loc.poi", Value("mine")}, {"x", Value("y")}});
  // Nothing configured is within reach here. The hit is still sent, but must not carry over the
  // point of interest of the call before.
  QNLTrackLocation({10, 10, -1}, {});
  QNLTrackPushMessageClickThrough({{"qnl_deeplink", Value("https://link.test/")}});
  QNLTrackPushMessageClickThrough({{"qnl_m_id", Value("m7")}});
  QNLMobile::waitUntilIdle(30);
  std::vector<std::string> locations, pushes;
  for (const auto& hit : Hits()) {
    if (hit.body.find("QNLINTERNAL%3ALocation") != std::string::npos) locations.push_back(hit.body);
    if (hit.body.find("QNLINTERNAL%3APushMessage") != std::string::npos) pushes.push_back(hit.body);
  }
  ASSERT_EQ(locations.size(), 2u);
  EXPECT_NE(locations[0].find("&poi=office"), std::string::npos) << locations[0];
  char dist[32];
  std::snprintf(dist, sizeof dist, "&dist=%.0f", QNLPointOfInterestDistance(37.331686, -122.030656, 37.3318, -122.0312));
  EXPECT_NE(locations[0].find(dist), std::string::npos) << locations[0];
  EXPECT_NE(locations[0].find("&acc=12"), std::string::npos) << locations[0];
  EXPECT_NE(locations[0].find("&x=y"), std::string::npos) << locations[0];
  EXPECT_EQ(locations[1].find("poi="), std::string::npos) << locations[1];
  ASSERT_EQ(pushes.size(), 1u) << "no message id, no hit";
  EXPECT_NE(pushes[0].find("payloadId=m7"), std::string::npos) << pushes[0];
}

TEST_F(Locations, ABeaconIsSentAndKeptInTheLifecycleDataUntilCleared) {
  if (!StartCollector()) GTEST_SKIP() << server_->skip_reason();
  QNLTrackBeacon({7, 3, "u-1", 2}, {});
  QNLMobile::waitUntilIdle(30);
  EXPECT_EQ(Hits().size(), 0u) << "opted out: nothing leaves";
  QNLMobile::setPrivacyStatus(QNLMobilePrivacyStatusOptIn);
  QNLMobile::waitUntilIdle(10);
  // Only this beacon and the next may arrive: the one tracked while opted out is dropped, not held
  // back until the opt-in.
  QNLTrackBeacon({7, 3, "u-1", 2}, {{"x", Value("y")}});
  // An unknown proximity is reported as 0; a missing major or minor is left out.
  QNLTrackBeacon({std::nullopt, 9, "u-2", 5}, {});
  QNLMobile::waitUntilIdle(30);
  std::vector<std::string> beacons;
  for (const auto& hit : Hits())
    if (hit.body.find("QNLINTERNAL%3ABeacon") != std::string::npos) beacons.push_back(hit.body);
  ASSERT_EQ(beacons.size(), 2u);
  for (const char* part : {"major=7", "minor=3", "uuid=u-1", "prox=2", "&x=y"})
    EXPECT_NE(beacons[0].find(part), std::string::npos) << part << " in " << beacons[0];
  EXPECT_EQ(beacons[1].find("major="), std::string::npos) << beacons[1];
  EXPECT_NE(beacons[1].find("prox=0"), std::string::npos) << beacons[1];
  // Waits for the work already posted to the processing queue, so the lifecycle data read next
  // includes the latest beacon.
  QNLAnalyticsProcessingQueue().Sync([] {});
  Dictionary lifecycle = QNLLifecycleData();
  EXPECT_EQ(lifecycle.count("a.beacon.major"), 0u) << "the latest beacon replaced the first";
  EXPECT_EQ(lifecycle["a.beacon.uuid"], Value("u-2"));
  QNLClearCurrentBeacon();
  QNLAnalyticsProcessingQueue().Sync([] {});
  lifecycle = QNLLifecycleData();
  // The major is not in this list because the second beacon, which had none, already removed it.
  for (const char* key : {"a.beacon.minor", "a.beacon.uuid", "a.beacon.prox"}) EXPECT_EQ(lifecycle.count(key), 0u) << key;
}

}  // namespace
}  // namespace pods
