#include "tools/folivo-view/app_window.h"

#include <adwaita.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/account/kn_services_sign_in_screens.h"
#include "app/account/kn_uploading_files_bottom_status_bar.h"
#include "app/account/pkn_export_options_presenter.h"
#include "app/account/pkn_help_view_controller.h"
#include "app/browser/pkn_file_list_view_controller.h"
#include "app/docscreen/kn_document_viewer_controller.h"
#include "app/docscreen/pkn_app_reader.h"
#include "app/docscreen/pkn_doc_loader_controller_reader.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/reader_close_check.h"
#include "app/docscreen/reader_file_watch.h"
#include "app/dropbox/dropbox_start.h"
#include "app/files/file_model_start.h"
#include "app/files/kn_file.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/integration/kn_app_integration_utils.h"
#include "app/integration/share_menu_start.h"
#include "app/files/kn_search_provider_service.h"
#include "app/shell/pkn_app_delegate.h"
#include "app/storage/kn_document_picker.h"
#include "app/strings/kn_string.h"
#include "app/shell/kn_root_view_controller.h"
#include "app/shell/pkn_app_launch_services.h"
#include "app/shell/service_screens_start.h"
#include "platform/camera/camera.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "pods/scan/ui/scan_desktop_screens.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/workflows/kn_services_manager.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"
#include "tools/folivo-view/document_window.h"
#include "tools/folivo-view/window_analytics.h"
#include "tools/cli.h"
#include "tools/file_arguments.h"
#include "tools/folivo-view/window_size.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/forms/kn_form_editors.h"
#include "viewer/forms/kn_form_script_services.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler_ios.h"

namespace folivo::view {
namespace {

constexpr char kApplicationId[] = "org.folivo.View";
// The running app's method that takes a file or a link handed over, and
// answers once the app has taken it (or with an error when it is going):
// (file URI or link, whether a link, sender, then what the command line
// asks of a file: page from 1 or 0, whether a password, the password, zoom
// or 0, mode, night, read-only, tool).
constexpr char kHandOverPath[] = "/org/folivo/View";
constexpr char kHandOverInterface[] = "org.folivo.View.HandOver";
constexpr char kHandOverMethod[] = "HandOver";
constexpr char kHandOverType[] = "(sbsibsdsbbs)";
constexpr char kHandOverXml[] =
    "<node><interface name='org.folivo.View.HandOver'><method name='HandOver'>"
    "<arg type='s' direction='in'/><arg type='b' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='i' direction='in'/><arg type='b' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='d' direction='in'/><arg type='s' direction='in'/><arg type='b' direction='in'/>"
    "<arg type='b' direction='in'/><arg type='s' direction='in'/>"
    "</method></interface></node>";
// The error a hand-off gets from an app whose window is going: the sender
// waits for it to end and starts the app itself.
constexpr char kWindowGoingError[] = "org.folivo.View.Error.WindowGoing";

// What the application's activation makes and its end takes down.
struct AppSession {
  std::optional<std::string> file;
  // Who handed the file or link over, when named.
  std::optional<std::string> source;
  // The command line's page and password for the file.
  FileOptions file_options;
  bool cpu = false;
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> back_end;
  std::shared_ptr<app::PKNAppDelegate> delegate;
  // The desktop's search box asks the documents index through it.
  std::unique_ptr<app::KNSearchProviderService> search_provider;
  // The tests' reports of the reader screen shown last.
  std::shared_ptr<void> reporter;
  // What the command line asked of the screen it opened, until done.
  std::shared_ptr<void> shown_options;
  // Night mode as it was before the command line asked for it: given back
  // at the end, unless the user changed it meanwhile.
  std::optional<bool> night_before;
  // The close: edits saved first; when that fails an alert asks.
  std::ostream* err = nullptr;
  int exit_code = cli::kExitOk;
  bool close_confirmed = false;
  // The window may go: no hand-off is taken any more.
  bool window_going = false;
  std::shared_ptr<platform::ui::AlertController> save_alert;
  // Hand-offs that came while the app asked the user something, in the
  // order they came: each is run once the app has settled.
  std::deque<std::function<void()>> waiting_hand_offs;
  // The hand-over method's registration on the app's bus, until the end.
  GDBusConnection* hand_over_bus = nullptr;
  guint hand_over_registration = 0;
};

// The first screen of the kind among what the window shows, if any.
template <class Screen>
Screen* FindScreen(platform::ui::ViewController* controller) {
  if (!controller) return nullptr;
  if (auto* screen = dynamic_cast<Screen*>(controller)) return screen;
  std::vector<platform::ui::ViewController*> next;
  for (const auto& child : controller->children()) next.push_back(child.get());
  if (auto* navigation = dynamic_cast<platform::ui::NavigationController*>(controller))
    for (const auto& pushed : navigation->view_controllers()) next.push_back(pushed.get());
  next.push_back(controller->presented_view_controller());
  for (platform::ui::ViewController* c : next)
    if (auto* screen = FindScreen<Screen>(c)) return screen;
  return nullptr;
}

app::PKNDocumentViewControllerReader* FindReaderScreen(platform::ui::ViewController* controller) {
  return FindScreen<app::PKNDocumentViewControllerReader>(controller);
}

// Ctrl+F where no document shows: the search field of the file list on
// show, if one is.
bool FocusBrowserSearch() {
  auto* list = FindScreen<app::PKNFileListViewController>(platform::ui::Application::Shared().root_view_controller());
  if (!list || !list->is_view_loaded() || !list->view()->window() || list->view()->hidden()) return false;
  list->beginSearch();
  return true;
}

// The tests' hook (FOLIVO_VIEW_REPORTS): each reader screen the app comes
// to show reports its pages as the document window's do. Looked for while
// the app's delegate lives.
void WatchForReaderScreens(AppSession& session, std::weak_ptr<platform::ui::ViewController> reported) {
  AppSession* s = &session;
  platform::dispatch::MainLoop::Main().PostAfterFor(
      0.1, session.delegate, [s, reported](app::PKNAppDelegate&) {
        std::weak_ptr<platform::ui::ViewController> now = reported;
        // The document viewer holds the screen while its tool shows.
        if (s->back_end)
          if (app::PKNDocumentViewControllerReader* reader = FindReaderScreen(app::KNDocumentViewerController::shared().get())) {
            auto screen = std::static_pointer_cast<app::PKNDocumentViewControllerReader>(reader->shared_from_this());
            if (screen != reported.lock()) {
              s->reporter = ReportShownPages(screen);
              now = screen;
            }
          }
        WatchForReaderScreens(*s, now);
      },
      "reader screens watched");
}

// Brings the app's window forward for a hand-off, and over it whatever it
// shows on windows of their own (an alert, the password question, a modal
// screen), innermost last: raised alone, the window would cover the
// question it waits on, and with no window manager to keep a dialog over
// its parent the app would sit dimmed with nothing to answer.
std::vector<std::pair<int, GtkWindow*>> WindowsOver(AppSession& session) {
  GtkWindow* main_window = session.back_end->gtk_window();
  std::vector<std::pair<int, GtkWindow*>> over;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (window == main_window || !gtk_widget_get_visible(GTK_WIDGET(window))) continue;
    int depth = 0;
    GtkWindow* parent = window;
    while (parent && parent != main_window && depth < 64) {
      parent = gtk_window_get_transient_for(parent);
      ++depth;
    }
    if (parent == main_window) over.emplace_back(depth, window);
  }
  g_list_free(toplevels);
  std::stable_sort(over.begin(), over.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return over;
}

void PresentWindow(AppSession& session) {
  gtk_window_present(session.back_end->gtk_window());
  for (const auto& [depth, window] : WindowsOver(session)) gtk_window_present(window);
}

// Whether the app has settled after a question: nothing is asked, and
// the open that asked has ended (its loading screen gone, by a document
// screen or by its failure).
bool Settled(AppSession& session) {
  // Edits dropped for a close: whether the app stays for a hand-off is
  // decided first.
  if (session.close_confirmed || !WindowsOver(session).empty()) return false;
  const auto viewer = app::KNDocumentViewerController::shared();
  return !viewer || (!viewer->documentOpenPending() &&
                     !dynamic_cast<app::PKNDocLoaderControllerReader*>(viewer->top_view_controller()));
}

// Runs the waiting hand-offs in the order they came, each once the app
// has settled after the one before: every file handed over opens in turn,
// as with no question up, and a question one of them asks is answered
// before the next comes. Looked for ten times a second while some wait.
void RunWaitingHandOffs(AppSession& session) {
  AppSession* s = &session;
  platform::dispatch::MainLoop::Main().PostAfterFor(0.1, session.delegate, [s](app::PKNAppDelegate&) {
    if (!s->back_end || s->waiting_hand_offs.empty()) return;
    if (Settled(*s)) {
      const std::function<void()> next = std::move(s->waiting_hand_offs.front());
      s->waiting_hand_offs.pop_front();
      next();
      PresentWindow(*s);
    }
    if (!s->waiting_hand_offs.empty()) RunWaitingHandOffs(*s);
  });
}

// A hand-off: run now, or, while the app asks the user something (an
// alert, the password question) or closes, once that is answered; the
// question is kept in front either way, and the sender is answered at
// once. A close the user confirmed leaves the app running for it; once
// the window is going nothing is taken (the hand-over method refuses it
// before it comes here).
void TakeHandOff(AppSession& session, std::function<void()> hand_off) {
  if (session.window_going) return;
  if (!session.close_confirmed && WindowsOver(session).empty() && session.waiting_hand_offs.empty()) {
    hand_off();
  } else {
    if (session.waiting_hand_offs.empty()) RunWaitingHandOffs(session);
    session.waiting_hand_offs.push_back(std::move(hand_off));
  }
  PresentWindow(session);
}

std::string UriOf(GFile* file) {
  char* uri = g_file_get_uri(file);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

// The view mode the command line's mode names; 4: the file's own.
std::int32_t ViewModeOf(const std::string& mode) {
  if (mode == "continuous") return static_cast<std::int32_t>(PDFViewMode::Continuous);
  if (mode == "single") return static_cast<std::int32_t>(PDFViewMode::SinglePage);
  return 4;
}

// The viewer's next open of the file at url takes what the command line
// asks of it. Night mode and read-only hold for the rest of the run.
void AskOfTheOpen(AppSession& session, const std::string& url, const FileOptions& options) {
  if (options.empty()) return;
  const std::optional<std::string> path = app::PKNAppDelegate::filePathForURL(url);
  if (!path) return;
  if (options.night) {
    if (!session.night_before) session.night_before = KNPrefs::shared().get_nightMode();
    KNPrefs::shared().set_nightMode(true);
  }
  if (options.read_only) PKNAppReader::treatAsReadOnly(*path);
  app::KNDocumentViewerController::OpenRequest request{.path = *path,
                                                       .page_index = options.page - 1,
                                                       .password = options.password,
                                                       .zoom = options.zoom,
                                                       .view_mode = ViewModeOf(options.mode)};
  const bool reflow = options.mode == "reflow", organise = options.tool == "organise";
  if (reflow || organise) {
    AppSession* s = &session;
    request.screenMade = [s, reflow, organise](app::PKNDocumentViewControllerReader& screen) {
      s->shown_options = ApplyShownOptions(
          std::static_pointer_cast<app::PKNDocumentViewControllerReader>(screen.shared_from_this()), reflow, organise);
    };
  }
  app::KNDocumentViewerController::shared()->setOpenRequest(std::move(request));
}

// The reader screen on show in the window, if any.
app::PKNDocumentViewControllerReader* ShownReaderScreen() {
  app::PKNDocumentViewControllerReader* screen = FindReaderScreen(app::KNDocumentViewerController::shared().get());
  if (!screen || screen->closed() || !screen->is_view_loaded() || !screen->window() || screen->view()->hidden())
    return nullptr;
  return screen;
}

// Whether the window may go now: the open document's edits are saved
// first; when that fails the window stays and an alert says why.
bool MayClose(AppSession& session, GtkWindow* window) {
  if (session.close_confirmed) return true;
  // Asking already: the alert decides.
  if (session.save_alert && session.save_alert->presenting_view_controller()) return false;
  app::PKNDocumentViewControllerReader* screen =
      FindReaderScreen(app::KNDocumentViewerController::shared().get());
  KNDocViewManager* manager = screen && !screen->closed() ? screen->docViewManager() : nullptr;
  KNDocLoaderManager* loader = screen && manager ? screen->docLoaderManager() : nullptr;
  if (!loader || !loader->getFile()) return true;
  const std::string path(loader->getFile()->getFilePath().view());
  AppSession* s = &session;
  const std::weak_ptr<app::PKNDocumentViewControllerReader> weak_screen =
      std::static_pointer_cast<app::PKNDocumentViewControllerReader>(screen->shared_from_this());
  const std::weak_ptr<PVFile> weak_file = loader->getFile();
  return app::readerMayClose(
      *screen, {.path = path,
                .forms = manager->getWidgetHandler(),
                .save_alert = &session.save_alert,
                .close_again = [window] { gtk_window_close(window); },
                .will_save = nullptr,
                .close_without_saving =
                    [s, window, weak_file, path](const std::string& reason) {
                      s->close_confirmed = true;
                      if (const std::shared_ptr<PVFile> held = weak_file.lock())
                        if (auto* file = dynamic_cast<app::KNFile*>(held.get())) file->neverWrite();
                      if (s->err) *s->err << "folivo: " << path << ": the edits could not be saved: " << reason << "\n";
                      s->exit_code = cli::kExitFailure;
                      // Closed once the alert is gone, unless a file was
                      // handed over meanwhile: the app stays to open it.
                      platform::dispatch::MainLoop::Main().Post(
                          [s, window] {
                            if (!s->waiting_hand_offs.empty()) s->close_confirmed = false;
                            else gtk_window_close(window);
                          },
                          "close without saving");
                    },
                .read_only = KNApp::IsRegistered() && KNApp::Get().isReadOnlyPath(path),
                .save_copy =
                    [weak_screen] {
                      // Once the alert is gone: the copy's dialog takes its place.
                      platform::dispatch::MainLoop::Main().Post(
                          [weak_screen] {
                            if (const auto screen = weak_screen.lock(); screen && !screen->closed())
                              FromTheShareMenu(*screen, false);
                          },
                          "save a copy on close");
                    }});
}

platform::settings::Dictionary HandedOverBy(const std::optional<std::string>& source) {
  platform::settings::Dictionary options;
  if (source && !source->empty())
    options[app::PKNAppDelegate::kOpenURLOptionsSourceApplicationKey] = platform::settings::Value(*source);
  return options;
}

void Launch(GtkApplication* application, AppSession& session, const std::optional<std::string>& url) {
  if (session.back_end) return;
  const platform::ui::Size size = WithinMonitor(1100, 800);
  session.back_end = std::make_unique<platform::ui::gtk::GtkBackEnd>(application, size, "Folivo");
  // The screens name what they show (a document, a folder) before the app's name.
  session.back_end->window()->set_shows_subject(true);
  // The services layer's sign-in screens: the identity page, the cloud's page.
  app::KNServicesSignInScreens::install();
  app::installDropbox();
  auto services = std::make_shared<app::PKNAppLaunchServices>(session.cpu);
  session.delegate = std::make_shared<app::PKNAppDelegate>(session.back_end->window(), services, nullptr);
  platform::settings::Dictionary options;
  if (url) options[app::PKNAppDelegate::kLaunchOptionsURLKey] = platform::settings::Value(*url);
  // The record of the last run is read before the launch restores from it.
  services->makeApplicationObject();
  session.delegate->applicationDidDecodeRestorableState();
  session.delegate->applicationDidFinishLaunchingWithOptions(std::move(options));
  if (url) {
    AskOfTheOpen(session, *url, session.file_options);
    session.delegate->applicationOpenURL(*url, HandedOverBy(session.source));
  }
  // Another program's change to the open file opens it again at the page
  // shown, as the file model opens any file (the watch asked first when
  // there were edits).
  app::ReaderFileWatch::Install(
      {.reopen =
           [](const std::string& path, std::int32_t page_index) {
             const auto& viewer = app::KNDocumentViewerController::shared();
             viewer->setOpenRequest({.path = path, .page_index = page_index});
             viewer->loadAndOpenDocWithFileInfo(app::PKNFileInfoUtils::fileInfoForPath(path, std::nullopt), 0);
           },
       .save_copy = [](app::PKNDocumentViewControllerReader& screen) { FromTheShareMenu(screen, false); }});
  GtkWindow* gtk_window = session.back_end->gtk_window();
  AppSession* s = &session;
  // Before the window goes: the edits are saved (or the window stays),
  // then the record of the open document is written.
  g_signal_connect(gtk_window, "close-request", G_CALLBACK(+[](GtkWindow* window, gpointer data) -> gboolean {
                     bool may = true;
                     platform::dispatch::RunReportingErrors("window close", [&] {
                       auto& s = *static_cast<AppSession*>(data);
                       may = MayClose(s, window);
                       s.window_going = may;
                       if (may && s.delegate) s.delegate->applicationWillEncodeRestorableState();
                     });
                     return may ? FALSE : TRUE;
                   }),
                   s);
  session.back_end->on_unhandled_key = [gtk_window](const std::string& key, bool control) {
    if (control && (key == "q" || key == "Q")) {
      gtk_window_close(gtk_window);
      return;
    }
    // The document screen's keys, as in the one-document window; Escape
    // never closes this window.
    WindowKeys keys;
    if (app::PKNDocumentViewControllerReader* screen = ShownReaderScreen())
      keys.screen = std::static_pointer_cast<app::PKNDocumentViewControllerReader>(screen->shared_from_this());
    if (app::PKNAppDelegate* delegate = app::PKNAppDelegate::shared())
      if (app::KNRootViewController* root = delegate->rootViewController())
        keys.shown = ShownToolScreen(root->activePrimaryViewController());
    keys.close = [gtk_window] { gtk_window_close(gtk_window); };
    keys.open_file = [] {
      if (platform::ui::Window* window = platform::ui::Application::Shared().key_window())
        app::KNDocumentPicker::shared().presentFromView(*window, app::KNString::IDS_OPEN_STR());
    };
    keys.find_elsewhere = [] { return FocusBrowserSearch(); };
    HandleWindowKey(keys, key, control);
  };
  session.back_end->Present();
  // The keyring may take seconds to say who is signed in (or wait for its
  // user to unlock it): it is asked behind the first frame, and the
  // screens hear of a signed-in user once it has answered.
  folivo::SVServicesAuthManager::shared().readSignInBehind();
  platform::dispatch::NotificationCenter::Default().Post(platform::ui::kDidBecomeActiveNotification);
  if (ReportsShown()) WatchForReaderScreens(session, {});
}

// A file or link handed over by a later run: taken as a hand-off, or
// before the launch for the activation that follows; refused once the
// window is going, so that the sender starts the app itself.
void TakeHandOver(AppSession& s, GVariant* parameters, GDBusMethodInvocation* invocation) {
  const char* argument = nullptr;
  gboolean link = FALSE;
  const char* source = nullptr;
  gint32 page = 0;
  gboolean has_password = FALSE;
  const char* password = nullptr;
  double zoom = 0;
  const char* mode = nullptr;
  gboolean night = FALSE, read_only = FALSE;
  const char* tool = nullptr;
  g_variant_get(parameters, "(&sb&sib&sd&sbb&s)", &argument, &link, &source, &page, &has_password, &password, &zoom,
                &mode, &night, &read_only, &tool);
  if (s.window_going) {
    g_dbus_method_invocation_return_dbus_error(invocation, kWindowGoingError, "the app's window is closing");
    return;
  }
  const std::optional<std::string> sender = *source ? std::optional<std::string>(source) : std::nullopt;
  FileOptions options;
  if (!link) {
    options.page = page > 0 ? page : 0;
    if (has_password) options.password = password;
    // Another program's word: what the command line would refuse is left out.
    options.zoom = std::isfinite(zoom) && zoom > 0 && zoom <= 64 ? zoom : 0;
    if (std::string_view(mode) == "continuous" || std::string_view(mode) == "single" ||
        std::string_view(mode) == "reflow")
      options.mode = mode;
    options.night = night;
    options.read_only = read_only;
    if (std::string_view(tool) == "organise") options.tool = tool;
  }
  if (!s.back_end) {
    // Before the launch: the activation that follows takes it.
    s.file = argument;
    s.source = sender;
    s.file_options = options;
  } else {
    TakeHandOff(s, [&s, url = std::string(argument), sender, options] {
      AskOfTheOpen(s, url, options);
      s.delegate->applicationOpenURL(url, HandedOverBy(sender));
    });
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

guint RegisterHandOver(GDBusConnection* bus, AppSession& session) {
  static const GDBusInterfaceVTable vtable = {
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
          GDBusMethodInvocation* invocation, gpointer data) {
        platform::dispatch::RunReportingErrors("hand-over", [&] {
          if (std::string_view(method) == kHandOverMethod &&
              g_variant_is_of_type(parameters, G_VARIANT_TYPE(kHandOverType)))
            TakeHandOver(*static_cast<AppSession*>(data), parameters, invocation);
          else
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                       "no such method");
        });
      },
      nullptr, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kHandOverXml, nullptr);
  if (!node) return 0;
  const guint id =
      g_dbus_connection_register_object(bus, kHandOverPath, node->interfaces[0], &vtable, &session, nullptr, nullptr);
  g_dbus_node_info_unref(node);
  return id;
}

}  // namespace

ArgumentKind KindOfArgument(const std::string& argument) {
  // A file of that name is a file, whatever it looks like.
  std::error_code error;
  if (std::filesystem::exists(argument, error)) return ArgumentKind::kFile;
  const std::string scheme = app::KNAppIntegrationUtils::schemeOfURL(argument);
  // One letter before the colon is no scheme a URI of ours would have.
  if (scheme.size() < 2) return ArgumentKind::kFile;
  std::string lower = scheme;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "file") return ArgumentKind::kFile;
  if (scheme == app::KNAppIntegrationUtils::customURLScheme_openWithLanthorAssetID() ||
      scheme == app::KNAppIntegrationUtils::customURLScheme_openFromSharedContainer())
    return ArgumentKind::kAppLink;
  return ArgumentKind::kOtherURI;
}

FileOptions FileOptionsOf(const cli::ViewArguments& arguments) {
  FileOptions options;
  if (arguments.page_given) options.page = arguments.page;
  options.password = arguments.file.password;
  options.zoom = arguments.zoom.value_or(0);
  options.mode = arguments.mode;
  options.night = arguments.night;
  options.read_only = arguments.read_only;
  options.tool = arguments.tool;
  return options;
}

bool AppTakes(const cli::ViewArguments& arguments) { return !arguments.page_view; }

namespace {

// Whether a session bus is there to ask: none is started for the question
// (an autolaunched one would outlive this program).
bool SessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return (address && *address) ||
         (runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus"));
}

// The app's instance on the bus when one runs there, else null.
GApplication* RunningApp() {
  if (!SessionBus()) return nullptr;
  GApplication* probe = g_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN);
  GError* error = nullptr;
  const bool remote = g_application_register(probe, nullptr, &error) && g_application_get_is_remote(probe);
  if (error) g_error_free(error);
  if (remote) return probe;
  g_object_unref(probe);
  return nullptr;
}

// The calls to the running app are only queued: they are written out
// before this program ends, or a busy machine may end it first and the
// file never arrives.
void Flush(GApplication* app) {
  if (GDBusConnection* connection = g_application_get_dbus_connection(app))
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

// A hand-off refused by an app that is ending is asked again, ten times
// a second for half a minute, until the app has ended.
constexpr int kHandOverAttempts = 300;
constexpr gulong kHandOverRetryMicroseconds = 100'000;
// The app answers at once, unless its main loop is busy (a long open).
constexpr gint kHandOverTimeoutMilliseconds = 120'000;

// Why the file cannot be handed over ("cannot open the file (No such file
// or directory)"); empty when it can be read.
std::string ReadProblem(GFile* target) {
  char* path = g_file_get_path(target);
  // Not a local file: the app's own open says what it finds.
  if (!path) return "";
  std::string problem = cli::PathProblem(path);
  if (problem.empty()) {
    std::FILE* file = std::fopen(path, "rb");
    if (file) std::fclose(file);
    else problem = std::string("cannot open the file (") + std::strerror(errno) + ")";
  }
  g_free(path);
  return problem;
}

}  // namespace

HandOver HandToRunningApp(const std::string& file, std::ostream& err, const std::optional<std::string>& source,
                          const FileOptions& options) {
  GFile* target = g_file_new_for_commandline_arg(file.c_str());
  const bool link = KindOfArgument(file) == ArgumentKind::kAppLink;
  // Refused whether or not an app runs: a new app would only show an
  // alert that cannot name the file, and stay.
  if (const std::string problem = link ? "" : ReadProblem(target); !problem.empty()) {
    err << "folivo: " << file << ": " << problem << "\n";
    g_object_unref(target);
    return HandOver::kRefused;
  }
  const std::string argument = link ? file : UriOf(target);
  g_object_unref(target);
  // Answered once the app has taken it. An app whose window is going (or
  // that ends before it answers) takes nothing: once it has ended, the
  // caller starts the app itself.
  std::string refusal;
  for (int attempt = 0; attempt < kHandOverAttempts; ++attempt) {
    if (attempt > 0) g_usleep(kHandOverRetryMicroseconds);
    GApplication* probe = RunningApp();
    if (!probe) return HandOver::kNoAppRuns;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        g_application_get_dbus_connection(probe), kApplicationId, kHandOverPath, kHandOverInterface, kHandOverMethod,
        g_variant_new(kHandOverType, argument.c_str(), link, source ? source->c_str() : "", options.page,
                      options.password.has_value(), options.password ? options.password->c_str() : "", options.zoom,
                      options.mode.c_str(), options.night, options.read_only, options.tool.c_str()),
        nullptr, G_DBUS_CALL_FLAGS_NONE, kHandOverTimeoutMilliseconds, nullptr, &error);
    if (reply) {
      g_variant_unref(reply);
      // Brought forward as the desktop's activation does.
      g_application_activate(probe);
      Flush(probe);
      g_object_unref(probe);
      return HandOver::kHanded;
    }
    // An app that took longer than the timeout is not asked again.
    const bool timed_out = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    if (error) {
      g_dbus_error_strip_remote_error(error);
      refusal = error->message;
      g_error_free(error);
    }
    g_object_unref(probe);
    if (timed_out) break;
  }
  err << "folivo: " << file << ": the running app did not take the file (" << refusal << ")\n";
  return HandOver::kRefused;
}

bool ActivateRunningApp() {
  GApplication* probe = RunningApp();
  if (!probe) return false;
  g_application_activate(probe);
  Flush(probe);
  g_object_unref(probe);
  return true;
}

int RunApp(const std::optional<std::string>& file, bool cpu, std::ostream& err,
           const std::optional<std::string>& source, const FileOptions& options) {
  std::string problem;
  if (!platform::ui::gtk::OpenDisplay(&problem)) {
    err << "folivo: cannot open a window: " << problem << "\n";
    return cli::kExitFailure;
  }
  platform::dispatch::MainLoop loop(platform::dispatch::MakeGLibDriver());
  platform::dispatch::MainLoop::ScopedMain installed(loop);
  app::startFileModel();
  app::installShareMenus();
  // The document screen edits here as in the one-document window: its
  // paragraph editor (E), its form fields' editors and scripts.
  installFormScripts();
  installFormEditors();
  PVPDFEditToolHandlerIOS::installAsPlatformFactory();
  // The service screens: the outbox list, the share sheet, the first-run
  // deck, the scan flow over the computer's camera and its promotion, the
  // hand-off to the sibling app.
  app::installServiceScreens([]() -> std::shared_ptr<pods::ZFKScanScreens> {
    const auto devices = platform::camera::VideoSources();
    return std::make_shared<pods::ZFKScanDesktopScreens>(
        devices.empty() ? nullptr : platform::camera::Camera::ForDevice(devices.front().path));
  });
  // The app's screens that lower layers ask for: Help, the export sheet.
  app::KNRootViewController::installHelpScreen(
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return app::PKNHelpViewController::helpNavigationController();
      });
  folivo::PKNExportOptionsPresenter::install();
  // The uploads-go-on strip sits in the frame's bottom bar area.
  app::KNUploadingFilesBottomStatusBar::installAuxiliaryBarHost(
      {[](const std::shared_ptr<platform::ui::View>& view, double height) {
         app::PKNAppDelegate* delegate = app::PKNAppDelegate::shared();
         if (app::KNRootViewController* root = delegate ? delegate->rootViewController() : nullptr)
           root->showBottomAuxiliaryBarEmbeddingView(view, height);
       },
       [] {
         app::PKNAppDelegate* delegate = app::PKNAppDelegate::shared();
         if (app::KNRootViewController* root = delegate ? delegate->rootViewController() : nullptr)
           root->hideBottomAuxiliaryBar();
       }});
  // The outbox's queues as the last run left them; the services' one
  // manager, made when first asked for, sends their uploads.
  app::startOutboxQueues();
  folivo::KNServicesManager::installAsShared([] {
    folivo::KNServicesManager::Options options;
    options.outbox = folivo::KNServicesOutboxQueueManager::shared();
    // The services answer on the main loop, as the outbox and the screens
    // they tell are touched there only (a refused upload's answer closed
    // the busy display from the network's thread).
    options.facade.completion_queue = &platform::dispatch::MainLoop::Main();
    return options;
  });
  const std::shared_ptr<app::KNZFKAnalytics> analytics = MakeWindowAnalytics();
  AppSession session;
  session.file = file;
  session.source = source;
  session.file_options = options;
  session.cpu = cpu;
  session.err = &err;
  AdwApplication* application = adw_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN);
  // On the app's own bus name, once it holds it (the first instance only).
  g_signal_connect(application, "startup", G_CALLBACK(+[](GApplication* a, gpointer data) {
                     platform::dispatch::RunReportingErrors("search provider", [&] {
                       auto& s = *static_cast<AppSession*>(data);
                       GDBusConnection* bus = g_application_get_dbus_connection(a);
                       if (bus && (s.hand_over_registration = RegisterHandOver(bus, s)))
                         s.hand_over_bus = G_DBUS_CONNECTION(g_object_ref(bus));
                       const auto manager = app::KNSpotlightSearchManager::shared();
                       if (!bus || !manager) return;
                       s.search_provider = std::make_unique<app::KNSearchProviderService>(manager);
                       s.search_provider->setDidOpenResult([&s] {
                         if (s.back_end) gtk_window_present(s.back_end->gtk_window());
                       });
                       if (!s.search_provider->exportOnConnection(bus)) s.search_provider.reset();
                     });
                   }),
                   &session);
  g_signal_connect(application, "activate", G_CALLBACK(+[](GtkApplication* a, gpointer data) {
                     platform::dispatch::RunReportingErrors("window", [&] {
                       auto& s = *static_cast<AppSession*>(data);
                       if (s.back_end) {
                         PresentWindow(s);
                         return;
                       }
                       std::optional<std::string> url;
                       if (s.file && KindOfArgument(*s.file) == ArgumentKind::kAppLink) {
                         url = s.file;
                       } else if (s.file) {
                         GFile* target = g_file_new_for_commandline_arg(s.file->c_str());
                         url = UriOf(target);
                         g_object_unref(target);
                       }
                       Launch(a, s, url);
                     });
                   }),
                   &session);
  g_signal_connect(application, "open",
                   G_CALLBACK(+[](GtkApplication* a, GFile** files, gint count, gchar* hint, gpointer data) {
                     platform::dispatch::RunReportingErrors("open", [&] {
                       auto& s = *static_cast<AppSession*>(data);
                       if (!s.back_end) Launch(a, s, std::nullopt);
                       const auto options = HandedOverBy(hint ? std::optional<std::string>(hint) : std::nullopt);
                       for (gint i = 0; i < count; ++i)
                         TakeHandOff(s, [&s, uri = UriOf(files[i]), options] { s.delegate->applicationOpenURL(uri, options); });
                     });
                   }),
                   &session);
  const int status = g_application_run(G_APPLICATION(application), 0, nullptr);
  const bool shown = session.back_end != nullptr;
  session.search_provider.reset();
  if (session.hand_over_bus) {
    g_dbus_connection_unregister_object(session.hand_over_bus, session.hand_over_registration);
    g_object_unref(session.hand_over_bus);
  }
  session.reporter.reset();
  session.shown_options.reset();
  session.save_alert.reset();
  // Night mode asked for on the command line was for this run.
  if (session.night_before && KNPrefs::shared().get_nightMode()) KNPrefs::shared().set_nightMode(*session.night_before);
  // The window is gone: the document closes as the viewer closes it.
  if (session.delegate) app::KNDocumentViewerController::shared()->closeDocument();
  platform::ui::Application::Shared().set_key_window(nullptr);
  loop.RunUntilIdle();
  if (session.back_end) session.back_end->window()->set_root_view_controller(nullptr);
  session.delegate.reset();
  loop.RunUntilIdle();
  session.back_end.reset();
  app::KNDocumentViewerController::resetSharedForTesting();
  if (KNApp::IsRegistered()) KNApp::Destroy();
  loop.RunUntilIdle();
  FinishWindowAnalytics();
  app::KNZFKAnalytics::SetAccount(nullptr);
  app::uninstallServiceScreens();
  app::stopOutboxQueues();
  g_object_unref(application);
  if (!shown) {
    err << "folivo: cannot open a window\n";
    return cli::kExitFailure;
  }
  return status == 0 ? session.exit_code : cli::kExitFailure;
}

}  // namespace folivo::view
