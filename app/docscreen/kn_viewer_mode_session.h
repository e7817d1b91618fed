// The timed analytics event of a reading session in one view mode: ended
// when the reader leaves the mode, started again for the next one with
// the document's page count. Its name and the view-mode events the menu
// sends live here too.
#pragma once

#include <cstdint>
#include <string_view>

namespace app {

class KNViewerModeSession {
 public:
  KNViewerModeSession() = delete;
  static constexpr std::string_view kTimedEventName = "Viewer Mode Session";
  static constexpr std::string_view DOCUMENT_VIEW_MODE_CONTINUOUS = "Document View Mode:Continuous";
  static constexpr std::string_view DOCUMENT_VIEW_MODE_SINGLE_PAGE = "Document View Mode:Single Page";
  static constexpr std::string_view DOCUMENT_VIEW_MODE_REFLOW_TEXT = "Document View Mode:Reflow Text";
  static constexpr std::string_view NIGHT_MODE_TOGGLED = "Night Mode:Toggled";

  // Nothing without the app's analytics object. Main loop.
  static void trackViewerModeDurationStartInViewMode(std::int32_t view_mode, std::int32_t total_pages);
  static void trackViewerModeDurationEnd();
  static void trackEvent(std::string_view name);
  // The mode's name in the event's data: "Continuous", "Single Page",
  // "Reflow", else "Unknown".
  static std::string_view nameOfViewMode(std::int32_t view_mode);
};

}  // namespace app
