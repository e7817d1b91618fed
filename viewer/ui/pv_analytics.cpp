#include "viewer/ui/pv_analytics.h"

#include "pods/building-blocks/zfk_analytics.h"

namespace folivo {

PVAnalytics& PVAnalytics::shared() {
  static PVAnalytics analytics;
  return analytics;
}

void PVAnalytics::trackEvent(const std::string& name, const std::optional<platform::settings::Dictionary>& context) {
  if (analytics_) analytics_->trackEvent(name, context);
}

void KNAnalyticsIOS::trackEvent(const std::string& name, const KNAnalyticsContext& context) {
  if (name.empty()) return;
  std::optional<platform::settings::Dictionary> dictionary;
  if (!context.empty()) {
    dictionary.emplace();
    for (const auto& [key, value] : context) (*dictionary)[key] = platform::settings::Value(value);
  }
  PVAnalytics::shared().trackEvent(name, dictionary);
}

}  // namespace folivo
