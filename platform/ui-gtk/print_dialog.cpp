#include "platform/ui-gtk/print_dialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "platform/ui/print_operation.h"

namespace platform::ui::gtk {

namespace {

// One run of the dialog: the operation (checked through its lifetime
// token before each use) and the pages printed, as indexes of the document.
struct PrintJob {
  GtkPrintOperation* print = nullptr;
  PrintOperation* operation = nullptr;
  std::weak_ptr<int> alive;
  // Export only: the pages the ranges chose; the dialog picks its own.
  std::vector<int> pages;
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
  g_object_unref(job->print);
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
  // The whole page on the paper, centred, its proportions kept.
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

void RequestPageSetup(GtkPrintOperation*, GtkPrintContext*, gint page, GtkPageSetup* setup, gpointer data) {
  auto& job = *static_cast<PrintJob*>(data);
  PrintOperation* operation = Live(job);
  if (!operation) return;
  const Size size = operation->page_size(DocumentPage(job, page));
  if (size.width <= 0 || size.height <= 0) return;
  GtkPaperSize* paper = gtk_paper_size_new_custom("folivo-page", "Page", size.width, size.height, GTK_UNIT_POINTS);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_paper_size(setup, paper);
  for (auto set : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin, gtk_page_setup_set_left_margin,
                   gtk_page_setup_set_right_margin})
    set(setup, 0, GTK_UNIT_POINTS);
  gtk_paper_size_free(paper);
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

}  // namespace

double PrintResolution(double dpi) { return std::clamp(dpi, 150.0, 300.0); }

bool RunPrintDialog(GtkWindow* parent, PrintOperation& operation) {
  if (!operation.ok()) return false;
  auto* job = new PrintJob;
  job->print = gtk_print_operation_new();
  job->operation = &operation;
  job->alive = operation.alive();
  GtkPrintOperation* print = job->print;
  const bool exporting = !operation.export_path.empty();
  int pages = operation.page_count();
  if (exporting && !operation.page_ranges.empty()) {
    const auto ranges = ParsePageRanges(operation.page_ranges, pages);
    if (ranges.empty()) {
      EndJob(job);
      return false;
    }
    for (const auto& [first, last] : ranges)
      for (int page = first; page <= last; ++page) job->pages.push_back(page);
    pages = static_cast<int>(job->pages.size());
  }
  if (!operation.job_name.empty()) gtk_print_operation_set_job_name(print, operation.job_name.c_str());
  gtk_print_operation_set_n_pages(print, pages);
  gtk_print_operation_set_unit(print, GTK_UNIT_POINTS);
  gtk_print_operation_set_embed_page_setup(print, TRUE);
  gtk_print_operation_set_allow_async(print, TRUE);
  // The page range of the dialog is GTK's own; a one-page document needs none.
  GtkPrintSettings* settings = gtk_print_settings_new();
  if (!operation.show_page_range) gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
  gtk_print_operation_set_print_settings(print, settings);
  g_object_unref(settings);
  g_signal_connect(print, "draw-page", G_CALLBACK(DrawPage), job);
  g_signal_connect(print, "done", G_CALLBACK(Done), job);
  if (exporting) {
    gtk_print_operation_set_export_filename(print, operation.export_path.c_str());
    gtk_print_operation_set_use_full_page(print, TRUE);
    g_signal_connect(print, "request-page-setup", G_CALLBACK(RequestPageSetup), job);
  }
  GError* error = nullptr;
  const GtkPrintOperationResult result = gtk_print_operation_run(
      print, exporting ? GTK_PRINT_OPERATION_ACTION_EXPORT : GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, parent, &error);
  if (error) g_error_free(error);
  job->returned = true;
  if (result == GTK_PRINT_OPERATION_RESULT_IN_PROGRESS && !job->done) return true;
  // Ended within the run: the finish once, whether or not done came.
  if (!job->done) {
    job->done = true;
    FinishLater(*job, ResultOf(result));
  }
  EndJob(job);
  return true;
}

}  // namespace platform::ui::gtk
