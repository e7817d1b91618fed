// The scan's PDF: page geometry from the paper sizes, one DCTDecode image a
// page, checked by qpdf, pdfinfo, pdfimages and pdftoppm; failures leave
// nothing at the result's path.
#include "pods/scan/scan_pdf_generator.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/files.h"
#include "platform/image/image_transforms.h"
#include "pods/scan/scan_test_support.h"
#include "tests/support/testing.h"

namespace pods {
namespace {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// Expected sizes include the outward rounding. On A3, 4000 × 5000 is scaled by 0.2105 to 842 ×
// 1052.5 and starts at 68.75; the edges go to 68 and 1122, so the height is 1054. The 100 × 100
// image on Legal starts at whole numbers, 256 and 454, and stays 100 × 100.
TEST(ScanPdfGeometry, PagesAreTheImageFittedIntoThePaper) {
  const struct {
    const char* name;
    double w, h;
    std::int32_t spec;
    double pw, ph;
  } cases[] = {
      {"portrait on A4", 2480, 3508, 1, 595, 842},
      {"landscape on A4", 3508, 2480, 1, 842, 595},
      {"small, centred at 47.5", 500, 700, 1, 501, 700},
      {"square on Letter", 1000, 1000, 2, 612, 612},
      {"A3, centred at 68.75", 4000, 5000, 0, 842, 1054},
      {"Legal", 100, 100, 3, 100, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScanRect paper = ZFKScanPDFGenerator::sizeForPageSizeSpec(c.spec);
    // aspectFittedRect does not turn the paper, so the test does it as addImagePage would.
    if (c.w > c.h) std::swap(paper.width, paper.height);
    const ScanRect page = ZFKScanDocumentUtil::aspectFittedRect({0, 0, c.w, c.h}, paper);
    EXPECT_EQ(page.width, c.pw);
    EXPECT_EQ(page.height, c.ph);
  }
  const ScanRect centred = ZFKScanDocumentUtil::aspectFittedRect({0, 0, 500, 700}, {0, 0, 595, 842});
  // The vertical start, (842 - 700) / 2 = 71, is whole, so only the width grows.
  EXPECT_EQ(centred, (ScanRect{47, 71, 501, 700}));
  EXPECT_EQ(ZFKScanPDFGenerator::sizeForPageSizeSpec(0), (ScanRect{0, 0, 842, 1190}));
  EXPECT_EQ(ZFKScanPDFGenerator::sizeForPageSizeSpec(4), ScanRect{});
  EXPECT_EQ(ZFKScanPDFGenerator::sizeForPageSizeSpec(-1), ScanRect{});
}

// Each test gets a folder of its own. FilesInDir also lists names that begin with a dot, so a
// temporary file left behind shows up in it; it does not look into subfolders.
class ScanPdfTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  std::vector<std::string> FilesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
    return names;
  }
  folivo::testing::TemporaryDirectory dir_;
};

// Three pages cover a scaled colour image, a wide gray one and one with an orientation mark, and
// outside programs then read the result. The test is skipped where qpdf or pdfimages is not
// installed.
TEST_F(ScanPdfTest, EveryPageIsOneJpegTheToolsAgreeOn) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdfimages");
  const std::string pdf = Path("scan.pdf");
  ZFKScanPDFGenerator generator(pdf, 0.6000000238418579);
  ASSERT_FALSE(generator.error());
  EXPECT_FALSE(generator.addImagePage(scantest::PatternImage(620, 877, 10), ZFKScanPDFGenerator::sizeForPageSizeSpec(1)));
  // Wider than high, so the paper turns to 842 × 595. The image is smaller than that and starts at
  // (595 - 200) / 2 = 197.5 vertically, which makes the page 300 × 201.
  EXPECT_FALSE(generator.addImagePage(platform::GrayImage(scantest::PatternImage(300, 200, 99)),
                                      ZFKScanPDFGenerator::sizeForPageSizeSpec(1)));
  platform::Image turned = scantest::PatternImage(200, 100, 50);
  turned.set_orientation(6);  // seen 100 wide, 200 high (centred at 247.5: 101)
  EXPECT_FALSE(generator.addImagePage(turned, ZFKScanPDFGenerator::sizeForPageSizeSpec(1)));
  EXPECT_FALSE(fs::exists(pdf));  // not before it is finished
  ASSERT_FALSE(generator.finalizeDocument());
  // The only name in the folder is the result's, so the temporary file was moved and not copied.
  EXPECT_EQ(FilesInDir(), std::vector<std::string>{"scan.pdf"});

  // Error output is merged into the captured text, so that a failing check prints qpdf's own
  // messages.
  const auto checked = RunCommand("qpdf --check " + ShellQuote(pdf) + " 2>&1");
  EXPECT_EQ(checked.exit_code, 0) << checked.out;
  EXPECT_NE(checked.out.find("No syntax or stream encoding errors"), std::string::npos) << checked.out;

  // With a page range pdfinfo prints one size line a page; the expected strings include its column
  // spacing.
  const auto info = RunCommand("pdfinfo -f 1 -l 3 " + ShellQuote(pdf));
  EXPECT_NE(info.out.find("Creator:         " + ZFKScanPDFGenerator::CreatorText() + "\n"), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("Page    1 size:  595 x 842 pts"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Page    2 size:  300 x 201 pts"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Page    3 size:  101 x 200 pts"), std::string::npos) << info.out;
  EXPECT_EQ(ZFKScanPDFGenerator::CreatorText(),
            std::string("Quendal Trevix Reader for iOS Version ") + platform::files::ShortVersion());

  const auto images = RunCommand("pdfimages -list " + ShellQuote(pdf));
  std::istringstream lines(images.out);
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) rows.push_back(line);
  // pdfimages prints two heading lines before the images, so three images make five rows and the
  // first is rows[2].
  ASSERT_EQ(rows.size(), 5u) << images.out;
  std::istringstream first(rows[2]), second(rows[3]), third(rows[4]);
  // The variables follow the column order of the listing; num, comp and bpc are read only to reach
  // the columns after them.
  std::string page, num, type, width, height, color, comp, bpc, enc;
  first >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
  EXPECT_EQ(page + " " + type + " " + width + " " + height + " " + color + " " + enc, "1 image 620 877 rgb jpeg");
  second >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
  EXPECT_EQ(page + " " + type + " " + width + " " + height + " " + color + " " + enc, "2 image 300 200 gray jpeg");
  third >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
  // The stored pixels are 100 × 200 although the photo was built as 200 × 100, which shows that
  // they were turned before encoding.
  EXPECT_EQ(page + " " + type + " " + width + " " + height + " " + color + " " + enc, "3 image 100 200 rgb jpeg");
}

// Covers three ways of not finishing: the file cannot be created, a page is refused, and the
// generator is destroyed before finalizing.
TEST_F(ScanPdfTest, FailuresLeaveNothingAtTheResultsPath) {
  // A folder that does not exist: the generator says so at once.
  ZFKScanPDFGenerator missing(Path("no/such/folder/scan.pdf"), 0.6);
  ASSERT_TRUE(missing.error());
  // Both later calls return the constructor's error, since no stream was ever opened.
  EXPECT_TRUE(missing.addImagePage(scantest::PatternImage(4, 4), ZFKScanPDFGenerator::sizeForPageSizeSpec(1)));
  EXPECT_TRUE(missing.finalizeDocument());
  EXPECT_FALSE(fs::exists(Path("no/such/folder/scan.pdf")));

  // A page without an image fails the PDF; abandoned, its file goes.
  {
    ZFKScanPDFGenerator generator(Path("empty-page.pdf"), 0.6);
    // A good page goes first, so the temporary file already has content when the empty image makes
    // the generator remove it.
    EXPECT_FALSE(generator.addImagePage(scantest::PatternImage(4, 4), ZFKScanPDFGenerator::sizeForPageSizeSpec(1)));
    EXPECT_TRUE(generator.addImagePage(platform::Image(), ZFKScanPDFGenerator::sizeForPageSizeSpec(1)));
    EXPECT_TRUE(generator.finalizeDocument());
  }
  {
    ZFKScanPDFGenerator unfinished(Path("unfinished.pdf"), 0.6);
    // No error here: the destructor at the end of this block has to remove the file.
    EXPECT_FALSE(unfinished.addImagePage(scantest::PatternImage(4, 4), ZFKScanPDFGenerator::sizeForPageSizeSpec(1)));
  }
  // Checked after the blocks, when the generators in them have been destroyed.
  EXPECT_TRUE(FilesInDir().empty());

}

TEST_F(ScanPdfTest, AWriteTheSystemRefusesIsAFailure) {
  // A child whose files may not grow past 64 KiB stands in for a full disk.
  const std::string pdf = Path("full.pdf");
  // The size limit applies to a whole process and is set in a child, so the test program itself
  // can go on writing.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Passing the limit raises SIGXFSZ, which ends the process by default; ignored, it lets the
    // write fail with an error the stream can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    ZFKScanPDFGenerator generator(pdf, 1.0);
    // The encoded image has to exceed 64 KiB for the limit to matter, hence the full quality and
    // the larger picture.
    ScanError error = generator.addImagePage(scantest::PatternImage(600, 600, 7), ZFKScanPDFGenerator::sizeForPageSizeSpec(1));
    // Finalizing is tried only if the page was accepted, as a refused write may come to light in
    // either call.
    if (!error) error = generator.finalizeDocument();
    // _exit runs no destructors, so the generator's own cannot tidy up here and the child leaves
    // the parent's test folder alone. Status 0 needs both a reported error and no file at the
    // result's path.
    _exit(error && !fs::exists(pdf) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status to compare, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the refused write was reported as success, or a file was left";
  // The child's generator was never destroyed, so an empty folder shows that the failure itself
  // removed the temporary file.
  EXPECT_TRUE(FilesInDir().empty());
}

TEST_F(ScanPdfTest, AResultNameTakenByAFolderFailsTheFinish) {
  const std::string folder = Path("out");
  fs::create_directory(folder);
  ZFKScanPDFGenerator generator(folder + "/scan.pdf", 0.6);
  ASSERT_FALSE(generator.error());
  EXPECT_FALSE(generator.addImagePage(scantest::PatternImage(8, 8), ZFKScanPDFGenerator::sizeForPageSizeSpec(2)));
  // The result's name is taken by a folder: the rename cannot replace it.
  fs::create_directory(folder + "/scan.pdf");
  // The entry inside keeps the folder from being empty, so it cannot simply be replaced.
  fs::create_directory(folder + "/scan.pdf/inside");
  // Every write succeeds here, and the failure comes only from the rename at the very end.
  const ScanError error = generator.finalizeDocument();
  ASSERT_TRUE(error);
  // The text ties the error to the rename, not to an earlier step.
  EXPECT_NE(ScanErrorDescription(*error).find("cannot be put in place"), std::string::npos);
  // The folder that took the name is still there, so only regular files are counted; a leftover
  // temporary file would be one.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 0u);
}

}  // namespace
}  // namespace pods
