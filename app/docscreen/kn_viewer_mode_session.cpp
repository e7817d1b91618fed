/*
 * Sends the view-mode analytics through the shared PVAnalytics; the timed start and end are
 * matched by using the same kTimedEventName, so both must keep to that constant.
 */
#include "app/docscreen/kn_viewer_mode_session.h"

#include <string>

#include "pods/building-blocks/zfk_analytics.h"
#include "viewer/ui/pv_analytics.h"

namespace app {

// The result points at string literals, so it stays valid for the whole run and callers may keep
// it.
std::string_view KNViewerModeSession::nameOfViewMode(std::int32_t view_mode) {
  switch (view_mode) {
    case 1: return "Continuous";
    case 2: return "Single Page";
    case 3: return "Reflow";
    default: return "Unknown";
  }
}

void KNViewerModeSession::trackViewerModeDurationStartInViewMode(std::int32_t view_mode, std::int32_t total_pages) {
  const auto analytics = folivo::PVAnalytics::shared().analytics();
  if (!analytics) return;
  platform::settings::Dictionary data;
  data["viewMode"] = platform::settings::Value(std::string(nameOfViewMode(view_mode)));
  // The page count travels as text, as the mode does: 12 pages are sent as "12".
  data["totalPages"] = platform::settings::Value(std::to_string(total_pages));
  analytics->trackTimedEventStart(std::string(kTimedEventName), data);
}

void KNViewerModeSession::trackViewerModeDurationEnd() {
  if (const auto analytics = folivo::PVAnalytics::shared().analytics())
    analytics->trackTimedEventEnd(std::string(kTimedEventName), pods::AnalyticsClient::TimedActionLogic{});
}

void KNViewerModeSession::trackEvent(std::string_view name) { folivo::PVAnalytics::shared().trackEvent(std::string(name)); }

}  // namespace app
