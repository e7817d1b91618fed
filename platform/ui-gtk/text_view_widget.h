// A toolkit TextView is a GtkTextView wrapping between words: input
// methods, the clipboard (as far as the view's flags allow), selection and
// the cursor are GTK's own, the view
// the one truth. Every insertion or deletion the buffer is about to make
// (typing, Return, Tab, pasting, an input method's commit) is offered to
// the view first; refused, the buffer keeps its text, and what the view
// made of it instead (a script's rewrite) is brought back by SyncTextView
// with the view's caret. Shift+Tab is the view's key, not GTK's focus move.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "platform/ui/text_view.h"

namespace platform::ui::gtk {

// A new text view bound to view, in a scrolled window (a floating
// reference).
GtkWidget* NewTextViewFor(const std::shared_ptr<TextView>& view);
// Whether widget is one of NewTextViewFor's for view.
bool IsTextViewFor(GtkWidget* widget, const TextView& view);
// Brings the text view in line with its view. focus_home (may be null)
// takes the focus when the view stops being the first responder.
void SyncTextView(GtkWidget* widget, GtkWidget* focus_home);

}  // namespace platform::ui::gtk
