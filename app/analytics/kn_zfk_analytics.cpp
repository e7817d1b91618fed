#include "app/analytics/kn_zfk_analytics.h"

#include <random>

#include "app/strings/kn_string.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/core/kn_prefs.h"

namespace app {

using platform::settings::Dictionary;
using platform::settings::Value;

const pods::BBPref<pods::PrefKind::kString> analyticsDropboxWorkflow{"analyticsDropboxWorkflow"};
const pods::BBPref<pods::PrefKind::kString> firstInstallAppVersion{"firstInstallAppVersion"};
const pods::BBPref<pods::PrefKind::kBoolean> userAcquiredAfterIdentifiablePolicyUpdate{
    "userAcquiredAfterIdentifiablePolicyUpdate", false};
const pods::BBPref<pods::PrefKind::kBoolean> QNLMobile_DebugLogging{"QNLMobile_DebugLogging", false};
const pods::BBPref<pods::PrefKind::kBoolean> analyticsEnabled{"analyticsEnabled", true};
const pods::BBPref<pods::PrefKind::kBoolean> ZFKAnalaytics3OptInStatusMigrated{"ZFKAnalaytics3OptInStatusMigrated",
                                                                                false};
const pods::BBPref<pods::PrefKind::kBoolean> previousUserOptInStatus{"previousUserOptInStatus", true};
const pods::BBPref<pods::PrefKind::kBoolean> identifiablePolicyUpdateViewed{"identifiablePolicyUpdateViewed", false};
const pods::BBPref<pods::PrefKind::kString> susiSource{"susiSource"};
const pods::BBPref<pods::PrefKind::kInteger> candidateStatusForAppStoreRating_analytics{
    "candidateStatusForAppStoreRating_analytics", 0};

namespace {

constexpr char kCandidateStatusKey[] = "qnl.user.profile.attributes.candidateStatus";
constexpr char kCohortGroupKey[] = "qnl.event.eventInfo.trevixzf.cohortGroup";
constexpr char kSusiSourceKey[] = "qnl.user.attribute.susisource";
constexpr char kBusinessSourceKey[] = "qnl.user.profile.attributes.businessSource";
constexpr char kGestureCountsKey[] = "qnl.event.eventInfo.trevixzf.gestureCounts";
constexpr char kDropboxLinkStatusKey[] = "qnl.user.profile.attributes.dropboxAccountLinkStatus";
constexpr char kViewerModeSession[] = "Viewer Mode Session";
// Where the policy alert says it was presented from.
constexpr char kSourceFile[] = "app/analytics/kn_zfk_analytics";

struct Installed {
  std::mutex mutex;
  std::shared_ptr<KNZFKAnalytics> analytics;
  std::shared_ptr<KNAnalyticsAccount> account;
  std::shared_ptr<KNAnalyticsScreens> screens;
  std::function<std::int64_t()> draw;
};

Installed& installed() {
  static auto* slot = new Installed;  // for the whole run
  return *slot;
}

std::shared_ptr<KNAnalyticsAccount> account() {
  std::lock_guard lock(installed().mutex);
  return installed().account;
}

bool signedIn() {
  const std::shared_ptr<KNAnalyticsAccount> holder = account();
  return holder && holder->isSignedIn();
}

std::int64_t drawCohort() {
  std::function<std::int64_t()> draw;
  {
    std::lock_guard lock(installed().mutex);
    draw = installed().draw;
  }
  if (draw) return draw();
  std::random_device device;
  return std::uniform_int_distribution<std::int64_t>(1, 100)(device);
}

std::mutex& cohortMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::int64_t cohortNumber() {
  std::lock_guard lock(cohortMutex());
  platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
  std::int64_t cohort = defaults.IntegerForKey(KNZFKAnalytics::kCohortGroupDefaultsKey);
  if (cohort == 0) {
    cohort = drawCohort();
    defaults.SetInteger(KNZFKAnalytics::kCohortGroupDefaultsKey, cohort);
    defaults.Synchronize();
  }
  return cohort;
}

std::string cohortGroupText() { return std::to_string(cohortNumber()); }

std::optional<std::string> candidateStatusText() {
  const std::int64_t status = candidateStatusForAppStoreRating_analytics.get();
  if (status < 0 || status > 2) return std::nullopt;
  return "Candidate " + std::to_string(status);
}

std::string eventInfo(const char* key) { return std::string(KNZFKAnalytics::kEventInfo) + key; }

Dictionary withCaller(const std::optional<Dictionary>& context_data) { return context_data.value_or(Dictionary{}); }

}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>>& KNZFKAnalytics::catalogue() {
#define FOLIVO_KN_ZFK_ANALYTICS_ROW(name, text) {#name, text},
  static const std::vector<std::pair<std::string_view, std::string_view>> rows{
      FOLIVO_APP_ANALYTICS_NAMES(FOLIVO_KN_ZFK_ANALYTICS_ROW)};
#undef FOLIVO_KN_ZFK_ANALYTICS_ROW
  return rows;
}

KNZFKAnalytics::KNZFKAnalytics(std::shared_ptr<pods::AnalyticsClient> client) : ZFKAnalytics(std::move(client)) {}

KNZFKAnalytics::~KNZFKAnalytics() = default;

void KNZFKAnalytics::migrateOptInStatus() {
  if (ZFKAnalaytics3OptInStatusMigrated.get()) return;
  // Only a choice the user made in the viewer's old setting moves over: its
  // default would decide for every new user.
  if (folivo::KNPrefs::propertyExists("allowTracking"))
    pods::userOptInStatus.set(folivo::KNPrefs::shared().get_allowTracking());
  previousUserOptInStatus.set(pods::userOptInStatus.get());
  ZFKAnalaytics3OptInStatusMigrated.set(true);
}

std::shared_ptr<KNZFKAnalytics> KNZFKAnalytics::Make(std::shared_ptr<pods::AnalyticsClient> client,
                                                     std::string config_name) {
  if (std::shared_ptr<KNZFKAnalytics> made = shared()) return made;
  migrateOptInStatus();
  if (signedIn() && susiSource.get().value_or("").empty()) susiSource.set(std::string(SUSI_SOURCE_QUENDAL()));
  Dictionary start = CommonContextDataNow();
  const folivo::KNPrefs& prefs = folivo::KNPrefs::shared();
  if (prefs.get_oneFingerScrollCount() != 0 || prefs.get_twoFingerScrollCount() != 0 ||
      prefs.get_twoFingerZoomCount() != 0)
    start.insert_or_assign(kGestureCountsKey, Value(gestureCounts()));
  std::shared_ptr<KNZFKAnalytics> analytics = Create<KNZFKAnalytics>(std::move(client), start, config_name);
  std::weak_ptr<pods::ZFKAnalytics> weak = analytics;
  analytics->observers_.addManagedObserverForName(platform::ui::kDidBecomeActiveNotification,
                                                  [weak](const platform::dispatch::Notification&) {
                                                    if (auto held = weak.lock())
                                                      static_cast<KNZFKAnalytics&>(*held).applicationDidBecomeActive();
                                                  });
  std::lock_guard lock(installed().mutex);
  if (!installed().analytics) installed().analytics = analytics;
  return installed().analytics;
}

std::shared_ptr<KNZFKAnalytics> KNZFKAnalytics::shared() {
  std::lock_guard lock(installed().mutex);
  return installed().analytics;
}

void KNZFKAnalytics::ResetSharedForTesting() {
  std::lock_guard lock(installed().mutex);
  installed().analytics.reset();
}

void KNZFKAnalytics::Track(const std::string& event, const std::optional<Dictionary>& context_data) {
  if (std::shared_ptr<KNZFKAnalytics> analytics = shared()) analytics->trackEvent(event, context_data);
}

void KNZFKAnalytics::SetAccount(std::shared_ptr<KNAnalyticsAccount> account) {
  std::lock_guard lock(installed().mutex);
  installed().account = std::move(account);
}

void KNZFKAnalytics::SetScreens(std::shared_ptr<KNAnalyticsScreens> screens) {
  std::lock_guard lock(installed().mutex);
  installed().screens = std::move(screens);
}

void KNZFKAnalytics::SetCohortDraw(std::function<std::int64_t()> draw) {
  std::lock_guard lock(installed().mutex);
  installed().draw = std::move(draw);
}

void KNZFKAnalytics::applicationDidBecomeActive() {
  // The consent may have changed in another process (the command line);
  // a change made here reached the wrapper already through the preference.
  const bool now = pods::userOptInStatus.get();
  if (now == previousUserOptInStatus.get()) return;
  previousUserOptInStatus.set(now);
  if (userOptInStatusCache() != now) updateUserOptInStatusCache();
  presentPolicyUpdateWithCompletion(nullptr);
}

void KNZFKAnalytics::trackEvent(const std::string& name, const std::optional<Dictionary>& context_data) {
  Dictionary data = withCaller(context_data);
  for (auto& [key, value] : CommonContextDataNow()) data.insert_or_assign(key, std::move(value));
  ZFKAnalytics::trackEvent(name, data);
  // The trail keeps what the user allowed to be known, and the caller never
  // waits for the file.
  std::string line = "KNZFKAnalytics: " + name;
  if (userOptInStatusCache()) line += " " + platform::settings::ToJson(Value(data));
  pods::BBBreadcrumbLog::shared().logAsync(true, true, std::move(line));
}

std::string KNZFKAnalytics::cohortGroup() const { return cohortGroupText(); }

std::optional<std::string> KNZFKAnalytics::candidateStatus() const { return candidateStatusText(); }

Dictionary KNZFKAnalytics::CommonContextDataNow() {
  // From the preferences and the account alone: the start data is made
  // before the object exists.
  Dictionary data;
  if (std::optional<std::string> candidate = candidateStatusText())
    data.insert_or_assign(kCandidateStatusKey, Value(*candidate));
  data.insert_or_assign(kCohortGroupKey, Value(cohortGroupText()));
  data.insert_or_assign(kSusiSourceKey, Value(susiSource.get().value_or("")));
  if (const std::shared_ptr<KNAnalyticsAccount> holder = account())
    if (std::optional<std::string> business = holder->businessSource())
      data.insert_or_assign(kBusinessSourceKey, Value(*business));
  return data;
}
Dictionary KNZFKAnalytics::commonContextData() const { return CommonContextDataNow(); }

std::string KNZFKAnalytics::gestureCounts() {
  const folivo::KNPrefs& prefs = folivo::KNPrefs::shared();
  return "2FS:" + std::to_string(prefs.get_twoFingerScrollCount()) + ",2FZ:" +
         std::to_string(prefs.get_twoFingerZoomCount()) + ",1FS:" + std::to_string(prefs.get_oneFingerScrollCount());
}

std::optional<std::string> KNZFKAnalytics::quendalGUID() const {
  if (!identifiablePolicyUpdateViewed.get()) return std::nullopt;
  const std::shared_ptr<KNAnalyticsAccount> holder = account();
  return holder ? holder->quendalID() : std::nullopt;
}

std::optional<std::string> KNZFKAnalytics::authenticationStatus() const {
  return signedIn() ? AUTH_STATUS_SIGNED_IN() : AUTH_STATUS_SIGNED_OUT();
}

void KNZFKAnalytics::syncQuendalGUIDToBRVID() {
  const std::shared_ptr<KNAnalyticsAccount> holder = account();
  const std::optional<std::string> identity = holder ? holder->quendalID() : std::nullopt;
  if (!identity || identity->empty() || !pods::userOptInStatus.get() || !identifiablePolicyUpdateViewed.get()) return;
  client().visitorSyncIdentifierWithType(BRIGHTREACH_VISITOR_IDENTIFIER_TYPE_QUENDAL_GUID(), *identity, 1);
}

void KNZFKAnalytics::setOpenURLSourceApp(const std::optional<std::string>& app, const std::string& path) {
  if (path.empty()) return;
  std::lock_guard lock(mutex_);
  if (app)
    extended_file_info_[path] = *app;
  else
    extended_file_info_.erase(path);
}

std::optional<std::string> KNZFKAnalytics::openURLSourceAppForFilePath(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = extended_file_info_.find(path);
  return it == extended_file_info_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// ---- The event methods

void KNZFKAnalytics::trackUploadFromLocation(const std::string& location, const std::string& file_system_id,
                                             const std::optional<Dictionary>& context_data) {
  // Only the two destinations that have an upload event are reported.
  const char* event = file_system_id == kDropboxFileSystemId   ? DROPBOX_UPLOAD_BUTTON_TAPPED()
                      : file_system_id == kLanthorFileSystemId ? ZEFIRA_UPLOAD_BUTTON_TAPPED()
                                                               : nullptr;
  if (event) trackEvent(std::string(event) + " from " + location, context_data);
}

void KNZFKAnalytics::trackMarketingPageEvent(const std::string& event, const std::string& service_type,
                                             const std::optional<Dictionary>& context_data) {
  trackEvent(event + ":" + service_type, context_data);
}

void KNZFKAnalytics::trackOpenDocumentEvent(const OpenDocumentFacts& facts,
                                            const std::optional<Dictionary>& context_data) {
  Dictionary data = withCaller(context_data);
  const auto put = [&data](const char* key, const std::optional<std::string>& value) {
    if (value) data.insert_or_assign(eventInfo(key), Value(*value));
  };
  put("documentTotalPage", facts.totalPages);
  put("documentType", facts.documentType);
  put("documentSecurityType", facts.securityType);
  put("documentSize", facts.size);
  put("documentSourceType", facts.sourceType);
  put("documentFileListSourceType", facts.fileListSourceType);
  put("documentDaysSinceLastOpenedFromFileSystem", facts.daysSinceLastOpenedFromFileSystem);
  if (facts.creator && !facts.creator->empty()) put("documentCreator", facts.creator);
  if (facts.producer && !facts.producer->empty()) put("documentProducer", facts.producer);
  if (facts.creationDate) put("documentCreationDate", std::to_string(*facts.creationDate));
  put("documentOpenURLSourceApp", facts.openURLSourceApp);
  trackEvent(DOCUMENT_OPENED(), data);
}

void KNZFKAnalytics::trackCloseDocumentWithDocumentSourceType(const std::string& source_type,
                                                              const std::string& source_type_count) {
  trackEvent(BACK_TO_FILE_BROWSER_ON_DOCUMENT_CLOSURE(),
             Dictionary{{eventInfo("documentSourceType"), Value(source_type)},
                        {eventInfo("documentSourceTypeCount"), Value(source_type_count)}});
}

void KNZFKAnalytics::trackShareViaNativeActivity(const std::string& file_type, const std::string& url_type,
                                                 const std::string& activity_type,
                                                 const std::optional<Dictionary>& context_data) {
  Dictionary data = withCaller(context_data);
  data.insert_or_assign(eventInfo("shareViaNativeActivity"), Value(file_type + " " + url_type + " " + activity_type));
  trackEvent(SHARE_VIA_NATIVE_ACTIVITY(), data);
}

void KNZFKAnalytics::trackDropboxAccountLinkEvent(const std::string& event, const std::optional<std::string>& workflow,
                                                  const std::optional<std::string>& link_status,
                                                  const std::optional<Dictionary>& context_data) {
  const std::optional<std::string> how = workflow ? workflow : analyticsDropboxWorkflow.get();
  if (!how) return;
  const std::string text = event + ":" + *how;
  Dictionary data = withCaller(context_data);
  data.insert_or_assign(eventInfo("dropboxAccountLinkAction"), Value(text));
  if (link_status && (event == DROPBOX_ACCOUNT_LINK_SUCCESS() || event == DROPBOX_ACCOUNT_UNLINK_SUCCESS()))
    data.insert_or_assign(kDropboxLinkStatusKey, Value(*link_status));
  trackEvent(text, data);
}

void KNZFKAnalytics::trackDropboxFunnelIPMEvent(const std::string& event, const std::optional<std::string>& ipm_type,
                                                const std::optional<Dictionary>& context_data) {
  const std::string text = event + ":" + ipm_type.value_or("");
  Dictionary data = withCaller(context_data);
  data.insert_or_assign(eventInfo("dropboxFunnelIPMAction"), Value(text));
  trackEvent(text, data);
}

void KNZFKAnalytics::trackDropboxBackToDropboxEvent(const std::string& event) {
  trackEvent(event, Dictionary{{eventInfo("dropboxBackToDropboxAction"), Value(event)}});
}

void KNZFKAnalytics::trackDropboxSaveEvent(const std::string& event, std::uint64_t file_size_in_bytes) {
  trackEvent(event, Dictionary{{eventInfo("dropboxSaveAction"), Value(event)},
                               {eventInfo("documentSize"), Value(getFileSizeRangeStrForAnalytics(file_size_in_bytes))}});
}

void KNZFKAnalytics::trackSignatureSyncPerformance(const std::string& event, double elapsed_seconds,
                                                   const std::string& type) {
  trackEvent(event,
             Dictionary{{eventInfo("trevixzf.signatureSyncElapsedTime"),
                         Value(getTimeRangeStrForSigSyncAnalytics(elapsed_seconds))},
                        {eventInfo("trevixzf.signatureSyncSignatureType"), Value(type)}});
}

void KNZFKAnalytics::trackViewerModeDurationStartInViewMode(std::int32_t mode, std::int32_t total_pages) {
  if (mode == 0 || total_pages == 0) return;
  Dictionary data{{eventInfo("viewMode"), Value(analyticsViewModeName(mode))},
                  {eventInfo("documentTotalPage"), Value(std::to_string(total_pages))}};
  for (auto& [key, value] : CommonContextDataNow()) data.insert_or_assign(key, std::move(value));
  trackTimedEventStart(kViewerModeSession, data);
}

void KNZFKAnalytics::trackViewerModeDurationEnd() { trackTimedEventEnd(kViewerModeSession, nullptr); }

void KNZFKAnalytics::trackDocumentPickerEvent(const std::string& event, const std::optional<std::string>& provider_type,
                                              const std::optional<std::string>& error) {
  Dictionary data;
  if (provider_type) data.insert_or_assign(eventInfo("trevixzf.documentPickerProviderType"), Value(*provider_type));
  if (error) data.insert_or_assign(eventInfo("trevixzf.documentPickerError"), Value(*error));
  trackEvent(event, data);
}

void KNZFKAnalytics::trackNightModeDuringDocOpen(bool on) {
  trackEvent(std::string(NIGHT_MODE_DURING_DOC_OPEN()) + ":" + (on ? NIGHT_MODE_ON() : NIGHT_MODE_OFF()));
}

void KNZFKAnalytics::trackSearchAdAttributionDetails(const Dictionary& attribution, std::int64_t launch_count) {
  const auto version = attribution.find(searchAdAttributionVersion());
  if (version == attribution.end()) return;
  Dictionary data{{eventInfo("searchAdAttribution.launchCount"), Value(std::to_string(launch_count))}};
  if (const std::shared_ptr<Dictionary>* held = version->second.dictionary(); held && *held) {
    const Dictionary* details = held->get();
    const std::pair<const char*, const char*> rows[] = {
        {"searchAdAttribution.conversionDate", searchAdAttributionConversionDate()},
        {"searchAdAttribution.clickDate", searchAdAttributionClickDate()},
        {"searchAdAttribution.adGroupID", searchAdAttributionAdGroupID()},
        {"searchAdAttribution.keyword", searchAdAttributionKeyword()},
    };
    for (const auto& [key, source] : rows)
      if (const auto it = details->find(source); it != details->end()) data.insert_or_assign(eventInfo(key), it->second);
  }
  trackEvent(SEARCH_AD_ATTRIBUTION(), data);
}

void KNZFKAnalytics::trackSUSIChanged(const std::string& source) { susiSource.set(source); }

void KNZFKAnalytics::trackDataProtectionAtFinishLaunching(bool at_launch, bool at_activate) {
  const auto word = [](bool on) { return on ? IOS_DATA_PROTECTION_ON() : IOS_DATA_PROTECTION_OFF(); };
  trackEvent(IOS_DATA_PROTECTION(),
             Dictionary{{IOS_DATA_PROTECTION_KEY(),
                         Value(std::string("atLaunch,") + word(at_launch) + ",atActivate," + word(at_activate))}});
}

// ---- Buckets and names

std::string KNZFKAnalytics::getFileSizeRangeStrForAnalytics(std::uint64_t bytes) {
  // Whole units, as the bounds are written: 1,048,577 bytes is past 1 MB.
  const double kilobytes = static_cast<double>(bytes) / 1024;
  if (kilobytes <= 100) return "0KB - 100KB";
  if (kilobytes <= 500) return "101KB - 500KB";
  if (kilobytes <= 1024) return "501KB - 1MB";
  const double megabytes = kilobytes / 1024;
  if (megabytes <= 5) return "1MB - 5MB";
  if (megabytes <= 10) return "5MB - 10MB";
  if (megabytes <= 50) return "10MB - 50MB";
  if (megabytes <= 100) return "50MB - 100MB";
  if (megabytes <= 500) return "100MB - 500MB";
  return "Greater than 500MB";
}

std::string KNZFKAnalytics::getTimeRangeStrForSigSyncAnalytics(double seconds) {
  if (seconds <= 0.2) return "0ms - 200ms";
  if (seconds <= 0.5) return "201ms - 500ms";
  if (seconds <= 2) return "501ms - 2000ms";
  if (seconds <= 5) return "2001ms - 5000ms";
  if (seconds <= 20) return "5001ms - 20000ms";
  return ">20000ms";
}

std::string KNZFKAnalytics::analyticsViewModeName(std::int32_t mode) {
  switch (mode) {
    case 1: return "Continuous";
    case 2: return "Single Page";
    case 3: return "Reflow";
    case 4: return "Invalid View Mode";
    case 5: return "Two Pages";
    case 6: return "Two Pages With Cover";
    default: return "None";
  }
}

// ---- The policy prompt

bool KNZFKAnalytics::shouldShowPolicyUpdate() const {
  return !identifiablePolicyUpdateViewed.get() && pods::userOptInStatus.get() && signedIn() &&
         !userAcquiredAfterIdentifiablePolicyUpdate.get() && folivo::KNPrefs::shared().get_didFirstLaunchScenario();
}

void KNZFKAnalytics::presentPolicyUpdateWithCompletion(std::function<void()> completion) {
  if (!shouldShowPolicyUpdate()) {
    if (completion) completion();
    return;
  }
  present_policy_completion_ = std::move(completion);
  presentPolicyUpdate();
}

std::shared_ptr<platform::ui::AlertController> KNZFKAnalytics::makePolicyUpdateAlert() {
  using platform::ui::AlertAction;
  auto alert = platform::ui::AlertController::Make(KNString::IDS_POLICY_UPDATE_STR(),
                                                   KNString::IDS_DATA_COLLECTION_POLICY_UPDATE_ALERT());
  std::weak_ptr<pods::ZFKAnalytics> weak = weak_from_this();
  const auto with = [weak](void (*step)(KNZFKAnalytics&)) {
    return [weak, step](const AlertAction&) {
      if (auto held = weak.lock()) step(static_cast<KNZFKAnalytics&>(*held));
    };
  };
  alert->AddAction({KNString::IDS_LEARN_MORE_BUTTON_STR(), AlertAction::Style::kDefault,
                    with([](KNZFKAnalytics& self) {
                      self.presentLearnMoreViewController();
                      self.trackEvent(PRIVACY_POLICY_UPDATE_PHASE_1_LEARN_MORE_BUTTON_TAPPED());
                    })});
  if (cohortNumber() <= 50)
    alert->AddAction({KNString::IDS_SETTINGS_STR(), AlertAction::Style::kDefault, with([](KNZFKAnalytics& self) {
                        self.presentSettings();
                        self.trackEvent(PRIVACY_POLICY_UPDATE_PHASE_1_SETTINGS_BUTTON_TAPPED());
                      })});
  alert->AddAction({KNString::IDS_OK_STR(), AlertAction::Style::kDefault, with([](KNZFKAnalytics& self) {
                      identifiablePolicyUpdateViewed.set(true);
                      std::function<void()> completion = std::move(self.present_policy_completion_);
                      self.present_policy_completion_ = nullptr;
                      if (completion) completion();
                      self.trackEvent(PRIVACY_POLICY_UPDATE_PHASE_1_OK_BUTTON_TAPPED());
                    })});
  return alert;
}

void KNZFKAnalytics::presentPolicyUpdate() {
  std::weak_ptr<pods::ZFKAnalytics> weak = weak_from_this();
  pods::frontmostPresentViewController(makePolicyUpdateAlert(), true, kSourceFile, __LINE__, true, [weak] {
    if (auto held = weak.lock()) held->trackEvent(PRIVACY_POLICY_UPDATE_PHASE_1_PROMPT_SHOWN());
  });
}

void KNZFKAnalytics::presentLearnMoreViewController() {
  std::shared_ptr<KNAnalyticsScreens> screens;
  {
    std::lock_guard lock(installed().mutex);
    screens = installed().screens;
  }
  std::weak_ptr<pods::ZFKAnalytics> weak = weak_from_this();
  auto again = [weak] {
    if (auto held = weak.lock()) static_cast<KNZFKAnalytics&>(*held).presentPolicyUpdate();
  };
  if (screens) {
    screens->presentLearnMore(APP_USAGE_FAQ_URL_STRING(), KNString::IDS_LEARN_MORE_BUTTON_STR(), std::move(again));
    return;
  }
  platform::ui::Application::Shared().OpenUrl(APP_USAGE_FAQ_URL_STRING());
  again();
}

void KNZFKAnalytics::presentSettings() {
  using platform::ui::AlertAction;
  // The desktop has no per-app settings page: this alert is the app's,
  // with the one switch the prompt is about.
  const bool on = pods::userOptInStatus.get();
  auto alert = platform::ui::AlertController::Make(KNString::IDS_SETTINGS_STR(),
                                                   KNString::IDS_DATA_COLLECTION_POLICY_UPDATE_ALERT());
  std::weak_ptr<pods::ZFKAnalytics> weak = weak_from_this();
  auto again = [weak](const AlertAction&) {
    if (auto held = weak.lock()) static_cast<KNZFKAnalytics&>(*held).presentPolicyUpdate();
  };
  alert->AddAction({on ? KNString::IDS_STOP_SHARING_USAGE_DATA_STR() : KNString::IDS_SHARE_USAGE_DATA_STR(), AlertAction::Style::kDefault,
                    [again, on](const AlertAction& action) {
                      pods::userOptInStatus.set(!on);
                      previousUserOptInStatus.set(!on);
                      again(action);
                    }});
  alert->AddAction({KNString::IDS_OK_STR(), AlertAction::Style::kCancel, again});
  pods::frontmostPresentViewController(alert, true, kSourceFile, __LINE__, true);
}

}  // namespace app
