// The app's one analytics object, KNZFKAnalytics: screens and services
// report what the user did through it; it adds the app's common context
// data (rating candidacy, cohort, sign-in source, business source) and
// hands the event to the pods' wrapper, which sends it only while the
// user has consented. It also owns the app's analytics preferences, the
// one-time move of the viewer's old consent setting, the cohort number,
// the identity sync of the signed-in user, and the prompt that tells a
// signed-in user of the data-use policy.
//
// Posting an event from anywhere in the app:
//   app::KNZFKAnalytics::Track(app::KNZFKAnalytics::MY_DOCUMENTS_LOCAL_RENAME_SINGLE());
//   app::KNZFKAnalytics::Track(name, platform::settings::Dictionary{{key, value}});
// Track does nothing before the app made its object (tests, the command
// line); the viewer's own events reach the same object through PVAnalytics.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/analytics/kn_zfk_analytics_names.h"
#include "platform/settings/value.h"
#include "pods/building-blocks/managed_observers.h"
#include "pods/building-blocks/prefs.h"
#include "pods/building-blocks/zfk_analytics.h"

namespace platform::ui {
class AlertController;
}

namespace app {

// The app's analytics preferences.
extern const pods::BBPref<pods::PrefKind::kString> analyticsDropboxWorkflow;
extern const pods::BBPref<pods::PrefKind::kString> firstInstallAppVersion;
extern const pods::BBPref<pods::PrefKind::kBoolean> userAcquiredAfterIdentifiablePolicyUpdate;
extern const pods::BBPref<pods::PrefKind::kBoolean> QNLMobile_DebugLogging;
extern const pods::BBPref<pods::PrefKind::kBoolean> analyticsEnabled;
extern const pods::BBPref<pods::PrefKind::kBoolean> ZFKAnalaytics3OptInStatusMigrated;
extern const pods::BBPref<pods::PrefKind::kBoolean> previousUserOptInStatus;
extern const pods::BBPref<pods::PrefKind::kBoolean> identifiablePolicyUpdateViewed;
extern const pods::BBPref<pods::PrefKind::kString> susiSource;
// The user's standing for the app-store rating prompt (0 to 2), which the
// document screen keeps; read here.
extern const pods::BBPref<pods::PrefKind::kInteger> candidateStatusForAppStoreRating_analytics;

// What the analytics learn of the cloud account; the cloud services answer
// (the shell installs them at launch). Without one: signed out.
class KNAnalyticsAccount {
 public:
  virtual ~KNAnalyticsAccount() = default;
  virtual bool isSignedIn() const = 0;
  virtual std::optional<std::string> quendalID() const = 0;
  virtual std::optional<std::string> businessSource() const = 0;
};

// The page that explains the data use, in a web page screen: done runs
// once the user closed it. Without one installed the address opens in the
// desktop's browser and the prompt comes back at once.
class KNAnalyticsScreens {
 public:
  virtual ~KNAnalyticsScreens() = default;
  virtual void presentLearnMore(const std::string& url, const std::string& title, std::function<void()> done) = 0;
};

class KNZFKAnalytics : public pods::ZFKAnalytics {
 public:
  // The catalogue: KNZFKAnalytics::TOOLS_VIEWER_TAPPED() and so on.
#define FOLIVO_KN_ZFK_ANALYTICS_NAME(name, text) \
  static constexpr const char* name() { return text; }
  FOLIVO_APP_ANALYTICS_NAMES(FOLIVO_KN_ZFK_ANALYTICS_NAME)
#undef FOLIVO_KN_ZFK_ANALYTICS_NAME
  // The page that explains the app's data use.
  static constexpr const char* APP_USAGE_FAQ_URL_STRING() {
    return "https://www.folivo.org/special/misc/mobile_app_usage_faq.html";
  }
  // Every entry of the catalogue, {method name, text}, in its order.
  static const std::vector<std::pair<std::string_view, std::string_view>>& catalogue();

  // Keys of the event methods' context data.
  static constexpr const char* kEventInfo = "qnl.event.eventInfo.";
  static constexpr const char* kCohortGroupDefaultsKey = "tvanalytics.cohortGroup";
  static constexpr const char* kOpenURLSourceApplicationKey = "UIApplicationOpenURLOptionsSourceApplicationKey";
  static constexpr const char* kDropboxFileSystemId = "dropbox";
  static constexpr const char* kLanthorFileSystemId = "lanthor";

  // Makes the app's object (once: a second call answers the first object)
  // over the client: the consent moved from the viewer's old setting when
  // that was never done, then the pods' start with the common data.
  static std::shared_ptr<KNZFKAnalytics> Make(std::shared_ptr<pods::AnalyticsClient> client,
                                              std::string config_name = kDefaultConfigName);
  // The object Make made, or none.
  static std::shared_ptr<KNZFKAnalytics> shared();
  // Tests: forgets the object (it lives on with its holders).
  static void ResetSharedForTesting();
  // The event through the app's object; nothing without one.
  static void Track(const std::string& event,
                    const std::optional<platform::settings::Dictionary>& context_data = std::nullopt);

  static void SetAccount(std::shared_ptr<KNAnalyticsAccount> account);
  static void SetScreens(std::shared_ptr<KNAnalyticsScreens> screens);
  // The draw of a cohort number when none is stored (1 to 100; tests).
  static void SetCohortDraw(std::function<std::int64_t()> draw);

  explicit KNZFKAnalytics(std::shared_ptr<pods::AnalyticsClient> client);
  ~KNZFKAnalytics() override;

  using ZFKAnalytics::trackEvent;
  // The caller's data with the common data over it, to the pods' wrapper;
  // then a breadcrumb line, queued: the event's name, and its data only
  // while the user has consented.
  void trackEvent(const std::string& name, const std::optional<platform::settings::Dictionary>& context_data) override;

  platform::settings::Dictionary commonContextData() const;
  std::optional<std::string> candidateStatus() const;
  std::string cohortGroup() const;
  static std::string gestureCounts();

  std::optional<std::string> quendalGUID() const override;
  std::optional<std::string> authenticationStatus() const override;
  std::optional<std::string> buildVariant() const override { return "Production"; }
  std::optional<std::string> networkStatus() const override { return std::nullopt; }

  void syncQuendalGUIDToBRVID();
  void setOpenURLSourceApp(const std::optional<std::string>& app, const std::string& path);
  std::optional<std::string> openURLSourceAppForFilePath(const std::string& path) const;

  // ---- The event methods.
  void trackUploadFromLocation(const std::string& location, const std::string& file_system_id,
                               const std::optional<platform::settings::Dictionary>& context_data);
  void trackMarketingPageEvent(const std::string& event, const std::string& service_type,
                               const std::optional<platform::settings::Dictionary>& context_data);
  struct OpenDocumentFacts {
    std::optional<std::string> totalPages, documentType, securityType, size, sourceType, fileListSourceType,
        daysSinceLastOpenedFromFileSystem, creator, producer;
    std::optional<std::int64_t> creationDate;  // seconds since 1970
    std::optional<std::string> openURLSourceApp;
  };
  void trackOpenDocumentEvent(const OpenDocumentFacts& facts,
                              const std::optional<platform::settings::Dictionary>& context_data);
  void trackCloseDocumentWithDocumentSourceType(const std::string& source_type, const std::string& source_type_count);
  void trackShareViaNativeActivity(const std::string& file_type, const std::string& url_type,
                                   const std::string& activity_type,
                                   const std::optional<platform::settings::Dictionary>& context_data);
  void trackDropboxAccountLinkEvent(const std::string& event, const std::optional<std::string>& workflow,
                                    const std::optional<std::string>& link_status,
                                    const std::optional<platform::settings::Dictionary>& context_data);
  void trackDropboxFunnelIPMEvent(const std::string& event, const std::optional<std::string>& ipm_type,
                                  const std::optional<platform::settings::Dictionary>& context_data);
  void trackDropboxBackToDropboxEvent(const std::string& event);
  void trackDropboxSaveEvent(const std::string& event, std::uint64_t file_size_in_bytes);
  void trackSignatureSyncPerformance(const std::string& event, double elapsed_seconds, const std::string& type);
  void trackViewerModeDurationStartInViewMode(std::int32_t mode, std::int32_t total_pages);
  void trackViewerModeDurationEnd();
  void trackDocumentPickerEvent(const std::string& event, const std::optional<std::string>& provider_type,
                                const std::optional<std::string>& error);
  void trackNightModeDuringDocOpen(bool on);
  void trackSearchAdAttributionDetails(const platform::settings::Dictionary& attribution, std::int64_t launch_count);
  void trackSUSIChanged(const std::string& source);
  void trackDataProtectionAtFinishLaunching(bool at_launch, bool at_activate);

  // ---- Buckets and names.
  static std::string getFileSizeRangeStrForAnalytics(std::uint64_t bytes);
  static std::string getTimeRangeStrForSigSyncAnalytics(double seconds);
  static std::string analyticsViewModeName(std::int32_t mode);

  // ---- The policy prompt.
  bool shouldShowPolicyUpdate() const;
  void presentPolicyUpdateWithCompletion(std::function<void()> completion);
  void presentPolicyUpdate();
  void presentLearnMoreViewController();
  // The app's own settings page: an alert with the consent switch.
  void presentSettings();
  // The alert presentPolicyUpdate builds (tests).
  std::shared_ptr<platform::ui::AlertController> makePolicyUpdateAlert();

  // The moves of the consent at start, before the pods' wrapper reads it.
  static void migrateOptInStatus();
  // The did-become-active check: a consent changed elsewhere is applied.
  void applicationDidBecomeActive();

 private:
  static platform::settings::Dictionary CommonContextDataNow();

  mutable std::mutex mutex_;
  std::map<std::string, std::string> extended_file_info_;
  std::function<void()> present_policy_completion_;
  pods::BBObserverManager observers_{this};
};

}  // namespace app
