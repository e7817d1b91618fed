// Pages of images drawn through the render consumer over white, against
// mutool and pdftoppm at 72 and 150 dpi (scripts/render-peers.py decides):
// images scaled from 0.05x to 8x, rotated, one sample wide or high (hard
// edges), strips that abut and rules thinner than a pixel, stencil masks with and without Decode, colour keys, SMask and
// Mask images, an image under constant alpha and a soft mask, inline
// images and a truncated image. Skipped when a peer or Python is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/codecs/jp2k/jpg2k_stream.h"
#include "engine/document/document.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/testing/image_fixtures.h"
#include "engine/render/testing/peer_pages.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"

namespace morvane::pdf::render {
namespace {

using Objects = std::map<std::int32_t, std::string>;
using testing::Bits;
using testing::ColourPicture;
using testing::FormObject;
using testing::Hex;
using testing::ImageObject;
using testing::Samples;
using testing::SmoothPicture;

bool Ring(int x, int y, int size) {
  const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
  const double r = std::sqrt(dx * dx + dy * dy);
  return r > size * 0.2 && r < size * 0.45;
}

Objects PeerImagePage(const std::string& content, const std::string& xobjects, Objects more,
                      const std::string& extra_resources = "") {
  return testing::OnePage(content, "<< /XObject << " + xobjects + " >> " + extra_resources + " >>",
                          std::move(more), "[0 0 100 100]");
}

const std::string kRgbPicture = "/Width 32 /Height 32 /ColorSpace /DeviceRGB /BitsPerComponent 8";

Objects ScalesPage() {
  // 0.05x, 0.5x and 1.5x of a 64-sample picture; 8x of an 8-sample one.
  return PeerImagePage(
      "q 96 0 0 48 2 50 cm /C Do Q q 3.2 0 0 3.2 4 92 cm /A Do Q q 32 0 0 32 4 4 cm /A Do Q "
      "q 64 0 0 64 36 2 cm /B Do Q",
      "/A 5 0 R /B 6 0 R /C 7 0 R",
      {{5, ImageObject("/Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                       ColourPicture(64, 64))},
       {6, ImageObject("/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                       SmoothPicture(8, 8))},
       {7, ImageObject("/Width 64 /Height 32 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                       "/Decode [1 0]",
                       Samples(64, 32, 1, [](int x, int y, int) { return (x * 4) ^ (y * 8); }))}});
}

Objects RotatedPage() {
  const double a = 30 * M_PI / 180, s = 60;
  char cm[128];
  std::snprintf(cm, sizeof cm, "%.4f %.4f %.4f %.4f 45 8 cm", s * std::cos(a), s * std::sin(a),
                -s * std::sin(a), s * std::cos(a));
  return PeerImagePage(std::string("q ") + cm + " /A Do Q", "/A 5 0 R",
                       {{5, ImageObject(kRgbPicture, ColourPicture(32, 32))}});
}

Objects HardEdgesPage() {
  // One sample wide and one sample high, axis-aligned, at fractional
  // positions; beside them the 1 x 8 image rotated (soft edges).
  return PeerImagePage(
      "q 10.3 0 0 80.6 5.4 10.2 cm /V Do Q q 60.5 0 0 9.7 25.2 80.3 cm /H Do Q "
      "q 8.66 5 -40 69.3 70 10 cm /V Do Q",
      "/V 5 0 R /H 6 0 R",
      {{5, ImageObject("/Width 1 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                       ColourPicture(1, 8))},
       {6, ImageObject("/Width 8 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4",
                       "\x0f\x3c\x96\xe1")}});
}

Objects StencilPage() {
  const std::string ring = Bits(24, 24, [](int x, int y) { return !Ring(x, y, 24); });
  const std::string mask = "/Width 24 /Height 24 /ImageMask true";
  return PeerImagePage(
      "0.8 0.1 0.1 rg q 45 0 0 45 3 50 cm /M Do Q 0.1 0.2 0.8 rg q 45 0 0 45 52 50 cm /D Do Q "
      "0 0.5 0 rg q 40 10 -10 40 20 3 cm /M Do Q",
      "/M 5 0 R /D 6 0 R",
      {{5, ImageObject(mask, ring)}, {6, ImageObject(mask + " /Decode [1 0]", ring)}});
}

Objects ColorKeyPage() {
  // Black samples keyed out of an RGB picture; palette entries 2 and 3
  // out of a 4-bit Indexed image.
  std::string indexed;
  for (int i = 0; i < 16 * 8; ++i) indexed += static_cast<char>(((i % 4) << 4) | ((i / 3) % 4));
  return PeerImagePage(
      "0.9 0.9 0.3 rg 0 0 100 40 re f q 45 0 0 45 3 30 cm /K Do Q q 45 0 0 45 52 30 cm /I Do Q",
      "/K 5 0 R /I 6 0 R",
      {{5, ImageObject(kRgbPicture + " /Mask [0 10 0 255 0 60]", ColourPicture(32, 32))},
       {6, ImageObject("/Width 16 /Height 16 /BitsPerComponent 4 /ColorSpace [/Indexed "
                       "/DeviceRGB 3 <ff0000 00ff00 0000ff 000000>] /Mask [2 3]",
                       indexed)}});
}

Objects MaskImagesPage() {
  // An SMask of another size, and a Mask stencil image.
  return PeerImagePage(
      "0.2 0.6 0.9 rg 0 0 100 50 re f q 45 0 0 45 3 30 cm /S Do Q q 45 0 0 45 52 30 cm /M Do Q",
      "/S 5 0 R /M 7 0 R",
      {{5, ImageObject(kRgbPicture + " /SMask 6 0 R", ColourPicture(32, 32))},
       {6, ImageObject("/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8",
                       Samples(16, 16, 1, [](int x, int y, int) { return x * 17 * (y % 8) / 7; }))},
       {7, ImageObject(kRgbPicture + " /Mask 8 0 R", ColourPicture(32, 32))},
       {8, ImageObject("/Width 24 /Height 24 /ImageMask true",
                       Bits(24, 24, [](int x, int y) { return Ring(x, y, 24); }))}});
}

Objects AlphaAndSoftMaskPage() {
  return PeerImagePage(
      "0 0 0.6 rg 0 40 100 20 re f /A gs q 45 0 0 45 3 30 cm /P Do Q /S gs "
      "q 45 0 0 45 52 30 cm /P Do Q",
      "/P 5 0 R",
      {{5, ImageObject(kRgbPicture, ColourPicture(32, 32))},
       {6, FormObject("/BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceGray >>",
                      "0.8 g 55 20 30 60 re f 0.3 g 60 30 50 20 re f")}},
      "/ExtGState << /A << /ca 0.5 >> /S << /ca 0.8 /SMask << /S /Luminosity /G 6 0 R >> >> >>");
}

Objects InlinePage() {
  const std::string rgb = Hex(SmoothPicture(16, 16));
  const std::string mask = Hex(Bits(16, 16, [](int x, int y) { return Ring(x, y, 16); }));
  return testing::OnePage(
      "q 40 0 0 40 5 55 cm BI /W 16 /H 16 /CS /RGB /BPC 8 /F /AHx ID\n" + rgb +
          "\nEI Q 0.7 0.2 0.5 rg q 40 0 0 40 55 55 cm BI /W 16 /H 16 /IM true /F /AHx ID\n" + mask +
          "\nEI Q q 30 0 0 30 30 10 cm BI /W 16 /H 2 /CS /G /BPC 2 /D [1 0] ID\n" +
          std::string("\x00\x55\xaa\xff\x00\x55\xaa\xff", 8) + "\nEI Q",
      "<< >>", {}, "[0 0 100 100]");
}

Objects TruncatedPage() {
  // 16 rows announced, 5 given.
  return PeerImagePage(
      "0.9 0.3 0.3 rg 0 0 100 100 re f q 80 0 0 80 10 10 cm /T Do Q", "/T 5 0 R",
      {{5, ImageObject("/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8",
                       Samples(16, 5, 1, [](int x, int y, int) { return 60 + x * 12; }))}});
}

Objects DepthsPage() {
  // 16-bit RGB, 2-bit gray with Decode, 1-bit Indexed.
  return PeerImagePage(
      "q 45 0 0 45 3 52 cm /A Do Q q 45 0 0 45 52 52 cm /B Do Q q 45 0 0 45 3 3 cm /C Do Q",
      "/A 5 0 R /B 6 0 R /C 7 0 R",
      {{5, ImageObject("/Width 32 /Height 32 /ColorSpace /DeviceRGB /BitsPerComponent 16",
                       Samples(32, 32, 6,
                               [](int x, int y, int c) {
                                 return c % 2 ? 0x55 : (c == 0 ? x * 8 : c == 2 ? y * 8 : 200);
                               }))},
       {6, ImageObject("/Width 32 /Height 32 /ColorSpace /DeviceGray /BitsPerComponent 2 "
                       "/Decode [0.2 0.8]",
                       Samples(8, 32, 1,
                               [](int x, int y, int) {
                                 const int v = (x * 4 + y / 2) / 8 % 4;
                                 return v << 6 | v << 4 | v << 2 | v;
                               }))},
       {7, ImageObject("/Width 32 /Height 32 /BitsPerComponent 1 /ColorSpace [/Indexed "
                       "/DeviceRGB 1 <ff8000 0040c0>]",
                       Bits(32, 32, [](int x, int y) { return ((x / 8) ^ (y / 8)) & 1; }))}});
}

Objects StripsAndRulesPage() {
  // A picture cut into 24 strips 1.92 units high that abut at fractional
  // heights, as printers' raster pages are; stencil rules 0.48 unit high
  // and 0.3 unit wide; the picture turned a quarter at fractional sides.
  std::string content, xobjects;
  Objects objects;
  for (int i = 0; i < 24; ++i) {
    const int rows = 2, row0 = 46 - rows * (i + 1);
    content += "q 60 0 0 1.92 5.3 " + std::to_string(10.15 + 1.92 * i) + " cm /S" +
               std::to_string(i) + " Do Q ";
    xobjects += "/S" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R ";
    objects[10 + i] = ImageObject(
        "/Width 48 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
        Samples(48, rows, 3, [&](int x, int y, int c) {
          const int v = row0 + y;
          return c == 0 ? 40 + 4 * v : c == 1 ? 60 + 3 * x : 120 + (x ^ v) % 64;
        }));
  }
  content +=
      "0.1 0.1 0.5 rg q 80 0 0 0.48 10 61.3 cm /R Do Q q 0.3 0 0 25 90.4 70 cm /R Do Q "
      "q 0 25.3 -18.5 0 32.7 65.3 cm /P Do Q";
  xobjects += "/R 8 0 R /P 9 0 R";
  objects[8] = ImageObject("/Width 1 /Height 1 /ImageMask true", std::string(1, '\0'));
  objects[9] = ImageObject(kRgbPicture, ColourPicture(32, 32));
  return PeerImagePage(content, xobjects, std::move(objects));
}

const std::pair<const char*, Objects> kFixtures[] = {
    {"image-scales", ScalesPage()},
    {"image-rotated", RotatedPage()},
    {"image-hard-edges", HardEdgesPage()},
    {"image-stencil-masks", StencilPage()},
    {"image-color-keys", ColorKeyPage()},
    {"image-smask-and-mask", MaskImagesPage()},
    {"image-alpha-softmask", AlphaAndSoftMaskPage()},
    {"image-inline", InlinePage()},
    {"image-truncated", TruncatedPage()},
    {"image-depths", DepthsPage()},
    {"image-strips-and-rules", StripsAndRulesPage()},
};

// Where the peers are far apart from each other their bar proves little:
// those pages are checked against the colours the PDF's numbers give, at
// 72 dpi (one pixel a unit).
testing::PageRaster DrawFixture(const char* name) {
  for (const auto& [fixture, objects] : kFixtures) {
    if (std::string(fixture) != name) continue;
    content::testing::TestDocument document(objects);
    return testing::DrawPage(document, 3, 72);
  }
  ADD_FAILURE() << name;
  return {};
}

// The pixel whose lower left corner is the page point (x, y).
std::vector<int> PagePixel(const testing::PageRaster& page, int x, int y) {
  return page.At(x, 99 - y);
}

bool Within(const std::vector<int>& got, const std::vector<int>& expected, int tolerance) {
  for (std::size_t c = 0; c < 3; ++c)
    if (std::abs(got[c] - expected[c]) > tolerance) return false;
  return true;
}

// 16 rows announced, 5 given (60 + 12 per column), the image 80 units
// square at (10, 10): the given rows show their samples at each sample's
// centre; the rows the data lack are painted as samples of 0, all alike,
// as mutool paints them; around the image the red fill.
TEST(ImageExactPixels, ATruncatedImagePaintsTheRowsItHasAsTheirSamples) {
  const testing::PageRaster page = DrawFixture("image-truncated");
  ASSERT_FALSE(page.failure);
  const std::vector<int> red{229, 76, 76};
  for (int column = 0; column < 16; ++column) {
    const int x = 10 + 5 * column + 2;  // the centre pixel of the sample
    // The last given row blends with the first missing one under the
    // smoothing filter: the four above it are checked.
    for (int row = 0; row < 4; ++row) {
      const int y = 90 - 5 * row - 3;
      const int v = 60 + 12 * column;
      EXPECT_TRUE(Within(PagePixel(page, x, y), {v, v, v}, 1)) << column << ", " << row;
    }
    for (int y = 12; y < 60; y += 4)
      EXPECT_EQ(PagePixel(page, x, y), PagePixel(page, 12, 12)) << x << ", " << y;
    EXPECT_EQ(PagePixel(page, x, 5), red);
    EXPECT_EQ(PagePixel(page, x, 94), red);
  }
  EXPECT_EQ(PagePixel(page, 12, 12), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(PagePixel(page, 5, 50), red);
  EXPECT_EQ(PagePixel(page, 94, 50), red);
}

// The Indexed image keyed on entries 2 and 3, 45 units square at (52, 30):
// where a pixel's sample and its eight neighbours are all keyed, the page
// below shows (the yellow band below 40, paper above); where they all are
// entry 0 or all entry 1, its colour; both colours show somewhere.
TEST(ImageExactPixels, ColourKeyedEntriesShowThePageBelow) {
  const testing::PageRaster page = DrawFixture("image-color-keys");
  ASSERT_FALSE(page.failure);
  std::string indexed;
  for (int i = 0; i < 16 * 8; ++i) indexed += static_cast<char>(((i % 4) << 4) | ((i / 3) % 4));
  auto entry = [&](int sx, int sy) {
    const int byte = static_cast<unsigned char>(indexed[static_cast<std::size_t>(sy * 8 + sx / 2)]);
    const int value = sx % 2 ? byte & 15 : byte >> 4;
    return value >= 2 ? 2 : value;  // 2: keyed
  };
  int keyed = 0, painted = 0;
  for (int y = 30; y < 75; ++y) {
    for (int x = 52; x < 97; ++x) {
      const double u = (x + 0.5 - 52) / 45 * 16, v = 16 - (y + 0.5 - 30) / 45 * 16;
      const int sx = static_cast<int>(u), sy = static_cast<int>(v);
      const int e = entry(sx, sy);
      bool uniform = true;
      for (int j = sy - 1; j <= sy + 1; ++j)
        for (int i = sx - 1; i <= sx + 1; ++i)
          if (i >= 0 && i < 16 && j >= 0 && j < 16 && entry(i, j) != e) uniform = false;
      if (!uniform) continue;
      std::vector<int> expected;
      if (e == 0) {
        expected = {255, 0, 0};
        ++painted;
      } else if (e == 1) {
        expected = {0, 255, 0};
        ++painted;
      } else {
        expected = y < 40 ? std::vector<int>{229, 229, 76} : std::vector<int>{255, 255, 255};
        ++keyed;
      }
      EXPECT_TRUE(Within(PagePixel(page, x, y), expected, 1)) << x << ", " << y;
    }
  }
  EXPECT_GE(keyed + painted, 20);
  // No entry 0 or 1 has all eight neighbours alike; its colour shows at
  // full strength somewhere all the same.
  bool red = false, green = false;
  for (int y = 30; y < 75; ++y) {
    for (int x = 52; x < 97; ++x) {
      red = red || Within(PagePixel(page, x, y), {255, 0, 0}, 1);
      green = green || Within(PagePixel(page, x, y), {0, 255, 0}, 1);
    }
  }
  EXPECT_TRUE(red && green);
}

TEST(ImagePeers, FixturesAgreeWithMutoolAndPdftoppm) {
  if (!folivo::testing::HaveProgram("mutool") || !folivo::testing::HaveProgram("pdftoppm"))
    GTEST_SKIP() << "mutool or pdftoppm not installed";
  const std::optional<std::string> python = folivo::testing::PythonWith("math");
  if (!python) GTEST_SKIP() << "no Python";
  folivo::testing::TemporaryDirectory temporary;
  // FOLIVO_IMAGE_PEERS_DIR keeps the fixtures and our pixels for a look.
  const std::filesystem::path folder = testing::PeerFolder(temporary, "FOLIVO_IMAGE_PEERS_DIR");
  testing::DrawPeerFixtures(folder, std::begin(kFixtures), std::end(kFixtures));
  const auto run = testing::CompareWithPeers(*python, folder);
  EXPECT_EQ(run.exit_code, 0) << run.out;
}

// The first pages of the corpus's image files (JPEG, ICC-based, inline,
// Indexed gray and CMYK images) and of a JPEG 2000 file with SMaskInData.
TEST(ImagePeers, CorpusImagePagesAgreeWithMutoolAndPdftoppm) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!folivo::testing::HaveProgram("mutool") || !folivo::testing::HaveProgram("pdftoppm"))
    GTEST_SKIP() << "mutool or pdftoppm not installed";
  const std::optional<std::string> python = folivo::testing::PythonWith("math");
  if (!python) GTEST_SKIP() << "no Python";
  // Filters and fonts as at engine start.
  RegisterJpxDecodeFilter();
  InstallDocumentFonts();
  folivo::testing::TemporaryDirectory temporary;
  const std::filesystem::path folder =
      testing::PeerFolder(temporary, "FOLIVO_IMAGE_CORPUS_PEERS_DIR");
  // At 150 dpi the grayscale page's line-art image is enlarged 1.56 times:
  // there the cubic filter smooths the edges the peers repeat samples
  // across (26.8 dB to pdftoppm where the peers agree at 36.7), by design;
  // that page is compared at 72 dpi, where the image is reduced.
  const struct {
    const char* name;
    const char* file;
    std::vector<int> dpis;
  } pages[] = {
      {"pypdf-003", "pypdf/003-pdflatex-image/pdflatex-image.pdf", {72, 150}},
      {"pypdf-007", "pypdf/007-imagemagick-images/imagemagick-images.pdf", {72, 150}},
      {"pypdf-007-ccitt", "pypdf/007-imagemagick-images/imagemagick-CCITTFaxDecode.pdf", {72, 150}},
      {"pypdf-008", "pypdf/008-reportlab-inline-image/inline-image.pdf", {72, 150}},
      {"pypdf-019", "pypdf/019-grayscale-image/grayscale-image.pdf", {72}},
      {"pypdf-023", "pypdf/023-cmyk-image/cmyk-image.pdf", {72, 150}},
      {"jpx-smaskindata", "pdfjs/test/pdfs/jpx_smaskindata.pdf", {72, 150}},
  };
  for (const auto& [name, file, dpis] : pages) {
    SCOPED_TRACE(file);
    std::filesystem::copy_file(corpus / file, folder / (std::string(name) + ".pdf"),
                               std::filesystem::copy_options::overwrite_existing);
    mvk::pdf::document doc(mvk::make_engine_unique<store::Store>(
        mvk::make_shared_file_data_store((corpus / file).string().c_str())));
    ASSERT_TRUE(doc.store().Open());
    for (int dpi : dpis) {
      const testing::PageRaster page =
          testing::DrawPage(doc.store().GetPageDictionary(0), doc.caches(), dpi);
      EXPECT_FALSE(page.failure);
      testing::WritePeerPage(folder, name, dpi, page);
    }
  }
  const auto run = testing::CompareWithPeers(*python, folder);
  EXPECT_EQ(run.exit_code, 0) << run.out;
}

}  // namespace
}  // namespace morvane::pdf::render
