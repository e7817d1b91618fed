// Printing through GTK's print operation, exported to a PDF file as the
// desktop's "print to file" writes it: the pages and their sizes against
// pdfinfo, their pixels against pdftoppm's of the original, a page range,
// and one finish for every end. GTK's own Print to File with the dialog's
// settings: copies in the file, collated, reversed, drawn for PostScript.
#include "platform/ui-gtk/print_dialog.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "docapi/host/testing_documents.h"
#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/pump.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/print_operation.h"
#include "tests/support/testing.h"

namespace platform::ui::gtk {
namespace {

using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

bool GtkOpenForPrinting() {
  static const bool open = [] {
    if (!platform::ui::testing::XServer::Shared().running()) return false;
    platform::ui::testing::XServer::Shared().Export();
    return OpenDisplay(nullptr);
  }();
  return open;
}

// Three pages: text and colours on letter paper, then a landscape page.
std::string ThreePages() {
  const std::string font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  return nqhost::testing::PdfOfPages(
      {{"/MediaBox [0 0 612 792] " + font,
        "1 0 0 rg 72 500 300 200 re f 0 g BT /F1 36 Tf 72 400 Td (First page) Tj ET"},
       {"/MediaBox [0 0 612 792] " + font,
        "0 0 1 rg 100 100 400 100 re f 0 0.5 0 RG 8 w 72 72 m 540 720 l S BT /F1 24 Tf 72 650 Td (Second) Tj ET"},
       {"/MediaBox [0 0 792 612] " + font, "0.9 0.6 0.1 rg 50 50 692 512 re f 0 g BT /F1 48 Tf 200 300 Td (Third) Tj ET"}});
}

std::string Pdfinfo(const std::string& path, const std::string& field, int page = 0) {
  const auto out = RunCommand("pdfinfo " + (page ? "-f " + std::to_string(page) + " -l " + std::to_string(page) + " " : "") +
                              ShellQuote(path) + " 2>/dev/null | grep '^" + field + "' | head -1");
  return out.out;
}

std::string PagePixels(const std::string& path, int page) {
  return folivo::testing::PnmPixels(
      RunCommand("pdftoppm -r 100 -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + ShellQuote(path))
          .out);
}

// The printed copy's pixels as Ghostscript draws them: pdftoppm places a
// page-filling image a pixel low, which neither Ghostscript nor poppler's
// cairo back end does.
std::string PrintedPixels(const std::string& path, int page) {
  std::string pnm = RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r100 "
                                               "-dTextAlphaBits=4 -dGraphicsAlphaBits=4 -dFirstPage=" +
                                               std::to_string(page) + " -dLastPage=" + std::to_string(page) +
                                               " -sOutputFile=- " + ShellQuote(path))
                        .out;
  // Its header's comment lines left out.
  while (pnm.size() > 3 && pnm[3] == '#') pnm.erase(3, pnm.find('\n', 3) - 2);
  return folivo::testing::PnmPixels(pnm);
}

// "Page    2 size:  612 x 792 pts (letter)" without its page number.
std::string SizeOf(const std::string& line) { return line.substr(line.find("size:")); }

class PrintDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!folivo::testing::HaveProgram("pdfinfo") || !folivo::testing::HaveProgram("pdftoppm") ||
        !folivo::testing::HaveProgram("gs"))
      GTEST_SKIP() << "poppler-utils or Ghostscript is not installed";
    if (!GtkOpenForPrinting()) GTEST_SKIP() << "no X server (Xvfb needed)";
  }
  // Exports the operation and runs the main loop until it finished; the
  // results it finished with.
  std::vector<PrintResult> Export(PrintOperation& operation) {
    std::vector<PrintResult> results;
    operation.set_finish([&](PrintResult result) { results.push_back(result); });
    if (!RunPrintDialog(nullptr, operation)) return results;
    platform::ui::gtk::testing::PumpUntil([&] { return !results.empty(); }, [&] { loop_.RunUntilIdle(); });
    loop_.RunUntilIdle();
    return results;
  }
  // Prints with the printer and settings as the dialog's Print does and
  // runs the main loop until the job finished (a bounded number of
  // turns); the results it finished with.
  std::vector<PrintResult> PrintWith(PrintOperation& operation, GtkPrinter* printer, GtkPrintSettings* settings) {
    std::vector<PrintResult> results;
    operation.set_finish([&](PrintResult result) { results.push_back(result); });
    GtkPageSetup* setup = gtk_page_setup_new();
    const bool started = PrintWithPrinter(operation, printer, settings, setup);
    g_object_unref(setup);
    g_object_unref(settings);
    if (!started) return results;
    platform::ui::gtk::testing::PumpUntil([&] { return !results.empty(); }, [&] { loop_.RunUntilIdle(); });
    loop_.RunUntilIdle();
    return results;
  }
  folivo::testing::TemporaryDirectory folder_;
  platform::dispatch::MainLoop loop_{platform::dispatch::MakeGLibDriver()};
  platform::dispatch::MainLoop::ScopedMain main_{loop_};
};

TEST_F(PrintDialogTest, AnExportHasEveryPageOfItsSizeAndItsPixels) {
  folivo::testing::TemporaryFile source(".pdf", ThreePages());
  PrintOperation operation(source.path().string());
  ASSERT_TRUE(operation.ok());
  EXPECT_EQ(operation.page_count(), 3);
  EXPECT_EQ(operation.page_size(2).width, 792);
  operation.job_name = "three.pdf";
  operation.export_path = (folder_.path() / "printed.pdf").string();
  EXPECT_EQ(Export(operation), std::vector<PrintResult>{PrintResult::kCompleted});
  ASSERT_TRUE(std::filesystem::exists(operation.export_path));
  EXPECT_EQ(Pdfinfo(operation.export_path, "Pages:"), Pdfinfo(source.path().string(), "Pages:"));
  for (int page = 1; page <= 3; ++page) {
    EXPECT_EQ(SizeOf(Pdfinfo(operation.export_path, "Page.*size:", page)),
              SizeOf(Pdfinfo(source.path().string(), "Page.*size:", page)))
        << page;
    EXPECT_GE(folivo::testing::PixelPsnr(PrintedPixels(operation.export_path, page), PagePixels(source.path().string(), page)),
              30)
        << "page " << page;
  }
  // A finished operation is not run again.
  EXPECT_FALSE(operation.Present(*std::make_shared<Window>(Size{10, 10})));
}

TEST_F(PrintDialogTest, ARangePrintsItsPagesOnly) {
  folivo::testing::TemporaryFile source(".pdf", ThreePages());
  PrintOperation operation(source.path().string());
  operation.export_path = (folder_.path() / "range.pdf").string();
  operation.page_ranges = "2-3";
  EXPECT_EQ(Export(operation), std::vector<PrintResult>{PrintResult::kCompleted});
  EXPECT_EQ(Pdfinfo(operation.export_path, "Pages:"), "Pages:           2\n");
  EXPECT_GE(folivo::testing::PixelPsnr(PrintedPixels(operation.export_path, 1), PagePixels(source.path().string(), 2)), 30);
  EXPECT_EQ(SizeOf(Pdfinfo(operation.export_path, "Page.*size:", 2)),
            SizeOf(Pdfinfo(source.path().string(), "Page.*size:", 3)));
  // A range outside the document prints nothing and finishes nothing.
  PrintOperation outside(source.path().string());
  outside.export_path = (folder_.path() / "outside.pdf").string();
  outside.page_ranges = "3-4";
  EXPECT_TRUE(Export(outside).empty());
  EXPECT_FALSE(std::filesystem::exists(outside.export_path));
}

TEST_F(PrintDialogTest, AFileThatIsNoPdfPrintsNothing) {
  folivo::testing::TemporaryFile source(".pdf", "not a pdf");
  PrintOperation operation(source.path().string());
  EXPECT_FALSE(operation.ok());
  EXPECT_EQ(operation.page_count(), 0);
  EXPECT_EQ(operation.RenderPage(0, 72).width, 0u);
  EXPECT_FALSE(RunPrintDialog(nullptr, operation));
}

// GTK's Print to File printer, as its dialog lists it (looked for over a
// bounded number of main loop turns); null when this GTK has none.
GtkPrinter* FilePrinter() {
  static GtkPrinter* printer = [] {
    GtkPrinter* found = nullptr;
    gtk_enumerate_printers(
        [](GtkPrinter* each, gpointer data) -> gboolean {
          if (!gtk_printer_is_virtual(each) || std::string(gtk_printer_get_name(each)) != "Print to File")
            return FALSE;
          *static_cast<GtkPrinter**>(data) = GTK_PRINTER(g_object_ref(each));
          return TRUE;
        },
        &found, nullptr, FALSE);
    platform::ui::gtk::testing::PumpUntil([&] { return found != nullptr; });
    return found;
  }();
  return printer;
}

// The job files the printing leaves in the cache.
std::set<std::string> JobFiles() {
  std::set<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(platform::files::CachesFolder() + "/print", error))
    files.insert(entry.path().filename().string());
  return files;
}

// pdftotext's words of each page of a PDF, or of a PostScript file once
// Ghostscript has made it a PDF.
std::vector<std::string> PageWords(const std::string& path) {
  std::vector<std::string> words;
  const int pages = std::atoi(Pdfinfo(path, "Pages:").substr(6).c_str());
  for (int page = 1; page <= pages; ++page) {
    std::string text = RunCommand("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                                  ShellQuote(path) + " - 2>/dev/null")
                           .out;
    std::erase_if(text, [](char c) { return c == '\n' || c == '\f'; });
    words.push_back(text);
  }
  return words;
}

// Print to File with the dialog's settings, as its Print hands them on:
// copies the file printer leaves to the job come in the file, collated or
// not, reversed or not, each a copy of the page with its text; the job
// finishes once and leaves no file in the cache.
TEST_F(PrintDialogTest, CopiesPrintedToAFileComeInTheFileAsTheDialogAsks) {
  GtkPrinter* printer = FilePrinter();
  if (!printer) GTEST_SKIP() << "GTK has no Print to File here";
  folivo::testing::TemporaryFile source(".pdf", ThreePages());
  struct Case {
    int copies;
    bool collate, reverse;
    std::vector<std::string> words;
  } cases[] = {
      {2, true, false, {"First page", "Second", "First page", "Second"}},
      {2, false, false, {"First page", "First page", "Second", "Second"}},
      {3, true, true, {"Second", "First page", "Second", "First page", "Second", "First page"}},
      {1, true, false, {"First page", "Second"}},
  };
  const std::set<std::string> before = JobFiles();
  int run = 0;
  for (const Case& c : cases) {
    const std::string out = (folder_.path() / ("copies-" + std::to_string(run++) + ".pdf")).string();
    PrintOperation operation(source.path().string());
    operation.job_name = "three.pdf";
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, ("file://" + out).c_str());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
    GtkPageRange range{0, 1};
    gtk_print_settings_set_page_ranges(settings, &range, 1);
    gtk_print_settings_set_n_copies(settings, c.copies);
    gtk_print_settings_set_collate(settings, c.collate);
    gtk_print_settings_set_reverse(settings, c.reverse);
    ASSERT_EQ(PrintWith(operation, printer, settings), std::vector<PrintResult>{PrintResult::kCompleted}) << c.copies;
    EXPECT_EQ(PageWords(out), c.words) << c.copies << " " << c.collate << " " << c.reverse;
    // Each copy of a page is the page: its size and its pixels.
    EXPECT_EQ(SizeOf(Pdfinfo(out, "Page.*size:", static_cast<int>(c.words.size()))),
              SizeOf(Pdfinfo(source.path().string(), "Page.*size:", c.words.back() == "Second" ? 2 : 1)));
    EXPECT_GE(folivo::testing::PixelPsnr(PrintedPixels(out, static_cast<int>(c.words.size())),
                                         PagePixels(source.path().string(), c.words.back() == "Second" ? 2 : 1)),
              30);
    EXPECT_EQ(JobFiles(), before);
  }
}

// PostScript to a file is drawn page by page into the printer's own job:
// the file is written, with each page its two copies, and the job ends.
TEST_F(PrintDialogTest, ADrawnFileHasTheCopiesTheDialogAsks) {
  GtkPrinter* printer = FilePrinter();
  if (!printer) GTEST_SKIP() << "GTK has no Print to File here";
  folivo::testing::TemporaryFile source(".pdf", ThreePages());
  PrintOperation operation(source.path().string());
  const std::string out = (folder_.path() / "drawn.ps").string();
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, ("file://" + out).c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "ps");
  gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
  gtk_print_settings_set_n_copies(settings, 2);
  gtk_print_settings_set_collate(settings, FALSE);
  // Drawn at the least resolution printing takes.
  gtk_print_settings_set_resolution(settings, 72);
  ASSERT_EQ(PrintWith(operation, printer, settings), std::vector<PrintResult>{PrintResult::kCompleted});
  const std::string pdf = (folder_.path() / "drawn.pdf").string();
  ASSERT_EQ(RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + ShellQuote(pdf) + " " +
                       ShellQuote(out))
                .exit_code,
            0);
  EXPECT_EQ(Pdfinfo(pdf, "Pages:"), "Pages:           6\n");
  // Drawn, not written: no text, but the red of the first page twice.
  for (int page : {1, 2}) {
    const std::string pixels = PrintedPixels(pdf, page);
    EXPECT_NE(pixels, PrintedPixels(pdf, 3)) << page;
  }
  EXPECT_EQ(PrintedPixels(pdf, 1), PrintedPixels(pdf, 2));
  EXPECT_EQ(PrintedPixels(pdf, 5), PrintedPixels(pdf, 6));
}

// The operation ended while its pages are drawn (its window closed): the
// job stops, writes nothing and finishes nothing.
TEST_F(PrintDialogTest, AnOperationEndedWhileDrawingEndsTheJobUnsent) {
  GtkPrinter* printer = FilePrinter();
  if (!printer) GTEST_SKIP() << "GTK has no Print to File here";
  folivo::testing::TemporaryFile source(".pdf", ThreePages());
  const std::string out = (folder_.path() / "ended.ps").string();
  std::vector<PrintResult> results;
  {
    PrintOperation operation(source.path().string());
    operation.set_finish([&](PrintResult result) { results.push_back(result); });
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, ("file://" + out).c_str());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "ps");
    gtk_print_settings_set_resolution(settings, 72);
    GtkPageSetup* setup = gtk_page_setup_new();
    ASSERT_TRUE(PrintWithPrinter(operation, printer, settings, setup));
    g_object_unref(setup);
    g_object_unref(settings);
    // A turn of the main loop (a page drawn, as it comes), then the
    // operation goes.
    g_main_context_iteration(nullptr, FALSE);
  }
  for (int i = 0; i < 1000; ++i) g_main_context_iteration(nullptr, FALSE);
  loop_.RunUntilIdle();
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A file that cannot be written (its folder is not there), sent or
// drawn, and pages the settings leave none of: each job finishes failed,
// once, and leaves nothing in the cache.
TEST_F(PrintDialogTest, AJobThatCannotPrintFinishesFailed) {
  GtkPrinter* printer = FilePrinter();
  if (!printer) GTEST_SKIP() << "GTK has no Print to File here";
  folivo::testing::TemporaryFile source(".pdf", ThreePages());
  const std::set<std::string> before = JobFiles();
  for (const char* format : {"pdf", "ps"}) {
    PrintOperation operation(source.path().string());
    GtkPrintSettings* settings = gtk_print_settings_new();
    const std::string out = (folder_.path() / "missing" / "out").string() + "." + format;
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, ("file://" + out).c_str());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, format);
    gtk_print_settings_set_n_copies(settings, 2);
    gtk_print_settings_set_resolution(settings, 72);
    EXPECT_EQ(PrintWith(operation, printer, settings), std::vector<PrintResult>{PrintResult::kFailed}) << format;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  PrintOperation none(source.path().string());
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI,
                         ("file://" + (folder_.path() / "none.pdf").string()).c_str());
  gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
  GtkPageRange range{5, 7};
  gtk_print_settings_set_page_ranges(settings, &range, 1);
  EXPECT_EQ(PrintWith(none, printer, settings), std::vector<PrintResult>{PrintResult::kFailed});
  EXPECT_EQ(JobFiles(), before);
}

// Print to File's output chosen as a file the operation holds (the open
// document, or the file the job prints): the job is refused, its finish
// says so once, and the file keeps its bytes.
TEST_F(PrintDialogTest, APrintToAHeldFileIsRefusedAndLeavesItsBytes) {
  GtkPrinter* printer = FilePrinter();
  if (!printer) GTEST_SKIP() << "GTK has no Print to File here";
  const std::string pages = ThreePages();
  folivo::testing::TemporaryFile source(".pdf", pages);
  folivo::testing::TemporaryFile held(".pdf", pages + "% held\n");
  for (const std::string& out : {held.path().string(), source.path().string()}) {
    PrintOperation operation(source.path().string());
    operation.held_files = {held.path().string()};
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, ("file://" + out).c_str());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    const std::string before = folivo::testing::ReadIfPresent(out);
    EXPECT_EQ(PrintWith(operation, printer, settings), std::vector<PrintResult>{PrintResult::kRefused}) << out;
    EXPECT_EQ(folivo::testing::ReadIfPresent(out), before) << out;
  }
}

// The dialog's settings through a session: Print to File proposes the
// document's "NAME (printed)" in the documents folder, never the document
// itself; what a print was answered with (the printer, the file, Reverse,
// the copies) comes back at the next dialog, the pages all of them again;
// another document gets its own name beside the last file; a kept file
// that is now held is proposed no more.
TEST_F(PrintDialogTest, TheDialogProposesAPrintedCopyAndKeepsTheSessionsChoices) {
  folivo::testing::TemporaryFile source(".pdf", ThreePages());
  const std::string documents = platform::files::DocumentsFolder();
  ASSERT_FALSE(documents.empty());
  PrintOperation operation(source.path().string());
  operation.job_name = "paper.pdf";
  operation.held_files = {documents + "/paper.pdf"};
  const auto get = [](GtkPrintSettings* settings, const char* key) {
    const char* value = gtk_print_settings_get(settings, key);
    return std::string(value ? value : "-");
  };
  GtkPrintSettings* first = DialogSettings(operation);
  EXPECT_EQ(get(first, GTK_PRINT_SETTINGS_OUTPUT_DIR), documents);
  EXPECT_EQ(get(first, GTK_PRINT_SETTINGS_OUTPUT_BASENAME), "paper (printed)");
  EXPECT_EQ(get(first, GTK_PRINT_SETTINGS_OUTPUT_URI), "-");
  // Answered: Print to File into another folder, reversed, two copies, a range.
  const std::string chosen = (folder_.path() / "mine.pdf").string();
  gtk_print_settings_set_printer(first, "Print to File");
  gtk_print_settings_set(first, GTK_PRINT_SETTINGS_OUTPUT_URI, ("file://" + chosen).c_str());
  gtk_print_settings_set_reverse(first, TRUE);
  gtk_print_settings_set_n_copies(first, 2);
  gtk_print_settings_set_print_pages(first, GTK_PRINT_PAGES_RANGES);
  KeepSettings(first, operation.job_name);
  g_object_unref(first);
  GtkPrintSettings* again = DialogSettings(operation);
  EXPECT_EQ(get(again, GTK_PRINT_SETTINGS_PRINTER), "Print to File");
  EXPECT_EQ(OutputFile(again), chosen);
  EXPECT_TRUE(gtk_print_settings_get_reverse(again));
  EXPECT_EQ(gtk_print_settings_get_n_copies(again), 2);
  EXPECT_EQ(gtk_print_settings_get_print_pages(again), GTK_PRINT_PAGES_ALL);
  g_object_unref(again);
  PrintOperation other(source.path().string());
  other.job_name = "other.pdf";
  GtkPrintSettings* beside = DialogSettings(other);
  EXPECT_EQ(get(beside, GTK_PRINT_SETTINGS_OUTPUT_URI), "-");
  EXPECT_EQ(get(beside, GTK_PRINT_SETTINGS_OUTPUT_DIR), folder_.path().string());
  EXPECT_EQ(get(beside, GTK_PRINT_SETTINGS_OUTPUT_BASENAME), "other (printed)");
  EXPECT_TRUE(gtk_print_settings_get_reverse(beside));
  g_object_unref(beside);
  operation.held_files.push_back(chosen);
  std::ofstream(chosen) << "held";
  GtkPrintSettings* not_held = DialogSettings(operation);
  EXPECT_EQ(get(not_held, GTK_PRINT_SETTINGS_OUTPUT_URI), "-");
  EXPECT_EQ(get(not_held, GTK_PRINT_SETTINGS_OUTPUT_BASENAME), "paper (printed)");
  g_object_unref(not_held);
}

TEST(PrintedPages, CopiesCollatedOrNotAndReversed) {
  struct Case {
    std::vector<int> pages;
    int copies;
    bool collate, reverse;
    std::vector<int> printed;
  } cases[] = {
      {{0, 1, 2}, 1, true, false, {0, 1, 2}},
      {{0, 1, 2}, 2, true, false, {0, 1, 2, 0, 1, 2}},
      {{0, 1, 2}, 2, false, false, {0, 0, 1, 1, 2, 2}},
      {{0, 1, 2}, 2, true, true, {2, 1, 0, 2, 1, 0}},
      {{0, 1, 2}, 2, false, true, {2, 2, 1, 1, 0, 0}},
      {{4}, 3, false, false, {4, 4, 4}},
      {{4, 7}, 0, true, false, {4, 7}},
      {{}, 5, true, false, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrintedPages(c.pages, c.copies, c.collate, c.reverse), c.printed)
        << c.copies << " " << c.collate << " " << c.reverse;
  EXPECT_EQ(PrintedPages({0}, 1 << 30, true, false).size(), static_cast<std::size_t>(kMostCopies));
}

TEST(PrintResolution, StaysBetweenDraftAndFine) {
  EXPECT_EQ(PrintResolution(72), 150);
  EXPECT_EQ(PrintResolution(200), 200);
  EXPECT_EQ(PrintResolution(1200), 300);
}

TEST(PageRanges, ReadAsTheDialogWritesThem) {
  struct Case {
    std::string text;
    int count;
    std::vector<std::pair<int, int>> ranges;
  } cases[] = {{"2-3", 3, {{1, 2}}},     {"1,3", 3, {{0, 0}, {2, 2}}}, {" 1 - 2 , 3", 3, {{0, 1}, {2, 2}}},
               {"3-4", 3, {}},           {"0", 3, {}},                 {"3-2", 3, {}},
               {"a", 3, {}},             {"1-", 3, {}},                {"1;2", 3, {}},
               {"99999999999", 3, {}}};
  for (const Case& c : cases) EXPECT_EQ(ParsePageRanges(c.text, c.count), c.ranges) << c.text;
}

}  // namespace
}  // namespace platform::ui::gtk
