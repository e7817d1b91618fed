#include "platform/ui-gtk/print_dialog.h"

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
// token before each use) and the pages printed, as indexes of the document.
struct PrintJob {
  GtkPrintOperation* print = nullptr;
  PrintOperation* operation = nullptr;
  std::weak_ptr<int> alive;
  // The pages drawn, as indexes of the document (empty: as GTK numbers
  // them, every page).
  std::vector<int> pages;
  // The PDF file handed to a printer that takes PDF, removed at the end.
  std::string source;
  bool returned = false;
  bool done = false;
};

PrintOperation* Live(PrintJob& job) { return job.alive.expired() ? nullptr : job.operation; }

int DocumentPage(const PrintJob& job, int page) {
  return job.pages.empty() ? page : (page >= 0 && page < static_cast<int>(job.pages.size()) ? job.pages[page] : -1);
}

void FinishLater(PrintJob& job, PrintResult result) {
  platform::dispatch::MainLoop::Main().Post(
      [operation = job.operation, alive = job.alive, result] {
        if (!alive.expired()) operation->Finish(result);
      },
      "print finished");
}

PrintResult ResultOf(GtkPrintOperationResult result) {
  switch (result) {
    case GTK_PRINT_OPERATION_RESULT_APPLY:
      return PrintResult::kCompleted;
    case GTK_PRINT_OPERATION_RESULT_CANCEL:
      return PrintResult::kCancelled;
    default:
      return PrintResult::kFailed;
  }
}

void EndJob(PrintJob* job) {
  if (job->print) g_object_unref(job->print);
  if (!job->source.empty()) std::filesystem::remove(job->source);
  delete job;
}

void DrawPage(GtkPrintOperation*, GtkPrintContext* context, gint page, gpointer data) {
  auto& job = *static_cast<PrintJob*>(data);
  PrintOperation* operation = Live(job);
  if (!operation) return;
  const PrintedPage printed = operation->RenderPage(DocumentPage(job, page), PrintResolution(gtk_print_context_get_dpi_x(context)));
  if (printed.width == 0) return;
  cairo_t* cr = gtk_print_context_get_cairo_context(context);
  const double width = gtk_print_context_get_width(context);
  const double height = gtk_print_context_get_height(context);
  // The whole page on the whole paper (the operation runs on the full
  // page), centred, its proportions kept.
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
  // The export's PDF surface keeps a reference to the image until the page
  // is written: the pixels are copied into a surface of its own first.
  cairo_surface_finish(image);
  cairo_surface_destroy(image);
}

void Done(GtkPrintOperation*, GtkPrintOperationResult result, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  if (job->done) return;
  job->done = true;
  if (result != GTK_PRINT_OPERATION_RESULT_IN_PROGRESS) FinishLater(*job, ResultOf(result));
  if (job->returned) {
    // The signal's emission holds the operation until it returns.
    EndJob(job);
  }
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
  std::error_code error;
  std::filesystem::create_directories(caches + "/print", error);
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

// The document itself to a printer that takes PDF: the pages chosen as a
// PDF print job of their own, which the printing system lays out on the
// paper and prints as many times as asked. False when the printer or the
// job needs the pages drawn instead.
bool SendDocument(PrintJob& job, GtkPrinter* printer, GtkPrintSettings* settings, GtkPageSetup* setup,
                  const std::vector<int>& pages) {
  PrintOperation* operation = Live(job);
  if (!operation || !gtk_printer_accepts_pdf(printer)) return false;
  const char* format = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT);
  if (format && std::string(format) != "pdf") return false;
  // The job prints the file whole: the pages are chosen in it.
  GtkPrintSettings* whole = gtk_print_settings_copy(settings);
  gtk_print_settings_set_print_pages(whole, GTK_PRINT_PAGES_ALL);
  gtk_print_settings_set_page_ranges(whole, nullptr, 0);
  gtk_print_settings_set_page_set(whole, GTK_PAGE_SET_ALL);
  const std::string title = operation->job_name.empty() ? "Document" : operation->job_name;
  GtkPrintJob* print = gtk_print_job_new(title.c_str(), printer, whole, setup);
  g_object_unref(whole);
  // The printing system makes the copies itself where it can; a printer
  // that leaves them to the job (a file) gets the pages drawn.
  bool sent = false;
  if (gtk_print_job_get_num_copies(print) <= 1) {
    job.source = SourceFile();
    GError* error = nullptr;
    if (!job.source.empty() && operation->WritePages(pages, job.source) &&
        gtk_print_job_set_source_file(print, job.source.c_str(), &error)) {
      gtk_print_job_send(print, Sent, &job, nullptr);
      sent = true;
    }
    if (error) g_error_free(error);
  }
  g_object_unref(print);
  return sent;
}

// Each page drawn at the printer's resolution on the whole paper, for a
// printer that does not take PDF.
void DrawDocument(PrintJob& job, GtkPrintSettings* settings, GtkPageSetup* setup, std::vector<int> pages) {
  job.pages = std::move(pages);
  job.print = gtk_print_operation_new();
  PrintOperation* operation = Live(job);
  if (operation && !operation->job_name.empty()) gtk_print_operation_set_job_name(job.print, operation->job_name.c_str());
  GtkPrintSettings* chosen = gtk_print_settings_copy(settings);
  gtk_print_settings_set_print_pages(chosen, GTK_PRINT_PAGES_ALL);
  gtk_print_settings_set_page_set(chosen, GTK_PAGE_SET_ALL);
  gtk_print_operation_set_print_settings(job.print, chosen);
  g_object_unref(chosen);
  gtk_print_operation_set_default_page_setup(job.print, setup);
  gtk_print_operation_set_n_pages(job.print, static_cast<int>(job.pages.size()));
  gtk_print_operation_set_unit(job.print, GTK_UNIT_POINTS);
  gtk_print_operation_set_use_full_page(job.print, TRUE);
  gtk_print_operation_set_allow_async(job.print, TRUE);
  g_signal_connect(job.print, "draw-page", G_CALLBACK(DrawPage), &job);
  g_signal_connect(job.print, "done", G_CALLBACK(Done), &job);
  GError* error = nullptr;
  const GtkPrintOperationResult result =
      gtk_print_operation_run(job.print, GTK_PRINT_OPERATION_ACTION_PRINT, nullptr, &error);
  if (error) g_error_free(error);
  job.returned = true;
  if (result == GTK_PRINT_OPERATION_RESULT_IN_PROGRESS && !job.done) return;
  // Ended within the run: the finish once, whether or not done came.
  if (!job.done) {
    job.done = true;
    FinishLater(job, ResultOf(result));
  }
  EndJob(&job);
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
  GtkPageSetup* setup = GTK_PAGE_SETUP(g_object_ref(gtk_print_unix_dialog_get_page_setup(chooser)));
  gtk_window_destroy(GTK_WINDOW(dialog));
  const std::vector<int> pages = ChosenPages(settings, operation->page_count(), operation->current_page);
  if (pages.empty()) {
    FinishLater(*job, PrintResult::kFailed);
    EndJob(job);
  } else if (!SendDocument(*job, printer, settings, setup, pages)) {
    if (!job->source.empty()) std::filesystem::remove(job->source);
    job->source.clear();
    DrawDocument(*job, settings, setup, pages);
  }
  g_object_unref(setup);
  g_object_unref(settings);
  g_object_unref(printer);
}

}  // namespace

double PrintResolution(double dpi) { return std::clamp(dpi, 150.0, 300.0); }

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
  // Copies, collation and the page set are the job's; a file takes PDF.
  gtk_print_unix_dialog_set_manual_capabilities(
      chooser, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                                 GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_GENERATE_PDF));
  if (operation.current_page >= 0 && operation.current_page < count)
    gtk_print_unix_dialog_set_current_page(chooser, operation.current_page);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
  // Print to File writes into the user's documents, named after the
  // document (GTK asks before it replaces a file).
  const std::string documents = platform::files::DocumentsFolder();
  if (!documents.empty()) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR, documents.c_str());
  if (!operation.job_name.empty()) {
    const std::string stem = std::filesystem::path(operation.job_name).stem().string();
    if (!stem.empty()) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, stem.c_str());
  }
  gtk_print_unix_dialog_set_settings(chooser, settings);
  g_object_unref(settings);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(Answered), job);
  gtk_window_present(GTK_WINDOW(dialog));
  return true;
}

}  // namespace platform::ui::gtk
