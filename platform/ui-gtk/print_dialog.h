// Printing on the desktop: a toolkit print operation through GTK's print
// dialog. A printer that takes PDF (every CUPS queue, Print to File) is
// handed the pages chosen as a PDF print job, the document itself; for
// any other the pages are drawn by the document API at the printer's
// resolution, each fitted to the whole paper. An export writes the chosen
// pages to a PDF file as they are.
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
