// Stock GTK widgets standing in for toolkit views where the user gains by
// them. A text field is a GtkEntry, a secure one a GtkPasswordEntry: input
// methods, the clipboard (as far as the field's flags allow), selection and
// the cursor are GTK's own. The
// field stays the one truth: every edit made in the entry is offered to it
// first (its delegate may refuse it, and then the entry does not change),
// Return asks it, focus entering or leaving the entry makes it the first
// responder or resigns it; what the views change (text, placeholder,
// enabled, first responder) is brought to the entry by SyncEntry. A
// progress view is a GtkProgressBar.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "platform/ui/progress_view.h"
#include "platform/ui/text_field.h"

namespace platform::ui::gtk {

// A focus controller making field the first responder while focus is in
// its widget and resigning it when focus leaves.
GtkEventController* NewFocusControllerFor(const std::weak_ptr<TextField>& field);
// A new entry bound to field (a floating reference), of the kind its
// secure entry asks for.
GtkWidget* NewEntryFor(const std::shared_ptr<TextField>& field);
// Whether entry is one of NewEntryFor's for field, still of its kind.
bool IsEntryFor(GtkWidget* entry, const TextField& field);
// Brings the entry in line with its field. focus_home (may be null) takes
// the focus when the field stops being the first responder.
void SyncEntry(GtkWidget* entry, GtkWidget* focus_home);
// A refused edit may have been the field's own rewrite: sync (SyncEntry,
// SyncTextView) brings it to widget before the next key is typed.
void SyncSoon(GtkWidget* widget, void (*sync)(GtkWidget*, GtkWidget*));
// The widget's sensitivity and focus as field's (focus, of
// NewFocusControllerFor, tells where GTK's focus is).
void SyncFocus(GtkWidget* widget, GtkEventController* focus, const TextField& field, GtkWidget* focus_home);
// Copy, cut and paste in widget (a GtkText, or a GtkTextView) only as the
// field's clipboard flags allow (TextField::CanCopy, CanPaste): the keys
// and the context menu's items then do nothing.
void FilterClipboardFor(GtkWidget* widget, const std::weak_ptr<TextField>& field);
// A progress view is a GtkProgressBar showing its progress, read out with
// its percentage.
void SyncProgressBar(GtkWidget* bar, const ProgressView& view);

}  // namespace platform::ui::gtk
