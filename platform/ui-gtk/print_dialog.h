// Printing on the desktop: a toolkit print operation run through
// GtkPrintOperation, its pages drawn by the document API and painted into
// GTK's cairo context, each fitted to the paper the user chose. An export
// writes the chosen pages to a PDF file, each on paper of its own size.
#pragma once

typedef struct _GtkWindow GtkWindow;

namespace platform::ui {
class PrintOperation;
}

namespace platform::ui::gtk {

// The dialog transient for parent (or the export); false when GTK refused
// to start. The operation's finish comes once, on the main loop.
bool RunPrintDialog(GtkWindow* parent, PrintOperation& operation);

// The resolution pages are drawn at for a printer of dpi: at least 150
// (an export's 72 would print coarse), at most 300 (large pages stay small).
double PrintResolution(double dpi);

}  // namespace platform::ui::gtk
