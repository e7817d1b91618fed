/*
 * Carries events to the app's analytics object, on the main loop whichever thread sent them.
 * KNAnalyticsIOS::trackEvent drops nameless events, turns the context into a dictionary, and calls
 * PVAnalytics at once or from a posted task; PVAnalytics then forwards the event if the object
 * still exists.
 */
#include "viewer/ui/pv_analytics.h"

#include "platform/dispatch/main_loop.h"
#include "pods/building-blocks/zfk_analytics.h"

namespace folivo {

PVAnalytics& PVAnalytics::shared() {
  static PVAnalytics analytics;
  return analytics;
}

void PVAnalytics::trackEvent(const std::string& name, const std::optional<platform::settings::Dictionary>& context) {
  if (const std::shared_ptr<pods::ZFKAnalytics> analytics = analytics_.lock()) analytics->trackEvent(name, context);
}

std::optional<platform::settings::Dictionary> KNAnalyticsIOS::contextData(const KNAnalyticsContext& context) {
  if (context.empty()) return std::nullopt;
  platform::settings::Dictionary dictionary;
  for (const auto& [key, value] : context) dictionary[key] = platform::settings::Value(value);
  return dictionary;
}

void KNAnalyticsIOS::trackEvent(const std::string& name, const KNAnalyticsContext& context) {
  if (name.empty()) return;
  std::optional<platform::settings::Dictionary> dictionary = contextData(context);
  platform::dispatch::MainLoop& main = platform::dispatch::MainLoop::Main();
  if (main.IsLoopThread()) {
    PVAnalytics::shared().trackEvent(name, dictionary);
    return;
  }
  // The task owns its name and dictionary, since the caller's arguments may be gone when it runs.
  main.Post([name, dictionary = std::move(dictionary)] { PVAnalytics::shared().trackEvent(name, dictionary); },
            "analytics event");
}

}  // namespace folivo
