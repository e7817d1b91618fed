// The GTK back end: a toolkit window shown in an application window of
// GTK 4 and libadwaita. Its views are widgets of our own (view_widget.h),
// brought in line with the views on the widget's frame clock whenever the
// window asks to be drawn, and on every frame while a view animates; the
// toolkit's main loop runs on GLib's main context (the loop's GLib driver).
//
// Input: GTK only reports the pointer, touches, wheel turns, touchpad
// pinches and keys; the window's own gesture recognisers and scroll physics
// decide what they do. The left button is one finger; a wheel turn scrolls
// the view under the pointer, with Ctrl (or a touchpad pinch) it zooms the
// scroll view under the pointer about it; Page Up and Down, Home and End
// go to the scroll view under the pointer when the first responder leaves
// them; the pointer over a scroll view's edge shows its indicators, and a
// press there drags them (no touch). What a handler throws is caught at GTK's edge and reported as a
// task's failure is.
//
// The environment: the screen's size and scale from the display's monitor,
// memory warnings from GLib's memory monitor, the screen-reader flag from
// the accessibility bus's status (off when there is none), the idle timer
// through the application's inhibition, URLs through the desktop's default
// handler (never a shell).
//
// A view of our own that lays out its text (a TextInput, as a comb field)
// takes the desktop's input method while it is the first responder: GTK's
// input-method context sees its keys first, its unfinished text goes to
// the view as marked text and its commits as typed text, and its
// candidates are placed at the view's caret. Ctrl+C, Ctrl+X and Ctrl+V go
// to such a view before the window's own shortcuts.
//
// Stock widgets where the user gains by them: text fields are GTK entries
// (stock_widgets.h); alerts and action sheets message dialogs of
// libadwaita, their buttons the actions, their text fields entries.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/alert_controller.h"
#include "platform/ui/back_end.h"
#include "platform/ui/menu_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"

namespace platform::ui::gtk {

// Opens GTK and libadwaita on the display, with GTK's cairo renderer and
// no GL in GDK unless GSK_RENDERER or GDK_DEBUG says otherwise. False, with
// the reason, when no display can be opened: GTK would abort at its first
// window.
bool OpenDisplay(std::string* problem);

// What a window shows, then the app's name as the program gave it to the
// desktop (g_set_application_name): "Scan — Folivo". Every window of the
// app is titled so, an alert's by its heading; with no name given, what it
// shows alone.
std::string WindowTitle(const std::string& shown);

class GtkBackEnd final : public BackEnd {
 public:
  // Wheel notches to points, and each notch's zoom with Ctrl.
  static constexpr double kWheelStep = 48;
  static constexpr double kWheelZoom = 1.25;

  // A window of the application, content size points at the scale of the
  // display's monitor. GTK must be open (OpenDisplay).
  GtkBackEnd(GtkApplication* application, Size size, const std::string& title);
  ~GtkBackEnd() override;
  GtkBackEnd(const GtkBackEnd&) = delete;
  GtkBackEnd& operator=(const GtkBackEnd&) = delete;

  const std::shared_ptr<Window>& window() const { return window_; }
  GtkWindow* gtk_window() const { return gtk_window_; }
  // The widget of the window's view; its children are the subviews'.
  GtkWidget* root_widget() const { return root_; }
  void Present();
  // Brings the widgets in line with the views now; whether one animates.
  bool Sync();
  // Whether a frame is to bring the widgets in line (a change or an
  // animation since the last).
  bool frame_pending() const { return tick_ != 0; }
  // Keys nothing in the window took, and every key with Ctrl: name as the
  // toolkit names keys ("Escape", "w").
  std::function<void(const std::string& key, bool control)> on_unhandled_key;

  // ---- Input as GTK reports it, decoded. Also the tests' way in for what
  // an X server without touch devices cannot send: touches (sequence: the
  // touch's, as GTK names it) and touchpad pinches (scale: since the pinch
  // began). Touch events the window does not follow answer false.
  bool HandleTouch(const void* sequence, TouchPhase phase, Point point, double time);
  void HandlePinch(GdkTouchpadGesturePhase phase, double scale, Point point);

  // ---- BackEnd
  void SetNeedsDisplay(Window& window) override;
  // On the root widget's frame clock, as a change is drawn; a window not
  // mapped or minimised runs none, until it is shown again.
  void RequestDisplayFrame(Window& window) override;
  bool OpenUrl(const std::string& url) override;
  bool ComposeMail(const MailMessage& message, MailDone done) override;
  // The desktop's file chooser, modal for the window (document_chooser.h).
  bool PickDocument(const DocumentPickRequest& request,
                    std::function<void(const std::optional<std::string>& uri)> done) override;
  // The desktop's save chooser, modal for the window (document_chooser.h).
  bool PickSaveLocation(const DocumentSaveRequest& request,
                        std::function<void(const std::optional<std::string>& uri)> done) override;
  // The portal's chooser where it answers, else a chooser dialog
  // transient for the window.
  bool PresentOpenWith(const std::string& path,
                       std::function<void(const std::optional<std::string>&)> done) override;
  // GTK's print dialog, modal for the window (print_dialog.h).
  bool RunPrintOperation(PrintOperation& operation) override;
  // Alerts and action sheets are shown as message dialogs, modal and
  // transient for the window; the toolkit's own drawing of them is hidden.
  // Other controllers presented as popovers are shown in a GtkPopover
  // pointing at their source (the toolkit's popover placement and its
  // backdrop still decide what a touch outside does); the rest in modal
  // windows transient for the window, centred on it. The views stay where the toolkit put
  // them (hit tests, placement); only their widgets move.
  void DidChangeTitle(Window& window) override;
  void DidResize(Window& window) override;
  void DidPresent(ViewController& controller) override;
  void DidDismiss(ViewController& controller) override;
  // The dialog, popover or modal window showing a presented controller;
  // null when none does.
  GtkWindow* DialogOf(const ViewController& controller) const;
  GtkPopover* PopoverOf(const ViewController& controller) const;
  GtkWindow* ModalWindowOf(const ViewController& controller) const;
  // The edit menu is a GtkPopover of buttons pointing at its target (the
  // toolkit's drawing of it hidden); a click chooses the item on the main
  // loop. Null while no menu is up.
  void DidShowMenu(MenuController& menu) override;
  void DidHideMenu(MenuController& menu) override;
  GtkPopover* menu_popover() const { return menu_popover_ ? GTK_POPOVER(menu_popover_) : nullptr; }
  // The input-method context of views that lay out their own text (a
  // GtkIMMulticontext: the desktop's method).
  GtkIMContext* input_method() const { return input_method_; }
  // GTK 4.8 has no announcements for screen readers: the text is logged
  // (G_MESSAGES_DEBUG=folivo shows it).
  void Announce(const std::string& text) override;
  // Through the application's GNotification (the desktop's notification
  // service or its portal); a click activates the application's
  // kNotificationClickedAction with the notification's id.
  bool SendNotification(const SystemNotification& notification) override;
  static constexpr char kNotificationClickedAction[] = "folivo-notification-clicked";

 private:
  static gboolean OnEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer self);
  static gboolean OnSurfaceEvent(GtkEventControllerLegacy* controller, GdkEvent* event,
                                 gpointer self);
  // A key a modal window is given for the window under it (GTK sends it
  // there while the modal one is up).
  static gboolean OnModalWindowKey(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                   GdkModifierType state, gpointer self);
  static gboolean OnTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  // The window is mapped and not minimised: its display frames run.
  bool Shown() const;
  // Shown again: the display frames that waited are asked for.
  static void OnShownChange(gpointer self);
  // An event on widget (the root's, or a popover's content's).
  bool HandleEvent(GdkEvent* event, GtkWidget* widget);
  // Whether a point of the window lies on a view docked for the first
  // responder's editing (its input accessory view or input view).
  bool InDockedInputViews(Point in_window) const;
  bool HandleKey(GdkEvent* event);
  // The input method follows the first responder: focused on a TextInput,
  // its composition dropped when the responder changes, its candidates at
  // the caret.
  void SyncInputMethod();
  // GTK's focus follows the window's keyboard focus: on the focused view's
  // widget, else (once the focus is gone) back on the root or the
  // surface's content holding it; a stock widget's (an entry's) is left
  // to it.
  void SyncKeyboardFocus();
  static void OnInputMethodCommit(GtkIMContext* context, const char* text, gpointer self);
  static void OnInputMethodPreedit(GtkIMContext* context, gpointer self);
  // Tab, Shift+Tab and the arrows among the widgets of accessibility
  // elements; true when the key was taken.
  bool MoveAmongAccessibleElements(guint keyval, GdkModifierType modifiers);
  // Where the event lies in widget (local) and in the window.
  bool EventPoint(GdkEvent* event, GtkWidget* widget, Point* local, Point* in_window) const;
  // The event's time on the main loop's clock.
  double EventTime(GdkEvent* event);
  void SendMotionHistory(GdkEvent* event, Point p);
  ScrollView* ScrollViewAt(Point point) const;
  // The scroll view whose indicator band holds the point (window
  // coordinates), and the point in its visible area; null when none.
  ScrollView* IndicatorScrollViewAt(Point point, Point* visible) const;
  // The pointer over the window (or gone): the indicators under it widen.
  void HoverIndicators(std::optional<Point> point);
  void ZoomAt(Point point, double factor);
  void WatchEnvironment();
  void ShowAlert(AlertController& alert);
  // The widget of a presented controller's views, shown in a surface of
  // its own.
  GtkWidget* NewSurfaceContent(ViewController& controller);
  void ShowPopover(ViewController& controller);
  void ShowModalWindow(ViewController& controller);
  void CloseSurface(const ViewController* controller);
  void UpdateShownElsewhere();
  // The widget that shows view where the user sees it: in a surface of its
  // own, else in the window.
  GtkWidget* ShownWidgetOf(const View* view) const;

  struct Dialog {
    GtkWindow* window = nullptr;
    std::weak_ptr<ViewController> controller;
    // An action was chosen: the dialog may close.
    bool answered = false;
  };
  // The responses follow the alert's enabled actions as its fields are typed in.
  static void OnDialogEntryChanged(GtkEditable* entry, gpointer data);
  static void OnDialogResponse(GtkWidget* dialog, const char* response, gpointer self);
  void CloseDialog(const ViewController* controller);

  std::shared_ptr<Window> window_;
  GtkApplication* application_;
  GtkWindow* gtk_window_ = nullptr;
  GtkWidget* root_ = nullptr;
  GtkEventController* legacy_ = nullptr;
  guint tick_ = 0;
  bool dirty_ = false;
  bool destroyed_ = false;
  bool pointer_down_ = false;
  Point pointer_;
  std::map<const void*, int> touches_;
  // The scroll view whose indicator is dragged, and the one hovered.
  std::weak_ptr<View> indicator_drag_;
  std::weak_ptr<View> hovered_scroll_;
  int next_touch_ = 10;
  double pinch_scale_ = 1;
  double lag_ = std::numeric_limits<double>::infinity();
  double last_time_ = 0;
  GMemoryMonitor* memory_monitor_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  GDBusProxy* a11y_status_ = nullptr;
  guint inhibit_cookie_ = 0;
  // The application shut down: its session holds are gone and no new one is asked.
  bool application_down_ = false;
  std::map<const ViewController*, Dialog> dialogs_;
  // Popovers and modal windows, and the widgets of their contents.
  struct Surface {
    GtkWidget* surface = nullptr;
    GtkWidget* content = nullptr;
  };
  std::map<const ViewController*, Surface> surfaces_;
  GtkWidget* menu_popover_ = nullptr;
  void CloseMenu();
  GtkIMContext* input_method_ = nullptr;
  // The view the input method is focused on (only compared, never used).
  const View* input_method_view_ = nullptr;
  GdkRectangle input_caret_{-1, -1, 0, 0};
};

}  // namespace platform::ui::gtk
