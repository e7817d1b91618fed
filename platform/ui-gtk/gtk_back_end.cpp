#include "platform/ui-gtk/gtk_back_end.h"

#include <adwaita.h>
#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "platform/dispatch/executor.h"
#include "platform/dispatch/main_loop.h"
#include "platform/font_locator.h"
#include "platform/ui-gtk/document_chooser.h"
#include "platform/ui-gtk/gtk_pasteboard.h"
#include "platform/ui-gtk/mail_hand_over.h"
#include "platform/ui-gtk/open_with.h"
#include "platform/ui-gtk/print_dialog.h"
#include "platform/ui-gtk/stock_widgets.h"
#include "platform/ui-gtk/view_widget.h"
#include "platform/ui-gtk/web_kit_page_host.h"
#include "platform/ui/application.h"
#include "platform/ui/document_picker.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/text_input.h"
#include "platform/ui/web_view.h"

namespace platform::ui::gtk {
namespace {

double Now() { return dispatch::MainLoop::Main().Now(); }

// The toolkit's names of keys that are not text.
std::string KeyName(guint keyval) {
  switch (keyval) {
    case GDK_KEY_BackSpace:
      return "Backspace";
    case GDK_KEY_KP_Enter:
      return "Return";
    case GDK_KEY_ISO_Left_Tab:
      return "Tab";
    case GDK_KEY_KP_Page_Up:
      return "Page_Up";
    case GDK_KEY_KP_Page_Down:
      return "Page_Down";
    case GDK_KEY_KP_Home:
      return "Home";
    case GDK_KEY_KP_End:
      return "End";
    default:
      break;
  }
  const char* name = gdk_keyval_name(keyval);
  return name ? name : "";
}

// A monitor of the display: the first one (the window's, once shown).
GdkMonitor* FirstMonitor(GdkDisplay* display) {
  GListModel* monitors = display ? gdk_display_get_monitors(display) : nullptr;
  if (!monitors || g_list_model_get_n_items(monitors) == 0) return nullptr;
  auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
  g_object_unref(monitor);  // the list keeps it
  return monitor;
}

// A monitor taller than wide is turned to portrait: what a device's turn
// is to the views (toasts and sheets go away on such a turn).
void ConfigureScreen(GdkMonitor* monitor) {
  if (!monitor) return;
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  Screen::Main().Configure(
      {static_cast<double>(geometry.width), static_cast<double>(geometry.height)},
      gdk_monitor_get_scale_factor(monitor),
      geometry.height > geometry.width ? Orientation::kPortrait : Orientation::kLandscapeLeft);
}

void OnMonitorGeometry(GdkMonitor* monitor, GParamSpec*, gpointer) { ConfigureScreen(monitor); }

// Once a monitor: a rotated or resized monitor configures the screen again.
void WatchMonitor(GdkMonitor* monitor) {
  static GdkMonitor* watched = nullptr;
  if (!monitor || monitor == watched) return;
  watched = monitor;
  g_signal_connect(monitor, "notify::geometry", G_CALLBACK(OnMonitorGeometry), nullptr);
}

void ReadScreenReaderFlag(GDBusProxy* proxy) {
  GVariant* value = g_dbus_proxy_get_cached_property(proxy, "ScreenReaderEnabled");
  const bool on =
      value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  if (value) g_variant_unref(value);
  Application::Shared().set_screen_reader_running(on);
}

// Whether a window manager places the windows of the X display (one that
// names itself, as EWMH asks); false on other displays.
bool X11WithoutWindowManager(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) return false;
  const char* name = gdk_x11_screen_get_window_manager_name(gdk_x11_display_get_screen(display));
  return !name || std::strcmp(name, "unknown") == 0;
}

// Moves the dialog's surface to the middle of its parent.
gboolean MoveSurfaceToParentsMiddle(gpointer data) {
  GtkWidget* dialog = GTK_WIDGET(data);
  GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
  GdkSurface* surface = gtk_widget_get_realized(dialog) ? gtk_native_get_surface(GTK_NATIVE(dialog)) : nullptr;
  GdkSurface* over = parent ? gtk_native_get_surface(GTK_NATIVE(parent)) : nullptr;
  if (!surface || !over || !GDK_IS_X11_SURFACE(surface) || !GDK_IS_X11_SURFACE(over)) return G_SOURCE_REMOVE;
  const int width = gdk_surface_get_width(surface);
  const int height = gdk_surface_get_height(surface);
  if (width <= 1 || height <= 1) return G_SOURCE_REMOVE;
  Display* x = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  int px = 0;
  int py = 0;
  ::Window child = 0;
  XTranslateCoordinates(x, gdk_x11_surface_get_xid(over), DefaultRootWindow(x), 0, 0, &px, &py, &child);
  const int scale = gdk_surface_get_scale_factor(surface);
  const int left = px + (gdk_surface_get_width(over) - width) * scale / 2;
  const int top = py + (gdk_surface_get_height(over) - height) * scale / 2;
  XMoveWindow(x, gdk_x11_surface_get_xid(surface), std::max(0, left), std::max(0, top));
  XFlush(x);
  return G_SOURCE_REMOVE;
}

// Once the dialog's surface has taken a size, it is moved: on the main
// loop, not within GDK's layout of the surface, where a move can leave a
// dialog shown after another mapped but never laid out (no size, its
// controls out of reach of the pointer).
void CentreSurfaceOnParent(GdkSurface*, int width, int height, gpointer dialog) {
  if (width <= 1 || height <= 1) return;
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, MoveSurfaceToParentsMiddle, g_object_ref(dialog), g_object_unref);
}

// A dialog shown over the window that it is transient for: centred on it,
// as a window manager (or a Wayland compositor) places a modal dialog of
// its parent. Without one, an X server leaves a new window at the
// screen's top-left corner, so it is moved there itself, whenever its
// surface takes its size.
void CentreOnParent(GtkWindow* dialog) {
  g_signal_connect(dialog, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     if (!X11WithoutWindowManager(gtk_widget_get_display(widget))) return;
                     g_signal_connect_object(gtk_native_get_surface(GTK_NATIVE(widget)), "layout",
                                             G_CALLBACK(CentreSurfaceOnParent), widget, GConnectFlags{});
                   }),
                   nullptr);
}

// Each widget below widget, depth first.
void ForEachDescendant(GtkWidget* widget, const std::function<void(GtkWidget*)>& each) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    each(child);
    ForEachDescendant(child, each);
  }
}

// A dialog's button held down reads as pressed, as the window's own
// controls do: what the pointer's press reached before its release
// decides whether it answers.
void OnDialogButtonStateFlags(GtkWidget* button, GtkStateFlags, gpointer) {
  const bool held = (gtk_widget_get_state_flags(button) & GTK_STATE_FLAG_ACTIVE) != 0;
  gtk_accessible_update_state(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_STATE_PRESSED,
                              held ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
}

// A press on a dialog's button is the button's from the start: the
// dialog's surface, a handle to drag it by, would otherwise take the
// press once the pointer slides off the button, and move the dialog
// instead (without a window manager, through a grab that swallows the
// next press as well). Slid off, the press does nothing, as in the
// window.
void ClaimPressesOnButton(GtkWidget* button) {
  GListModel* controllers = gtk_widget_observe_controllers(button);
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_GESTURE_CLICK(controller))
      g_signal_connect(controller, "pressed", G_CALLBACK(+[](GtkGestureClick* click, int, double, double, gpointer) {
                         gtk_gesture_set_state(GTK_GESTURE(click), GTK_EVENT_SEQUENCE_CLAIMED);
                       }),
                       nullptr);
    g_object_unref(controller);
  }
  g_object_unref(controllers);
}

// GTK 4.8 names a button showing a label twice over, joined ("Cancel
// Cancel"): by the button's own label and by the label it is labelled by.
// A screen reader reads it once, as the label shows it (mnemonic marks
// taken out).
void NameButtonOnce(GtkWidget* button) {
  GtkWidget* child = gtk_button_get_child(GTK_BUTTON(button));
  if (!child || !GTK_IS_LABEL(child)) return;
  gtk_accessible_reset_relation(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 gtk_label_get_text(GTK_LABEL(child)), -1);
}

// A message dialog lays its buttons out twice, in a row and in a column,
// and draws the one that fits (libadwaita's squeezer): the other stays in
// the accessible tree, its buttons where nothing of them is drawn, so a
// screen reader would offer each action twice and a press at one's place
// reach another. Only the layout drawn is told of.
void TellOnlyTheLayoutDrawn(GObject* squeezer, GParamSpec*, gpointer) {
  GtkWidget* drawn = nullptr;
  g_object_get(squeezer, "visible-child", &drawn, nullptr);
  if (!drawn) return;
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(squeezer)); child;
       child = gtk_widget_get_next_sibling(child))
    gtk_accessible_update_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, child != drawn, -1);
  g_object_unref(drawn);
}

}  // namespace

bool OpenDisplay(std::string* problem) {
  // The views are drawn on the CPU into textures: GDK's GL would only
  // composite them, at the cost of a copy of every texture in the GL
  // stack's memory and, under software GL, its compiler (together about
  // twice the window's memory). GTK's cairo renderer composites them as
  // they are, unless the user chose a renderer or GDK's debug flags. It is
  // named as well as GL turned off: GTK would otherwise try its GL
  // renderer first and say on stderr that it failed.
  if (!g_getenv("GSK_RENDERER") && !g_getenv("GDK_DEBUG")) {
    g_setenv("GDK_DEBUG", "gl-disable", FALSE);
    g_setenv("GSK_RENDERER", "cairo", FALSE);
  }
  // Without GL in GDK WebKit cannot share GL buffers with it (it would
  // try, fail and say so on stderr): its pages come in shared memory.
  if (const char* debug = g_getenv("GDK_DEBUG"); debug && std::strstr(debug, "gl-disable"))
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (!gtk_init_check()) {
    if (problem) *problem = "no display";
    return false;
  }
  adw_init();
  // Pango shares fontconfig with the engine's font locator.
  platform::KeepFontconfigAtExit();
  // The views fill the whole window, to its corners: no frame of GTK's
  // own without a compositor, no rounded corners.
  static GtkCssProvider* css = [] {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        provider,
        "window.folivo, window.folivo.solid-csd { padding: 0; margin: 0; "
        "border-radius: 0; box-shadow: none; border: none; }"
        // A popover's contents are the views (their own background) to
        // the edge; no shadow, which needs a compositor.
        "popover.folivo > contents { padding: 0; box-shadow: none; }"
        // Without a compositor a popover is a plain rectangle: nothing
        // drawn outside its frame, which would show black, and its edge
        // opaque (a translucent line over nothing is black too).
        "popover.solid > contents { border-radius: 0; box-shadow: none; border: 1px solid #c0bfbc; }",
        -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(),
                                               GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return provider;
  }();
  (void)css;
  return true;
}

GtkBackEnd::GtkBackEnd(GtkApplication* application, Size size, const std::string& title)
    : application_(application) {
  WebView::SetHostFactory(NewWebKitPageHost);
  GdkMonitor* monitor = FirstMonitor(gdk_display_get_default());
  ConfigureScreen(monitor);
  WatchMonitor(monitor);
  window_ = std::make_shared<Window>(size, monitor ? gdk_monitor_get_scale_factor(monitor) : 1);
  window_->set_title(title);
  window_->set_back_end(this);
  InstallPasteboard();

  gtk_window_ = GTK_WINDOW(adw_application_window_new(application));
  gtk_window_set_title(gtk_window_, title.c_str());
  gtk_widget_add_css_class(GTK_WIDGET(gtk_window_), "folivo");
  gtk_window_set_default_size(gtk_window_, static_cast<int>(std::lround(size.width)),
                              static_cast<int>(std::lround(size.height)));
  root_ = NewViewWidget(window_, window_->scale(), true);
  adw_application_window_set_content(ADW_APPLICATION_WINDOW(gtk_window_), root_);

  legacy_ = gtk_event_controller_legacy_new();
  g_signal_connect(legacy_, "event", G_CALLBACK(OnEvent), this);
  gtk_widget_add_controller(root_, legacy_);
  // Held until this goes: the user may close (destroy) the window first.
  for (gpointer object : {static_cast<gpointer>(gtk_window_), static_cast<gpointer>(root_),
                          static_cast<gpointer>(legacy_)})
    g_object_ref(object);
  g_signal_connect(gtk_window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<GtkBackEnd*>(data)->destroyed_ = true;
                   }),
                   this);
  // Display frames wait while the window is unmapped or minimised.
  g_signal_connect_swapped(root_, "map", G_CALLBACK(OnShownChange), this);
  // The surface's state (minimised) comes with the surface, at realize;
  // it reaches this through the window's data, cleared as this goes.
  g_object_set_data(G_OBJECT(gtk_window_), "folivo-back-end", this);
  g_signal_connect(gtk_window_, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     g_signal_connect_object(gtk_native_get_surface(GTK_NATIVE(widget)), "notify::state",
                                             G_CALLBACK(+[](GObject*, GParamSpec*, gpointer window) {
                                               if (gpointer self = g_object_get_data(G_OBJECT(window), "folivo-back-end"))
                                                 OnShownChange(self);
                                             }),
                                             widget, GConnectFlags(0));
                   }),
                   this);
  input_method_ = gtk_im_multicontext_new();
  gtk_im_context_set_client_widget(input_method_, root_);
  g_signal_connect(input_method_, "commit", G_CALLBACK(OnInputMethodCommit), this);
  g_signal_connect(input_method_, "preedit-changed", G_CALLBACK(OnInputMethodPreedit), this);
  g_signal_connect(input_method_, "preedit-end", G_CALLBACK(OnInputMethodPreedit), this);
  WatchEnvironment();
  // The hold on idling ends with the application: asked after it shut
  // down, GTK finds no session to tell and crashes.
  if (application_)
    g_signal_connect(application_, "shutdown", G_CALLBACK(+[](GApplication* application, gpointer data) {
                       auto* self = static_cast<GtkBackEnd*>(data);
                       if (self->inhibit_cookie_) gtk_application_uninhibit(GTK_APPLICATION(application), self->inhibit_cookie_);
                       self->inhibit_cookie_ = 0;
                       self->application_down_ = true;
                     }),
                     this);
  SetNeedsDisplay(*window_);
}

GtkBackEnd::~GtkBackEnd() {
  CloseMenu();
  while (!dialogs_.empty()) CloseDialog(dialogs_.begin()->first);
  while (!surfaces_.empty()) CloseSurface(surfaces_.begin()->first);
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  if (a11y_status_) {
    g_signal_handlers_disconnect_by_data(a11y_status_, this);
    g_object_unref(a11y_status_);
  }
  if (memory_monitor_) {
    g_signal_handlers_disconnect_by_data(memory_monitor_, this);
    g_object_unref(memory_monitor_);
  }
  if (application_) g_signal_handlers_disconnect_by_data(application_, this);
  if (inhibit_cookie_ && application_ && !application_down_) gtk_application_uninhibit(application_, inhibit_cookie_);
  if (tick_) gtk_widget_remove_tick_callback(root_, tick_);
  g_signal_handlers_disconnect_by_data(input_method_, this);
  gtk_im_context_set_client_widget(input_method_, nullptr);
  g_object_unref(input_method_);
  g_signal_handlers_disconnect_by_data(legacy_, this);
  g_signal_handlers_disconnect_by_data(gtk_window_, this);
  g_signal_handlers_disconnect_by_data(root_, this);
  g_object_set_data(G_OBJECT(gtk_window_), "folivo-back-end", nullptr);
  if (!destroyed_) {
    gtk_window_set_focus(gtk_window_, nullptr);  // as for a dialog (CloseDialog)
    gtk_window_destroy(gtk_window_);
  }
  for (gpointer object : {static_cast<gpointer>(legacy_), static_cast<gpointer>(root_),
                          static_cast<gpointer>(gtk_window_)})
    g_object_unref(object);
  window_->set_back_end(nullptr);
}

void GtkBackEnd::WatchEnvironment() {
  memory_monitor_ = g_memory_monitor_dup_default();
  if (memory_monitor_)
    g_signal_connect(memory_monitor_, "low-memory-warning",
                     G_CALLBACK(+[](GMemoryMonitor*, GMemoryMonitorWarningLevel, gpointer) {
                       dispatch::RunReportingErrors(
                           "memory warning", [] { Application::Shared().ReceiveMemoryWarning(); });
                     }),
                     this);
  // The accessibility bus says whether a screen reader runs; without a
  // session bus the flag stays off.
  cancellable_ = g_cancellable_new();
  g_dbus_proxy_new_for_bus(
      G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, "org.a11y.Bus",
      "/org/a11y/bus", "org.a11y.Status", cancellable_,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, nullptr);
        if (!proxy) return;  // cancelled (the back end went) or no bus
        auto* self = static_cast<GtkBackEnd*>(data);
        self->a11y_status_ = proxy;
        g_signal_connect(proxy, "g-properties-changed",
                         G_CALLBACK(+[](GDBusProxy* p, GVariant*, GStrv, gpointer) {
                           dispatch::RunReportingErrors("screen reader status",
                                                        [p] { ReadScreenReaderFlag(p); });
                         }),
                         self);
        dispatch::RunReportingErrors("screen reader status",
                                     [proxy] { ReadScreenReaderFlag(proxy); });
      },
      this);
}

void GtkBackEnd::Present() {
  gtk_window_present(gtk_window_);
  gtk_widget_grab_focus(root_);
}

bool GtkBackEnd::Sync() {
  if (application_ && !application_down_) {
    const bool inhibit = Application::Shared().idle_timer_disabled;
    if (inhibit && !inhibit_cookie_)
      inhibit_cookie_ = gtk_application_inhibit(application_, gtk_window_,
                                                GTK_APPLICATION_INHIBIT_IDLE, "reading");
    else if (!inhibit && inhibit_cookie_) {
      gtk_application_uninhibit(application_, inhibit_cookie_);
      inhibit_cookie_ = 0;
    }
  }
  bool animating = SyncViewWidgets(root_);
  for (const auto& [controller, surface] : surfaces_) animating |= SyncViewWidgets(surface.content);
  SyncInputMethod();
  SyncKeyboardFocus();
  return animating;
}

void GtkBackEnd::SyncKeyboardFocus() {
  View* focused = window_->focused_view();
  GtkWidget* wanted = focused ? ShownWidgetOf(focused) : nullptr;
  if (wanted && !gtk_widget_get_focusable(wanted)) wanted = nullptr;
  std::vector<GtkWidget*> homes = {root_};
  for (const auto& [controller, s] : surfaces_) homes.push_back(s.content);
  for (GtkWidget* home : homes) {
    GtkRoot* top = gtk_widget_get_root(home);
    GtkWidget* now = top ? gtk_root_get_focus(top) : nullptr;
    if (wanted && gtk_widget_get_root(wanted) == top) {
      if (now != wanted) gtk_widget_grab_focus(wanted);
    } else if (now && now != home && ViewOfWidget(now) && gtk_widget_is_ancestor(now, home)) {
      // A view's widget that the focus left.
      gtk_widget_grab_focus(home);
    }
  }
}

void GtkBackEnd::SyncInputMethod() {
  TextInput* input = window_->text_input();
  const View* view = input ? window_->first_responder() : nullptr;
  if (view != input_method_view_) {
    // A composition belongs to the view it was typed in.
    if (input_method_view_) {
      gtk_im_context_reset(input_method_);
      gtk_im_context_focus_out(input_method_);
    }
    input_method_view_ = view;
    input_caret_ = {-1, -1, 0, 0};
    if (view) gtk_im_context_focus_in(input_method_);
  }
  if (!view) return;
  const Rect caret = view->ConvertRectTo(input->InputCaretRect(), nullptr);
  const GdkRectangle at = {static_cast<int>(std::lround(caret.x())), static_cast<int>(std::lround(caret.y())),
                           std::max(1, static_cast<int>(std::lround(caret.width()))),
                           std::max(1, static_cast<int>(std::lround(caret.height())))};
  if (at.x == input_caret_.x && at.y == input_caret_.y && at.width == input_caret_.width &&
      at.height == input_caret_.height)
    return;
  input_caret_ = at;
  gtk_im_context_set_cursor_location(input_method_, &at);
}

void GtkBackEnd::OnInputMethodCommit(GtkIMContext*, const char* text, gpointer data) {
  auto* self = static_cast<GtkBackEnd*>(data);
  dispatch::RunReportingErrors("input method", [&] {
    if (text && *text) self->window_->HandleText(text);
  });
}

void GtkBackEnd::OnInputMethodPreedit(GtkIMContext* context, gpointer data) {
  auto* self = static_cast<GtkBackEnd*>(data);
  dispatch::RunReportingErrors("input method", [&] {
    char* text = nullptr;
    int cursor = 0;
    gtk_im_context_get_preedit_string(context, &text, nullptr, &cursor);
    const std::string preedit = text ? text : "";
    // GTK counts the cursor in characters; the views in bytes.
    std::size_t bytes = 0;
    if (text && cursor > 0 && g_utf8_strlen(text, -1) >= cursor)
      bytes = static_cast<std::size_t>(g_utf8_offset_to_pointer(text, cursor) - text);
    g_free(text);
    self->window_->HandlePreedit(preedit, bytes);
    self->SyncInputMethod();
  });
}

void GtkBackEnd::SetNeedsDisplay(Window&) {
  dirty_ = true;
  if (!tick_ && root_) tick_ = gtk_widget_add_tick_callback(root_, OnTick, this, nullptr);
}

void GtkBackEnd::RequestDisplayFrame(Window&) {
  if (!tick_ && root_ && Shown()) tick_ = gtk_widget_add_tick_callback(root_, OnTick, this, nullptr);
}

bool GtkBackEnd::Shown() const {
  if (destroyed_ || !gtk_widget_get_mapped(root_)) return false;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(gtk_window_));
  return !surface || !GDK_IS_TOPLEVEL(surface) ||
         !(gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

void GtkBackEnd::OnShownChange(gpointer data) {
  auto* self = static_cast<GtkBackEnd*>(data);
  if (self->window_->display_frame_requested()) self->RequestDisplayFrame(*self->window_);
}

gboolean GtkBackEnd::OnTick(GtkWidget*, GdkFrameClock*, gpointer data) {
  auto* self = static_cast<GtkBackEnd*>(data);
  // What waits for a display frame runs first, so that what it changes is
  // drawn in this frame.
  const bool shown = self->Shown();
  if (shown) dispatch::RunReportingErrors("display frame", [&] { self->window_->RunDisplayFrame(); });
  self->dirty_ = false;
  const bool animating = self->Sync();
  if (animating || self->dirty_ || (shown && self->window_->display_frame_requested())) return G_SOURCE_CONTINUE;
  self->tick_ = 0;
  return G_SOURCE_REMOVE;
}

bool GtkBackEnd::OpenUrl(const std::string& url) {
  GError* error = nullptr;
  const bool opened = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  return opened;
}

bool GtkBackEnd::ComposeMail(const MailMessage& message, MailDone done) {
  return HandOverMail(message, std::move(done));
}

bool GtkBackEnd::PickDocument(const DocumentPickRequest& request,
                              std::function<void(const std::optional<std::string>& uri)> done) {
  return ShowDocumentChooser(gtk_window_, request.title, std::move(done));
}

bool GtkBackEnd::PickSaveLocation(const DocumentSaveRequest& request,
                                  std::function<void(const std::optional<std::string>& uri)> done) {
  return ShowSaveChooser(gtk_window_, request.title, request.suggested_name, request.folder, std::move(done));
}

bool GtkBackEnd::PresentOpenWith(const std::string& path,
                                 std::function<void(const std::optional<std::string>&)> done) {
  return gtk::PresentOpenWith(gtk_window_, path, std::move(done));
}

bool GtkBackEnd::RunPrintOperation(PrintOperation& operation) { return RunPrintDialog(gtk_window_, operation); }

void GtkBackEnd::DidChangeTitle(Window& window) {
  if (&window == window_.get()) gtk_window_set_title(gtk_window_, window.title().c_str());
}

void GtkBackEnd::DidResize(Window& window) {
  if (&window != window_.get()) return;
  // A window of its own follows the one it belongs to: its content was
  // laid out for the new size (a sheet's frame, a full-screen one's whole
  // window), and the window takes that size, centred on its parent again
  // once its surface has it.
  for (const auto& [controller, s] : surfaces_) {
    if (!GTK_IS_WINDOW(s.surface)) continue;
    const std::shared_ptr<View> view = ViewOfWidget(s.content);
    if (!view) continue;
    const int width = std::max(1, static_cast<int>(std::lround(view->bounds().width())));
    const int height = std::max(1, static_cast<int>(std::lround(view->bounds().height())));
    if (gtk_window_get_resizable(GTK_WINDOW(s.surface)))
      gtk_window_set_default_size(GTK_WINDOW(s.surface), width, height);
    else
      gtk_widget_set_size_request(s.content, width, height);
  }
}

void GtkBackEnd::DidPresent(ViewController& controller) {
  if (auto* alert = dynamic_cast<AlertController*>(&controller))
    dispatch::RunReportingErrors("alert dialog", [&] { ShowAlert(*alert); });
  else if (controller.modal_presentation_style == PresentationStyle::kPopover)
    dispatch::RunReportingErrors("popover", [&] { ShowPopover(controller); });
  else if (controller.modal_presentation_style == PresentationStyle::kOverFullScreen)
    return;  // drawn in the window, over what it covers
  else
    dispatch::RunReportingErrors("modal window", [&] { ShowModalWindow(controller); });
}

void GtkBackEnd::DidDismiss(ViewController& controller) {
  const bool own_window = DialogOf(controller) || ModalWindowOf(controller);
  CloseDialog(&controller);
  CloseSurface(&controller);
  if (!own_window || destroyed_) return;
  // The window left on top (a sheet still up under a closed alert, else
  // the app's) has the keys again, as a window manager gives them back.
  GtkWindow* top = gtk_window_;
  for (const auto& [c, shown] : surfaces_)
    if (GTK_IS_WINDOW(shown.surface)) top = GTK_WINDOW(shown.surface);
  gtk_window_present(top);
}

GtkPopover* GtkBackEnd::PopoverOf(const ViewController& controller) const {
  auto it = surfaces_.find(&controller);
  return it == surfaces_.end() || !GTK_IS_POPOVER(it->second.surface)
             ? nullptr
             : GTK_POPOVER(it->second.surface);
}

GtkWindow* GtkBackEnd::ModalWindowOf(const ViewController& controller) const {
  auto it = surfaces_.find(&controller);
  return it == surfaces_.end() || !GTK_IS_WINDOW(it->second.surface)
             ? nullptr
             : GTK_WINDOW(it->second.surface);
}

GtkWidget* GtkBackEnd::NewSurfaceContent(ViewController& controller) {
  const std::shared_ptr<View>& view = controller.shared_view();
  GtkWidget* content = NewViewWidget(view, window_->scale());
  gtk_widget_set_size_request(content,
                              std::max(1, static_cast<int>(std::lround(view->bounds().width()))),
                              std::max(1, static_cast<int>(std::lround(view->bounds().height()))));
  // It takes input as the root does: keys when focused, touches.
  gtk_widget_set_focusable(content, TRUE);
  GtkEventController* legacy = gtk_event_controller_legacy_new();
  g_signal_connect(legacy, "event", G_CALLBACK(OnSurfaceEvent), this);
  gtk_widget_add_controller(content, legacy);
  return content;
}

GtkWidget* GtkBackEnd::ShownWidgetOf(const View* view) const {
  for (const auto& [controller, s] : surfaces_)
    if (GtkWidget* w = FindViewWidget(s.content, view)) return w;
  return FindViewWidget(root_, view);
}

void GtkBackEnd::UpdateShownElsewhere() {
  std::vector<const View*> elsewhere;
  for (const auto& [controller, s] : surfaces_) elsewhere.push_back(ViewOfWidget(s.content).get());
  SetShownElsewhere(root_, std::move(elsewhere));
  SetNeedsDisplay(*window_);
}

std::string WindowTitle(const std::string& shown) {
  const char* name = g_get_application_name();
  const char* program = g_get_prgname();
  const std::string app = name && (!program || std::strcmp(name, program) != 0) ? name : "";
  if (shown.empty() || app.empty()) return shown.empty() ? app : shown;
  return shown + " \u2014 " + app;
}

namespace {

// What a window of its own shows: the controller's title, or a
// navigation's top screen's.
std::string SurfaceTitle(const ViewController& controller) {
  std::string shown = controller.title();
  if (const auto* navigation = dynamic_cast<const NavigationController*>(&controller);
      shown.empty() && navigation && navigation->top_view_controller())
    shown = navigation->top_view_controller()->title();
  return WindowTitle(shown);
}
}  // namespace

void GtkBackEnd::ShowModalWindow(ViewController& controller) {
  CloseSurface(&controller);
  GtkWidget* content = NewSurfaceContent(controller);
  GtkWidget* window = gtk_window_new();
  g_object_ref_sink(window);
  gtk_widget_add_css_class(window, "folivo");
  gtk_window_set_title(GTK_WINDOW(window), SurfaceTitle(controller).c_str());
  // Over the surface of what presents it, if it has one of its own.
  GtkWindow* over = gtk_window_;
  if (const ViewController* presenter = controller.presenting_view_controller())
    for (const ViewController* c = presenter; c; c = c->parent())
      if (GtkWindow* modal = ModalWindowOf(*c)) {
        over = modal;
        break;
      }
  gtk_window_set_transient_for(GTK_WINDOW(window), over);
  gtk_window_set_modal(GTK_WINDOW(window), TRUE);
  // A full-screen presentation (the scan camera) fills its window at any
  // size the user gives it, laid out anew on each resize; a sheet keeps
  // the size it asks for.
  const bool fills = controller.modal_presentation_style == PresentationStyle::kFullScreen;
  gtk_window_set_resizable(GTK_WINDOW(window), fills);
  if (fills) {
    const Size size = controller.view()->bounds().size;
    gtk_widget_set_size_request(content, -1, -1);
    SetFillsItsSurface(content, true);
    gtk_window_set_default_size(GTK_WINDOW(window), std::max(1, static_cast<int>(std::lround(size.width))),
                                std::max(1, static_cast<int>(std::lround(size.height))));
  }
  CentreOnParent(GTK_WINDOW(window));
  gtk_window_set_child(GTK_WINDOW(window), content);
  // Closed by the user: the controller is dismissed, which takes the
  // window away.
  std::weak_ptr<ViewController> weak = controller.shared_from_this();
  g_signal_connect_data(
      window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
        if (auto c = static_cast<std::weak_ptr<ViewController>*>(data)->lock())
          dispatch::RunReportingErrors("modal window", [&] { c->Dismiss(true); });
        return TRUE;
      }),
      new std::weak_ptr<ViewController>(weak),
      +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<ViewController>*>(data); },
      GConnectFlags{});
  // While it is up GTK hands the keys the app's window is given to the
  // modal window itself, not to its content: they are taken as the
  // content's are (Escape closes the sheet whichever window has the focus).
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(OnModalWindowKey), this);
  gtk_widget_add_controller(window, keys);
  surfaces_[&controller] = {window, content};
  UpdateShownElsewhere();
  SyncViewWidgets(content);
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(content);
}

// A popover is a surface of its own: without a compositor what lies
// outside its rounded frame (the arrow's band, the corners, the shadow)
// shows black. There it is a plain rectangle against its source's edge.
namespace {
void SolidWithoutCompositor(GtkWidget* popover, GtkWidget* from) {
  if (gdk_display_is_composited(gtk_widget_get_display(from))) return;
  gtk_widget_add_css_class(popover, "solid");
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
}
}  // namespace

void GtkBackEnd::ShowPopover(ViewController& controller) {
  CloseSurface(&controller);
  PopoverPresentationController* placement = controller.popover_presentation_controller();
  View* source = placement->source_view();
  // The source's widget is the popover's parent (in the window or in
  // another surface); a source not shown yet leaves the popover in the
  // window.
  GtkWidget* from = source ? ShownWidgetOf(source) : nullptr;
  if (!from) return;
  const Rect r = placement->source_rect().IsEmpty() ? source->bounds() : placement->source_rect();
  const GdkRectangle at = {static_cast<int>(std::lround(r.x() - source->bounds().x())),
                           static_cast<int>(std::lround(r.y() - source->bounds().y())),
                           std::max(1, static_cast<int>(std::lround(r.width()))),
                           std::max(1, static_cast<int>(std::lround(r.height())))};
  GtkWidget* popover = gtk_popover_new();
  g_object_ref_sink(popover);
  gtk_widget_add_css_class(popover, "folivo");
  SolidWithoutCompositor(popover, from);
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
  // The side the toolkit chose: the arrow points up from a popover below.
  switch (placement->arrow_direction()) {
    case kArrowDown:
      gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_TOP);
      break;
    case kArrowLeft:
      gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_RIGHT);
      break;
    case kArrowRight:
      gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_LEFT);
      break;
    default:
      gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
      break;
  }
  // GTK centres the popover on its source, and on X11 a popover is its own
  // surface, kept only on the screen: next to the window's edge it would
  // run past the window. It goes where the toolkit placed it within the
  // window instead; the arrow keeps pointing at the source.
  if (const Window* window = source->window()) {
    Size wanted = controller.preferred_content_size();
    if (wanted.width <= 0 || wanted.height <= 0) wanted = PopoverPresentationController::DefaultContentSize();
    const Rect placed = placement->FrameInWindow(window->bounds().size, wanted);
    const Rect anchor = source->ConvertRectTo(r, nullptr);
    const bool across = placement->arrow_direction() == kArrowUp || placement->arrow_direction() == kArrowDown;
    const double shift = across ? placed.MidX() - anchor.MidX() : placed.MidY() - anchor.MidY();
    const int offset = static_cast<int>(std::lround(std::clamp(shift, -1e5, 1e5)));
    gtk_popover_set_offset(GTK_POPOVER(popover), across ? offset : 0, across ? 0 : offset);
  }
  // A touch outside reaches the window, whose backdrop decides (dismissal,
  // passthrough views), not GTK.
  gtk_popover_set_autohide(GTK_POPOVER(popover), FALSE);
  GtkWidget* content = NewSurfaceContent(controller);
  gtk_popover_set_child(GTK_POPOVER(popover), content);
  // The views (a list scrolled under its frame) end at the rounded frame.
  if (GtkWidget* frame = gtk_widget_get_parent(content)) gtk_widget_set_overflow(frame, GTK_OVERFLOW_HIDDEN);
  gtk_widget_set_parent(popover, from);
  surfaces_[&controller] = {popover, content};
  UpdateShownElsewhere();
  SyncViewWidgets(content);
  gtk_popover_popup(GTK_POPOVER(popover));
}

void GtkBackEnd::CloseSurface(const ViewController* controller) {
  auto it = surfaces_.find(controller);
  if (it == surfaces_.end()) return;
  GtkWidget* surface = it->second.surface;
  surfaces_.erase(it);
  UpdateShownElsewhere();
  if (GTK_IS_WINDOW(surface)) {
    g_signal_handlers_disconnect_matched(surface, G_SIGNAL_MATCH_ID,
                                         g_signal_lookup("close-request", GTK_TYPE_WINDOW), 0,
                                         nullptr, nullptr, nullptr);
    gtk_window_set_focus(GTK_WINDOW(surface), nullptr);  // as for a dialog (CloseDialog)
    gtk_window_destroy(GTK_WINDOW(surface));
  } else if (gtk_widget_get_parent(surface)) {
    gtk_widget_unparent(surface);
  }
  g_object_unref(surface);
}

GtkWindow* GtkBackEnd::DialogOf(const ViewController& controller) const {
  auto it = dialogs_.find(&controller);
  return it == dialogs_.end() ? nullptr : it->second.window;
}

void GtkBackEnd::ShowAlert(AlertController& alert) {
  CloseDialog(&alert);
  // The dialog shows the alert: the toolkit's drawing of it gives way (the
  // dimming behind it stays, the window being out of reach meanwhile).
  alert.view()->set_hidden(true);
  const std::string& message = alert.message();
  GtkWidget* dialog = adw_message_dialog_new(gtk_window_, alert.title().c_str(),
                                             message.empty() ? nullptr : message.c_str());
  // Named as the app's other windows are: by its window title (a sheet of
  // actions alone, a notice without a heading), else by its heading.
  gtk_window_set_title(GTK_WINDOW(dialog),
                       WindowTitle(alert.window_title.empty() ? alert.title() : alert.window_title).c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  CentreOnParent(GTK_WINDOW(dialog));
  // Responses are the actions' indices; without a cancel action nothing
  // answers Escape (as in the window).
  std::string close = "none";
  const auto& actions = alert.actions();
  // Cancel first, the safe default last; the rest between them.
  for (const std::size_t i : alert.ShownOrder()) {
    const std::string id = std::to_string(i);
    auto* d = ADW_MESSAGE_DIALOG(dialog);
    // A response's label takes "_" as a mnemonic: the title shows as it is.
    std::string label;
    for (const char c : actions[i].title) label += c == '_' ? "__" : std::string(1, c);
    adw_message_dialog_add_response(d, id.c_str(), label.c_str());
    adw_message_dialog_set_response_enabled(d, id.c_str(), actions[i].enabled);
    if (actions[i].style == AlertAction::Style::kDestructive)
      adw_message_dialog_set_response_appearance(d, id.c_str(), ADW_RESPONSE_DESTRUCTIVE);
    if (actions[i].style == AlertAction::Style::kCancel) close = id;
  }
  adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), close.c_str());
  // Return (in an entry too) and the first focus take the default, which
  // is never destructive: Return keeps the edits, stays signed in.
  const std::optional<std::size_t> chosen = alert.DefaultAction();
  if (chosen) adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), std::to_string(*chosen).c_str());
  GtkWidget* first_entry = nullptr;
  if (!alert.text_fields().empty()) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    for (const auto& field : alert.text_fields()) {
      GtkWidget* entry = NewEntryFor(field);
      if (!first_entry) first_entry = entry;
      // Read as its label says, else as its placeholder, else by the
      // alert's title (GTK would read the entry's type).
      std::string name = field->accessibility_label();
      if (name.empty()) name = field->placeholder;
      if (name.empty()) name = alert.title();
      gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
      g_object_set(entry, "activates-default", TRUE, nullptr);
      // What is typed may enable or disable actions (Open once there is a
      // password): the responses follow the alert's actions.
      g_object_set_data(G_OBJECT(entry), "folivo-dialog", dialog);
      g_signal_connect(entry, "changed", G_CALLBACK(OnDialogEntryChanged), this);
      gtk_box_append(GTK_BOX(box), entry);
    }
    adw_message_dialog_set_extra_child(ADW_MESSAGE_DIALOG(dialog), box);
  }
  // A sheet of actions alone (no title, message or field) is its buttons:
  // the dialog's heading, and the rule under it, would stand above them
  // as an empty band.
  const bool buttons_alone = alert.title().empty() && message.empty() && alert.text_fields().empty();
  ForEachDescendant(dialog, [&](GtkWidget* widget) {
    if (GTK_IS_BUTTON(widget)) {
      g_signal_connect(widget, "state-flags-changed", G_CALLBACK(OnDialogButtonStateFlags), nullptr);
      ClaimPressesOnButton(widget);
      NameButtonOnce(widget);
    }
    // By its type's name: the squeezer's own API is deprecated in later
    // libadwaita, its property is not.
    if (std::strcmp(G_OBJECT_TYPE_NAME(widget), "AdwSqueezer") == 0) {
      g_signal_connect(widget, "notify::visible-child", G_CALLBACK(TellOnlyTheLayoutDrawn), nullptr);
      TellOnlyTheLayoutDrawn(G_OBJECT(widget), nullptr, nullptr);
    }
    if (buttons_alone && gtk_widget_has_css_class(widget, "message-area")) {
      gtk_widget_set_visible(widget, FALSE);
      if (GtkWidget* rule = gtk_widget_get_next_sibling(widget); rule && GTK_IS_SEPARATOR(rule))
        gtk_widget_set_visible(rule, FALSE);
    }
  });
  g_object_ref_sink(dialog);
  dialogs_[&alert] = {GTK_WINDOW(dialog), alert.shared_from_this()};
  g_signal_connect(dialog, "response", G_CALLBACK(OnDialogResponse), this);
  // The dialog stays until an action is chosen; then the dismissal takes
  // it away. (After the dialog's own handler, which answers the close
  // response.)
  g_signal_connect_after(dialog, "close-request",
                         G_CALLBACK(+[](GtkWindow* window, gpointer data) -> gboolean {
                           auto* self = static_cast<GtkBackEnd*>(data);
                           for (const auto& [controller, d] : self->dialogs_)
                             if (d.window == window) return !d.answered;
                           return FALSE;
                         }),
                         this);
  if (!first_entry && chosen) {
    // The default's button has the focus once the dialog is shown (it
    // would give it to its last button, whatever that is), in the layout
    // drawn.
    g_object_set_data_full(G_OBJECT(dialog), "folivo-focused-response", g_strdup(actions[*chosen].title.c_str()),
                           g_free);
    g_signal_connect_after(dialog, "map", G_CALLBACK(+[](GtkWidget* shown, gpointer) {
                             const char* title =
                                 static_cast<const char*>(g_object_get_data(G_OBJECT(shown), "folivo-focused-response"));
                             ForEachDescendant(shown, [&](GtkWidget* widget) {
                               GtkWidget* child = GTK_IS_BUTTON(widget) ? gtk_button_get_child(GTK_BUTTON(widget)) : nullptr;
                               if (title && child && GTK_IS_LABEL(child) && gtk_widget_is_drawable(widget) &&
                                   std::strcmp(gtk_label_get_text(GTK_LABEL(child)), title) == 0)
                                 gtk_widget_grab_focus(widget);
                             });
                           }),
                           nullptr);
  }
  gtk_window_present(GTK_WINDOW(dialog));
  if (first_entry) gtk_widget_grab_focus(first_entry);
}

void GtkBackEnd::OnDialogEntryChanged(GtkEditable* entry, gpointer data) {
  auto* self = static_cast<GtkBackEnd*>(data);
  auto* dialog = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(entry), "folivo-dialog"));
  dispatch::RunReportingErrors("alert dialog", [&] {
    for (const auto& [key, shown] : self->dialogs_) {
      if (GTK_WIDGET(shown.window) != dialog) continue;
      auto alert = std::dynamic_pointer_cast<AlertController>(shown.controller.lock());
      if (!alert) return;
      for (std::size_t i = 0; i < alert->actions().size(); ++i)
        adw_message_dialog_set_response_enabled(ADW_MESSAGE_DIALOG(dialog), std::to_string(i).c_str(),
                                                alert->actions()[i].enabled);
      return;
    }
  });
}

void GtkBackEnd::OnDialogResponse(GtkWidget* dialog, const char* response, gpointer data) {
  auto* self = static_cast<GtkBackEnd*>(data);
  dispatch::RunReportingErrors("alert dialog", [&] {
    for (auto& [key, d] : self->dialogs_) {
      if (d.window != GTK_WINDOW(dialog)) continue;
      auto alert = std::dynamic_pointer_cast<AlertController>(d.controller.lock());
      if (!alert || !response) return;
      char* end = nullptr;
      const unsigned long index = std::strtoul(response, &end, 10);
      if (end == response || *end || index >= alert->actions().size()) return;
      d.answered = alert->TriggerAction(alert->actions()[index].title);
      return;
    }
  });
}

void GtkBackEnd::CloseDialog(const ViewController* controller) {
  auto it = dialogs_.find(controller);
  if (it == dialogs_.end()) return;
  GtkWindow* window = it->second.window;
  dialogs_.erase(it);
  g_signal_handlers_disconnect_by_data(window, this);
  // Focus is taken from its entries first: a password entry that still
  // has it when the dialog is finalized hears of losing it too late.
  gtk_window_set_focus(window, nullptr);
  gtk_window_destroy(window);
  g_object_unref(window);
}

bool GtkBackEnd::EventPoint(GdkEvent* event, GtkWidget* widget, Point* local,
                            Point* in_window) const {
  GtkNative* native = gtk_widget_get_native(widget);
  auto view = ViewOfWidget(widget);
  if (!native || !view) return false;
  double x = 0, y = 0;
  // Wheel events carry no position: the pointer's is asked for.
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!gdk_event_get_position(event, &x, &y) &&
      !(pointer &&
        gdk_surface_get_device_position(gtk_native_get_surface(native), pointer, &x, &y, nullptr)))
    return false;
  double nx = 0, ny = 0;
  gtk_native_get_surface_transform(native, &nx, &ny);
  double wx = 0, wy = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(native), widget, x - nx, y - ny, &wx, &wy))
    return false;
  *local = {wx, wy};
  // The widget's space begins at its view's bounds origin.
  *in_window =
      view->ConvertPointTo(Point(wx + view->bounds().x(), wy + view->bounds().y()), nullptr);
  return true;
}

ScrollView* GtkBackEnd::ScrollViewAt(Point point) const {
  for (View* v = window_->HitTest(point); v; v = v->superview())
    if (auto* scroll = dynamic_cast<ScrollView*>(v)) return scroll;
  return nullptr;
}

ScrollView* GtkBackEnd::IndicatorScrollViewAt(Point point, Point* visible) const {
  // The innermost scroll view whose indicators' band holds the point (a
  // page's own view in single-page mode may have nothing to scroll).
  for (View* v = window_->HitTest(point); v; v = v->superview())
    if (auto* scroll = dynamic_cast<ScrollView*>(v)) {
      const Point at = scroll->ConvertPointFrom(point, nullptr) - scroll->content_offset();
      if (scroll->OnIndicatorBand(at)) {
        *visible = at;
        return scroll;
      }
    }
  return nullptr;
}

void GtkBackEnd::HoverIndicators(std::optional<Point> point) {
  Point visible;
  ScrollView* now = point ? IndicatorScrollViewAt(*point, &visible) : nullptr;
  auto before = std::static_pointer_cast<ScrollView>(hovered_scroll_.lock());
  if (before && before.get() != now) before->PointerMoved(std::nullopt);
  hovered_scroll_ = now ? now->weak_from_this() : std::weak_ptr<View>();
  if (now) now->PointerMoved(visible);
}

void GtkBackEnd::ZoomAt(Point point, double factor) {
  if (ScrollView* scroll = ScrollViewAt(point))
    scroll->ZoomAbout(scroll->ConvertPointFrom(point, nullptr), factor);
}

// A press of a tablet's pen is a pen's touch (2); the mouse's, a finger's.
static int PointerTouchType(GdkEvent* event) {
  GdkDevice* device = gdk_event_get_device(event);
  return device && gdk_device_get_source(device) == GDK_SOURCE_PEN ? 2 : 0;
}

// GDK folds the motions of one frame into the last; the ones before it,
// which a drawing needs (a quick stroke would lose its curves), come as
// the event's history, in the surface's coordinates and the server's
// milliseconds.
void GtkBackEnd::SendMotionHistory(GdkEvent* event, Point p) {
  guint count = 0;
  GdkTimeCoord* history = gdk_event_get_history(event, &count);
  double ex = 0, ey = 0;
  if (history && gdk_event_get_position(event, &ex, &ey)) {
    const double now = EventTime(event);
    const guint32 ms = gdk_event_get_time(event);
    for (guint i = 0; i < count; ++i) {
      const GdkTimeCoord& c = history[i];
      if (!(c.flags & GDK_AXIS_FLAG_X) || !(c.flags & GDK_AXIS_FLAG_Y)) continue;
      const double age = ms == GDK_CURRENT_TIME || c.time > ms ? 0 : (ms - c.time) / 1000.0;
      window_->HandleTouch(1, TouchPhase::kMoved, {p.x + c.axes[GDK_AXIS_X] - ex, p.y + c.axes[GDK_AXIS_Y] - ey},
                           now - age);
    }
  }
  g_free(history);
}

double GtkBackEnd::EventTime(GdkEvent* event) {
  const double now = Now();
  const guint32 ms = gdk_event_get_time(event);
  if (ms == GDK_CURRENT_TIME) return now;
  // The smallest lag seen maps the server's clock onto the loop's: events
  // handled late in a batch keep the times they happened at, so that a
  // fling's velocity is the hand's.
  const double at = ms / 1000.0;
  lag_ = std::min(lag_, now - at);
  last_time_ = std::clamp(at + lag_, last_time_, now);
  return last_time_;
}

gboolean GtkBackEnd::OnEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  auto* self = static_cast<GtkBackEnd*>(data);
  bool taken = false;
  // Nothing thrown crosses into GTK.
  dispatch::RunReportingErrors("window input",
                               [&] { taken = self->HandleEvent(event, self->root_); });
  return taken;
}

gboolean GtkBackEnd::OnSurfaceEvent(GtkEventControllerLegacy* controller, GdkEvent* event,
                                    gpointer data) {
  auto* self = static_cast<GtkBackEnd*>(data);
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  bool taken = false;
  dispatch::RunReportingErrors("window input", [&] { taken = self->HandleEvent(event, widget); });
  return taken;
}

gboolean GtkBackEnd::OnModalWindowKey(GtkEventControllerKey* controller, guint, guint, GdkModifierType,
                                      gpointer data) {
  auto* self = static_cast<GtkBackEnd*>(data);
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  bool taken = false;
  if (event) dispatch::RunReportingErrors("window input", [&] { taken = self->HandleKey(event); });
  return taken;
}

bool GtkBackEnd::InDockedInputViews(Point in_window) const {
  for (const View* docked : {window_->docked_input_accessory_view(), window_->docked_input_view()})
    if (docked && !docked->hidden() && window_->ConvertRectFrom(docked->bounds(), docked).Contains(in_window))
      return true;
  return false;
}

bool GtkBackEnd::HandleEvent(GdkEvent* event, GtkWidget* widget) {
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_KEY_PRESS) return HandleKey(event);
  if (type == GDK_KEY_RELEASE) {
    // Some input methods follow releases too.
    SyncInputMethod();
    return input_method_view_ && gtk_im_context_filter_keypress(input_method_, event);
  }
  // A popover is a widget of the window attached to its source, so GTK
  // passes what GTK's pick did not give its content (a press while the
  // popover is first laid out) up to the window's root, in the popover
  // surface's coordinates. Such an event is its content's, which maps them;
  // taken by the root it would land wherever those coordinates fall in the
  // window (a popover's row read as a tap beside the popover, closing it).
  if (GdkSurface* at = gdk_event_get_surface(event); at && widget == root_) {
    GtkNative* native = gtk_widget_get_native(widget);
    if (native && gtk_native_get_surface(native) != at) {
      for (const auto& [controller, shown] : surfaces_) {
        GtkNative* own = shown.content ? gtk_widget_get_native(shown.content) : nullptr;
        if (own && gtk_native_get_surface(own) == at) return HandleEvent(event, shown.content);
      }
      return false;
    }
  }
  Point local, p;
  const bool located = EventPoint(event, widget, &local, &p);
  switch (type) {
    case GDK_BUTTON_PRESS:
      // A right click asks the view under it for its menu.
      if (gdk_button_event_get_button(event) == GDK_BUTTON_SECONDARY && located && !pointer_down_ &&
          !InStockWidget(widget, local)) {
        gtk_widget_grab_focus(widget);
        return window_->HandleContextClick(p);
      }
      if (gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY || !located || pointer_down_ ||
          InStockWidget(widget, local))
        return false;
      {
        // Lists select with Shift and Ctrl as desktop lists do.
        const GdkModifierType held = gdk_event_get_modifier_state(event);
        unsigned keys = Window::kPointerModifierNone;
        if (held & GDK_SHIFT_MASK) keys |= Window::kPointerModifierShift;
        if (held & GDK_CONTROL_MASK) keys |= Window::kPointerModifierControl;
        window_->set_pointer_modifiers(keys);
      }
      // The bars and the panel docked for the first responder's editing
      // (the forms bar's Next, a picker's rows) serve that editing: a press
      // there leaves the focus where it is, as a tap on them leaves the
      // first responder.
      if (!InDockedInputViews(p)) gtk_widget_grab_focus(widget);
      pointer_down_ = true;
      pointer_ = p;
      // On a scroll indicator's band: the indicator is dragged, no touch.
      if (widget == root_) {
        Point visible;
        if (ScrollView* scroll = IndicatorScrollViewAt(p, &visible); scroll && scroll->IndicatorDragBegan(visible)) {
          indicator_drag_ = scroll->weak_from_this();
          return true;
        }
      }
      window_->HandleTouch(1, TouchPhase::kBegan, p, EventTime(event), PointerTouchType(event));
      return true;
    case GDK_MOTION_NOTIFY:
      if (located) pointer_ = p;
      if (auto dragged = std::static_pointer_cast<ScrollView>(indicator_drag_.lock())) {
        if (located) dragged->IndicatorDragMoved(dragged->ConvertPointFrom(p, nullptr) - dragged->content_offset());
        return true;
      }
      if (!pointer_down_ && widget == root_) HoverIndicators(located ? std::optional<Point>(p) : std::nullopt);
      if (!pointer_down_ || !located) return false;
      SendMotionHistory(event, p);
      window_->HandleTouch(1, TouchPhase::kMoved, p, EventTime(event));
      return true;
    case GDK_LEAVE_NOTIFY:
      if (widget == root_ && !pointer_down_) HoverIndicators(std::nullopt);
      return false;
    case GDK_BUTTON_RELEASE:
      if (gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY || !pointer_down_) return false;
      pointer_down_ = false;
      if (auto dragged = std::static_pointer_cast<ScrollView>(indicator_drag_.lock())) {
        indicator_drag_.reset();
        dragged->IndicatorDragEnded();
        return true;
      }
      window_->HandleTouch(1, TouchPhase::kEnded, located ? p : pointer_, EventTime(event));
      return true;
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL: {
      if (type == GDK_TOUCH_BEGIN && (!located || InStockWidget(widget, local))) return false;
      if (type == GDK_TOUCH_BEGIN) window_->set_pointer_modifiers(Window::kPointerModifierNone);
      const TouchPhase phase = type == GDK_TOUCH_BEGIN    ? TouchPhase::kBegan
                               : type == GDK_TOUCH_UPDATE ? TouchPhase::kMoved
                               : type == GDK_TOUCH_END    ? TouchPhase::kEnded
                                                          : TouchPhase::kCancelled;
      return HandleTouch(gdk_event_get_event_sequence(event), phase, p, EventTime(event));
    }
    case GDK_SCROLL: {
      if (!located) return false;
      pointer_ = p;
      double dx = 0, dy = 0;
      bool notches = true;
      switch (gdk_scroll_event_get_direction(event)) {
        case GDK_SCROLL_UP:
          dy = -1;
          break;
        case GDK_SCROLL_DOWN:
          dy = 1;
          break;
        case GDK_SCROLL_LEFT:
          dx = -1;
          break;
        case GDK_SCROLL_RIGHT:
          dx = 1;
          break;
        case GDK_SCROLL_SMOOTH:
          gdk_scroll_event_get_deltas(event, &dx, &dy);
          notches = gdk_scroll_event_get_unit(event) == GDK_SCROLL_UNIT_WHEEL;
          break;
      }
      if (gdk_event_get_modifier_state(event) & GDK_CONTROL_MASK) {
        const double turns = notches ? dy : dy / kWheelStep;
        if (turns != 0) ZoomAt(p, std::pow(kWheelZoom, -turns));
        return true;
      }
      const double step = notches ? kWheelStep : 1;
      return window_->HandleScroll(p, dx * step, dy * step);
    }
    case GDK_TOUCHPAD_PINCH:
      if (!located) return false;
      HandlePinch(gdk_touchpad_event_get_gesture_phase(event),
                  gdk_touchpad_event_get_pinch_scale(event), p);
      return true;
    default:
      return false;
  }
}

bool GtkBackEnd::HandleTouch(const void* sequence, TouchPhase phase, Point point, double time) {
  if (phase == TouchPhase::kBegan) touches_[sequence] = next_touch_++;
  auto it = touches_.find(sequence);
  if (it == touches_.end()) return false;
  const int id = it->second;
  if (phase == TouchPhase::kEnded || phase == TouchPhase::kCancelled) touches_.erase(it);
  window_->HandleTouch(id, phase, point, time);
  return true;
}

void GtkBackEnd::HandlePinch(GdkTouchpadGesturePhase phase, double scale, Point point) {
  // GTK reports the scale since the pinch began; the zoom goes by steps.
  switch (phase) {
    case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN:
      pinch_scale_ = 1;
      break;
    case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE:
      if (scale > 0 && pinch_scale_ > 0) ZoomAt(point, scale / pinch_scale_);
      pinch_scale_ = scale;
      break;
    default:
      break;
  }
}

bool GtkBackEnd::MoveAmongAccessibleElements(guint keyval, GdkModifierType modifiers) {
  const bool tab = keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab;
  const bool arrow = keyval == GDK_KEY_Up || keyval == GDK_KEY_Down || keyval == GDK_KEY_Left ||
                     keyval == GDK_KEY_Right;
  if ((!tab && !arrow) || (modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK))) return false;
  const bool forward = tab ? keyval == GDK_KEY_Tab && !(modifiers & GDK_SHIFT_MASK)
                           : keyval == GDK_KEY_Down || keyval == GDK_KEY_Right;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(gtk_window_));
  if (IsAccessibleElementWidget(focus)) {
    // On from element to element in reading order; past either end the
    // window has the keys again.
    GtkWidget* next = NextAccessibleElementWidget(root_, focus, forward);
    gtk_widget_grab_focus(next ? next : root_);
    return true;
  }
  // Tab enters the elements (which exist only while a screen reader
  // runs; without any, keys go as they always go).
  if (!tab || focus != root_) return false;
  GtkWidget* first = NextAccessibleElementWidget(root_, nullptr, forward);
  if (!first) return false;
  gtk_widget_grab_focus(first);
  return true;
}

bool GtkBackEnd::HandleKey(GdkEvent* event) {
  const guint keyval = gdk_key_event_get_keyval(event);
  const GdkModifierType modifiers = gdk_event_get_modifier_state(event);
  if (MoveAmongAccessibleElements(keyval, modifiers)) return true;
  SyncInputMethod();
  if (input_method_view_ && gtk_im_context_filter_keypress(input_method_, event)) return true;
  const bool control = modifiers & GDK_CONTROL_MASK;
  const gunichar c = gdk_keyval_to_unicode(keyval);
  std::string text;
  if (c >= 0x20 && c != 0x7f) {
    char utf8[8] = {};
    text.assign(utf8, g_unichar_to_utf8(c, utf8));
  }
  // The clipboard's keys go to a view laying out its own text first.
  if (control && !(modifiers & GDK_ALT_MASK) && input_method_view_ && text.size() == 1 &&
      (text == "c" || text == "x" || text == "v" || text == "C" || text == "X" || text == "V") &&
      window_->HandleKey(std::string("Ctrl+") + static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])))))
    return true;
  if (control || (modifiers & GDK_ALT_MASK)) {
    // Alt without Ctrl is told apart ("Alt+Left"): it names commands of
    // its own, as back.
    const std::string key = text.empty() ? KeyName(keyval) : text;
    if (on_unhandled_key) on_unhandled_key(!control ? "Alt+" + key : key, control);
    return true;
  }
  if (!text.empty()) {
    if (window_->HandleText(text) || window_->HandleKey(text)) return true;
    if (on_unhandled_key) on_unhandled_key(text, false);
    return true;
  }
  std::string name = KeyName(keyval);
  // Shift turns Return, Tab and the function keys into keys of their own
  // ("Shift+Return", "Shift+F3": a find bar's backward search; "Shift+Tab"
  // back to the previous form field).
  if ((modifiers & GDK_SHIFT_MASK) &&
      (name == "Return" || name == "Tab" || name == "Up" || name == "Down" ||
       (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1])))))
    name = "Shift+" + name;
  if (name.empty() || window_->HandleKey(name)) return true;
  if (ScrollView* scroll = ScrollViewAt(pointer_); scroll && scroll->KeyPressed(name)) return true;
  if (on_unhandled_key) on_unhandled_key(name, false);
  return true;
}

// ---- The edit menu

void GtkBackEnd::DidShowMenu(MenuController& menu) {
  dispatch::RunReportingErrors("edit menu", [&] {
    CloseMenu();
    View* target = menu.target_view();
    if (!target || target->window() != window_.get() || !menu.menu_view()) return;
    // The toolkit's drawing stays for hit tests and placement; GTK shows it.
    menu.menu_view()->set_hidden(true);
    const Rect r = menu.target_rect_in_window();
    const GdkRectangle at = {static_cast<int>(std::lround(r.x())), static_cast<int>(std::lround(r.y())),
                             std::max(1, static_cast<int>(std::lround(r.width()))),
                             std::max(1, static_cast<int>(std::lround(r.height())))};
    GtkWidget* popover = gtk_popover_new();
    g_object_ref_sink(popover);
    gtk_widget_add_css_class(popover, "folivo-menu");
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), TRUE);
    SolidWithoutCompositor(popover, root_);
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
    gtk_popover_set_position(GTK_POPOVER(popover),
                             menu.shown_arrow() == MenuController::Arrow::kDown ? GTK_POS_TOP : GTK_POS_BOTTOM);
    gtk_popover_set_autohide(GTK_POPOVER(popover), FALSE);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(row, "linked");
    for (std::size_t i = 0; i < menu.offered_items().size(); ++i) {
      GtkWidget* button = gtk_button_new_with_label(menu.offered_items()[i].title.c_str());
      gtk_widget_add_css_class(button, "flat");
      g_object_set_data(G_OBJECT(button), "folivo-menu-index", GSIZE_TO_POINTER(i));
      // Chosen on the main loop: the popover goes with the menu, not inside
      // its own button's signal.
      g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer) {
                         const std::size_t index =
                             GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(b), "folivo-menu-index"));
                         dispatch::MainLoop::Main().Post([index] { MenuController::Shared().ChooseItem(index); },
                                                         "edit menu item");
                       }),
                       nullptr);
      gtk_box_append(GTK_BOX(row), button);
    }
    gtk_popover_set_child(GTK_POPOVER(popover), row);
    gtk_widget_set_parent(popover, root_);
    menu_popover_ = popover;
    gtk_popover_popup(GTK_POPOVER(popover));
  });
}

void GtkBackEnd::DidHideMenu(MenuController&) { CloseMenu(); }

void GtkBackEnd::CloseMenu() {
  if (!menu_popover_) return;
  GtkWidget* popover = menu_popover_;
  menu_popover_ = nullptr;
  gtk_popover_popdown(GTK_POPOVER(popover));
  if (gtk_widget_get_parent(popover)) gtk_widget_unparent(popover);
  g_object_unref(popover);
}

bool GtkBackEnd::SendNotification(const SystemNotification& notification) {
  GApplication* application = application_ ? G_APPLICATION(application_) : nullptr;
  // The notification services are reached over the session bus, as the
  // application registered on it.
  if (!application || !g_application_get_is_registered(application) || g_application_get_is_remote(application) ||
      !g_application_get_dbus_connection(application))
    return false;
  if (!g_action_map_lookup_action(G_ACTION_MAP(application), kNotificationClickedAction)) {
    GSimpleAction* action = g_simple_action_new(kNotificationClickedAction, G_VARIANT_TYPE_STRING);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer) {
                       const std::string id = g_variant_get_string(parameter, nullptr);
                       dispatch::RunReportingErrors("notification click",
                                                    [&] { Application::Shared().NotificationClicked(id); });
                     }),
                     nullptr);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    g_object_unref(action);
  }
  GNotification* shown = g_notification_new(notification.title.c_str());
  g_notification_set_body(shown, notification.body.c_str());
  g_notification_set_default_action_and_target_value(
      shown, (std::string("app.") + kNotificationClickedAction).c_str(), g_variant_new_string(notification.id.c_str()));
  g_application_send_notification(application, notification.id.c_str(), shown);
  g_object_unref(shown);
  return true;
}

void GtkBackEnd::Announce(const std::string& text) {
  g_log("folivo", G_LOG_LEVEL_DEBUG, "announcement (not spoken: GTK 4.8 cannot announce): %s", text.c_str());
}

}  // namespace platform::ui::gtk
