#include "pods/building-blocks/zfk_analytics.h"

#include <mutex>

#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

const BBPref<PrefKind::kBoolean> userOptInStatus{"userOptInStatus", true};

namespace {

std::mutex& ScreenReaderMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<bool()>& ScreenReaderQuery() {
  static std::function<bool()> query;
  return query;
}

// The locale's identifier (en_US), from the environment as the C library reads it.
std::string LocaleIdentifier() {
  const std::vector<std::string> languages = platform::files::PreferredLanguages();
  return languages.empty() ? "en_US_POSIX" : languages.front();
}

// Runs task on the main loop: now when the caller is on it, else later in order.
void OnMain(std::function<void()> task) {
  if (platform::dispatch::MainLoop::IsMainThread())
    task();
  else
    platform::dispatch::MainLoop::Main().Post(std::move(task), "analytics consent");
}

}  // namespace

void ZFKAnalytics::SetScreenReaderQuery(std::function<bool()> query) {
  std::lock_guard<std::mutex> lock(ScreenReaderMutex());
  ScreenReaderQuery() = std::move(query);
}

ZFKAnalytics::ZFKAnalytics(std::shared_ptr<AnalyticsClient> client)
    : client_(std::move(client)), product_version_(platform::files::ShortVersion()),
      current_locale_(LocaleIdentifier()) {
  user_opt_in_status_cache_ = userOptInStatus.get();
  if (!user_opt_in_status_cache_ && client_->privacyStatus() == AnalyticsClient::kOptIn)
    client_->setPrivacyStatus(AnalyticsClient::kOptOut);
}

ZFKAnalytics::~ZFKAnalytics() {
  if (timer_to_opt_out_ && platform::dispatch::MainLoop::IsMainThread()) timer_to_opt_out_->Invalidate();
}

void ZFKAnalytics::Start(std::optional<Dictionary> context_data, const std::string& config_name) {
  // The observer belongs to the preferences and lives as long as they do;
  // it holds the wrapper weakly.
  BBPrefs::shared().observerManager().addManagedObserverForKeyPath(
      userOptInStatus.name(), kBBObservingNone, nullptr,
      [weak = weak_from_this()](const std::string&, const void*, const BBKeyValueChange&, void*) {
        if (auto analytics = weak.lock()) analytics->updateUserOptInStatusCache();
      });
  const std::size_t dot = config_name.rfind('.');
  const std::string name = dot == std::string::npos ? config_name : config_name.substr(0, dot);
  const std::string type = dot == std::string::npos ? "" : config_name.substr(dot + 1);
  client_->overrideConfigPath(platform::files::ResourceBundle::Main().PathForResource(name, type));
  Dictionary data = context_data.value_or(Dictionary{});
  addCommonContextDataToDictionary(data);
  if (user_opt_in_status_cache_) client_->collectLifecycleDataWithAdditionalData(data);
}

std::string ZFKAnalytics::voiceOverStatus() const {
  std::lock_guard<std::mutex> lock(ScreenReaderMutex());
  const auto& query = ScreenReaderQuery();
  return query && query() ? VOICEOVER_ON : VOICEOVER_OFF;
}

void ZFKAnalytics::addCommonContextDataToDictionary(Dictionary& data) const {
  data.insert_or_assign(PRODUCT_VERSION, Value(productVersion()));
  data.insert_or_assign(CURRENT_LOCALE, Value(currentLocale()));
  data.insert_or_assign(ACCESSIBILITY_STATUS, Value(voiceOverStatus()));
  const std::pair<const char*, std::optional<std::string>> optional[] = {
      {QUENDAL_GUID, quendalGUID()},       {BUILD_VARIANT, buildVariant()},
      {AUTHENTICATION_STATUS, authenticationStatus()}, {NETWORK_STATUS, networkStatus()},
      {SPLIT_VIEW_STATUS, splitViewStatus()}, {NIGHT_SHIFT_STATUS, nightShiftStatus()},
  };
  for (const auto& [key, value] : optional)
    if (value) data.insert_or_assign(key, Value(*value));
}

void ZFKAnalytics::trackEvent(const std::string& name, const std::optional<Dictionary>& context_data) {
  Dictionary data = context_data.value_or(Dictionary{});
  data.insert_or_assign(EVENT_NAME, Value(name));
  addCommonContextDataToDictionary(data);
  if (user_opt_in_status_cache_) client_->trackAction(name, data);
}

void ZFKAnalytics::trackTimedEventStart(const std::string& name, const std::optional<Dictionary>& context_data) {
  Dictionary data = context_data.value_or(Dictionary{});
  data.insert_or_assign(EVENT_NAME, Value(name));
  addCommonContextDataToDictionary(data);
  if (user_opt_in_status_cache_) client_->trackTimedActionStart(name, data);
}

void ZFKAnalytics::trackTimedEventUpdate(const std::string& name, const Dictionary& context_data) {
  client_->trackTimedActionUpdate(name, context_data);
}

void ZFKAnalytics::trackTimedEventEnd(const std::string& name, AnalyticsClient::TimedActionLogic logic) {
  client_->trackTimedActionEnd(name, std::move(logic));
}

void ZFKAnalytics::setEnableDebugLogging(bool on) {
  enable_debug_logging_ = on;
  client_->setDebugLogging(on);
}

void ZFKAnalytics::updateUserOptInStatusCache() {
  if (userOptInStatus.get()) {
    user_opt_in_status_cache_ = true;
    CancelOptOut();
    client_->setPrivacyStatus(AnalyticsClient::kOptIn);
    trackEvent(ANALYTICS_SETTINGS_OPT_OUT_TO_OPT_IN);
  } else {
    // Reported while the cache still holds the old consent.
    trackEvent(ANALYTICS_SETTINGS_OPT_IN_TO_OPT_OUT);
    user_opt_in_status_cache_ = false;
    ScheduleOptOut();
  }
}

void ZFKAnalytics::ScheduleOptOut() {
  // On the main loop: the writer's thread may have no loop to fire a timer.
  OnMain([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    if (self->timer_to_opt_out_) self->timer_to_opt_out_->Invalidate();
    self->timer_to_opt_out_ = platform::dispatch::Timer::Schedule<ZFKAnalytics>(
        timeToOptOut, false, self,
        [](ZFKAnalytics& analytics, platform::dispatch::Timer&) {
          analytics.client_->setPrivacyStatus(AnalyticsClient::kOptOut);
        },
        "analytics opt-out");
  });
}

void ZFKAnalytics::CancelOptOut() {
  OnMain([weak = weak_from_this()] {
    auto self = weak.lock();
    if (self && self->timer_to_opt_out_) {
      self->timer_to_opt_out_->Invalidate();
      self->timer_to_opt_out_.reset();
    }
  });
}

bool ZFKAnalytics::optOutPending() const { return timer_to_opt_out_ && timer_to_opt_out_->IsValid(); }

}  // namespace pods
