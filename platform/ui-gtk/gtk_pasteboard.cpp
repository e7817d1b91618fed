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
    g_signal_handler_disconnect(clipboard_, changed_);
    g_object_unref(clipboard_);
  }
  void SetText(const std::string& text) override {
    gdk_clipboard_set_text(clipboard_, text.c_str());
    text_ = text;
  }
  std::optional<std::string> Text() const override {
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
  if (installed || !display) return;
  installed = true;
  Pasteboard::General().SetStore(std::make_unique<ClipboardStore>(gdk_display_get_clipboard(display)));
}

}  // namespace platform::ui::gtk
