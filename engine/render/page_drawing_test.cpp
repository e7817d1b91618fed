// Page drawing: what the draw client hears (Finished once, with the count
// and the error), page groups composited before annotations, the page box
// clip, identical pixels on a second drawing, hostile clip runs, and the
// pictures of fixture pages against pdftoppm and mutool at 72 and 150 dpi.
#include "engine/render/page_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/testing/image_fixtures.h"
#include "engine/render/testing/page_drawing_support.h"
#include "tests/support/guarded_thread.h"
#include "tests/support/pdf_writer.h"

namespace morvane::pdf::render {
namespace {

using testing::DrawToPicture;
using testing::ErrorKind;
using testing::OpenPdf;
using testing::Picture;
using testing::RecordingClient;

// A one-page PDF: the page (object 3) of the size with the content and
// resources, page_extra added to the page dictionary, further objects
// from 5 on.
std::string OnePagePdfOf(const std::string& content, const std::string& resources = "<< >>",
                    const std::vector<std::string>& more = {}, const std::string& page_extra = "",
                    int size = 100) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(size) + " " +
          std::to_string(size) + "] /Contents 4 0 R /Resources " + resources + " " + page_extra +
          " >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  objects.insert(objects.end(), more.begin(), more.end());
  return folivo::testing::WritePdf(objects);
}

struct PageDrawn {
  Picture picture;
  std::vector<std::uint8_t> alpha;
  RecordingClient client;
};

PageDrawn DrawPdf(const std::string& pdf, std::int32_t page = 0, double dpi = 72) {
  PageDrawn out;
  auto document = OpenPdf(pdf);
  EXPECT_NE(document, nullptr);
  if (!document) return out;
  out.picture = DrawToPicture(*document, page, dpi, out.client, &out.alpha);
  return out;
}

using Rgb = std::vector<int>;

// Pixel (x, y) counted from the bottom left at 72 dpi.
Rgb PagePixel(const PageDrawn& d, int x, int y) {
  return d.picture.At(x, d.picture.height - 1 - y);
}

TEST(DrawPage, FinishedOnceWithTheEntriesPlayed) {
  // The page's own q, g, the path: three entries; Finished adds one.
  const PageDrawn plain = DrawPdf(OnePagePdfOf("0 g 10 10 5 5 re f"));
  EXPECT_EQ(plain.client.finished, 1);
  EXPECT_EQ(plain.client.finished_count, 4);
  EXPECT_EQ(ErrorKind(plain.client.error), "none");
  EXPECT_EQ(PagePixel(plain, 12, 12), (Rgb{0, 0, 0}));
  EXPECT_EQ(PagePixel(plain, 50, 50), (Rgb{255, 255, 255}));
  // Progress reports carry the entries played so far and what was painted.
  EXPECT_GT(plain.client.reports, 0);
  ASSERT_FALSE(plain.client.progress.empty());
  EXPECT_EQ(plain.client.progress.front(), (mvk::int_rectangle{10, 85, 15, 90}));
  // Annotations: absent, empty, a Text without Rect (abandoned): the same.
  for (const char* annots : {"/Annots []", "/Annots [<< /Subtype /Text >>]"}) {
    const PageDrawn d = DrawPdf(OnePagePdfOf("0 g 10 10 5 5 re f", "<< >>", {}, annots));
    EXPECT_EQ(d.client.finished_count, 4) << annots;
    EXPECT_EQ(ErrorKind(d.client.error), "none") << annots;
  }
}

TEST(DrawPage, ErrorsReachTheClientThroughFinished) {
  const struct {
    const char* what;
    std::string pdf;
    std::int32_t page;
    bool painted;
  } cases[] = {
      {"page index -1", OnePagePdfOf("0 g 0 0 100 100 re f"), -1, false},
      {"page index past the last", OnePagePdfOf("0 g 0 0 100 100 re f"), 1, false},
      {"an Annots element not a dictionary",
       OnePagePdfOf("0 g 0 0 100 100 re f", "<< >>", {}, "/Annots [<< /Subtype /Text >> 7]"), 0, true},
      {"Group S not a name",
       OnePagePdfOf("0 g 0 0 100 100 re f", "<< >>", {}, "/Group << /S (Transparency) /K true >>"), 0,
       false},
  };
  for (const auto& c : cases) {
    const PageDrawn d = DrawPdf(c.pdf, c.page);
    EXPECT_EQ(d.client.finished, 1) << c.what;
    EXPECT_EQ(ErrorKind(d.client.error), "corrupt_data") << c.what;
    if (d.picture.empty()) continue;
    // Nothing painted: the paper, and no alpha.
    EXPECT_EQ(d.picture.At(50, 50), (c.painted ? Rgb{0, 0, 0} : Rgb{255, 255, 255})) << c.what;
    EXPECT_EQ(d.alpha[50 * d.picture.width + 50], c.painted ? 255 : 0) << c.what;
  }
}

TEST(DrawPage, AKnockoutPageGroupIsCompositedIntoTheDestination) {
  // Two half-transparent squares: in a knockout page group the second
  // replaces the first where they overlap instead of covering it.
  const std::string content =
      "/H gs 1 0 0 rg 10 10 50 50 re f 0 0 1 rg 30 30 50 50 re f";
  const std::string resources = "<< /ExtGState << /H << /ca 0.5 >> >> >>";
  const PageDrawn knockout =
      DrawPdf(OnePagePdfOf(content, resources, {}, "/Group << /S /Transparency /K true >>"));
  const PageDrawn plain = DrawPdf(OnePagePdfOf(content, resources));
  EXPECT_EQ(ErrorKind(knockout.client.error), "none");
  EXPECT_EQ(PagePixel(knockout, 40, 40), (Rgb{128, 128, 255}));
  EXPECT_EQ(PagePixel(plain, 40, 40), (Rgb{128, 64, 191}));
  // Elsewhere the same.
  EXPECT_EQ(PagePixel(knockout, 15, 15), PagePixel(plain, 15, 15));
  EXPECT_EQ(PagePixel(knockout, 75, 75), PagePixel(plain, 75, 75));
}

TEST(DrawPage, TheVisibleBoxClipsEveryDrawing) {
  // Content beyond the crop box is not drawn, the first time or later.
  const std::string pdf = OnePagePdfOf("0 g 0 0 100 100 re f", "<< >>", {},
                                  "/CropBox [20 20 80 80]");
  auto document = OpenPdf(pdf);
  ASSERT_NE(document, nullptr);
  mvk::transient_heap_scope scope;
  const mvk::int_rectangle device{0, 0, 100, 100};
  std::vector<std::vector<std::uint8_t>> drawings;
  for (int drawing = 0; drawing < 2; ++drawing) {
    const imaging_model::Raster* raster =
        imaging_model::MakeRaster(scope.heap(), GetMorvaneContext(), scope.heap(), device,
                                  imaging_model::GroupRasterLayout(3, false));
    RecordingClient client;
    DrawPageToRaster(raster->painterViews(), *document, 0, Matrix{}, {1, 0, 0, -1, 0, 100},
                     device, client);
    EXPECT_EQ(ErrorKind(client.error), "none");
    drawings.emplace_back(raster->data(), raster->data() + raster->size());
    const imaging_model::PlaneDescriptor& a = *raster->alpha()->descriptor;
    const auto alpha = [&](int x, int y) {
      return raster->alpha()->data[a.firstOffset + x * a.xStep + y * a.yStep];
    };
    EXPECT_EQ(alpha(50, 50), 255);
    EXPECT_EQ(alpha(10, 50), 0);
    EXPECT_EQ(alpha(50, 90), 0);
  }
  EXPECT_EQ(drawings[0], drawings[1]);
  // The first drawing learnt where the content is.
  const document::PageID id =
      document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
  auto list = document::GetRepresentation(
      document::GetPageDisplayListCache(document->caches()),
      document::GetPageDictionary(document->store(), id));
  EXPECT_TRUE(list->content_bounded());
}

TEST(DrawPage, ThousandsOfClipsInOneLevelDraw) {
  // Each clip that is followed by painting plays the rest of its level
  // under it, in the player's own loop: a run of thousands draws whole,
  // the last fill as well as the first.
  std::string content;
  for (int i = 0; i < 5000; ++i) content += "0 0 m 100 0 l 0 100 l W n 0 g 1 1 1 1 re f\n";
  content += "1 0 0 rg 10 10 20 20 re f\n";
  const PageDrawn d = DrawPdf(OnePagePdfOf(content));
  EXPECT_EQ(d.client.finished, 1);
  EXPECT_EQ(ErrorKind(d.client.error), "none");
  EXPECT_EQ(d.picture.At(1, d.picture.height - 2), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(d.picture.At(20, d.picture.height - 20), (std::vector<int>{255, 0, 0}));
}

TEST(DrawPage, TwoThreadsDrawOnePage) {
  // One cached display list, parsed on demand by whichever thread needs
  // the next part while the other waits with the engine released: both
  // pictures are the one a lone drawing gives.
  std::string content;
  for (int i = 0; i < 300; ++i)
    content += "q 1 0 0 1 " + std::to_string(i % 90) + " " + std::to_string(i / 4) +
               " cm 0 0 m 10 3 l 4 9 l h 0." + std::to_string(i % 10) + " g f Q ";
  const std::string pdf = OnePagePdfOf(content);
  const Picture alone = DrawPdf(pdf).picture;
  auto document = OpenPdf(pdf);
  ASSERT_NE(document, nullptr);
  Picture pictures[2];
  {
    auto draw = [&](int k) {
      RecordingClient client;
      pictures[k] = DrawToPicture(*document, 0, 72, client);
      EXPECT_EQ(ErrorKind(client.error), "none");
    };
    folivo::testing::GuardedThread a([&] { draw(0); });
    folivo::testing::GuardedThread b([&] { draw(1); });
  }
  EXPECT_EQ(pictures[0].rgb, alone.rgb);
  EXPECT_EQ(pictures[1].rgb, alone.rgb);
}

// The fixture pages of the comparison with the peers.
struct PeerFixture {
  const char* name;
  std::string pdf;
};

std::vector<PeerFixture> PeerFixtures() {
  const std::string red = "1 0 0 rg ", blue = "0 0 1 rg ", green = "0 0.6 0 rg ";
  const std::string alpha = "<< /ExtGState << /H << /ca 0.5 >> >>";
  return {
      {"fills", OnePagePdfOf(red + "10 10 50 30 re f " + blue + "30 30 40 40 re f " + green +
                             "20 70 m 80 90 l 60 20 l h f 0.2 g 50 50 m 90 50 90 90 50 90 c f "
                             "0 0 0 rg 5 5 m 95 5 l 50 60 l h 20 20 m 80 20 l 50 45 l h f*")},
      {"rectangular clip", OnePagePdfOf("q 20 20 40 40 re W n " + red + "0 0 100 100 re f Q " +
                                        blue + "72 72 24 24 re f")},
      {"rotated clip",
       OnePagePdfOf("q 1 0 0 1 50 50 cm 0.866 0.5 -0.5 0.866 0 0 cm -25 -25 50 50 re W n " + red +
                    "-60 -60 120 120 re f Q " + blue + "0 0 10 10 re f")},
      {"two path clips",
       OnePagePdfOf(
           "q 10 10 m 90 10 l 50 90 l h W n 50 50 m 90 50 90 90 50 90 c 10 90 10 50 50 50 c "
           "W* n " +
           blue + "0 0 100 100 re f Q")},
      {"nested forms with BBox",
       OnePagePdfOf(
           "/F1 Do " + blue + "90 90 5 5 re f", "<< /XObject << /F1 5 0 R >> >>",
           {testing::FormObject("/BBox [0 0 60 60] /Resources << /XObject << /F2 6 0 R >> >>",
                                red + "0 0 100 100 re f /F2 Do"),
            testing::FormObject("/BBox [0 0 20 20] /Matrix [0.707 0.707 -0.707 0.707 30 10]",
                                "0 1 0 rg -50 -50 100 100 re f")})},
      {"isolated and alpha groups",
       OnePagePdfOf("0.8 g 0 0 100 100 re f /H gs /G1 Do 1 0 0 1 40 0 cm /G2 Do",
                    alpha + " /XObject << /G1 5 0 R /G2 6 0 R >> >>",
                    {testing::FormObject("/BBox [0 0 60 60] /Group << /S /Transparency /I true >>",
                                         red + "5 5 30 30 re f " + blue + "20 20 30 30 re f"),
                     testing::FormObject("/BBox [0 0 60 60] /Group << /S /Transparency >>",
                                         red + "5 5 30 30 re f " + blue + "20 20 30 30 re f")})},
      // Both peers draw a page group's elements as if K were false: the
      // fixture's overlapping elements are opaque (where knockout changes
      // nothing), its half-transparent one overlaps nothing; what knockout
      // does is the test above.
      {"knockout page group",
       OnePagePdfOf(
           red + "10 10 50 50 re f " + blue + "30 30 70 70 re f /H gs " + green + "65 5 35 20 re f",
           alpha + " >>", {}, "/Group << /S /Transparency /K true >>")},
      {"stray Q", OnePagePdfOf(red + "Q 10 10 50 50 re f Q Q " + blue + "40 40 20 20 re f")},
  };
}

TEST(DrawPage, FixturesAgreeWithThePeers) {
  if (!folivo::testing::HaveProgram("pdftoppm") || !folivo::testing::HaveProgram("mutool"))
    GTEST_SKIP() << "pdftoppm or mutool missing";
  for (const PeerFixture& f : PeerFixtures()) {
    for (const double dpi : {72.0, 150.0}) {
      const PageDrawn ours = DrawPdf(f.pdf, 0, dpi);
      EXPECT_EQ(ErrorKind(ours.client.error), "none") << f.name;
      const Picture poppler = testing::DrawWithPeer("pdftoppm", f.pdf, dpi);
      const Picture mupdf = testing::DrawWithPeer("mutool", f.pdf, dpi);
      ASSERT_FALSE(poppler.empty() || mupdf.empty()) << f.name;
      EXPECT_LE(std::abs(ours.picture.width - poppler.width), 1) << f.name;
      EXPECT_LE(std::abs(ours.picture.height - poppler.height), 1) << f.name;
      const double peers = testing::Psnr(poppler, mupdf);
      const double nearer = std::max(testing::Psnr(ours.picture, poppler),
                                     testing::Psnr(ours.picture, mupdf));
      if (const char* dump = std::getenv("FOLIVO_DUMP_PAGES")) {
        const std::string stem = std::string(dump) + "/" + f.name + "-" + std::to_string(int(dpi));
        for (const auto& [suffix, picture] :
             {std::pair{"ours", &ours.picture}, {"pdftoppm", &poppler}, {"mutool", &mupdf}}) {
          std::FILE* out = std::fopen((stem + "-" + suffix + ".ppm").c_str(), "wb");
          const std::string ppm = picture->Ppm();
          std::fwrite(ppm.data(), 1, ppm.size(), out);
          std::fclose(out);
        }
      }
      EXPECT_GE(nearer, std::min(30.0, peers) - 0.5)
          << f.name << " at " << dpi << " dpi: peers " << peers << " dB";
      // A second drawing gives the same pixels.
      auto document = OpenPdf(f.pdf);
      RecordingClient first, second;
      EXPECT_EQ(DrawToPicture(*document, 0, dpi, first).rgb,
                DrawToPicture(*document, 0, dpi, second).rgb)
          << f.name;
    }
  }
}

}  // namespace
}  // namespace morvane::pdf::render
