// Printing through GTK's print operation, exported to a PDF file as the
// desktop's "print to file" writes it: the pages and their sizes against
// pdfinfo, their pixels against pdftoppm's of the original, a page range,
// and one finish for every end.
#include "platform/ui-gtk/print_dialog.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "docapi/host/testing_documents.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui-gtk/gtk_back_end.h"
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
  // Exports the operation and runs the main loop until it finished (a
  // bounded number of turns); the results it finished with.
  std::vector<PrintResult> Export(PrintOperation& operation) {
    std::vector<PrintResult> results;
    operation.set_finish([&](PrintResult result) { results.push_back(result); });
    if (!RunPrintDialog(nullptr, operation)) return results;
    for (int i = 0; i < 1000 && results.empty(); ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      loop_.RunUntilIdle();
    }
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
