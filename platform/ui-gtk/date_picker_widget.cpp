/*
 * Builds the GTK widgets for a DatePicker and keeps the two in step in both directions. A
 * PickerBinding stored on the outer box ties them together, and the signal handlers receive it as
 * their data. User changes run through Choose, which works out the shown instant and hands it to
 * the picker; changes made in code arrive through SyncDatePicker, which raises the syncing flag so
 * that the signals it causes are not taken for choices.
 */
#include "platform/ui-gtk/date_picker_widget.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/dispatch/executor.h"

namespace platform::ui::gtk {
namespace {

// Names two separate data slots: the binding on a picker's box, and the style provider on a
// display.
constexpr char kPickerBindingKey[] = "folivo-date-picker";

// Owned by the box it is attached to and deleted with that data. It holds the picker weakly, so
// widgets that outlive their picker do nothing instead of keeping it alive.
struct PickerBinding {
  std::weak_ptr<DatePicker> picker;
  // The mode the widgets were built for; IsDatePickerFor compares it with the picker's present
  // mode.
  DatePicker::Mode mode = DatePicker::Mode::kDateAndTime;
  // Null when the mode shows no date; likewise hour and minute are null when it shows no time.
  GtkWidget* calendar = nullptr;
  GtkWidget* hour = nullptr;
  GtkWidget* minute = nullptr;
  // Set while the widgets are brought in line with the picker: those
  // changes are the picker's own.
  bool syncing = false;
};

// Null also for a widget that carries no binding, so callers can pass one that is not a date
// picker.
PickerBinding* PickerBindingOf(GtkWidget* widget) {
  return widget ? static_cast<PickerBinding*>(g_object_get_data(G_OBJECT(widget), kPickerBindingKey)) : nullptr;
}

// The picker's instant in the user's time zone (null past GLib's range).
GDateTime* LocalTime(double seconds) {
  // The check comes before the cast, which would be undefined for NaN or a value too large for 64
  // bits.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 2.5e11) return nullptr;
  // Rounds down, not toward zero: -0.5 becomes -1, and ShownInstant adds the remaining 0.5 back.
  return g_date_time_new_from_unix_local(static_cast<gint64>(std::floor(seconds)));
}

// The instant the widgets show: the calendar's day and the spin buttons'
// hour and minute, the rest (what the mode does not show, the seconds)
// the picker's own.
double ShownInstant(const PickerBinding& binding, double current) {
  // Starts from the picker's own local date and time, then overwrites the parts that have a
  // widget. If either conversion fails, current comes back unchanged.
  GDateTime* now = LocalTime(current);
  if (!now) return current;
  int year = g_date_time_get_year(now), month = g_date_time_get_month(now), day = g_date_time_get_day_of_month(now);
  int hour = g_date_time_get_hour(now), minute = g_date_time_get_minute(now);
  const int second = g_date_time_get_second(now);
  g_date_time_unref(now);
  if (binding.calendar) {
    GDateTime* picked = gtk_calendar_get_date(GTK_CALENDAR(binding.calendar));
    year = g_date_time_get_year(picked);
    month = g_date_time_get_month(picked);
    day = g_date_time_get_day_of_month(picked);
    g_date_time_unref(picked);
  }
  if (binding.hour) hour = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(binding.hour));
  if (binding.minute) minute = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(binding.minute));
  GDateTime* shown = g_date_time_new_local(year, month, day, hour, minute, second);
  if (!shown) return current;
  // Restores the fraction of a second that GDateTime was not given. In a UTC zone, current 1000.25
  // is 00:16:40; with the hour turned to 1 the result is 4600.25.
  const double instant = static_cast<double>(g_date_time_to_unix(shown)) + (current - std::floor(current));
  g_date_time_unref(shown);
  return instant;
}

// The common end of the calendar, spin button and click handlers. The locked pointer keeps the
// picker alive through UserSelectDate, even if that call drops other references to it.
void Choose(PickerBinding* binding) {
  auto picker = binding->picker.lock();
  if (binding->syncing || !picker) return;
  dispatch::RunReportingErrors("date picker",
                               [&] { picker->UserSelectDate(ShownInstant(*binding, picker->date())); });
}

// A spin button from 0 to last that wraps round, so a minute goes from 59 to 0; the hour is not
// carried along. The binding is passed as a raw pointer and must stay valid while the signal can
// fire.
GtkWidget* NewSpin(PickerBinding* binding, int last) {
  GtkWidget* spin = gtk_spin_button_new_with_range(0, last, 1);
  gtk_spin_button_set_wrap(GTK_SPIN_BUTTON(spin), TRUE);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(spin), GTK_ORIENTATION_VERTICAL);
  // Two digits, as clocks show them.
  g_signal_connect(spin, "output", G_CALLBACK(+[](GtkSpinButton* s, gpointer) -> gboolean {
                     char text[8];
                     std::snprintf(text, sizeof text, "%02d", gtk_spin_button_get_value_as_int(s));
                     // Writes the text just when it differs, so an unchanged value causes no
                     // further edit of the entry.
                     if (std::string(gtk_editable_get_text(GTK_EDITABLE(s))) != text)
                       gtk_editable_set_text(GTK_EDITABLE(s), text);
                     // TRUE tells GTK that the text is already set; otherwise its default
                     // formatting would replace "07" with "7".
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(spin, "value-changed", G_CALLBACK(+[](GtkSpinButton*, gpointer data) {
                     Choose(static_cast<PickerBinding*>(data));
                   }),
                   binding);
  return spin;
}

// A calendar of few points: the bottom panel the picker lives in is lower
// than GTK's calendar is by default (installed once a display).
void InstallCompactStyle(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  // The provider stored on the display also marks it as styled, so later pickers there return
  // here.
  if (!display || g_object_get_data(G_OBJECT(display), kPickerBindingKey)) return;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css,
                                  ".folivo-date-picker calendar { font-size: 12px; padding: 0; }"
                                  ".folivo-date-picker calendar > header { min-height: 0; padding: 0; }"
                                  ".folivo-date-picker calendar > header > button { min-height: 0; min-width: 0; "
                                  "padding: 0 4px; }"
                                  ".folivo-date-picker calendar > grid > label { min-height: 0; padding: 1px 4px; }"
                                  ".folivo-date-picker spinbutton { min-width: 0; }",
                                  -1);
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Hands the creation reference to the display, which drops it when its data is cleared.
  g_object_set_data_full(G_OBJECT(display), kPickerBindingKey, css, g_object_unref);
}

void SetLabel(GtkWidget* widget, const std::string& label) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

}  // namespace

// The binding is attached to the box before any child is made, because the children's handlers
// need its pointer. The first sync comes last, when the widgets it fills exist.
GtkWidget* NewDatePickerFor(const std::shared_ptr<DatePicker>& picker) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 18);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(box, "folivo-date-picker");
  InstallCompactStyle(box);
  auto* binding = new PickerBinding{picker, picker->mode()};
  g_object_set_data_full(G_OBJECT(box), kPickerBindingKey, binding,
                         [](gpointer data) { delete static_cast<PickerBinding*>(data); });
  if (picker->mode() != DatePicker::Mode::kTime) {
    binding->calendar = gtk_calendar_new();
    g_signal_connect(binding->calendar, "day-selected", G_CALLBACK(+[](GtkCalendar*, gpointer data) {
                       Choose(static_cast<PickerBinding*>(data));
                     }),
                     binding);
    gtk_box_append(GTK_BOX(box), binding->calendar);
  }
  if (picker->mode() != DatePicker::Mode::kDate) {
    GtkWidget* clock = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_valign(clock, GTK_ALIGN_CENTER);
    binding->hour = NewSpin(binding, 23);
    binding->minute = NewSpin(binding, 59);
    gtk_box_append(GTK_BOX(clock), binding->hour);
    gtk_box_append(GTK_BOX(clock), gtk_label_new(":"));
    gtk_box_append(GTK_BOX(clock), binding->minute);
    gtk_box_append(GTK_BOX(box), clock);
  }
  // A click writes what is shown, changed or not; seen before the widgets
  // take it, never taken from them.
  GtkGesture* click = gtk_gesture_click_new();
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
  g_signal_connect(click, "released", G_CALLBACK(+[](GtkGestureClick*, int, double, double, gpointer data) {
                     Choose(static_cast<PickerBinding*>(data));
                   }),
                   binding);
  gtk_widget_add_controller(box, GTK_EVENT_CONTROLLER(click));
  // Replaces the widgets' initial values with the picker's date, without reporting a choice.
  SyncDatePicker(box);
  return box;
}

// An expired picker locks to null, which never equals the address of a live one, so a new picker
// at a reused address does not match old widgets. A changed mode also gives false, since the
// widgets are fixed at creation.
bool IsDatePickerFor(GtkWidget* widget, const DatePicker& picker) {
  PickerBinding* binding = PickerBindingOf(widget);
  return binding && binding->picker.lock().get() == &picker && binding->mode == picker.mode();
}

void SyncDatePicker(GtkWidget* widget) {
  PickerBinding* binding = PickerBindingOf(widget);
  auto picker = binding ? binding->picker.lock() : nullptr;
  if (!picker) return;
  // The setters below emit their signals before they return, so the flag has to cover them all;
  // Choose returns early while it is set.
  binding->syncing = true;
  // A date that cannot be converted leaves the shown values as they are; sensitivity and labels
  // are still updated.
  if (GDateTime* shown = LocalTime(picker->date())) {
    if (binding->calendar) {
      GDateTime* selected = gtk_calendar_get_date(GTK_CALENDAR(binding->calendar));
      // Compares the day alone, so a change of time does not select the same day again.
      if (g_date_time_get_year(selected) != g_date_time_get_year(shown) ||
          g_date_time_get_day_of_year(selected) != g_date_time_get_day_of_year(shown))
        gtk_calendar_select_day(GTK_CALENDAR(binding->calendar), shown);
      g_date_time_unref(selected);
    }
    if (binding->hour && gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(binding->hour)) != g_date_time_get_hour(shown))
      gtk_spin_button_set_value(GTK_SPIN_BUTTON(binding->hour), g_date_time_get_hour(shown));
    if (binding->minute &&
        gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(binding->minute)) != g_date_time_get_minute(shown))
      gtk_spin_button_set_value(GTK_SPIN_BUTTON(binding->minute), g_date_time_get_minute(shown));
    g_date_time_unref(shown);
  }
  binding->syncing = false;
  gtk_widget_set_sensitive(widget, picker->enabled());
  const std::string label = picker->accessibility_label();
  if (binding->calendar) SetLabel(binding->calendar, label);
  // A picker labelled "Start" gives "Start, hour" and "Start, minute", so the two spin buttons can
  // be told apart by assistive tools.
  if (binding->hour) SetLabel(binding->hour, label.empty() ? "Hour" : label + ", hour");
  if (binding->minute) SetLabel(binding->minute, label.empty() ? "Minute" : label + ", minute");
}

}  // namespace platform::ui::gtk
