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

}  // namespace folivo
