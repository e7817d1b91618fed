// The viewer's own event names, one table for the viewer core (which
// sends some of them through its analytics object) and PVAnalytics, the
// catalogue the page display offers.
#pragma once

#include <string_view>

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

namespace folivo::viewer_events {
#define FOLIVO_VIEWER_EVENT(name, text) inline constexpr std::string_view name = text;
FOLIVO_VIEWER_EVENT_NAMES(FOLIVO_VIEWER_EVENT)
#undef FOLIVO_VIEWER_EVENT
}  // namespace folivo::viewer_events
