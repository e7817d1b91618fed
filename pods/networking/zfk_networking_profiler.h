// Counts and times requests by kind (method and URL without its query), for
// diagnosis: clients report with beginRequest before a request and
// endRequest after it; nothing does unless the profiler is enabled. Its log
// lines name the method and path only, never a query (where tokens and
// user names travel).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/error.h"
#include "platform/net/http_client.h"
#include "platform/repeating_timer.h"

namespace pods {

struct ZFKNetworkingProfilerRequest {
  std::string requestKey;  // "METHOD:URL" without the query
  double start = 0;
};

struct ZFKNetworkingProfilerEntry {
  std::int64_t numberOfRequests = 0;
  std::int64_t numberOfFailures = 0;
  double durationTotal = 0;
  double durationMin = std::numeric_limits<double>::max();
  double durationMax = 0;
  double durationAvg = 0;
};

class ZFKNetworkingProfiler {
 public:
  using LogSink = std::function<void(const std::string& line)>;

  static ZFKNetworkingProfiler& shared();
  // clock: where durations are read (tests give a manual one); log: where
  // request lines go (the breadcrumb log when none).
  explicit ZFKNetworkingProfiler(std::shared_ptr<platform::MonotonicClock> clock = platform::SteadyClock(),
                                 LogSink log = {});

  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool enabled() const { return enabled_; }
  void setLogRequests(bool log) { log_requests_ = log; }
  bool logRequests() const { return log_requests_; }

  // A record when enabled; logs "HTTP [METHOD]: URL-without-query" when logRequests.
  std::optional<ZFKNetworkingProfilerRequest> beginRequest(const platform::net::HttpRequest& request);
  void endRequest(const std::optional<ZFKNetworkingProfilerRequest>& record, bool failed);
  // Six lines a request key, in key order, read on the profile queue after
  // the updates queued before it.
  std::string formatProfileData();
  std::map<std::string, ZFKNetworkingProfilerEntry> profileData();

  // For tests: a made-up error (and answer) for a request.
  using ErrorGenerator = std::function<std::optional<platform::Error>(const platform::net::HttpRequest&)>;
  void setErrorGenerator(ErrorGenerator generator) { error_generator_ = std::move(generator); }
  std::optional<platform::Error> generateErrorForRequest(const platform::net::HttpRequest& request) const;

 private:
  std::shared_ptr<platform::MonotonicClock> clock_;
  LogSink log_;
  std::atomic<bool> enabled_{false};
  std::atomic<bool> log_requests_{false};
  ErrorGenerator error_generator_;
  std::map<std::string, ZFKNetworkingProfilerEntry> profile_data_;  // on the profile queue only
  platform::dispatch::DispatchQueue profile_queue_{"ZFKNetworkingProfiler"};
};

}  // namespace pods
