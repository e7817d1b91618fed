/*
 * Offers a file to other applications by two routes that end in one callback. PresentOpenWith
 * gives up when GIO lists no application, then tries the desktop portal over D-Bus, and shows a
 * GTK chooser dialog only if the portal did not take the request. Both routes return at once with
 * the answer still owed: a heap-allocated request travels as the signal's user data, and the
 * response handler reads the outcome, frees the request and then calls back.
 */
#include "platform/ui-gtk/open_with.h"

#include <fcntl.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>

#include <random>

namespace platform::ui::gtk {

namespace {

// How long a portal that is there may take to take the request.
constexpr int kOpenWithPortalTimeoutMs = 5000;

// Guesses from the path alone: with no data passed, the file is not opened and need not exist.
// "notes.txt" gives text/plain.
std::string ContentTypeOf(const std::string& path) {
  gboolean uncertain = FALSE;
  gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
  std::string result = type ? type : "";
  g_free(type);
  return result;
}

// One request's wait for the portal's Response signal.
struct PortalRequest {
  // A reference of its own, so the connection outlives the caller's until the response or a failed
  // call drops it.
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  OpenWithDone done;
};

void OnPortalResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, gpointer data) {
  auto* request = static_cast<PortalRequest*>(data);
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  if (results) g_variant_unref(results);
  // Unsubscribing comes before the delete, so no later signal can reach a freed request. The
  // callback is moved out first and runs last, when nothing of the request is left to depend on.
  g_dbus_connection_signal_unsubscribe(request->bus, request->subscription);
  OpenWithDone done = std::move(request->done);
  g_object_unref(request->bus);
  delete request;
  // 0: an application was chosen and started; 1: the user cancelled; 2:
  // it ended otherwise (nothing was started).
  if (done) done(response == 0 ? std::optional<std::string>("") : std::nullopt);
}

// The request object's path the portal will use for our token, so that
// the signal is followed before the call can answer.
std::string RequestPath(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus) ? g_dbus_connection_get_unique_name(bus) : "";
  // A unique name of ":1.42" with token "folivo7" becomes ".../request/1_42/folivo7".
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

// The chooser dialog's file and the answer it owes.
struct ChooserRequest {
  std::string path;
  OpenWithDone done;
};

void LaunchChosen(GtkDialog* dialog, int response, gpointer data) {
  auto* request = static_cast<ChooserRequest*>(data);
  // Stays empty on cancel, with no application selected, or when the launch fails; a launched
  // application without an id gives "".
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_OK) {
    if (GAppInfo* app = gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog))) {
      GFile* file = g_file_new_for_path(request->path.c_str());
      GList* files = g_list_append(nullptr, file);
      GError* error = nullptr;
      if (g_app_info_launch(app, files, nullptr, &error)) chosen = g_app_info_get_id(app) ? g_app_info_get_id(app) : "";
      if (error) g_error_free(error);
      // Frees only the list's links; the file's reference is dropped separately.
      g_list_free(files);
      g_object_unref(file);
      g_object_unref(app);
    }
  }
  gtk_window_destroy(GTK_WINDOW(dialog));
  OpenWithDone done = std::move(request->done);
  delete request;
  if (done) done(chosen);
}

}  // namespace

std::vector<std::string> ApplicationsForFile(const std::string& path) {
  std::vector<std::string> ids;
  const std::string type = ContentTypeOf(path);
  if (type.empty()) return ids;
  GList* apps = g_app_info_get_all_for_type(type.c_str());
  // Applications without a desktop id are skipped, so they do not count when PresentOpenWith
  // checks for an empty list.
  for (GList* item = apps; item; item = item->next)
    if (const char* id = g_app_info_get_id(G_APP_INFO(item->data))) ids.emplace_back(id);
  g_list_free_full(apps, g_object_unref);
  return ids;
}

bool OpenWithThroughPortal(const std::string& path, GDBusConnection* bus, OpenWithDone done) {
  if (!bus) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  GUnixFDList* files = g_unix_fd_list_new();
  // The list duplicates the descriptor, so ours can be closed straight away. The message carries
  // the index into the list, not the descriptor's number.
  const int index = g_unix_fd_list_append(files, fd, nullptr);
  ::close(fd);
  if (index < 0) {
    g_object_unref(files);
    return false;
  }
  std::random_device random;
  const std::string token = "folivo" + std::to_string(random());
  auto* request = new PortalRequest{G_DBUS_CONNECTION(g_object_ref(bus)), 0, std::move(done)};
  // Without a match rule, only signals addressed to this connection arrive. They are dispatched by
  // the main context, so the handler cannot run inside the synchronous call below.
  request->subscription = g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response",
      RequestPath(bus, token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, OnPortalResponse, request, nullptr);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "ask", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  GError* error = nullptr;
  // The reply only says that the request was taken; the user's choice comes later with the signal.
  // Building the message consumes the options builder.
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.OpenURI",
      "OpenFile", g_variant_new("(sha{sv})", "", index, &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
      kOpenWithPortalTimeoutMs, files, nullptr, nullptr, &error);
  g_object_unref(files);
  if (error) g_error_free(error);
  // The handler will not run now, so its cleanup is done here, and `done` is dropped uncalled.
  if (!reply) {
    g_dbus_connection_signal_unsubscribe(bus, request->subscription);
    g_object_unref(request->bus);
    delete request;
    return false;
  }
  g_variant_unref(reply);
  return true;
}

bool PresentOpenWith(GtkWindow* parent, const std::string& path, OpenWithDone done) {
  if (ApplicationsForFile(path).empty()) return false;
  // May be null without a session bus, which OpenWithThroughPortal answers with false.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // The portal takes the callback only when it takes the request.
  auto shared = std::make_shared<OpenWithDone>(std::move(done));
  // The lambda shares the callback instead of owning it: if the portal declines, its copy is
  // destroyed and the callback is still here for the dialog.
  const bool asked = OpenWithThroughPortal(path, bus, [shared](const std::optional<std::string>& chosen) {
    if (*shared) (*shared)(chosen);
  });
  if (bus) g_object_unref(bus);
  if (asked) return true;
  GFile* file = g_file_new_for_path(path.c_str());
  GtkWidget* dialog = gtk_app_chooser_dialog_new(parent, GTK_DIALOG_MODAL, file);
  g_object_unref(file);
  // Owned by the dialog's response handler from here on, which deletes it.
  auto* request = new ChooserRequest{path, std::move(*shared)};
  g_signal_connect(dialog, "response", G_CALLBACK(LaunchChosen), request);
  gtk_window_present(GTK_WINDOW(dialog));
  return true;
}

}  // namespace platform::ui::gtk
