/*
 * Turns pairs of begin and end calls into running totals for each method and URL. The begin call
 * builds the key and reads the clock; the caller carries that record to the end call, which reads
 * the clock again and queues the update on the profile queue. Readers copy the map on the same
 * queue, so the map needs no lock of its own.
 */
#include "pods/networking/zfk_networking_profiler.h"

#include <cstdio>

#include "pods/building-blocks/breadcrumb_log.h"

namespace pods {
namespace {

std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

std::string Seconds(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

}  // namespace

ZFKNetworkingProfiler& ZFKNetworkingProfiler::shared() {
  static auto* profiler = new ZFKNetworkingProfiler();
  return *profiler;
}

ZFKNetworkingProfiler::ZFKNetworkingProfiler(std::shared_ptr<platform::MonotonicClock> clock, LogSink log)
    : clock_(std::move(clock)), log_(std::move(log)) {
  // Calling an empty std::function throws, so a default is put in here and beginRequest can call
  // the sink unchecked.
  if (!log_) log_ = [](const std::string& line) { BBBreadcrumbLog::shared().logAsync(true, true, line); };
}

std::optional<ZFKNetworkingProfilerRequest> ZFKNetworkingProfiler::beginRequest(
    const platform::net::HttpRequest& request) {
  // An empty method counts as GET, so both spellings share one key.
  const std::string method = request.method.empty() ? "GET" : request.method;
  // Logging has its own switch: the line is written even when profiling is off and no record is
  // returned.
  if (log_requests_) log_("HTTP [" + method + "]: " + WithoutQuery(request.url));
  if (!enabled_) return std::nullopt;
  return ZFKNetworkingProfilerRequest{method + ":" + WithoutQuery(request.url), clock_->Now()};
}

void ZFKNetworkingProfiler::endRequest(const std::optional<ZFKNetworkingProfilerRequest>& record, bool failed) {
  if (!enabled_ || !record) return;
  // Read before the update is queued, so time spent waiting in the queue does not count towards
  // the request.
  const double end = clock_->Now();
  profile_queue_.Async(
      [this, record = *record, failed, end] {
        // A new key starts with the largest double as its minimum, so its first duration replaces
        // it. Durations 0.5 and 1.5 give total 2.0, average 1.0.
        ZFKNetworkingProfilerEntry& entry = profile_data_[record.requestKey];
        ++entry.numberOfRequests;
        if (failed) ++entry.numberOfFailures;
        const double duration = end - record.start;
        entry.durationTotal += duration;
        entry.durationAvg = entry.durationTotal / static_cast<double>(entry.numberOfRequests);
        if (duration < entry.durationMin) entry.durationMin = duration;
        if (duration > entry.durationMax) entry.durationMax = duration;
      },
      "profile request");
}

std::map<std::string, ZFKNetworkingProfilerEntry> ZFKNetworkingProfiler::profileData() {
  std::map<std::string, ZFKNetworkingProfilerEntry> copy;
  profile_queue_.Sync([&] { copy = profile_data_; });
  return copy;
}

std::string ZFKNetworkingProfiler::formatProfileData() {
  std::string report;
  // The loop walks a copy, so updates that arrive meanwhile do not change the report halfway.
  for (const auto& [key, entry] : profileData()) {
    if (!report.empty()) report += "\n";
    report += key + "\n    Requests: " + std::to_string(entry.numberOfRequests) + "\n    Total: " +
              Seconds(entry.durationTotal) + "\n    Min: " + Seconds(entry.durationMin) + "\n    Max: " +
              Seconds(entry.durationMax) + "\n    Avg: " + Seconds(entry.durationAvg);
  }
  return report;
}

std::optional<platform::Error> ZFKNetworkingProfiler::generateErrorForRequest(
    const platform::net::HttpRequest& request) const {
  return error_generator_ ? error_generator_(request) : std::nullopt;
}

}  // namespace pods
