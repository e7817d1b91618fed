// The operations the analytics client offers its callers (its queues,
// configuration and hits are the analytics layer's own), and a client that
// records every call, which stands in for it in tests and until it comes.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings/value.h"

namespace pods {

class AnalyticsClient {
 public:
  enum PrivacyStatus : unsigned { kOptIn = 1, kOptOut = 2, kUnknown = 3 };
  // Decides, when a timed action ends, whether it is sent (and may add data).
  using TimedActionLogic =
      std::function<bool(double in_app_duration, double total_duration, platform::settings::Dictionary& data)>;

  virtual ~AnalyticsClient() = default;
  virtual unsigned privacyStatus() = 0;
  // 1 sends the queued hits, 2 clears them and the identities; other
  // values are ignored (3 unless offline tracking is configured).
  virtual void setPrivacyStatus(unsigned status) = 0;
  virtual void overrideConfigPath(const std::optional<std::string>& path) = 0;
  virtual void collectLifecycleDataWithAdditionalData(const platform::settings::Dictionary& data) = 0;
  virtual void trackAction(const std::string& action, const platform::settings::Dictionary& data) = 0;
  virtual void trackTimedActionStart(const std::string& action, const platform::settings::Dictionary& data) = 0;
  virtual void trackTimedActionUpdate(const std::string& action, const platform::settings::Dictionary& data) = 0;
  virtual void trackTimedActionEnd(const std::string& action, TimedActionLogic logic) = 0;
  virtual void setDebugLogging(bool on) = 0;
  // Declares a customer id of the visitor (type, id, authentication state).
  virtual void visitorSyncIdentifierWithType(const std::string& type, const std::string& identifier,
                                             std::uint64_t authentication_state) = 0;
};

class RecordingAnalyticsClient final : public AnalyticsClient {
 public:
  struct Call {
    std::string operation;  // "trackAction", "setPrivacyStatus", ...
    std::string name;       // the action, or the configuration path
    platform::settings::Dictionary data;
    unsigned status = 0;
    bool has_logic = false;
  };

  unsigned privacyStatus() override;
  void setPrivacyStatus(unsigned status) override;
  void overrideConfigPath(const std::optional<std::string>& path) override;
  void collectLifecycleDataWithAdditionalData(const platform::settings::Dictionary& data) override;
  void trackAction(const std::string& action, const platform::settings::Dictionary& data) override;
  void trackTimedActionStart(const std::string& action, const platform::settings::Dictionary& data) override;
  void trackTimedActionUpdate(const std::string& action, const platform::settings::Dictionary& data) override;
  void trackTimedActionEnd(const std::string& action, TimedActionLogic logic) override;
  void setDebugLogging(bool on) override;
  // Recorded as "visitorSyncIdentifier", name the type, data {"id", "state"}.
  void visitorSyncIdentifierWithType(const std::string& type, const std::string& identifier,
                                     std::uint64_t authentication_state) override;

  std::vector<Call> calls() const;
  // The names of the calls of one operation, in order.
  std::vector<std::string> names(const std::string& operation) const;
  void clear();
  bool debug_logging() const { return debug_logging_; }
  void set_offline_tracking(bool on) { offline_tracking_ = on; }

 private:
  void Record(std::string operation, std::string name, platform::settings::Dictionary data = {},
              unsigned status = 0, bool has_logic = false);
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  unsigned status_ = kOptIn;
  bool debug_logging_ = false;
  bool offline_tracking_ = false;
};

}  // namespace pods
