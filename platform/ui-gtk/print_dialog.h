// Printing on the desktop: a toolkit print operation through GTK's print
// dialog. A printer that takes PDF (every CUPS queue, Print to File) is
// handed the pages chosen as a PDF print job, the document itself; for
// any other the pages are drawn by the document API at the printer's
// resolution, each fitted to the whole paper, into a job of that printer.
// Copies a printer leaves to the job (a file does) are in what it is
// handed, collated and ordered as the dialog says. An export writes the
// chosen pages to a PDF file as they are.
//
// The dialog's choices (the printer, Print to File's folder and file, the
// copies and the rest) are kept for the session, one settings object from
// each print to the next. Print to File proposes "NAME (printed)" beside
// what was printed last, never a file the operation holds.
#pragma once

#include <string>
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

// The settings the dialog opens with for the operation: the session's
// (a new object the caller owns), the pages all of them, and Print to
// File's file: the one printed last for the same job, else the job's
// "NAME (printed)" in the folder printed to last (at first the documents
// folder); never a held file, nor the file printed.
GtkPrintSettings* DialogSettings(const PrintOperation& operation);
// The settings a print was answered with, kept for the session's next
// dialog for the job (the operation's name).
void KeepSettings(GtkPrintSettings* settings, const std::string& job);
// The file the settings print to (Print to File's), empty for a printer.
std::string OutputFile(GtkPrintSettings* settings);

// What the dialog's Print does with the printer, settings and paper it
// chose: the pages the settings choose, copies and all, to that printer;
// false, with no finish, when the operation cannot print. Output to a
// held file, or the file printed, finishes refused, the file untouched.
bool PrintWithPrinter(PrintOperation& operation, GtkPrinter* printer, GtkPrintSettings* settings,
                      GtkPageSetup* setup);

}  // namespace platform::ui::gtk
