// The services' web screens' shared parts.
#include "app/account/kn_services_web_pages.h"

#include <filesystem>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/tools/kn_localized_urls.h"
#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/net/reachability.h"
#include "platform/net/url_components.h"
#include "platform/ui/application.h"

namespace app {

namespace {

// The pointer is not owned. A manager installed here must stay alive until it is replaced or reset
// to null.
folivo::SVServicesAuthManager*& InstalledAuthManager() {
  static folivo::SVServicesAuthManager* manager = nullptr;
  return manager;
}

std::function<void(const std::string&)>& AnalyticsRecorder() {
  static std::function<void(const std::string&)> recorder;
  return recorder;
}

}  // namespace

void KNServicesWebPages::trackEvent(const std::string& event) {
  if (AnalyticsRecorder())
    AnalyticsRecorder()(event);
  else
    KNZFKAnalytics::Track(event);
}

// A recorder gets both values joined by a colon, so "shown" and "docs" arrive as "shown:docs".
// Without a recorder, the event is dropped when there is no shared analytics object.
void KNServicesWebPages::trackMarketingPageEvent(const std::string& event, const std::string& service_type) {
  if (AnalyticsRecorder())
    AnalyticsRecorder()(event + ":" + service_type);
  else if (auto analytics = KNZFKAnalytics::shared())
    analytics->trackMarketingPageEvent(event, service_type, std::nullopt);
}

// An empty function brings back the app's analytics, because both track methods test the recorder
// before calling it.
void KNServicesWebPages::setAnalyticsForTesting(std::function<void(const std::string& event)> recorder) {
  AnalyticsRecorder() = std::move(recorder);
}

std::string KNServicesWebPages::offlinePagePath() {
  const std::string path = platform::files::ResourcesFolder() + "/www/vdz_errorpage.html";
  // The error_code overload makes a failed file check count as "not there" instead of throwing.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) ? path : "";
}

std::string KNServicesWebPages::offlinePageUrl() {
  const std::string path = offlinePagePath();
  return path.empty() ? "" : platform::files::FileURLForPath(path);
}

// The web host setting comes first, then extra_origin, and empty values are left out. The setting
// lookup is itself a function that may be unset, hence the test before the call. A missing offline
// page reaches the policy as an empty URL.
pods::ZFKServicesWebPolicy KNServicesWebPages::policy(const std::string& extra_origin) {
  std::vector<std::string> origins;
  const auto site =
      KNLocalizedURLs::shared().setting ? KNLocalizedURLs::shared().setting(KNLocalizedURLSContants::webHostSetting)
                                        : std::nullopt;
  if (site && !site->empty()) origins.push_back(*site);
  if (!extra_origin.empty()) origins.push_back(extra_origin);
  return pods::ZFKServicesWebPolicy::Configured(origins, offlinePageUrl());
}

folivo::SVServicesAuthManager& KNServicesWebPages::authManager() {
  if (InstalledAuthManager()) return *InstalledAuthManager();
  return folivo::SVServicesAuthManager::shared();
}

void KNServicesWebPages::setAuthManagerForTesting(folivo::SVServicesAuthManager* manager) {
  InstalledAuthManager() = manager;
}

bool KNServicesWebPages::openOutside(const std::string& url) {
  // Other schemes, such as http or file, are refused before the desktop is asked.
  if (platform::net::ParseUrl(url).scheme != "https") return false;
  return platform::ui::Application::Shared().OpenUrl(url);
}

KNReachabilityObservation::KNReachabilityObservation(std::function<void(bool reachable)> handler)
    : handler_(std::make_shared<std::function<void(bool)>>(std::move(handler))) {
  // The observer holds the handler weakly and locks it only when the posted task runs. A change
  // already queued when the observation is destroyed therefore does nothing. While the handler
  // runs, the lock keeps it alive even if it destroys the observation.
  std::weak_ptr<std::function<void(bool)>> weak = handler_;
  token_ = platform::net::Reachability::Shared().AddObserver([weak](bool reachable) {
    platform::dispatch::MainLoop::Main().Post([weak, reachable] {
      if (auto handler = weak.lock()) (*handler)(reachable);
    }, "reachability change");
  });
}

KNReachabilityObservation::~KNReachabilityObservation() {
  platform::net::Reachability::Shared().RemoveObserver(token_);
}

}  // namespace app
