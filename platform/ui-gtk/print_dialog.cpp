#include "platform/ui-gtk/print_dialog.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <memory>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/ui/print_operation.h"

namespace platform::ui::gtk {

namespace {

// One run of the dialog: the operation (checked through its lifetime
// token before each use) and the PDF handed to a printer that takes PDF,
// or the printer's job being drawn.
struct PrintJob {
  PrintOperation* operation = nullptr;
  std::weak_ptr<int> alive;
  // The PDF file handed to a printer that takes PDF, removed at the end.
  std::string source;
  // A drawn job: the printer's job and its drawing, the pages in the order
  // they come out, the next to draw, and the resolution and paper.
  GtkPrintJob* print = nullptr;
  cairo_t* cr = nullptr;
  std::vector<int> pages;
  std::size_t next = 0;
  double dpi = 0, width = 0, height = 0;
};

PrintOperation* Live(PrintJob& job) { return job.alive.expired() ? nullptr : job.operation; }

void FinishLater(PrintJob& job, PrintResult result) {
  platform::dispatch::MainLoop::Main().Post(
      [operation = job.operation, alive = job.alive, result] {
        if (!alive.expired()) operation->Finish(result);
      },
      "print finished");
}

void EndJob(PrintJob* job) {
  if (job->cr) cairo_destroy(job->cr);
  if (job->print) g_object_unref(job->print);
  if (!job->source.empty()) std::filesystem::remove(job->source);
  delete job;
}

// The page drawn at the printer's resolution on the whole paper of
// width by height points, centred, its proportions kept.
bool DrawPage(cairo_t* cr, const PrintOperation& operation, int page, double dpi, double width, double height) {
  const PrintedPage printed = operation.RenderPage(page, PrintResolution(dpi));
  if (printed.width == 0) return false;
  const double fit = std::min(width / printed.width, height / printed.height);
  cairo_surface_t* image = cairo_image_surface_create_for_data(const_cast<unsigned char*>(printed.bgra.data()),
                                                               CAIRO_FORMAT_RGB24, static_cast<int>(printed.width),
                                                               static_cast<int>(printed.height),
                                                               static_cast<int>(printed.stride));
  cairo_save(cr);
  cairo_translate(cr, (width - printed.width * fit) / 2, (height - printed.height * fit) / 2);
  cairo_scale(cr, fit, fit);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  // The job's surface keeps a reference to the image until the page is
  // written: the pixels are copied into a surface of its own first.
  cairo_surface_finish(image);
  cairo_surface_destroy(image);
  return true;
}

// The pages the dialog's settings choose, as indexes of a document of
// count pages with current on screen: all, the current one, or the ranges,
// each of them even or odd as the page set says.
std::vector<int> ChosenPages(GtkPrintSettings* settings, int count, int current) {
  std::set<int> chosen;
  switch (gtk_print_settings_get_print_pages(settings)) {
    case GTK_PRINT_PAGES_CURRENT:
      if (current >= 0 && current < count) chosen.insert(current);
      break;
    case GTK_PRINT_PAGES_RANGES: {
      int n = 0;
      GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &n);
      for (int i = 0; i < n; ++i)
        for (int page = std::max(ranges[i].start, 0); page <= std::min(ranges[i].end, count - 1); ++page)
          chosen.insert(page);
      g_free(ranges);
      break;
    }
    default:
      for (int page = 0; page < count; ++page) chosen.insert(page);
  }
  std::vector<int> pages;
  const GtkPageSet set = gtk_print_settings_get_page_set(settings);
  // The page set counts the pages printed, from the first of them.
  int position = 0;
  for (const int page : chosen) {
    ++position;
    if ((set == GTK_PAGE_SET_EVEN && position % 2) || (set == GTK_PAGE_SET_ODD && !(position % 2))) continue;
    pages.push_back(page);
  }
  return pages;
}

// A file of the user's cache folder for the PDF handed to the printer.
std::string SourceFile() {
  const std::string caches = platform::files::CachesFolder();
  if (caches.empty()) return {};
  platform::files::PrivateFolder(caches + "/print");
  std::string name = caches + "/print/job-XXXXXX.pdf";
  const int fd = mkstemps(name.data(), 4);
  if (fd < 0) return {};
  close(fd);
  return name;
}

void Sent(GtkPrintJob*, gpointer data, const GError* error) {
  auto* job = static_cast<PrintJob*>(data);
  FinishLater(*job, error ? PrintResult::kFailed : PrintResult::kCompleted);
  EndJob(job);
}

// A job of the chosen printer printing the whole of what it is given (the
// pages are chosen before), with the copies, collation and order the
// printer leaves to the job taken out: the pages to print, in the order
// they are to come out.
GtkPrintJob* NewJob(const PrintOperation& operation, GtkPrinter* printer, GtkPrintSettings* settings,
                    GtkPageSetup* setup, std::vector<int>& pages) {
  GtkPrintSettings* whole = gtk_print_settings_copy(settings);
  gtk_print_settings_set_print_pages(whole, GTK_PRINT_PAGES_ALL);
  gtk_print_settings_set_page_ranges(whole, nullptr, 0);
  gtk_print_settings_set_page_set(whole, GTK_PAGE_SET_ALL);
  const std::string title = operation.job_name.empty() ? "Document" : operation.job_name;
  GtkPrintJob* print = gtk_print_job_new(title.c_str(), printer, whole, setup);
  g_object_unref(whole);
  // The printing system makes the copies itself where it can, and then
  // leaves the job one; a file leaves them to the job, which lays them
  // out in the pages it hands over, as GTK's own print operation does.
  pages = PrintedPages(pages, gtk_print_job_get_num_copies(print), gtk_print_job_get_collate(print),
                       gtk_print_job_get_reverse(print));
  gtk_print_job_set_num_copies(print, 1);
  gtk_print_job_set_collate(print, FALSE);
  gtk_print_job_set_reverse(print, FALSE);
  return print;
}

// The document itself to a printer that takes PDF: the pages chosen as a
// PDF print job of their own, which the printing system lays out on the
// paper. False when the printer or the job needs the pages drawn instead,
// or the file could not be written.
bool SendDocument(PrintJob& job, GtkPrinter* printer, GtkPrintSettings* settings, GtkPageSetup* setup,
                  std::vector<int> pages) {
  PrintOperation* operation = Live(job);
  if (!operation || !gtk_printer_accepts_pdf(printer)) return false;
  // A file that opens only with its password is the printing system's to
  // read on a real printer, which has no password: it gets the pages
  // drawn. A file written (Print to File) is the document's own pages,
  // with its protection.
  if (operation->needs_password() && !gtk_printer_is_virtual(printer)) return false;
  const char* format = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT);
  if (format && std::string(format) != "pdf") return false;
  GtkPrintJob* print = NewJob(*operation, printer, settings, setup, pages);
  bool sent = false;
  job.source = SourceFile();
  GError* error = nullptr;
  if (!job.source.empty() && operation->WritePages(pages, job.source) &&
      gtk_print_job_set_source_file(print, job.source.c_str(), &error)) {
    gtk_print_job_send(print, Sent, &job, nullptr);
    sent = true;
  }
  if (error) g_error_free(error);
  g_object_unref(print);
  if (!sent && !job.source.empty()) std::filesystem::remove(job.source);
  if (!sent) job.source.clear();
  return sent;
}

// The next page of a drawn job, one a turn of the main loop so that the
// window keeps answering; once all are drawn the job is sent. An
// operation gone meanwhile ends the job unsent.
gboolean DrawNext(gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  PrintOperation* operation = Live(*job);
  if (!operation) {
    EndJob(job);
    return G_SOURCE_REMOVE;
  }
  cairo_surface_t* surface = cairo_get_target(job->cr);
  if (job->next < job->pages.size()) {
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_PDF)
      cairo_pdf_surface_set_size(surface, job->width, job->height);
    else if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_PS)
      cairo_ps_surface_set_size(surface, job->width, job->height);
    if (DrawPage(job->cr, *operation, job->pages[job->next], job->dpi, job->width, job->height) &&
        cairo_status(job->cr) == CAIRO_STATUS_SUCCESS) {
      cairo_show_page(job->cr);
      ++job->next;
      return G_SOURCE_CONTINUE;
    }
    FinishLater(*job, PrintResult::kFailed);
    EndJob(job);
    return G_SOURCE_REMOVE;
  }
  const bool drawn = cairo_status(job->cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(job->cr);
  job->cr = nullptr;
  // Written out whole before the job hands its spool file over.
  cairo_surface_finish(surface);
  if (!drawn || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    FinishLater(*job, PrintResult::kFailed);
    EndJob(job);
    return G_SOURCE_REMOVE;
  }
  // The printing system holds the job until it has sent it.
  GtkPrintJob* print = job->print;
  job->print = nullptr;
  gtk_print_job_send(print, Sent, job, nullptr);
  g_object_unref(print);
  return G_SOURCE_REMOVE;
}

// Each page drawn at the printer's resolution on the whole paper, into
// the chosen printer's own job, for a printer that does not take PDF (or
// a file of another format). The printer is the one the dialog chose: a
// print operation run again would look it up by name among the real
// printers only, and never find a file. False when the job could not
// start.
bool DrawDocument(PrintJob& job, GtkPrinter* printer, GtkPrintSettings* settings, GtkPageSetup* setup,
                  std::vector<int> pages) {
  PrintOperation* operation = Live(job);
  if (!operation) return false;
  GtkPrintJob* print = NewJob(*operation, printer, settings, setup, pages);
  GError* error = nullptr;
  cairo_surface_t* surface = gtk_print_job_get_surface(print, &error);
  if (!surface || error || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    if (error) g_error_free(error);
    g_object_unref(print);
    return false;
  }
  job.print = print;
  job.cr = cairo_create(surface);
  job.pages = std::move(pages);
  job.next = 0;
  job.dpi = gtk_print_settings_get_resolution_x(settings);
  // The paper as it lies (turned for landscape), in points.
  job.width = gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS);
  job.height = gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS);
  g_idle_add(DrawNext, &job);
  return true;
}

// The files a print of the operation must never write: those it holds
// and the one it prints.
std::vector<std::string> HeldFiles(const PrintOperation& operation) {
  std::vector<std::string> held = operation.held_files;
  held.push_back(operation.path());
  return held;
}

bool IsHeld(const std::string& file, const std::vector<std::string>& held) {
  std::error_code error;
  for (const std::string& each : held)
    if (!each.empty() && (file == each || std::filesystem::equivalent(file, each, error))) return true;
  return false;
}

// The settings of the session's last print and the job they were for.
GtkPrintSettings*& SessionSettings() {
  static GtkPrintSettings* settings = nullptr;
  return settings;
}
std::string& SessionJob() {
  static std::string job;
  return job;
}

// The pages the settings choose, to the printer: sent as a PDF, else
// drawn. The operation's finish comes once, whatever happens: a job that
// cannot start finishes failed, one whose output is a held file refused.
void Print(PrintJob* job, GtkPrinter* printer, GtkPrintSettings* settings, GtkPageSetup* setup) {
  PrintOperation* operation = Live(*job);
  if (operation) {
    const std::string output = OutputFile(settings);
    if (!output.empty() && IsHeld(output, HeldFiles(*operation))) {
      FinishLater(*job, PrintResult::kRefused);
      EndJob(job);
      return;
    }
  }
  const std::vector<int> pages =
      operation ? ChosenPages(settings, operation->page_count(), operation->current_page) : std::vector<int>{};
  if (pages.empty() ||
      (!SendDocument(*job, printer, settings, setup, pages) && !DrawDocument(*job, printer, settings, setup, pages))) {
    FinishLater(*job, PrintResult::kFailed);
    EndJob(job);
  }
}

void Answered(GtkDialog* dialog, int response, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  PrintOperation* operation = Live(*job);
  GtkPrintUnixDialog* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
  GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(chooser);
  if (!operation || response != GTK_RESPONSE_OK || !printer) {
    gtk_window_destroy(GTK_WINDOW(dialog));
    if (operation) FinishLater(*job, PrintResult::kCancelled);
    EndJob(job);
    return;
  }
  g_object_ref(printer);
  GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(chooser);
  KeepSettings(settings, operation->job_name);
  GtkPageSetup* setup = GTK_PAGE_SETUP(g_object_ref(gtk_print_unix_dialog_get_page_setup(chooser)));
  gtk_window_destroy(GTK_WINDOW(dialog));
  Print(job, printer, settings, setup);
  g_object_unref(setup);
  g_object_unref(settings);
  g_object_unref(printer);
}

}  // namespace

std::string OutputFile(GtkPrintSettings* settings) {
  const char* uri = settings ? gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI) : nullptr;
  gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
  std::string file = path ? path : "";
  g_free(path);
  return file;
}

void KeepSettings(GtkPrintSettings* settings, const std::string& job) {
  GtkPrintSettings*& kept = SessionSettings();
  if (kept) g_object_unref(kept);
  kept = gtk_print_settings_copy(settings);
  SessionJob() = job;
}

GtkPrintSettings* DialogSettings(const PrintOperation& operation) {
  GtkPrintSettings* kept = SessionSettings();
  GtkPrintSettings* settings = kept ? gtk_print_settings_copy(kept) : gtk_print_settings_new();
  // A range is the last document's: the dialog starts at all pages.
  gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
  const std::string stem = std::filesystem::path(operation.job_name).stem().string();
  const std::string printed = (stem.empty() ? std::string("Document") : stem) + " (printed)";
  std::filesystem::path file = OutputFile(settings);
  const bool same_job = kept && SessionJob() == operation.job_name;
  if (file.empty() || !same_job || IsHeld(file.string(), HeldFiles(operation))) {
    // Print to File writes beside what was printed last, at first into the
    // user's documents; GTK asks before it replaces a file, and a held one
    // is never proposed.
    std::string folder = file.empty() ? platform::files::DocumentsFolder() : file.parent_path().string();
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, nullptr);
    if (!folder.empty()) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR, folder.c_str());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, printed.c_str());
  }
  return settings;
}

double PrintResolution(double dpi) { return std::clamp(dpi, 150.0, 300.0); }

std::vector<int> PrintedPages(std::vector<int> pages, int copies, bool collate, bool reverse) {
  if (reverse) std::reverse(pages.begin(), pages.end());
  copies = std::clamp(copies, 1, kMostCopies);
  std::vector<int> printed;
  printed.reserve(pages.size() * static_cast<std::size_t>(copies));
  if (collate) {
    for (int copy = 0; copy < copies; ++copy) printed.insert(printed.end(), pages.begin(), pages.end());
  } else {
    for (const int page : pages) printed.insert(printed.end(), static_cast<std::size_t>(copies), page);
  }
  return printed;
}

bool PrintWithPrinter(PrintOperation& operation, GtkPrinter* printer, GtkPrintSettings* settings,
                      GtkPageSetup* setup) {
  if (!operation.ok() || !printer || !settings || !setup) return false;
  auto* job = new PrintJob;
  job->operation = &operation;
  job->alive = operation.alive();
  Print(job, printer, settings, setup);
  return true;
}

bool RunPrintDialog(GtkWindow* parent, PrintOperation& operation) {
  if (!operation.ok()) return false;
  const int count = operation.page_count();
  if (!operation.export_path.empty()) {
    // The pages the ranges give, written as they are.
    std::vector<int> pages;
    if (operation.page_ranges.empty()) {
      for (int page = 0; page < count; ++page) pages.push_back(page);
    } else {
      for (const auto& [first, last] : ParsePageRanges(operation.page_ranges, count))
        for (int page = first; page <= last; ++page) pages.push_back(page);
    }
    if (pages.empty()) return false;
    auto* job = new PrintJob;
    job->operation = &operation;
    job->alive = operation.alive();
    FinishLater(*job, operation.WritePages(pages, operation.export_path) ? PrintResult::kCompleted
                                                                         : PrintResult::kFailed);
    EndJob(job);
    return true;
  }
  auto* job = new PrintJob;
  job->operation = &operation;
  job->alive = operation.alive();
  const std::string title = operation.job_name.empty() ? std::string("Print") : "Print " + operation.job_name;
  GtkWidget* dialog = gtk_print_unix_dialog_new(title.c_str(), parent);
  GtkPrintUnixDialog* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
  // Copies, collation, the order and the page set are the job's, for
  // every printer; a file takes PDF.
  gtk_print_unix_dialog_set_manual_capabilities(
      chooser, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                                 GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                                 GTK_PRINT_CAPABILITY_GENERATE_PDF));
  if (operation.current_page >= 0 && operation.current_page < count)
    gtk_print_unix_dialog_set_current_page(chooser, operation.current_page);
  GtkPrintSettings* settings = DialogSettings(operation);
  gtk_print_unix_dialog_set_settings(chooser, settings);
  g_object_unref(settings);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(Answered), job);
  gtk_window_present(GTK_WINDOW(dialog));
  return true;
}

}  // namespace platform::ui::gtk
