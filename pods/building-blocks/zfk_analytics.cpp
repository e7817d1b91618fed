#include "pods/building-blocks/zfk_analytics.h"

#include <mutex>

#include "platform/files/files.h"
#include "platform/settings/user_defaults.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

// No consent until the user gives it.
const BBPref<PrefKind::kBoolean> userOptInStatus{"userOptInStatus", false};

namespace {

std::mutex& ScreenReaderMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<bool()>& ScreenReaderQuery() {
  static std::function<bool()> query;
  return query;
}

// The user's settings beside a copy, and the consent last read there: only
// a change there is carried over, so that a choice made on the copy stands
// until the user's settings change.
struct ConsentSource {
  std::mutex mutex;
  platform::settings::UserDefaults* store = nullptr;
  bool seen = false;
};

ConsentSource& UserConsent() {
  static ConsentSource source;
  return source;
}

// The locale's identifier (en_US), from the environment as the C library reads it.
std::string LocaleIdentifier() {
  const std::vector<std::string> languages = platform::files::PreferredLanguages();
  return languages.empty() ? "en_US_POSIX" : languages.front();
}

// A consent given or withdrawn by another process (`folivo analytics off`
// beside a running window) is applied as the settings' watch reports it,
// and the stored consent is read again before each event, so that nothing
// leaves after it was withdrawn, whenever the watch looks. Answers the
// consent in force.
bool FollowStoredConsent(ZFKAnalytics& analytics) {
  std::optional<bool> changed;
  {
    ConsentSource& source = UserConsent();
    std::lock_guard<std::mutex> lock(source.mutex);
    if (source.store) {
      const bool stored = source.store->BoolForKey(userOptInStatus.name());
      if (stored != source.seen) changed = source.seen = stored;
    }
  }
  // Carried over through the preference, whose observer applies it.
  if (changed && *changed != userOptInStatus.get()) userOptInStatus.set(*changed);
  if (userOptInStatus.get() != analytics.userOptInStatusCache()) analytics.updateUserOptInStatusCache();
  return analytics.userOptInStatusCache();
}

}  // namespace

void ZFKAnalytics::SetScreenReaderQuery(std::function<bool()> query) {
  std::lock_guard<std::mutex> lock(ScreenReaderMutex());
  ScreenReaderQuery() = std::move(query);
}

void ZFKAnalytics::SetConsentStore(platform::settings::UserDefaults* store) {
  ConsentSource& source = UserConsent();
  std::lock_guard<std::mutex> lock(source.mutex);
  source.store = store;
  source.seen = store && store->BoolForKey(userOptInStatus.name());
}

ZFKAnalytics::ZFKAnalytics(std::shared_ptr<AnalyticsClient> client)
    : client_(std::move(client)), product_version_(platform::files::ShortVersion()),
      current_locale_(LocaleIdentifier()) {
  user_opt_in_status_cache_ = userOptInStatus.get();
  // The client follows the user's choice both ways: a status left from
  // before (or the file's default) never overrides it.
  const unsigned status = client_->privacyStatus();
  if (!user_opt_in_status_cache_ && status == AnalyticsClient::kOptIn)
    client_->setPrivacyStatus(AnalyticsClient::kOptOut);
  else if (user_opt_in_status_cache_ && status != AnalyticsClient::kOptIn)
    client_->setPrivacyStatus(AnalyticsClient::kOptIn);
}

ZFKAnalytics::~ZFKAnalytics() = default;

void ZFKAnalytics::Start(std::optional<Dictionary> context_data, const std::string& config_name) {
  // The observer belongs to the preferences and lives as long as they do;
  // it holds the wrapper weakly.
  BBPrefs::shared().observerManager().addManagedObserverForKeyPath(
      userOptInStatus.name(), kBBObservingNone, nullptr,
      [weak = weak_from_this()](const std::string&, const void*, const BBKeyValueChange&, void*) {
        if (auto analytics = weak.lock()) FollowStoredConsent(*analytics);
      });
  // Another process's change reaches the store's watch, which says so (on
  // its thread: no loop is kept for it). A change of this process's is
  // heard both ways; the first applies it.
  BBPrefs::shared().observerManager().addManagedObserverForName(
      platform::settings::kUserDefaultsDidChangeNotification, nullptr,
      static_cast<platform::dispatch::Executor*>(nullptr),
      [weak = weak_from_this()](const platform::dispatch::Notification&) {
        if (auto analytics = weak.lock()) FollowStoredConsent(*analytics);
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
  if (FollowStoredConsent(*this)) client_->trackAction(name, data);
}

void ZFKAnalytics::trackTimedEventStart(const std::string& name, const std::optional<Dictionary>& context_data) {
  Dictionary data = context_data.value_or(Dictionary{});
  data.insert_or_assign(EVENT_NAME, Value(name));
  addCommonContextDataToDictionary(data);
  if (FollowStoredConsent(*this)) client_->trackTimedActionStart(name, data);
}

void ZFKAnalytics::trackTimedEventUpdate(const std::string& name, const Dictionary& context_data) {
  FollowStoredConsent(*this);
  client_->trackTimedActionUpdate(name, context_data);
}

void ZFKAnalytics::trackTimedEventEnd(const std::string& name, AnalyticsClient::TimedActionLogic logic) {
  FollowStoredConsent(*this);
  client_->trackTimedActionEnd(name, std::move(logic));
}

void ZFKAnalytics::setEnableDebugLogging(bool on) {
  enable_debug_logging_ = on;
  client_->setDebugLogging(on);
}

void ZFKAnalytics::updateUserOptInStatusCache() {
  if (userOptInStatus.get()) {
    user_opt_in_status_cache_ = true;
    client_->setPrivacyStatus(AnalyticsClient::kOptIn);
    trackEvent(ANALYTICS_SETTINGS_OPT_OUT_TO_OPT_IN);
  } else {
    // Off stops at once: the client clears what waits and sends nothing
    // more, this switch's own event included.
    user_opt_in_status_cache_ = false;
    client_->setPrivacyStatus(AnalyticsClient::kOptOut);
  }
}

}  // namespace pods
