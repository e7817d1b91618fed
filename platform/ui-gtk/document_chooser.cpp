/*
 * Asks the user for a document to open or a place to save, and reports the answer as a URI, or as
 * nothing when none was chosen. Opening uses GTK's native chooser. Saving asks the desktop portal
 * over D-Bus first and falls back to the GTK dialog when there is no session bus or the call
 * fails. Results arrive later through callbacks, so the state of a request lives on the heap until
 * its last callback has run.
 */
#include "platform/ui-gtk/document_chooser.h"

#include <atomic>
#include <memory>
#include <random>
#include <utility>

namespace platform::ui::gtk {

namespace {

// How long a portal that is there may take to take the request.
constexpr int kPortalCallTimeoutMs = 5000;

// Carries the callback through the dialog's signal data; OnResponse takes ownership and frees it.
struct Pending {
  std::function<void(const std::optional<std::string>&)> done;
};

// The file's URI, through its local path where it has one (a share GVfs
// mounts has one under its FUSE folder): what the app writes to.
std::optional<std::string> LocalUriOf(GFile* file) {
  std::optional<std::string> uri;
  if (char* path = g_file_get_path(file)) {
    if (char* text = g_filename_to_uri(path, nullptr, nullptr)) {
      uri = text;
      g_free(text);
    }
    g_free(path);
  }
  if (!uri)
    if (char* text = g_file_get_uri(file)) {
      uri = text;
      g_free(text);
    }
  return uri;
}

// Ends a dialog for both opening and saving. It frees the Pending, so it must run once per dialog.
// The callback comes last, when the dialog is already destroyed and released; a response other
// than accept passes no URI.
void OnResponse(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::optional<std::string> uri;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
      uri = LocalUriOf(file);
      g_object_unref(file);
    }
  }
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
  if (pending->done) pending->done(uri);
}

// The request object's path the portal will use for the token, so that
// its answer is followed before the call returns.
std::string SaveRequestPath(GDBusConnection* bus, const std::string& token) {
  // A connection named ":1.42" with token "folivo7" gives a path ending in "/1_42/folivo7": the
  // colon is dropped and dots become underscores.
  const char* unique = g_dbus_connection_get_unique_name(bus);
  std::string sender = unique ? unique : "";
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

// One question to the portal: the call's reply and the request's answer
// may come in either order; it goes once both have, or the call failed.
struct PortalSave {
  // An owned reference, released in EndIfDone after the subscription made on it.
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  bool replied = false;
  bool answered = false;
  SaveChosen done;
  std::function<void()> refused;

  // Can be called again: a zero id means there is nothing to unsubscribe.
  void Unsubscribe() {
    if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
    subscription = 0;
  }
  // May delete the object, so callers must not touch it afterwards and must move out any callback
  // they still need.
  void EndIfDone() {
    if (!replied || !answered) return;
    Unsubscribe();
    g_object_unref(bus);
    delete this;
  }
};

void OnPortalAnswer(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                    gpointer data) {
  auto* request = static_cast<PortalSave*>(data);
  // A request is answered once; a later signal, or one after a refusal, is ignored.
  if (request->answered) return;
  request->answered = true;
  request->Unsubscribe();
  // Just 0 means that the user chose; any other response reports no URI.
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  std::optional<std::string> uri;
  if (response == 0 && results) {
    const gchar** uris = nullptr;
    // The strings are borrowed from results and just the array is allocated, so g_free suffices,
    // and the URI has to be read before results is released.
    if (g_variant_lookup(results, "uris", "^a&s", &uris) && uris && uris[0]) {
      GFile* file = g_file_new_for_uri(uris[0]);
      uri = LocalUriOf(file);
      g_object_unref(file);
    }
    g_free(uris);
  }
  if (results) g_variant_unref(results);
  // Moved out before EndIfDone, which deletes the request if the reply is already in. The callback
  // then runs with no state of the request in use.
  SaveChosen done = std::move(request->done);
  request->done = nullptr;
  request->EndIfDone();
  if (done) done(uri);
}

// A good reply means that the portal took the request; the user's choice comes separately to
// OnPortalAnswer.
void OnPortalReply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<PortalSave*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  request->replied = true;
  if (reply) {
    g_variant_unref(reply);
    request->EndIfDone();
    return;
  }
  g_clear_error(&error);
  // The answer came although the call failed, for instance by timeout. The callback has had its
  // result, so the fallback must not run too.
  if (request->answered) {
    request->EndIfDone();
    return;
  }
  // No portal took it: nothing answers the request any more.
  request->answered = true;
  std::function<void()> refused = std::move(request->refused);
  request->EndIfDone();
  if (refused) refused();
}

// Set before a GTK chooser is created, so it is true even if creation fails; the portal route
// alone leaves it false.
std::atomic<bool> chooser_made{false};

// On false, done has not been called and the caller must report the outcome. On true, OnResponse
// will call it.
bool ShowSaveDialog(GtkWindow* parent, const std::string& title, const std::string& name, const std::string& folder,
                    SaveChosen done) {
  chooser_made = true;
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  if (!chooser) return false;
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  if (!folder.empty()) {
    GFile* start = g_file_new_for_path(folder.c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start, nullptr);
    g_object_unref(start);
  }
  if (!name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
  g_signal_connect(chooser, "response", G_CALLBACK(OnResponse), new Pending{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return true;
}

}  // namespace

bool ChooserMade() { return chooser_made; }

// On false, done is dropped without a call; on true, it is called when the dialog gets its
// response.
bool ShowDocumentChooser(GtkWindow* parent, const std::string& title,
                         std::function<void(const std::optional<std::string>& uri)> done) {
  chooser_made = true;
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  if (!chooser) return false;
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  g_signal_connect(chooser, "response", G_CALLBACK(OnResponse), new Pending{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return true;
}

// Runs either done, with the portal's answer, or refused, when there is no bus or the call fails
// unanswered. With a null bus, refused runs before this returns.
void AskPortalWhereToSave(GDBusConnection* bus, const std::string& title, const std::string& name,
                          const std::string& folder, SaveChosen done, std::function<void()> refused) {
  if (!bus) {
    if (refused) refused();
    return;
  }
  std::random_device random;
  // The token becomes the last part of an object path, so it is kept to letters and digits; the
  // random number tells requests apart.
  const std::string token = "folivo" + std::to_string(random());
  auto* request = new PortalSave;
  request->bus = G_DBUS_CONNECTION(g_object_ref(bus));
  request->done = std::move(done);
  request->refused = std::move(refused);
  // Subscribed before the call is sent, or a quick answer could be missed. The same request
  // pointer goes to both handlers, which is why it is freed after both are through.
  request->subscription = g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response",
      SaveRequestPath(bus, token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, OnPortalAnswer, request, nullptr);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
  if (!name.empty()) g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(name.c_str()));
  // A folder is a file name's bytes, ended by a NUL.
  if (!folder.empty()) g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(folder.c_str()));
  // The timeout covers just the portal's reply with the request handle, not the time the user
  // takes to choose.
  g_dbus_connection_call(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                         "org.freedesktop.portal.FileChooser", "SaveFile",
                         g_variant_new("(ssa{sv})", "", title.c_str(), &options), G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NONE, kPortalCallTimeoutMs, nullptr, OnPortalReply, request);
}

bool ShowSaveChooser(GtkWindow* parent, const std::string& title, const std::string& name, const std::string& folder,
                     SaveChosen done) {
  // Returns a reference of our own, dropped at the end; AskPortalWhereToSave takes another for the
  // request.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return ShowSaveDialog(parent, title, name, folder, std::move(done));
  // Both callbacks below need done, but one of them runs; a shared slot lets that one take it.
  auto shared = std::make_shared<SaveChosen>(std::move(done));
  // The window may go while the portal is asked: the dialog is then
  // shown for no window.
  GWeakRef* window = g_new0(GWeakRef, 1);
  // GObject records the address of a weak reference, so it stays in one heap block while the
  // lambdas holding its pointer are copied. Whichever callback runs clears and frees it.
  g_weak_ref_init(window, parent);
  AskPortalWhereToSave(
      bus, title, name, folder,
      [shared, window](const std::optional<std::string>& uri) {
        g_weak_ref_clear(window);
        g_free(window);
        if (*shared) std::exchange(*shared, nullptr)(uri);
      },
      [shared, window, title, name, folder] {
        // A strong reference, or null if the window is gone; held until the dialog has been shown.
        auto* still = static_cast<GtkWindow*>(g_weak_ref_get(window));
        g_weak_ref_clear(window);
        g_free(window);
        SaveChosen done = std::exchange(*shared, nullptr);
        // Passes a copy of done, so that it can still report no choice if the dialog could not be
        // made.
        if (!ShowSaveDialog(still, title, name, folder, done) && done) done(std::nullopt);
        if (still) g_object_unref(still);
      });
  g_object_unref(bus);
  // True means that the question is under way; a later refusal by the portal is handled in the
  // callback above and reaches the caller through done.
  return true;
}

}  // namespace platform::ui::gtk
