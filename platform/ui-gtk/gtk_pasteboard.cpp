/*
 * Backs the general pasteboard with the default display's GdkClipboard. Copies go out through a
 * store that also remembers the text it last set, and reads are served from that memory while the
 * clipboard's content is this process's own. The clipboard's "changed" signal tells the pasteboard
 * of changes that come from outside the process.
 */
#include "platform/ui-gtk/gtk_pasteboard.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/pasteboard.h"

namespace platform::ui::gtk {
namespace {

class ClipboardStore final : public Pasteboard::Store {
 public:
  explicit ClipboardStore(GdkClipboard* clipboard) : clipboard_(clipboard) {
    g_object_ref(clipboard_);
    changed_ = g_signal_connect(clipboard_, "changed", G_CALLBACK(+[](GdkClipboard* clipboard, gpointer) {
                                  // Our own copies are counted where they
                                  // are made.
                                  if (!gdk_clipboard_is_local(clipboard)) Pasteboard::General().ChangedElsewhere();
                                }),
                                nullptr);
  }
  ~ClipboardStore() override {
    // The display's clipboard can outlive the store, so the handler has to be taken off by hand.
    g_signal_handler_disconnect(clipboard_, changed_);
    g_object_unref(clipboard_);
  }
  void SetText(const std::string& text) override {
    gdk_clipboard_set_text(clipboard_, text.c_str());
    text_ = text;
  }
  // The file in the forms file managers and editors paste: a URI list,
  // GNOME's copied-files list (a copy, not a cut), and the URI as text.
  void SetFileURI(const std::string& uri) override {
    const std::string list = uri + "\r\n";
    const std::string gnome = "copy\n" + uri;
    GBytes* list_bytes = g_bytes_new(list.data(), list.size());
    GBytes* gnome_bytes = g_bytes_new(gnome.data(), gnome.size());
    GdkContentProvider* parts[] = {gdk_content_provider_new_for_bytes("text/uri-list", list_bytes),
                                   gdk_content_provider_new_for_bytes("x-special/gnome-copied-files", gnome_bytes),
                                   gdk_content_provider_new_typed(G_TYPE_STRING, uri.c_str())};
    g_bytes_unref(list_bytes);
    g_bytes_unref(gnome_bytes);
    // The union takes the parts.
    GdkContentProvider* provider = gdk_content_provider_new_union(parts, G_N_ELEMENTS(parts));
    gdk_clipboard_set_content(clipboard_, provider);
    g_object_unref(provider);
    text_ = uri;
  }
  std::optional<std::string> Text() const override {
    // Content owned by another program gives none, so a text_ left from an earlier copy is not
    // handed out for it.
    if (!gdk_clipboard_is_local(clipboard_)) return std::nullopt;
    return text_;
  }

 private:
  GdkClipboard* clipboard_;
  gulong changed_ = 0;
  std::optional<std::string> text_;
};

}  // namespace

void InstallPasteboard() {
  static bool installed = false;
  GdkDisplay* display = gdk_display_get_default();
  // Without a display the flag stays unset, so a call made after one opens still installs.
  if (installed || !display) return;
  installed = true;
  Pasteboard::General().SetStore(std::make_unique<ClipboardStore>(gdk_display_get_clipboard(display)));
}

}  // namespace platform::ui::gtk
