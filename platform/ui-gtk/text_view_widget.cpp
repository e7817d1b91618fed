/*
 * Shows a TextView as a GtkTextView inside a scrolled window and keeps their texts equal both
 * ways. The scroller carries a binding that the signal handlers and SyncTextView share. What the
 * user types or deletes is offered to the view before GTK applies it, and a refused edit is
 * stopped and followed by a sync. SyncTextView carries text, caret, look and margins the other
 * way, with a flag raised so that its own edits are not offered back.
 */
#include "platform/ui-gtk/text_view_widget.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/dispatch/executor.h"
#include "platform/text/pango_text.h"
#include "platform/ui-gtk/stock_widgets.h"

namespace platform::ui::gtk {
namespace {

constexpr char kTextViewKey[] = "folivo-text-view";

// Owned by the scroller, which deletes it with its data. The view is held weakly, so the widget
// does not keep it alive: handlers lock it first and do nothing once it is gone.
struct TextViewBinding {
  std::weak_ptr<TextView> view;
  GtkWidget* scroller = nullptr;
  GtkEventController* focus = nullptr;
  // Set while the buffer is brought in line with the view: those edits
  // are the view's own.
  bool syncing = false;
};

TextViewBinding* TextViewBindingOf(GtkWidget* widget) {
  return widget ? static_cast<TextViewBinding*>(g_object_get_data(G_OBJECT(widget), kTextViewKey)) : nullptr;
}

// Text hidden by a tag is left out (the FALSE). GTK hands over a newly allocated string, hence the
// copy and the g_free.
std::string BufferText(GtkTextBuffer* buffer) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// The iterator's character offset as a byte offset of the buffer's text.
std::size_t BufferByteOffset(const std::string& text, const GtkTextIter* iter) {
  const long length = g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
  // GTK counts characters, the view bytes: in "né!" character offset 2 is byte 3, as é takes two.
  // The clamp keeps the pointer from walking past the text's end.
  const long at = std::min<long>(gtk_text_iter_get_offset(iter), length);
  return static_cast<std::size_t>(g_utf8_offset_to_pointer(text.c_str(), at) - text.c_str());
}

// Runs before GTK's own insertion, so the buffer still holds the old text and location is valid in
// it.
void OnBufferInsertText(GtkTextBuffer* buffer, GtkTextIter* location, const char* text, int length, gpointer data) {
  auto* binding = static_cast<TextViewBinding*>(data);
  auto view = binding->view.lock();
  if (binding->syncing || !view) return;
  const std::string current = BufferText(buffer);
  const std::size_t at = BufferByteOffset(current, location);
  const std::string inserted(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
  bool taken = false;
  dispatch::RunReportingErrors("text view", [&] {
    taken = view->Replace(at, 0, inserted);
  });
  // Once the view has taken the edit, GTK's default handler makes the same one in the buffer.
  if (taken) return;
  g_signal_stop_emission_by_name(buffer, "insert-text");
  // Not synced on the spot: rewriting the buffer during the emission would invalidate the
  // iterators its caller still holds.
  SyncSoon(binding->scroller, SyncTextView);
}

void OnBufferDeleteRange(GtkTextBuffer* buffer, GtkTextIter* start, GtkTextIter* end, gpointer data) {
  auto* binding = static_cast<TextViewBinding*>(data);
  auto view = binding->view.lock();
  if (binding->syncing || !view) return;
  const std::string current = BufferText(buffer);
  std::size_t from = BufferByteOffset(current, start), to = BufferByteOffset(current, end);
  // The length below is unsigned, so reversed ends would wrap to a huge count.
  if (from > to) std::swap(from, to);
  bool taken = false;
  dispatch::RunReportingErrors("text view", [&] { taken = view->Replace(from, to - from, ""); });
  if (taken) return;
  g_signal_stop_emission_by_name(buffer, "delete-range");
  SyncSoon(binding->scroller, SyncTextView);
}

// The view's font face, size and text colour on the whole text, the lines
// typed since included: typed as the toolkit measures it, in its face (the
// widget's own face lays lines out taller than the view was sized for).
// The view's points are the screen's 96 a inch, Pango's 72.
void ApplyLook(GtkTextBuffer* buffer, const TextView& view) {
  if (view.native_look) return;
  GtkTextTagTable* table = gtk_text_buffer_get_tag_table(buffer);
  // The tag is looked up first because a tag table takes a name only once; later calls update the
  // same tag.
  GtkTextTag* tag = gtk_text_tag_table_lookup(table, "folivo-look");
  if (!tag) tag = gtk_text_buffer_create_tag(buffer, "folivo-look", nullptr);
  const Color& c = view.text_color;
  const GdkRGBA rgba{static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                   static_cast<float>(c.alpha)};
  // 16 of the view's points become 12 of Pango's.
  g_object_set(tag, "foreground-rgba", &rgba, "size-points", view.font.size() * 0.75, nullptr);
  if (const text::FontDescription face = text::describePlatformFont(view.font.FaceName(), view.font.size()))
    if (const char* family = pango_font_description_get_family(face.get()))
      g_object_set(tag, "family", family, nullptr);
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gtk_text_buffer_apply_tag(buffer, tag, &start, &end);
}

// Applying a tag does not emit "changed", so this does not call itself again.
void OnBufferChanged(GtkTextBuffer* buffer, gpointer data) {
  if (auto view = static_cast<TextViewBinding*>(data)->view.lock()) ApplyLook(buffer, *view);
}

gboolean OnTextViewKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType modifiers, gpointer data) {
  // Shift+Tab can arrive as its own keysym or as Tab with Shift held.
  if (keyval != GDK_KEY_ISO_Left_Tab && !(keyval == GDK_KEY_Tab && (modifiers & GDK_SHIFT_MASK))) return FALSE;
  auto view = static_cast<TextViewBinding*>(data)->view.lock();
  bool taken = false;
  if (view) dispatch::RunReportingErrors("text view", [&] { taken = view->KeyPressed("Shift+Tab"); });
  return taken;
}

}  // namespace

GtkWidget* NewTextViewFor(const std::shared_ptr<TextView>& view) {
  // Scrolled within the view's bounds, as the view scrolls.
  GtkWidget* scroller = gtk_scrolled_window_new();
  GtkWidget* widget = gtk_text_view_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), widget);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget), GTK_WRAP_WORD_CHAR);
  auto* binding = new TextViewBinding{view, scroller};
  g_object_set_data_full(G_OBJECT(scroller), kTextViewKey, binding,
                         [](gpointer data) { delete static_cast<TextViewBinding*>(data); });
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
  // Filled before the handlers are connected, so the first text is not offered back to the view as
  // typing.
  gtk_text_buffer_set_text(buffer, view->text().c_str(), static_cast<int>(view->text().size()));
  g_signal_connect(buffer, "insert-text", G_CALLBACK(OnBufferInsertText), binding);
  g_signal_connect(buffer, "delete-range", G_CALLBACK(OnBufferDeleteRange), binding);
  g_signal_connect(buffer, "changed", G_CALLBACK(OnBufferChanged), binding);
  GtkEventController* keys = gtk_event_controller_key_new();
  // Capture comes before the text view's own key handling, which would otherwise use the key
  // first.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(OnTextViewKey), binding);
  gtk_widget_add_controller(widget, keys);
  FilterClipboardFor(widget, std::weak_ptr<TextField>(view));
  binding->focus = NewFocusControllerFor(view);
  gtk_widget_add_controller(widget, binding->focus);
  // Comes after binding->focus is set, which the sync passes on, and gives the first text its
  // look.
  SyncTextView(scroller, nullptr);
  return scroller;
}

// The binding hangs on the scroller, so the inner text view passed here answers false.
bool IsTextViewFor(GtkWidget* widget, const TextView& view) {
  TextViewBinding* binding = TextViewBindingOf(widget);
  return binding && binding->view.lock().get() == &view;
}

void SyncTextView(GtkWidget* scroller, GtkWidget* focus_home) {
  TextViewBinding* binding = TextViewBindingOf(scroller);
  auto view = binding ? binding->view.lock() : nullptr;
  if (!view) return;
  GtkWidget* widget = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scroller));
  // With EXTERNAL there is no scrollbar, yet long text does not force the widget taller, as NEVER
  // would.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                 view->scroll_enabled ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
  // Equal texts are left alone, since setting the text would lose the user's caret and selection.
  if (view->text() != BufferText(buffer)) {
    // Setting the text emits delete-range and insert-text; unflagged, both would reach the view's
    // Replace.
    binding->syncing = true;
    gtk_text_buffer_set_text(buffer, view->text().c_str(), static_cast<int>(view->text().size()));
    // The view's own edit (a script's rewrite): its caret, not the end.
    const char* text = view->text().c_str();
    GtkTextIter caret;
    // The way back from bytes to characters: byte 3 of "né!" is offset 2. The location must lie
    // within the text.
    gtk_text_buffer_get_iter_at_offset(
        buffer, &caret,
        static_cast<int>(g_utf8_pointer_to_offset(text, text + view->selected_range().location)));
    gtk_text_buffer_place_cursor(buffer, &caret);
    binding->syncing = false;
  }
  // Also needed when the text is equal: a new font or colour emits no "changed".
  ApplyLook(buffer, *view);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(widget), static_cast<int>(view->text_container_inset.left));
  gtk_text_view_set_right_margin(GTK_TEXT_VIEW(widget), static_cast<int>(view->text_container_inset.right));
  gtk_text_view_set_top_margin(GTK_TEXT_VIEW(widget), static_cast<int>(view->text_container_inset.top));
  SyncFocus(widget, binding->focus, *view, focus_home);
}

}  // namespace platform::ui::gtk
