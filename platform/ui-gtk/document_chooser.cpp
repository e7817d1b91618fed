#include "platform/ui-gtk/document_chooser.h"

#include <memory>

namespace platform::ui::gtk {

namespace {

struct Pending {
  std::function<void(const std::optional<std::string>&)> done;
};

void OnResponse(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::optional<std::string> uri;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
      if (char* text = g_file_get_uri(file)) {
        uri = text;
        g_free(text);
      }
      g_object_unref(file);
    }
  }
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
  if (pending->done) pending->done(uri);
}

}  // namespace

bool ShowDocumentChooser(GtkWindow* parent, const std::string& title,
                         std::function<void(const std::optional<std::string>& uri)> done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  if (!chooser) return false;
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  g_signal_connect(chooser, "response", G_CALLBACK(OnResponse), new Pending{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return true;
}

}  // namespace platform::ui::gtk
