#include "services/cloud/sv_documents_streaming.h"

#include <utility>

#include "platform/dispatch/notification_center.h"
#include "platform/net/net_error.h"
#include "services/cloud/sv_drv_rest_client.h"
#include "services/cloud/sv_drv_services_manager.h"
#include "services/cloud/sv_lanthor_file_metadata.h"
#include "services/cloud/sv_lanthor_rest_support.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_constants.h"

namespace folivo {

using StreamingConstants = SVDocumentsStreamingConstants;
using platform::settings::Value;

SVDocumentsStreaming::SVDocumentsStreaming(SVServicesAuthManager& auth, SVDRVServicesManager& drv, Options options)
    : auth_(auth), drv_(drv), options_(std::move(options)) {
  if (!options_.now) options_.now = SVCurrentTime;
  setRfeDocumentsStreamingEnabledState(Defaults().BoolForKey(StreamingConstants::kEnabledKey) ? SVDocumentsStreamingOn
                                                                                     : SVDocumentsStreamingOff);
}

platform::settings::UserDefaults& SVDocumentsStreaming::Defaults() const {
  return options_.defaults ? *options_.defaults : platform::settings::UserDefaults::Standard();
}

std::optional<double> SVDocumentsStreaming::Stamp() const {
  const std::optional<Value> stamp = Defaults().ObjectForKey(StreamingConstants::kAutoUploadNotAllowedTimeStampKey);
  if (stamp && stamp->date()) return stamp->date()->seconds;
  return std::nullopt;
}

void SVDocumentsStreaming::setRfeDocumentsStreamingEnabledState(std::int64_t state) {
  if (state == state_) return;
  state_ = state;
  if (state == SVDocumentsStreamingOff) {
    Defaults().SetBool(StreamingConstants::kEnabledKey, false);
  } else if (state == SVDocumentsStreamingOn) {
    Defaults().SetBool(StreamingConstants::kEnabledKey, true);
    Defaults().SetBool(StreamingConstants::kEnabledEverKey, true);
  }
  platform::dispatch::NotificationCenter::Default().Post(StreamingConstants::notificationDocumentsStreamingStatusChanged(),
                                                         this, {{StreamingConstants::kStateKey, state}});
}

bool SVDocumentsStreaming::rfeCellularDataEnabled() const {
  return Defaults().BoolForKey(StreamingConstants::kCellularDataEnabledKey);
}

void SVDocumentsStreaming::setRfeCellularDataEnabled(bool enabled) {
  Defaults().SetBool(StreamingConstants::kCellularDataEnabledKey, enabled);
}

void SVDocumentsStreaming::setRfeAutoUploadAllowed(bool allowed) {
  const double now = options_.now();
  if (!allowed) {
    Defaults().SetObject(StreamingConstants::kAutoUploadNotAllowedTimeStampKey, Value(platform::settings::Date{now}));
    Defaults().SetBool(StreamingConstants::kAutoUploadAllowedKey, false);
    return;
  }
  if (Defaults().BoolForKey(StreamingConstants::kAutoUploadAllowedKey)) return;
  const std::optional<double> stamp = Stamp();
  if (!stamp || now - *stamp >= StreamingConstants::rfeAutoUploadIntervalSinceLastFetched)
    Defaults().SetBool(StreamingConstants::kAutoUploadAllowedKey, true);
}

bool SVDocumentsStreaming::rfeAutoUploadAllowed() {
  const bool allowed = Defaults().BoolForKey(StreamingConstants::kAutoUploadAllowedKey);
  if (!allowed) {
    const double now = options_.now();
    const std::optional<double> stamp = Stamp();
    const auto due = [now](const std::optional<double>& since) {
      return !since || now - *since >= StreamingConstants::rfeAutoUploadIntervalSinceLastFetched;
    };
    // An answer that changed nothing counts too: reads do not refetch without end.
    if (due(stamp) && due(last_answer_) && !fetchInFlight()) fetchRFEAutoUploadAllowed();
  }
  return allowed;
}

void SVDocumentsStreaming::fetchUsersRFEPrefsWithSuccess(Success success, Failure failure) {
  const bool running = fetchInFlight();
  waiting_.emplace_back(std::move(success), std::move(failure));
  // One fetch at a time: a caller meanwhile shares its outcome.
  if (running) return;
  std::weak_ptr<bool> alive = alive_;
  drv_.getUsersRFEPrefsWithSuccess(
      [this, alive](bool visible, bool enabled, bool allowed) {
        if (!alive.expired()) Answered(visible, enabled, allowed);
      },
      [this, alive](const platform::Error& error) {
        if (!alive.expired()) FetchFailed(error);
      });
}

void SVDocumentsStreaming::Answered(bool visible, bool enabled, bool allowed) {
  auto waiting = std::move(waiting_);
  waiting_.clear();
  last_answer_ = options_.now();
  if (!auth_.isSignedIn()) {
    // Nothing is applied for a user who left, but nobody waits for ever.
    const platform::Error error = lanthor_rest::AuthenticationFailure();
    for (const auto& [success, failure] : waiting)
      if (failure) failure(error);
    return;
  }
  if (visible != visible_) {
    visible_ = visible;
    platform::dispatch::NotificationCenter::Default().Post(StreamingConstants::notificationDocumentsStreamingVisibilityChanged());
  }
  const bool on = state_ == SVDocumentsStreamingOn;
  if (on != enabled || Defaults().BoolForKey(StreamingConstants::kAutoUploadAllowedKey) != allowed) {
    setRfeDocumentsStreamingEnabledState(enabled ? SVDocumentsStreamingOn : SVDocumentsStreamingOff);
    setRfeAutoUploadAllowed(allowed);
  }
  for (const auto& [success, failure] : waiting)
    if (success) success();
}

void SVDocumentsStreaming::FetchFailed(const platform::Error& error) {
  auto waiting = std::move(waiting_);
  waiting_.clear();
  if (auth_.isSignedIn()) {
    const bool network = (error.domain() == SVServicesConstants::servicesNetworkErrorDomain &&
                          error.code() == SVServicesConstants::servicesErrorCode_networkFailure) ||
                         (error.domain() == platform::net::kNetErrorDomain && error.code() != platform::net::kNetTimedOut);
    if (!network) setRfeAutoUploadAllowed(false);
  }
  for (const auto& [success, failure] : waiting)
    if (failure) failure(error);
}

void SVDocumentsStreaming::updateDocumentsStreamingStatus(bool on, Success success, Failure failure) {
  setRfeDocumentsStreamingEnabledState(on ? SVDocumentsStreamingSwitchingOn : SVDocumentsStreamingSwitchingOff);
  std::weak_ptr<bool> alive = alive_;
  drv_.putUsersRFEPrefs(
      {{SVDRVRestClientConstants::rfeUserPrefEnabled, Value(on)}},
      [this, alive, on, success] {
        if (alive.expired()) return;
        setRfeDocumentsStreamingEnabledState(on ? SVDocumentsStreamingOn : SVDocumentsStreamingOff);
        if (success) success();
      },
      [this, alive, on, failure](const platform::Error& error) {
        if (alive.expired()) return;
        setRfeDocumentsStreamingEnabledState(on ? SVDocumentsStreamingOff : SVDocumentsStreamingOn);
        if (failure) failure(error);
      });
}

void SVDocumentsStreaming::signOut() {
  visible_ = false;
  setRfeDocumentsStreamingEnabledState(SVDocumentsStreamingOff);
  setRfeAutoUploadAllowed(false);
  setRfeCellularDataEnabled(false);
  Defaults().RemoveObject(StreamingConstants::kAutoUploadNotAllowedTimeStampKey);
  last_answer_.reset();
}

}  // namespace folivo
