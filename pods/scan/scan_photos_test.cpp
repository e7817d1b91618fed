// Synthetic photos of a page (scripts/scan-photos.py) made into pages of a
// scan document with the real library: each cleaned stage is judged by the
// script's paper and ink criteria and against the library's own crop and
// clean of the photo; their PDF is judged by qpdf, pdfinfo, pdfimages and
// pdftoppm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/image/image_encoders.h"
#include "platform/image/image_transforms.h"
#include "pods/image-cleaning/cleaning_support.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/shims/still_image_shim.h"
#include "platform/settings/value.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/scan_files.h"
#include "pods/scan/scan_pdf_generator.h"
#include "pods/scan/scan_pdf_pages.h"
#include "pods/scan/scan_test_support.h"
#include "tests/support/testing.h"

namespace pods {
namespace {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// The library's crop and clean of the photo with the page's corners, as
// folivo clean-scan runs it, written as PNG.
bool WriteReference(const std::shared_ptr<const platform::Image>& photo, const ZFKScanCropPoints& points,
                    std::uint8_t level, const std::string& path) {
  Brightwash::CCornersInfo corners;
  // Copies one corner record into a pair of doubles. The corners go by name, since CCornersInfo
  // keeps bottom left and bottom right in separate fields and a swap would twist the crop.
  const auto at = [&](const BBProperty<BBObject>& which, double* x, double* y) {
    *x = points.corner(which)->x.get();
    *y = points.corner(which)->y.get();
  };
  at(points.topLeft, &corners.mLeftTopX, &corners.mLeftTopY);
  at(points.topRight, &corners.mRightTopX, &corners.mRightTopY);
  at(points.bottomLeft, &corners.mLeftBottomX, &corners.mLeftBottomY);
  at(points.bottomRight, &corners.mRightBottomX, &corners.mRightBottomY);
  auto shim = Brightwash::CSnapwashIOSShim::initWithUIImage(photo);
  Brightwash::CameraImageBuffer page;
  const std::int32_t status = shim->CropAndCleanCustom(&corners, level, &page);
  bool ok = status == Brightwash::kPublicOk && page.mImageDataBuffer != nullptr;
  if (ok)
    ok = platform::WriteFileBytes(path, platform::EncodePng(page.mWidth, page.mHeight, platform::PixelLayout::kRgba,
                                                            page.mImageDataBuffer));
  // Released only after EncodePng has read the pixels. The buffer came from the library, so it
  // goes back through the library's MemFree.
  Brightwash::MemFree(page.mImageDataBuffer);
  return ok;
}

// Peak signal to noise ratio in dB over raw bytes. Strings of different sizes, or empty ones, give
// 0 and so fail the thresholds below; equal strings give 99 instead of a division by zero. If
// every byte is off by 10, mse is 100 and the result about 28.1.
double Psnr(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Without the unsigned casts, bytes over 127 turn negative where char is signed: 200 against
    // 100 would count as a difference of 156 instead of 100.
    const double d = static_cast<unsigned char>(a[i]) - static_cast<double>(static_cast<unsigned char>(b[i]));
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Drops the fourth byte of each RGBA pixel, leaving the three bytes per pixel that Psnr compares
// with a drawn page.
std::string RgbOf(const platform::Image& image) {
  std::string rgb;
  rgb.reserve(std::size_t{3} * image.width() * image.height());
  for (std::size_t i = 0; i < image.rgba().size(); i += 4)
    rgb.append(reinterpret_cast<const char*>(&image.rgba()[i]), 3);
  return rgb;
}

// One document is carried through the whole test: pages are made and cleaned first, then their
// stored files are inspected, then the PDF is written and drawn. The later parts rely on the pages
// and settings the photo loop leaves behind.
TEST(ScanPhotos, CleanedStagesAndTheirPdfPassTheOracles) {
  FOLIVO_PYTHON_OR_SKIP(python, "cv2, numpy");
  FOLIVO_PROGRAM_OR_SKIP("convert");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  FOLIVO_PROGRAM_OR_SKIP("identify");
  const std::string script = ShellQuote((folivo::testing::SourceDir() / "scripts/scan-photos.py").string());
  folivo::testing::TemporaryDirectory dir;
  const std::string folder = ShellQuote(dir.path().string());
  // The count of 2 is relied on further down, where pdfinfo is asked for pages 1 to 2; a larger
  // count needs that range changed too.
  ASSERT_EQ(RunCommand(python + " " + script + " make " + folder + " --count 2 --seed 7 --width 800 --height 600")
                .exit_code,
            0);
  // Declared before the document, so it is destroyed after it; the shutdown at the end still needs
  // it to run.
  scantest::TestMainLoop main;
  // This quality is 0.6 as a float, widened to double. The check of the stored JPEGs expects it to
  // show up as 60.
  auto document = ZFKScanDocument::initWithURL((dir.path() / "scan").string(), 0.6000000238418579);
  ASSERT_FALSE(document->createDocument());
  fs::create_directories(dir.path() / "out");

  const auto manifest = platform::settings::ParseJson(folivo::testing::ReadFile(dir.path() / "manifest.json"));
  ASSERT_TRUE(manifest && manifest->dictionary());
  const auto& photos = **(**manifest->dictionary()).at("photos").array();
  std::ostringstream pages_json;
  pages_json << "[";
  bool first = true;
  for (const auto& entry : photos) {
    const auto& p = **entry.dictionary();
    const std::string name = *p.at("name").string();
    const double w = p.at("width").AsReal(), h = p.at("height").AsReal();
    const auto& truth = **p.at("corners").array();  // clockwise from the top left, pixels
    // Axis 0 is x and axis 1 is y, in pixels of the photo.
    const auto corner = [&](int i, int axis) { return (**truth.at(i).array()).at(axis).AsReal(); };
    SCOPED_TRACE(name);
    const auto photo = std::make_shared<const platform::Image>(platform::Image::Read(dir.path() / (name + ".jpg")));
    ScanError error;
    auto page = document->createPageWithImage(*photo, true, true, &error);
    ASSERT_NE(page, nullptr);
    document->addPage(page);
    // Detection: every corner within 1.5 % of the diagonal, as the script
    // asks of clean-scan (fractions of the last pixel's place).
    const auto points = page->operations()->crop()->points();
    // The same order as the manifest's corners, so index i means one corner in both; note that
    // bottom right comes before bottom left.
    const BBProperty<BBObject>* clockwise[4] = {&points->topLeft, &points->topRight, &points->bottomRight,
                                                &points->bottomLeft};
    for (int i = 0; i < 4; ++i) {
      const auto found = points->corner(*clockwise[i]);
      // A fraction of 1 means the last pixel, 799 in a photo 800 wide, hence w - 1 and h - 1. For
      // 800 by 600 the diagonal is 1000, so a corner may be off by 15 pixels.
      const double off = std::hypot(found->x.get() * (w - 1) - corner(i, 0), found->y.get() * (h - 1) - corner(i, 1));
      EXPECT_LE(off / std::hypot(w, h), 0.015) << "corner " << i;
    }
    // Cleaning is judged on the true corners, as the script judges it.
    const double fractions[4][2] = {{corner(0, 0) / w, corner(0, 1) / h}, {corner(1, 0) / w, corner(1, 1) / h},
                                    {corner(2, 0) / w, corner(2, 1) / h}, {corner(3, 0) / w, corner(3, 1) / h}};
    // Overwrites the detected corners in the page's own record. The fetch and WriteReference below
    // then both crop with the true points, and a small detection error cannot blur the comparison
    // of the cleaning.
    for (int i = 0; i < 4; ++i) {
      points->corner(*clockwise[i])->x.set(fractions[i][0]);
      points->corner(*clockwise[i])->y.set(fractions[i][1]);
    }
    // Changing the level makes the clean stage's stored settings differ from the page's, so the
    // stage has to be made again. Level 2 comes last and is therefore what the pages hold when the
    // PDF is written.
    for (const std::uint8_t level : {6, 2}) {
      page->operations()->clean()->cleaningLevel.set(level);
      // The returned image is only checked for null; the fetch is made for the stage file it
      // leaves on disk.
      ASSERT_NE(document->fetchFinalizedImageWithResolution(kZFKScanResolutionPrint, page, &error), nullptr);
      const std::string stage = *document->AssetPath(page->asset()) + ".renditions/cleaned.jpeg";
      const std::string kept = (dir.path() / "out" / (name + "-stage-l" + std::to_string(level) + ".jpeg")).string();
      // The next level replaces the stage file, so a copy with the level in its name is kept for
      // check-pages.
      fs::copy_file(stage, kept, fs::copy_options::overwrite_existing);
      const std::string reference = (dir.path() / "out" / (name + "-ref-l" + std::to_string(level) + ".png")).string();
      ASSERT_TRUE(WriteReference(photo, *points, level, reference));
      // The level is a uint8_t, which a stream would print as a character; int makes it a number.
      pages_json << (first ? "" : ",") << "{\"name\":\"" << name << "\",\"level\":" << int{level}
                 << ",\"page\":\"" << kept << "\",\"reference\":\"" << reference << "\"}";
      first = false;
    }
  }
  pages_json << "]";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the script reads it.
  std::ofstream(dir.path() / "pages.json") << pages_json.str();
  const auto judged = RunCommand(python + " " + script + " check-pages " + folder);
  EXPECT_EQ(judged.exit_code, 0) << judged.out;
  std::cout << judged.out;

  // The stored JPEGs: at most 3500 a side, quality 60.
  for (const auto& entry : fs::recursive_directory_iterator(document->assetsUrl())) {
    if (entry.path().extension() != ".jpeg") continue;
    std::istringstream shown(RunCommand("identify -format '%w %h %Q' " + ShellQuote(entry.path().string())).out);
    // If identify prints nothing, the zeros stay and the expectations below fail.
    int w = 0, h = 0, q = 0;
    shown >> w >> h >> q;
    EXPECT_TRUE(w > 0 && w <= 3500 && h > 0 && h <= 3500) << entry.path();
    EXPECT_EQ(q, 60) << entry.path();
  }

  // The PDF of the two pages on A4.
  const std::string pdf = (dir.path() / "scan.pdf").string();
  // An unset ScanError means success, hence ASSERT_FALSE. Spec 1 is used again below to work out
  // the expected page sizes.
  ASSERT_FALSE(WriteScanDocumentPDF(*document, pdf, 1, document->jpegQuality()));
  const auto checked = RunCommand("qpdf --check " + ShellQuote(pdf) + " 2>&1");
  EXPECT_EQ(checked.exit_code, 0) << checked.out;
  const std::string info = RunCommand("pdfinfo -f 1 -l 2 " + ShellQuote(pdf)).out;
  // The blanks are part of pdfinfo's column layout and must match exactly.
  EXPECT_NE(info.find("Creator:         " + ZFKScanPDFGenerator::CreatorText() + "\n"), std::string::npos) << info;
  std::istringstream listed(RunCommand("pdfimages -list " + ShellQuote(pdf)).out);
  std::string line;
  // pdfimages prints two heading lines, the column names and a rule; both are skipped so that the
  // next line is the first image.
  std::getline(listed, line);
  std::getline(listed, line);
  const auto pages = document->pages();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    ScanError error;
    const ScanImage print = document->fetchFinalizedImageWithResolution(kZFKScanResolutionPrint, pages[i], &error);
    ASSERT_NE(print, nullptr);
    ScanRect paper = ZFKScanPDFGenerator::sizeForPageSizeSpec(1);
    // A print wider than it is high is expected on the paper turned to landscape, so the sides are
    // swapped before fitting.
    if (print->width() > print->height()) std::swap(paper.width, paper.height);
    const ScanRect fitted =
        ZFKScanDocumentUtil::aspectFittedRect({0, 0, double(print->width()), double(print->height())}, paper);
    char size_line[128];
    std::snprintf(size_line, sizeof size_line, "Page    %zu size:  %g x %g pts", i + 1, fitted.width, fitted.height);
    EXPECT_NE(info.find(size_line), std::string::npos) << info;
    // One row is read per page, which together with the check after the loop means exactly one
    // image for each page.
    ASSERT_TRUE(std::getline(listed, line));
    std::istringstream row(line);
    std::string page_no, num, type, width, height, color, comp, bpc, enc;
    row >> page_no >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
    // Width and height equal to the print's show that the image was not resampled on its way into
    // the PDF, and the encoding shows that it is stored as a JPEG.
    EXPECT_EQ(page_no + " " + width + " " + height + " " + enc,
              std::to_string(i + 1) + " " + std::to_string(print->width()) + " " + std::to_string(print->height()) +
                  " jpeg");
    const std::string stem = (dir.path() / ("drawn-" + std::to_string(i))).string();
    // The page is drawn at the print's own pixel size, because Psnr gives 0 for a different size.
    // With -singlefile the output is the stem plus .ppm, without a page number.
    ASSERT_EQ(RunCommand("pdftoppm -f " + std::to_string(i + 1) + " -l " + std::to_string(i + 1) + " -singlefile -scale-to-x " +
                         std::to_string(print->width()) + " -scale-to-y " + std::to_string(print->height()) + " " +
                         ShellQuote(pdf) + " " + ShellQuote(stem))
                  .exit_code,
              0);
    const std::string drawn = folivo::testing::PnmPixels(folivo::testing::ReadFile(stem + ".ppm"));
    // pdftoppm draws an image at its own size half a pixel off (its own
    // JPEG's pixels come out at 18 dB on this black text); MuPDF draws it
    // exactly. Each is held to what it can show: a wrong, turned or
    // missing image is under 9 dB.
    EXPECT_GE(Psnr(drawn, RgbOf(*print)), 15.0);
    // Optional, unlike the programs asked for at the top: without mutool the test goes on with the
    // looser check alone.
    if (folivo::testing::HaveProgram("mutool")) {
      ASSERT_EQ(RunCommand("mutool draw -q -o " + ShellQuote(stem + "-mu.pnm") + " -w " + std::to_string(print->width()) +
                           " -h " + std::to_string(print->height()) + " -f -c rgb " + ShellQuote(pdf) + " " +
                           std::to_string(i + 1) + " 2>&1")
                    .exit_code,
                0);
      const std::string mu = folivo::testing::PnmPixels(folivo::testing::ReadFile(stem + "-mu.pnm"));
      // 35 dB allows a mean squared error of about 20, or 4.5 steps of 255 per byte; the 15 dB
      // above allows about 45 steps.
      EXPECT_GE(Psnr(mu, RgbOf(*print)), 35.0);
    }
  }
  // A row left over would mean more images than pages.
  EXPECT_FALSE(std::getline(listed, line));
  // folivo check, when the build has made the program beside this one.
  char self[4096] = {};
  // readlink does not end the string with a zero; the zeroed buffer and the size less one do.
  if (readlink("/proc/self/exe", self, sizeof self - 1) > 0) {
    // The first parent_path drops the program's name, the next two climb two folders:
    // /b/pods/scan/test leads to /b/tools/folivo.
    const fs::path folivo = fs::path(self).parent_path().parent_path().parent_path() / "tools" / "folivo";
    if (fs::exists(folivo)) {
      const auto check = RunCommand(ShellQuote(folivo.string()) + " check " + ShellQuote(pdf) + " 2>&1");
      EXPECT_EQ(check.exit_code, 0) << check.out;
    }
  }
  bool done = false;
  // The callback holds done and main by reference, so the test must not return before it has run;
  // RunUntil below waits for that.
  document->shutdownDocumentWithCompletion([&] {
    done = true;
    main.Wake();
  });
  main.RunUntil([&] { return done; });
}

}  // namespace
}  // namespace pods
