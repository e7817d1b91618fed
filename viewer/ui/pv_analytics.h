// Where the viewer's analytics events go: PVAnalytics, the catalogue of the
// viewer's event names, hands each event to the app's analytics object,
// which the application object hands over at start and keeps (held here
// weakly: once it is gone, events go nowhere). KNAnalyticsIOS is the
// core's analytics object on the desktop: its events become PVAnalytics
// events with their context as a dictionary of strings.
//
// The app's analytics run on the main loop only: an event the core sends
// from another thread (the engine thread opens and closes documents) is
// posted to the main loop, and events arrive there in the order sent.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings/value.h"
#include "viewer/core/kn_analytics.h"
#include "viewer/core/kn_viewer_event_names.h"

namespace pods {
class ZFKAnalytics;
}

namespace folivo {

class PVAnalytics {
 public:
  static PVAnalytics& shared();

  void setAnalytics(const std::shared_ptr<pods::ZFKAnalytics>& analytics) { analytics_ = analytics; }
  std::shared_ptr<pods::ZFKAnalytics> analytics() const { return analytics_.lock(); }
  // Nothing without an analytics object. Main loop.
  void trackEvent(const std::string& name) { trackEvent(name, std::nullopt); }
  void trackEvent(const std::string& name, const std::optional<platform::settings::Dictionary>& context);

  // The event names: PVAnalytics::UNDO_REDO_UNDO and so on.
#define FOLIVO_PV_ANALYTICS_EVENT(name, text) static constexpr std::string_view name = text;
  FOLIVO_VIEWER_EVENT_NAMES(FOLIVO_PV_ANALYTICS_EVENT)
#undef FOLIVO_PV_ANALYTICS_EVENT

  // The catalogue, in the table's order.
#define FOLIVO_PV_ANALYTICS_EVENT(name, text) name,
  static constexpr std::string_view kEventNames[] = {FOLIVO_VIEWER_EVENT_NAMES(FOLIVO_PV_ANALYTICS_EVENT)};
#undef FOLIVO_PV_ANALYTICS_EVENT

 private:
  std::weak_ptr<pods::ZFKAnalytics> analytics_;
};

// An event without a name is not sent; an empty context is none at all.
class KNAnalyticsIOS final : public KNAnalytics {
 public:
  void trackEvent(const std::string& name, const KNAnalyticsContext& context) override;
  // The context as PVAnalytics gets it: none for an empty map.
  static std::optional<platform::settings::Dictionary> contextData(const KNAnalyticsContext& context);
};

}  // namespace folivo
