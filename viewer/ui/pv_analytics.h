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

namespace pods {
class ZFKAnalytics;
}

namespace folivo {

// The event names, one row each: X(NAME, "the name as sent").
#define FOLIVO_VIEWER_EVENT_NAMES(X) \
  X(UNDO_REDO_NOTHING_TO_UNDO, "Undo/Redo:Nothing to Undo") \
  X(UNDO_REDO_UNDO, "Undo/Redo:Undo") \
  X(UNDO_REDO_REDO, "Undo/Redo:Redo") \
  X(EDIT_PDF_EDITING_SINGLE_PAGE, "Edit PDF:Editing:Single Page") \
  X(EDIT_PDF_EDITING_CONTINUOUS, "Edit PDF:Editing:Continuous") \
  X(EDIT_PDF_EDITING_UNKNOWN_VIEW_MODE, "Edit PDF:Editing:Unknown View Mode") \
  X(EDIT_PDF_EDITING_BEGAN_WITH_TEXT_SELECTION, "Edit PDF:Editing:Began with Text Selection") \
  X(EDIT_PDF_EDITING_BOLD, "Edit PDF:Editing:Bold") \
  X(EDIT_PDF_EDITING_ITALIC, "Edit PDF:Editing:Italic") \
  X(EDIT_PDF_EDITING_LOCAL_UNDO, "Edit PDF:Editing:Local Undo") \
  X(EDIT_PDF_EDITING_LOCAL_REDO, "Edit PDF:Editing:Local Redo") \
  X(EDIT_PDF_EDITING_TEXT_MOVED_ONLY, "Edit PDF:Editing:Text Moved Only") \
  X(EDIT_PDF_EDITING_TEXT_RESIZED_ONLY, "Edit PDF:Editing:Text Resized Only") \
  X(EDIT_PDF_EDITING_TEXT_DELETED, "Edit PDF:Editing:Text Deleted") \
  X(EDIT_PDF_EDITING_CHANGED_FONT, "Edit PDF:Editing:Changed:Font") \
  X(EDIT_PDF_EDITING_CHANGED_COLOR, "Edit PDF:Editing:Changed:Color") \
  X(EDIT_PDF_EDITING_CHANGED_SIZE, "Edit PDF:Editing:Changed:Size") \
  X(EDIT_PDF_EDITING_TEXT_COMMITTED_WITH_CHANGE, "Edit PDF:Editing:Text Committed:with Change") \
  X(EDIT_PDF_EDITING_TEXT_COMMITTED_WITHOUT_CHANGE, "Edit PDF:Editing:Text Committed:without Change") \
  X(REFLOW_MODE_EXIT, "Reflow:Mode Exit") \
  X(REFLOW_INCREMENT_FONT, "Reflow:Increment Font") \
  X(REFLOW_SCALE_FONT_UP, "Reflow:Scale Font Up") \
  X(REFLOW_SCALE_FONT_DOWN, "Reflow:Scale Font Down") \
  X(REFLOW_PAGE_TOO_COMPLEX, "Reflow:Page Too Complex") \
  X(COMMENTS_CONTEXT_MENU_ADJUST_BUTTON_TAPPED, "Comments:Context Menu:Adjust Button Tapped") \
  X(COMMENTS_TEXT_MARKUP_GRABBER_SHOWN, "Comments:Text Markup:Grabber Shown") \
  X(COMMENTS_TEXT_MARKUP_GRABBER_ADJUSTED, "Comments:Text Markup:Grabber Adjusted") \
  X(SIGNATURE_VIEW_LOADED, "Signature View Loaded") \
  /* a format: the sender puts the app-rating candidate status for "%d" */ \
  X(USER_REACHED_STATUS, "User reached Candidate %d status")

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
