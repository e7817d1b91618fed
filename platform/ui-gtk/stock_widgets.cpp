/*
 * Ties GTK entries and progress bars to the toolkit's own text fields and progress views, with the
 * toolkit object as the source of truth. A user's edit is offered to the field before GTK applies
 * it. A taken edit goes on into the entry, while a refused one is stopped and the entry is brought
 * back in line from an idle callback. Focus runs both ways: the controller tells the field when
 * focus enters or leaves, and a sync moves GTK's focus to match the field. Widgets hold their
 * fields weakly, so callbacks do nothing of their own once a field is gone.
 */
#include "platform/ui-gtk/stock_widgets.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/dispatch/executor.h"

namespace platform::ui::gtk {
namespace {

constexpr char kBindingKey[] = "folivo-text-field";

struct EntryBinding {
  // Weak, so that the widget does not keep the field alive; each use locks it first.
  std::weak_ptr<TextField> field;
  GtkWidget* entry = nullptr;
  // Owned by the entry once added to it, so this pointer is good as long as the entry is.
  GtkEventController* focus = nullptr;
  // Set while the entry is brought in line with the field: those edits
  // are the field's own.
  bool syncing = false;
};

// Takes entries from NewEntryFor, or null. Focus controllers keep a different type under the same
// key, so one must not be passed here.
EntryBinding* BindingOf(GtkWidget* entry) {
  return entry ? static_cast<EntryBinding*>(g_object_get_data(G_OBJECT(entry), kBindingKey))
               : nullptr;
}

// A character offset of the editable's text as a byte offset.
std::size_t ByteOffset(const char* text, int characters) {
  // Negative means the end, and offsets past the end are held to it. In "héllo", character 2 is
  // byte 3, as é takes two bytes.
  const long length = g_utf8_strlen(text, -1);
  const long at = characters < 0 ? length : std::min<long>(characters, length);
  return static_cast<std::size_t>(g_utf8_offset_to_pointer(text, at) - text);
}

// Runs before GTK's default handler, so the entry still has its old text and position counts
// characters in that.
void OnInsertText(GtkEditable* editable, const char* text, int length, int* position,
                  gpointer data) {
  auto* binding = static_cast<EntryBinding*>(data);
  auto field = binding->field.lock();
  if (binding->syncing || !field) return;
  const std::size_t at = ByteOffset(gtk_editable_get_text(editable), *position);
  // GTK gives length in bytes, or a negative one for text ended by a nul; otherwise the text need
  // not be terminated.
  const std::string inserted(text,
                             length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
  // Stays false unless Replace returns true; anything else counts as a refusal.
  bool taken = false;
  dispatch::RunReportingErrors("text entry", [&] { taken = field->Replace(at, 0, inserted); });
  if (taken) return;
  g_signal_stop_emission_by_name(editable, "insert-text");
  // Left to an idle callback, since setting the entry's text here would start new edits inside the
  // signal still being emitted.
  SyncSoon(binding->entry, SyncEntry);
}

void OnDeleteText(GtkEditable* editable, int start, int end, gpointer data) {
  auto* binding = static_cast<EntryBinding*>(data);
  auto field = binding->field.lock();
  if (binding->syncing || !field) return;
  const char* text = gtk_editable_get_text(editable);
  // An end of -1 means the end of the text: in "héllo", 1 to -1 becomes bytes 1 to 6, so Replace
  // gets offset 1 and length 5.
  std::size_t from = ByteOffset(text, start), to = ByteOffset(text, end);
  if (from > to) std::swap(from, to);
  bool taken = false;
  dispatch::RunReportingErrors("text entry", [&] { taken = field->Replace(from, to - from, ""); });
  if (taken) return;
  g_signal_stop_emission_by_name(editable, "delete-text");
  SyncSoon(binding->entry, SyncEntry);
}

constexpr char kClipboardKey[] = "folivo-clipboard-rules";

// Stops a clipboard signal the field's flags refuse.
template <bool (TextField::*allowed)() const>
void OnClipboardSignal(GtkWidget* widget, gpointer data) {
  const auto field = static_cast<std::weak_ptr<TextField>*>(data)->lock();
  // The invocation hint names the signal being emitted, which lets one handler serve copy, cut and
  // paste.
  if (field && !((*field).*allowed)()) g_signal_stop_emission_by_name(widget, g_signal_name(g_signal_get_invocation_hint(widget)->signal_id));
}

}  // namespace

// Call once per widget: a second call would replace the stored pointer and free the one the first
// handlers still use.
void FilterClipboardFor(GtkWidget* widget, const std::weak_ptr<TextField>& field) {
  auto* held = new std::weak_ptr<TextField>(field);
  g_object_set_data_full(G_OBJECT(widget), kClipboardKey, held,
                         [](gpointer data) { delete static_cast<std::weak_ptr<TextField>*>(data); });
  g_signal_connect(widget, "copy-clipboard", G_CALLBACK(OnClipboardSignal<&TextField::CanCopy>), held);
  // Cutting puts the text on the clipboard too, so it follows the copy rule.
  g_signal_connect(widget, "cut-clipboard", G_CALLBACK(OnClipboardSignal<&TextField::CanCopy>), held);
  g_signal_connect(widget, "paste-clipboard", G_CALLBACK(OnClipboardSignal<&TextField::CanPaste>), held);
}

void SyncSoon(GtkWidget* widget, void (*sync)(GtkWidget*, GtkWidget*)) {
  struct Pending {
    GtkWidget* widget;
    void (*sync)(GtkWidget*, GtkWidget*);
  };
  // Keeps the widget alive until the callback has run; the source's destroy function drops this
  // reference and frees the request, even if the source is removed before it runs.
  g_object_ref(widget);
  g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        // No focus home is passed, so a sync from here can grab focus for the widget but not send
        // it elsewhere.
        dispatch::RunReportingErrors("text entry", [&] { p->sync(p->widget, nullptr); });
        return G_SOURCE_REMOVE;
      },
      new Pending{widget, sync},
      +[](gpointer data) {
        auto* p = static_cast<Pending*>(data);
        g_object_unref(p->widget);
        delete p;
      });
}

GtkEventController* NewFocusControllerFor(const std::weak_ptr<TextField>& field) {
  GtkEventController* focus = gtk_event_controller_focus_new();
  auto* held = new std::weak_ptr<TextField>(field);
  g_object_set_data_full(G_OBJECT(focus), kBindingKey, held,
                         [](gpointer data) { delete static_cast<std::weak_ptr<TextField>*>(data); });
  g_signal_connect(focus, "enter", G_CALLBACK(+[](GtkEventController*, gpointer data) {
                     if (auto f = static_cast<std::weak_ptr<TextField>*>(data)->lock())
                       dispatch::RunReportingErrors("text entry", [&] {
                         // The check keeps a field that is already first responder from being told
                         // again, as when SyncFocus itself grabbed the focus.
                         if (!f->IsFirstResponder()) f->BecomeFirstResponder();
                       });
                   }),
                   held);
  g_signal_connect(focus, "leave", G_CALLBACK(+[](GtkEventController*, gpointer data) {
                     if (auto f = static_cast<std::weak_ptr<TextField>*>(data)->lock())
                       dispatch::RunReportingErrors("text entry", [&] {
                         if (f->IsFirstResponder()) f->ResignFirstResponder();
                       });
                   }),
                   held);
  return focus;
}

GtkWidget* NewEntryFor(const std::shared_ptr<TextField>& field) {
  GtkWidget* entry = field->secure_text_entry ? gtk_password_entry_new() : gtk_entry_new();
  if (field->secure_text_entry)
    gtk_password_entry_set_show_peek_icon(GTK_PASSWORD_ENTRY(entry), TRUE);
  auto* binding = new EntryBinding{field, entry};
  // The entry owns the binding, which the handlers below use as a raw pointer.
  g_object_set_data_full(G_OBJECT(entry), kBindingKey, binding,
                         [](gpointer data) { delete static_cast<EntryBinding*>(data); });
  // Set before the handlers are connected, so the field is not offered its own text as an edit.
  gtk_editable_set_text(GTK_EDITABLE(entry), field->text().c_str());
  // Edits are offered to the field before the entry's text changes; they
  // are made by the entry's text widget, not by the entry.
  GtkEditable* text = gtk_editable_get_delegate(GTK_EDITABLE(entry));
  g_signal_connect(text, "insert-text", G_CALLBACK(OnInsertText), binding);
  g_signal_connect(text, "delete-text", G_CALLBACK(OnDeleteText), binding);
  FilterClipboardFor(GTK_WIDGET(text), field);
  g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     if (auto f = static_cast<EntryBinding*>(data)->field.lock())
                       dispatch::RunReportingErrors("text entry", [&] { f->KeyPressed("Return"); });
                   }),
                   binding);
  binding->focus = NewFocusControllerFor(field);
  gtk_widget_add_controller(entry, binding->focus);
  // Must come after the focus controller is stored, because SyncFocus queries it.
  SyncEntry(entry, nullptr);
  return entry;
}

// False also when the field has switched between secure and plain, since those are different
// widget classes and the entry has to be replaced.
bool IsEntryFor(GtkWidget* entry, const TextField& field) {
  EntryBinding* binding = BindingOf(entry);
  return binding && binding->field.lock().get() == &field &&
         GTK_IS_PASSWORD_ENTRY(entry) == field.secure_text_entry;
}

void SyncEntry(GtkWidget* entry, GtkWidget* focus_home) {
  EntryBinding* binding = BindingOf(entry);
  auto field = binding ? binding->field.lock() : nullptr;
  if (!field) return;
  binding->syncing = true;
  // Equal text is left alone, because setting it again would lose the user's caret.
  if (field->text() != gtk_editable_get_text(GTK_EDITABLE(entry))) {
    gtk_editable_set_text(GTK_EDITABLE(entry), field->text().c_str());
    // The field's own edit (a script's rewrite): its caret, not the end.
    const char* text = field->text().c_str();
    // The field counts bytes and GTK characters: location 3 in "héllo" becomes position 2.
    gtk_editable_set_position(GTK_EDITABLE(entry),
                              static_cast<int>(g_utf8_pointer_to_offset(text, text + field->selected_range().location)));
  }
  binding->syncing = false;
  const char* placeholder = nullptr;
  g_object_get(entry, "placeholder-text", &placeholder, nullptr);
  if (field->placeholder != (placeholder ? placeholder : ""))
    g_object_set(entry, "placeholder-text", field->placeholder.c_str(), nullptr);
  // g_object_get returned a copy of the string, which is the caller's to free.
  g_free(const_cast<char*>(placeholder));
  SyncFocus(entry, binding->focus, *field, focus_home);
}

void SyncFocus(GtkWidget* widget, GtkEventController* focus, const TextField& field, GtkWidget* focus_home) {
  // Comes before the grab, as an insensitive widget cannot take focus.
  gtk_widget_set_sensitive(widget, field.enabled());
  const bool focused = gtk_event_controller_focus_contains_focus(GTK_EVENT_CONTROLLER_FOCUS(focus));
  // An unmapped widget is passed over; a later sync can grab once it is shown.
  if (field.is_editing() && !focused && gtk_widget_get_mapped(widget))
    gtk_widget_grab_focus(widget);
  else if (!field.is_editing() && focused && focus_home)
    gtk_widget_grab_focus(focus_home);
}

void SyncProgressBar(GtkWidget* bar, const ProgressView& view) {
  if (!GTK_IS_PROGRESS_BAR(bar)) return;
  if (gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)) != view.progress())
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), view.progress());
  const std::string value = view.ValueText();
  // The values are read as variadic doubles, so the bounds must be written 0.0 and 100.0, not as
  // integers; -1 ends the list. Progress of 0.25 is announced as 25.
  gtk_accessible_update_property(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, view.progress() * 100,
                                 GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, 0.0, GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, 100.0,
                                 GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, value.c_str(), -1);
}

}  // namespace platform::ui::gtk
