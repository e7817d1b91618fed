// The local side of documents streaming: the user's switch kept in step
// with the per-user preference of the conversion service, whether the
// feature is shown at all, whether automatic upload is allowed for the
// account (asked again at most once an hour while it is not), and the
// cellular-data switch. The values live in the app's preferences; changes
// of the switch and of the visibility are posted as notifications.
//
// One fetch runs at a time (callers meanwhile share its outcome), every
// answer counts as asked for the hour, and a fetch answered after the user
// signed out reports the authentication failure instead of nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/settings/user_defaults.h"
#include "platform/settings/value.h"

namespace folivo {

class SVServicesAuthManager;
class SVDRVServicesManager;

struct SVDocumentsStreamingConstants {
  static constexpr double rfeAutoUploadIntervalSinceLastFetched = 3600.0;
  static std::string notificationDocumentsStreamingStatusChanged() {
    return "SVServicesManagerConstants.notificationDocumentsStreamingStatusChanged";
  }
  static std::string notificationDocumentsStreamingVisibilityChanged() {
    return "SVServicesManagerConstants.notificationDocumentsStreamingVisibilityChanged";
  }
  // The status notice's entry: the new state (std::int64_t).
  static constexpr const char* kStateKey = "rfeDocumentsStreamingEnabledState";
  static constexpr const char* kEnabledKey = "rfeDocumentsStreamingEnabled";
  static constexpr const char* kEnabledEverKey = "rfeDocumentsStreamingEnabledEver";
  static constexpr const char* kAutoUploadAllowedKey = "rfeAutoUploadAllowed";
  static constexpr const char* kAutoUploadNotAllowedTimeStampKey = "rfeAutoUploadNotAllowedTimeStamp";
  static constexpr const char* kCellularDataEnabledKey = "rfeCellularDataEnabled";
};

// States of the switch.
enum SVDocumentsStreamingState : std::int64_t {
  SVDocumentsStreamingSwitchingOn = 0,
  SVDocumentsStreamingOn = 1,
  SVDocumentsStreamingSwitchingOff = 2,
  SVDocumentsStreamingOff = 3,
};

class SVDocumentsStreaming {
 public:
  using Success = std::function<void()>;
  using Failure = std::function<void(const platform::Error&)>;
  struct Options {
    std::function<double()> now;  // seconds since 1970; empty: the clock
    platform::settings::UserDefaults* defaults = nullptr;  // null: the standard ones
  };

  // Sets the state from the stored switch (1 or 3), which posts once.
  SVDocumentsStreaming(SVServicesAuthManager& auth, SVDRVServicesManager& drv, Options options);

  std::int64_t rfeDocumentsStreamingEnabledState() const { return state_; }
  void setRfeDocumentsStreamingEnabledState(std::int64_t state);
  bool rfeVisible() const { return visible_; }
  void setRfeVisible(bool visible) { visible_ = visible; }
  bool rfeCellularDataEnabled() const;
  void setRfeCellularDataEnabled(bool enabled);
  // May start a fetch in the background (not allowed, and neither a
  // refusal nor an answer within the hour); never waits.
  bool rfeAutoUploadAllowed();
  void setRfeAutoUploadAllowed(bool allowed);

  void fetchRFEAutoUploadAllowed() { fetchUsersRFEPrefsWithSuccess({}, {}); }
  void fetchUsersRFEPrefsWithSuccess(Success success, Failure failure);
  void updateDocumentsStreamingStatus(bool on, Success success, Failure failure);
  // The values of a signed-out user.
  void signOut();

  bool fetchInFlight() const { return !waiting_.empty(); }

 private:
  platform::settings::UserDefaults& Defaults() const;
  std::optional<double> Stamp() const;
  void Answered(bool visible, bool enabled, bool allowed);
  void FetchFailed(const platform::Error& error);

  SVServicesAuthManager& auth_;
  SVDRVServicesManager& drv_;
  Options options_;
  std::int64_t state_ = SVDocumentsStreamingSwitchingOn;
  bool visible_ = false;
  std::optional<double> last_answer_;
  std::vector<std::pair<Success, Failure>> waiting_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace folivo
