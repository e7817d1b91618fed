// A toolkit DatePicker is a GtkCalendar for its date and spin buttons for
// the hour and the minute of its time (one, the other or both, as its mode
// asks), centred in its bounds, showing its instant in the user's time
// zone. A day picked or a spin button turned is the user's choice
// (UserSelectDate); so is a click anywhere on them, which writes the date
// shown even when it does not change, as a tap on the picker does. What
// the picker changes in code (its date, its mode, enabled) is brought to
// the widgets by SyncDatePicker, never sent back as a choice.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "platform/ui/date_picker.h"

namespace platform::ui::gtk {

// A new date picker widget bound to picker (a floating reference).
GtkWidget* NewDatePickerFor(const std::shared_ptr<DatePicker>& picker);
// Whether widget is one of NewDatePickerFor's for picker, still of its
// mode.
bool IsDatePickerFor(GtkWidget* widget, const DatePicker& picker);
// Brings the widgets in line with their picker.
void SyncDatePicker(GtkWidget* widget);

}  // namespace platform::ui::gtk
