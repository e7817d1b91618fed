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

class PVAnalytics {
 public:
  static PVAnalytics& shared();

  void setAnalytics(const std::shared_ptr<pods::ZFKAnalytics>& analytics) { analytics_ = analytics; }
  std::shared_ptr<pods::ZFKAnalytics> analytics() const { return analytics_.lock(); }
  // Nothing without an analytics object. Main loop.
  void trackEvent(const std::string& name) { trackEvent(name, std::nullopt); }
  void trackEvent(const std::string& name, const std::optional<platform::settings::Dictionary>& context);

  // The event names.
  static constexpr std::string_view UNDO_REDO_NOTHING_TO_UNDO = "Undo/Redo:Nothing to Undo";
  static constexpr std::string_view UNDO_REDO_UNDO = "Undo/Redo:Undo";
  static constexpr std::string_view UNDO_REDO_REDO = "Undo/Redo:Redo";
  static constexpr std::string_view EDIT_PDF_EDITING_SINGLE_PAGE = "Edit PDF:Editing:Single Page";
  static constexpr std::string_view EDIT_PDF_EDITING_CONTINUOUS = "Edit PDF:Editing:Continuous";
  static constexpr std::string_view EDIT_PDF_EDITING_UNKNOWN_VIEW_MODE = "Edit PDF:Editing:Unknown View Mode";
  static constexpr std::string_view EDIT_PDF_EDITING_BEGAN_WITH_TEXT_SELECTION =
      "Edit PDF:Editing:Began with Text Selection";
  static constexpr std::string_view EDIT_PDF_EDITING_BOLD = "Edit PDF:Editing:Bold";
  static constexpr std::string_view EDIT_PDF_EDITING_ITALIC = "Edit PDF:Editing:Italic";
  static constexpr std::string_view EDIT_PDF_EDITING_LOCAL_UNDO = "Edit PDF:Editing:Local Undo";
  static constexpr std::string_view EDIT_PDF_EDITING_LOCAL_REDO = "Edit PDF:Editing:Local Redo";
  static constexpr std::string_view EDIT_PDF_EDITING_TEXT_MOVED_ONLY = "Edit PDF:Editing:Text Moved Only";
  static constexpr std::string_view EDIT_PDF_EDITING_TEXT_RESIZED_ONLY = "Edit PDF:Editing:Text Resized Only";
  static constexpr std::string_view EDIT_PDF_EDITING_TEXT_DELETED = "Edit PDF:Editing:Text Deleted";
  static constexpr std::string_view EDIT_PDF_EDITING_CHANGED_FONT = "Edit PDF:Editing:Changed:Font";
  static constexpr std::string_view EDIT_PDF_EDITING_CHANGED_COLOR = "Edit PDF:Editing:Changed:Color";
  static constexpr std::string_view EDIT_PDF_EDITING_CHANGED_SIZE = "Edit PDF:Editing:Changed:Size";
  static constexpr std::string_view EDIT_PDF_EDITING_TEXT_COMMITTED_WITH_CHANGE =
      "Edit PDF:Editing:Text Committed:with Change";
  static constexpr std::string_view EDIT_PDF_EDITING_TEXT_COMMITTED_WITHOUT_CHANGE =
      "Edit PDF:Editing:Text Committed:without Change";
  static constexpr std::string_view REFLOW_MODE_EXIT = "Reflow:Mode Exit";
  static constexpr std::string_view REFLOW_INCREMENT_FONT = "Reflow:Increment Font";
  static constexpr std::string_view REFLOW_SCALE_FONT_UP = "Reflow:Scale Font Up";
  static constexpr std::string_view REFLOW_SCALE_FONT_DOWN = "Reflow:Scale Font Down";
  static constexpr std::string_view REFLOW_PAGE_TOO_COMPLEX = "Reflow:Page Too Complex";
  static constexpr std::string_view COMMENTS_CONTEXT_MENU_ADJUST_BUTTON_TAPPED =
      "Comments:Context Menu:Adjust Button Tapped";
  static constexpr std::string_view COMMENTS_TEXT_MARKUP_GRABBER_SHOWN = "Comments:Text Markup:Grabber Shown";
  static constexpr std::string_view COMMENTS_TEXT_MARKUP_GRABBER_ADJUSTED = "Comments:Text Markup:Grabber Adjusted";
  static constexpr std::string_view SIGNATURE_VIEW_LOADED = "Signature View Loaded";
  // A format: the sender puts the app-rating candidate status for "%d".
  static constexpr std::string_view USER_REACHED_STATUS = "User reached Candidate %d status";

  // The catalogue, in the order above.
  static constexpr std::string_view kEventNames[] = {
      UNDO_REDO_NOTHING_TO_UNDO, UNDO_REDO_UNDO, UNDO_REDO_REDO, EDIT_PDF_EDITING_SINGLE_PAGE,
      EDIT_PDF_EDITING_CONTINUOUS, EDIT_PDF_EDITING_UNKNOWN_VIEW_MODE, EDIT_PDF_EDITING_BEGAN_WITH_TEXT_SELECTION,
      EDIT_PDF_EDITING_BOLD, EDIT_PDF_EDITING_ITALIC, EDIT_PDF_EDITING_LOCAL_UNDO, EDIT_PDF_EDITING_LOCAL_REDO,
      EDIT_PDF_EDITING_TEXT_MOVED_ONLY, EDIT_PDF_EDITING_TEXT_RESIZED_ONLY, EDIT_PDF_EDITING_TEXT_DELETED,
      EDIT_PDF_EDITING_CHANGED_FONT, EDIT_PDF_EDITING_CHANGED_COLOR, EDIT_PDF_EDITING_CHANGED_SIZE,
      EDIT_PDF_EDITING_TEXT_COMMITTED_WITH_CHANGE, EDIT_PDF_EDITING_TEXT_COMMITTED_WITHOUT_CHANGE,
      REFLOW_MODE_EXIT, REFLOW_INCREMENT_FONT, REFLOW_SCALE_FONT_UP, REFLOW_SCALE_FONT_DOWN,
      REFLOW_PAGE_TOO_COMPLEX, COMMENTS_CONTEXT_MENU_ADJUST_BUTTON_TAPPED, COMMENTS_TEXT_MARKUP_GRABBER_SHOWN,
      COMMENTS_TEXT_MARKUP_GRABBER_ADJUSTED, SIGNATURE_VIEW_LOADED, USER_REACHED_STATUS};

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
