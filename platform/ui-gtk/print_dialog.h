// Printing on the desktop: a toolkit print operation through GTK's print
// dialog. A printer that takes PDF (every CUPS queue, Print to File) is
// handed the pages chosen as a PDF print job, the document itself; for
// any other the pages are drawn by the document API at the printer's
// resolution, each fitted to the whole paper, into a job of that printer.
// Copies a printer leaves to the job (a file does) are in what it is
// handed, collated and ordered as the dialog says. An export writes the
// chosen pages to a PDF file as they are.
#pragma once

#include <vector>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkPrinter GtkPrinter;
typedef struct _GtkPrintSettings GtkPrintSettings;
typedef struct _GtkPageSetup GtkPageSetup;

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

// The most copies one job makes, as many as GTK's dialog offers.
inline constexpr int kMostCopies = 999;

// The pages (indexes) as a job of that many copies hands them over: each
// copy whole in turn when collated, else each page its copies in a row;
// last to first when reversed. Copies are held between 1 and kMostCopies.
std::vector<int> PrintedPages(std::vector<int> pages, int copies, bool collate, bool reverse);

// What the dialog's Print does with the printer, settings and paper it
// chose: the pages the settings choose, copies and all, to that printer;
// false, with no finish, when the operation cannot print.
bool PrintWithPrinter(PrintOperation& operation, GtkPrinter* printer, GtkPrintSettings* settings,
                      GtkPageSetup* setup);

}  // namespace platform::ui::gtk
