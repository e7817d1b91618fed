// The window's analytics: the app's analytics object over the analytics
// client, made on the main thread once the main loop runs, and the keys of
// the user's settings it reads (the window's own store is in memory). The
// client sends nothing without the user's consent and a configured
// collector (the installed configuration names none).
#pragma once

#include <memory>

#include "app/analytics/kn_zfk_analytics.h"
#include "platform/settings/user_defaults.h"

namespace folivo {

// The consent, the configuration file's setting, the network's authority
// file and the cohort, copied from the user's settings into the window's.
void CopyAnalyticsSettings(const platform::settings::UserDefaults& stored, platform::settings::UserDefaults& window);
std::shared_ptr<app::KNZFKAnalytics> MakeWindowAnalytics();
// Before the run ends: what was tracked is stored, and sent when it may
// be, a few seconds at most.
void FinishWindowAnalytics();

}  // namespace folivo
