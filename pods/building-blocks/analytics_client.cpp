/*
 * Keeps calls in memory, in order, instead of sending anything. The operations that act go through
 * Record, which appends one Call under the mutex; calls and names hand back copies for checking.
 * Reading the privacy status leaves no record. Only the privacy status, the debug flag and the
 * offline flag act as state beyond the list.
 */
#include "pods/building-blocks/analytics_client.h"

namespace pods {

void RecordingAnalyticsClient::Record(std::string operation, std::string name, platform::settings::Dictionary data,
                                      unsigned status, bool has_logic) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back({std::move(operation), std::move(name), std::move(data), status, has_logic});
}

unsigned RecordingAnalyticsClient::privacyStatus() {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

void RecordingAnalyticsClient::setPrivacyStatus(unsigned status) {
  // Record takes and releases the mutex itself, so it must run before the lock below; std::mutex
  // cannot be locked twice by one thread. The call is recorded even when the value is then
  // ignored: 7 shows up in the list while the status stays as it was.
  Record("setPrivacyStatus", "", {}, status);
  std::lock_guard<std::mutex> lock(mutex_);
  if (status == kOptIn || status == kOptOut || (status == kUnknown && offline_tracking_)) status_ = status;
}

void RecordingAnalyticsClient::overrideConfigPath(const std::optional<std::string>& path) {
  // No path and an empty path are recorded alike, as an empty name.
  Record("overrideConfigPath", path.value_or(""));
}

void RecordingAnalyticsClient::collectLifecycleDataWithAdditionalData(const platform::settings::Dictionary& data) {
  Record("collectLifecycleData", "", data);
}

void RecordingAnalyticsClient::trackAction(const std::string& action, const platform::settings::Dictionary& data) {
  Record("trackAction", action, data);
}

void RecordingAnalyticsClient::trackTimedActionStart(const std::string& action,
                                                     const platform::settings::Dictionary& data) {
  Record("trackTimedActionStart", action, data);
}

void RecordingAnalyticsClient::trackTimedActionUpdate(const std::string& action,
                                                      const platform::settings::Dictionary& data) {
  Record("trackTimedActionUpdate", action, data);
}

void RecordingAnalyticsClient::trackTimedActionEnd(const std::string& action, TimedActionLogic logic) {
  // The logic is never run; only whether one was given is kept.
  Record("trackTimedActionEnd", action, {}, 0, static_cast<bool>(logic));
}

void RecordingAnalyticsClient::setDebugLogging(bool on) {
  // The flag travels in the status field, 1 for on and 0 for off.
  Record("setDebugLogging", "", {}, on ? 1u : 0u);
  debug_logging_ = on;
}

void RecordingAnalyticsClient::visitorSyncIdentifierWithType(const std::string& type, const std::string& identifier,
                                                             std::uint64_t authentication_state) {
  Record("visitorSyncIdentifier", type,
         {{"id", platform::settings::Value(identifier)},
          {"state", platform::settings::Value(static_cast<long>(authentication_state))}});
}

std::vector<RecordingAnalyticsClient::Call> RecordingAnalyticsClient::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy made under the lock, so the caller can walk it while other threads record.
  return calls_;
}

std::vector<std::string> RecordingAnalyticsClient::names(const std::string& operation) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Repeats are kept: actions "a", "b", "a" give three names.
  std::vector<std::string> names;
  for (const Call& call : calls_)
    if (call.operation == operation) names.push_back(call.name);
  return names;
}

void RecordingAnalyticsClient::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the list is emptied; the privacy status and the flags stay.
  calls_.clear();
}

}  // namespace pods
