// Where the viewer's analytics events go: the app's analytics object,
// handed over by the application object at start.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/settings/value.h"
#include "viewer/core/kn_analytics.h"

namespace pods {
class ZFKAnalytics;
}

namespace folivo {

class PVAnalytics {
 public:
  static PVAnalytics& shared();

  void setAnalytics(std::shared_ptr<pods::ZFKAnalytics> analytics) { analytics_ = std::move(analytics); }
  const std::shared_ptr<pods::ZFKAnalytics>& analytics() const { return analytics_; }
  // Nothing without an analytics object.
  void trackEvent(const std::string& name, const std::optional<platform::settings::Dictionary>& context);

 private:
  std::shared_ptr<pods::ZFKAnalytics> analytics_;
};

// The viewer's analytics object on the desktop: its events go to
// PVAnalytics with their context as a dictionary of strings (none when
// the context is empty); an event without a name is not sent.
class KNAnalyticsIOS final : public KNAnalytics {
 public:
  void trackEvent(const std::string& name, const KNAnalyticsContext& context) override;
};

}  // namespace folivo
