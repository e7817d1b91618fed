/*
 * Drives the profiler with a manual clock and a captured log, so that durations and lines can be
 * compared exactly. One test goes through the switches in turn: both off, both on, then profiling
 * turned off between a begin and its end.
 */
#include "pods/networking/zfk_networking_profiler.h"

#include <gtest/gtest.h>

namespace pods {
namespace {

platform::net::HttpRequest Request(const std::string& method, const std::string& url) {
  platform::net::HttpRequest request;
  request.method = method;
  request.url = url;
  return request;
}

TEST(NetworkingProfiler, CountsAndTimesByMethodAndPath) {
  auto clock = std::make_shared<platform::ManualClock>();
  std::vector<std::string> lines;
  ZFKNetworkingProfiler profiler(clock, [&lines](const std::string& line) { lines.push_back(line); });
  // Both switches start off, so there is neither a record nor a log line.
  EXPECT_FALSE(profiler.beginRequest(Request("GET", "https://h/a?token=secret")).has_value());
  EXPECT_TRUE(lines.empty());

  profiler.setEnabled(true);
  profiler.setLogRequests(true);
  const auto first = profiler.beginRequest(Request("GET", "https://h/a?token=secret"));
  clock->Advance(0.5);
  profiler.endRequest(first, false);
  // The query differs from the first request's but the key does not, so the two are added up: 0.5
  // and 1.5 seconds make a total of 2.
  const auto second = profiler.beginRequest(Request("GET", "https://h/a?user=x"));
  clock->Advance(1.5);
  profiler.endRequest(second, true);
  // The clock does not move between begin and end, so each duration of the POST entry is zero.
  profiler.endRequest(profiler.beginRequest(Request("POST", "https://h/a")), true);
  EXPECT_EQ(lines, (std::vector<std::string>{"HTTP [GET]: https://h/a", "HTTP [GET]: https://h/a",
                                             "HTTP [POST]: https://h/a"}));
  // Failures are counted, not reported.
  EXPECT_EQ(profiler.formatProfileData(),
            "GET:https://h/a\n    Requests: 2\n    Total: 2.000000\n    Min: 0.500000\n    Max: 1.500000\n"
            "    Avg: 1.000000\n"
            "POST:https://h/a\n    Requests: 1\n    Total: 0.000000\n    Min: 0.000000\n    Max: 0.000000\n"
            "    Avg: 0.000000");
  EXPECT_EQ(profiler.profileData().at("GET:https://h/a").numberOfFailures, 1);

  // Begun while enabled, ended after: not counted.
  const auto late = profiler.beginRequest(Request("GET", "https://h/b"));
  profiler.setEnabled(false);
  // The record is valid, but the end call looks at the switch again and queues no update, so the
  // key never appears.
  profiler.endRequest(late, false);
  EXPECT_EQ(profiler.profileData().count("GET:https://h/b"), 0u);
  EXPECT_FALSE(profiler.generateErrorForRequest(Request("GET", "https://h/")).has_value());
}

}  // namespace
}  // namespace pods
