// folivo tiles: exit codes as a table, the tiles' names, sizes and dpi, the
// stitched tiles against `folivo render` at the printed dpi, night tiles
// against the day tiles, an annotated page's overlay tiles, encrypted
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/store/security/test_encrypted_files.h"
#include "platform/image/image.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::Outcome;
using cli_testing::RunCli;

std::string TilesPage(const std::string& entries, const std::string& content,
                      const std::vector<std::string>& extra = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R " + entries + " /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  objects.insert(objects.end(), extra.begin(), extra.end());
  return folivo::testing::WritePdf(objects);
}

// Diagonal stripes and a circle: edges in every tile.
const std::string kDrawing =
    "0.2 0.5 0.9 rg 0 0 m 600 800 l 620 800 l 20 0 l f "
    "1 0 0 rg 300 400 m 400 400 400 500 300 500 c 200 500 200 400 300 400 c f "
    "0 g BT /F1 30 Tf 50 700 Td (Tiles) Tj ET";
const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

struct Tile {
  int x, y, w, h;
  std::string path;
};
struct TilesRun {
  std::string dpi;
  std::vector<Tile> tiles;
};

TilesRun Parse(const std::string& out) {
  TilesRun run;
  std::istringstream lines(out);
  std::string word;
  lines >> word >> run.dpi;
  Tile t;
  while (lines >> t.x >> t.y >> t.w >> t.h >> t.path) run.tiles.push_back(t);
  return run;
}

// The tiles put together, RGB.
std::vector<std::uint8_t> Stitch(const TilesRun& run, int& width, int& height) {
  width = height = 0;
  for (const Tile& t : run.tiles) {
    width = std::max(width, t.x + t.w);
    height = std::max(height, t.y + t.h);
  }
  std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(width) * height);
  for (const Tile& t : run.tiles) {
    const platform::Image image = platform::Image::Read(t.path);
    EXPECT_EQ(static_cast<int>(image.width()), t.w);
    EXPECT_EQ(static_cast<int>(image.height()), t.h);
    for (int y = 0; y < t.h; ++y)
      for (int x = 0; x < t.w; ++x)
        for (int c = 0; c < 3; ++c)
          rgb[3 * ((static_cast<std::size_t>(t.y) + y) * width + t.x + x) + c] =
              image.rgba()[4 * (static_cast<std::size_t>(y) * t.w + x) + c];
  }
  return rgb;
}

// The sum of squared differences of RGB over the area both pictures cover,
// and the number of samples compared.
double SquaredDifference(const std::vector<std::uint8_t>& stitched, int width, int height,
                         const platform::Image& page, std::size_t& count) {
  double squares = 0;
  count = 0;
  for (int y = 0; y < std::min<int>(height, page.height()); ++y)
    for (int x = 0; x < std::min<int>(width, page.width()); ++x)
      for (int c = 0; c < 3; ++c, ++count) {
        const double d = stitched[3 * (static_cast<std::size_t>(y) * width + x) + c] -
                         static_cast<double>(page.rgba()[4 * (static_cast<std::size_t>(y) * page.width() + x) + c]);
        squares += d * d;
      }
  return squares;
}

TEST(TilesCommand, ExitCodes) {
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile pdf(".pdf", TilesPage("/MediaBox [0 0 200 100]", "0 0 1 rg 0 0 10 10 re f"));
  const folivo::testing::TemporaryFile garbage(".pdf", "no PDF file");
  const folivo::testing::TemporaryFile huge(
      ".pdf", TilesPage("/MediaBox [0 0 14400 14400]", "0 0 1 rg 0 0 10 10 re f"));
  const std::string file = pdf.path().string();
  const std::string out = (folder.path() / "t").string();
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"tiles", file, "--zoom", "1", "-o", out}, kExitOk, ""},
      {{"tiles", file, "--zoom", "fit", "-o", out, "--screen", "300x200", "--scale", "2"}, kExitOk, ""},
      {{"tiles", file, "--zoom", "1", "-o", out, "--gpu"}, kExitOk, ""},
      {{"tiles", file, "--zoom", "0", "-o", out}, kExitUsage, "--zoom"},
      {{"tiles", file, "--zoom", "-2", "-o", out}, kExitUsage, "--zoom"},
      {{"tiles", file, "--zoom", "big", "-o", out}, kExitUsage, "--zoom"},
      {{"tiles", file, "--zoom", "1", "-o", out, "--page", "2"}, kExitUsage, "outside 1..1"},
      {{"tiles", file, "--zoom", "1", "-o", out, "--screen", "0x10"}, kExitUsage, "--screen"},
      {{"tiles", file, "--zoom", "1"}, kExitUsage, ""},
      {{"tiles", huge.path().string(), "--zoom", "10", "-o", out, "--screen", "10x10"}, kExitUsage,
       "more than 10000"},
      {{"tiles", garbage.path().string(), "--zoom", "1", "-o", out}, kExitFailure, "not a PDF"},
      {{"tiles", folder.path().string(), "--zoom", "1", "-o", out}, kExitFailure, "directory"},
      {{"tiles", file, "--thumbnail", "-o", out}, kExitOk, ""},
      {{"tiles", file, "--thumbnail", "-o", out, "--page", "2"}, kExitUsage, "outside 1..1"},
      {{"tiles", file, "-o", out}, kExitUsage, "--zoom"},
      {{"tiles", garbage.path().string(), "--thumbnail", "-o", out}, kExitFailure, "not a PDF"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Outcome r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

TEST(TilesCommand, StitchedTilesEqualThePageDrawnWholeAtThePrintedDpi) {
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile pdf(".pdf", TilesPage("/MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >>",
                                                             kDrawing, {kFont}));
  for (const char* zoom : {"fit", "1", "2.5"}) {
    SCOPED_TRACE(zoom);
    const std::string out = (folder.path() / zoom).string();
    const Outcome r = RunCli({"tiles", pdf.path().string(), "--zoom", zoom, "-o", out, "--screen", "400x300"});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const TilesRun run = Parse(r.out);
    ASSERT_FALSE(run.tiles.empty());
    EXPECT_EQ(run.tiles[0].path, out + "/tile-0-0.png");
    EXPECT_EQ(run.tiles[0].w, 400);  // screen-sized, the last row and column cut
    if (std::string(zoom) == "1") {
      EXPECT_EQ(run.dpi, "160");
      EXPECT_EQ(run.tiles.size(), 24u);  // 1360 x 1760: 4 columns, 6 rows
    }
    int width = 0, height = 0;
    const std::vector<std::uint8_t> stitched = Stitch(run, width, height);
    const std::string whole = (folder.path() / (std::string(zoom) + ".png")).string();
    ASSERT_EQ(RunCli({"render", pdf.path().string(), "--dpi", run.dpi, "-o", whole}).code, kExitOk);
    const platform::Image page = platform::Image::Read(whole);
    // The grid rounds the page's size, the whole drawing takes its ceiling.
    EXPECT_LE(std::abs(static_cast<int>(page.width()) - width), 1);
    EXPECT_LE(std::abs(static_cast<int>(page.height()) - height), 1);
    // The tile's matrix moves the page by -origin / scale before scaling:
    // edges through exact sample points may round the other way (a few
    // antialiased pixels), so the pictures agree to 50 dB, most pages
    // exactly (scripts/tiles-check.py over the corpus).
    std::size_t count = 0;
    const double squares = SquaredDifference(stitched, width, height, page, count);
    const double psnr = squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * count / squares);
    EXPECT_GE(psnr, 50);
    if (std::string(zoom) == "fit") {
      EXPECT_EQ(squares, 0);
    }
  }
}

// A note that keeps its size when zoomed (NoZoom) has in the viewer's tiles at
// zoom 2 the size it has at zoom 1: the page drawn whole at the tiles' dpi
// from the zoom-1 resolution (160 dpi at scale 1) is the same picture, the
// page drawn at that dpi alone is not (its note is twice as large).
TEST(TilesCommand, NotesThatDoNotZoomHaveTheirZoomOneSize) {
  const std::string appearance = "0 0 1 rg 0 0 20 20 re f";
  const folivo::testing::TemporaryFile pdf(
      ".pdf", TilesPage("/MediaBox [0 0 300 200] /Annots [5 0 R]", "1 0 0 rg 100 50 60 60 re f",
                        {"<< /Type /Annot /Subtype /Text /Rect [90 100 110 120] /F 8 "
                         "/AP << /N 6 0 R >> >>",
                         "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length " +
                             std::to_string(appearance.size()) + " >>\nstream\n" + appearance +
                             "\nendstream"}));
  folivo::testing::TemporaryDirectory folder;
  const std::string out = (folder.path() / "t").string();
  const Outcome r =
      RunCli({"tiles", pdf.path().string(), "--zoom", "2", "-o", out, "--screen", "400x300"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const TilesRun run = Parse(r.out);
  ASSERT_EQ(run.dpi, "320");
  int width = 0, height = 0;
  const std::vector<std::uint8_t> stitched = Stitch(run, width, height);
  for (const bool reference : {true, false}) {
    SCOPED_TRACE(reference);
    const std::string whole = (folder.path() / "whole.png").string();
    std::vector<std::string> args = {"render", pdf.path().string(), "--dpi", run.dpi, "-o", whole};
    if (reference) args.insert(args.end(), {"--reference-dpi", "160"});
    ASSERT_EQ(RunCli(args).code, kExitOk);
    const platform::Image page = platform::Image::Read(whole);
    std::size_t count = 0;
    const double squares = SquaredDifference(stitched, width, height, page, count);
    if (reference) {
      EXPECT_EQ(squares, 0);
    } else {
      // At 320 dpi the note drawn alone is 20 points (88 pixels) wide, the
      // tiles' 10 points (44 pixels): the pixels between differ by 255 in
      // two of their channels.
      EXPECT_GT(squares, 2 * 255.0 * 255 * (88 * 88 - 45 * 45));
    }
  }
}

TEST(TilesCommand, NightTilesAreTheInvertedGreyOfTheDayTiles) {
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile pdf(".pdf", TilesPage("/MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >>",
                                                             kDrawing, {kFont}));
  const Outcome day = RunCli({"tiles", pdf.path().string(), "--zoom", "1", "-o", (folder.path() / "day").string(), "--screen", "500x500"});
  const Outcome night = RunCli({"tiles", pdf.path().string(), "--zoom", "1", "-o", (folder.path() / "night").string(), "--screen", "500x500", "--night"});
  ASSERT_EQ(day.code, kExitOk) << day.err;
  ASSERT_EQ(night.code, kExitOk) << night.err;
  int w1, h1, w2, h2;
  const std::vector<std::uint8_t> a = Stitch(Parse(day.out), w1, h1);
  const std::vector<std::uint8_t> b = Stitch(Parse(night.out), w2, h2);
  ASSERT_EQ(w1, w2);
  ASSERT_EQ(h1, h2);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < a.size(); i += 3) {
    const int grey = 255 - (a[i] + a[i + 1] + a[i + 2]) / 3;
    wrong += b[i] != grey || b[i + 1] != grey || b[i + 2] != grey;
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(TilesCommand, GpuTilesAreWithinThirtyFiveDecibelsOfTheCpuTiles) {
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile pdf(
      ".pdf", TilesPage("/MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R]",
                        kDrawing,
                        {kFont, "<< /Type /Annot /Subtype /Square /Rect [60 10 70 20] /AP << /N 7 0 R >> >>",
                         "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 24 >>\nstream\n"
                         "0 0 1 rg 0 0 10 10 re f\nendstream"}));
  const Outcome cpu = RunCli({"tiles", pdf.path().string(), "--zoom", "1", "-o", (folder.path() / "cpu").string(), "--screen", "700x500"});
  const Outcome gpu = RunCli({"tiles", pdf.path().string(), "--zoom", "1", "-o", (folder.path() / "gpu").string(), "--screen", "700x500", "--gpu"});
  ASSERT_EQ(cpu.code, kExitOk) << cpu.err;
  ASSERT_EQ(gpu.code, kExitOk) << gpu.err;
  if (gpu.err.find("GPU not available") != std::string::npos) GTEST_SKIP() << gpu.err;
  int w1, h1, w2, h2;
  const std::vector<std::uint8_t> a = Stitch(Parse(cpu.out), w1, h1);
  const std::vector<std::uint8_t> b = Stitch(Parse(gpu.out), w2, h2);
  ASSERT_EQ(a.size(), b.size());
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    squares += d * d;
  }
  const double psnr = squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * a.size() / squares);
  EXPECT_GE(psnr, 35) << psnr;
  // The comment (blue at (65, 15) of the page: (144, 1726) at 160 dpi) is in both.
  const std::size_t at = 3 * (static_cast<std::size_t>(1726) * w1 + 144);
  EXPECT_EQ(b[at + 2], 255);
  EXPECT_EQ(b[at], 0);
}

// The thumbnail: a quarter of the longer screen side (at least 152 x 162)
// holds the page, at 160 x S x the thumbnail's zoom dpi.
TEST(TilesCommand, ThumbnailsFitTheBoxOfTheScreen) {
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile pdf(".pdf", TilesPage("/MediaBox [0 0 612 792]", "1 0 0 rg 0 0 306 396 re f"));
  const struct {
    std::string screen;
    std::string line;
  } rows[] = {
      {"480x320", "thumbnail 125 162 dpi 14.727272727272727"},
      {"1024x768", "thumbnail 198 256 dpi 23.272727272727273"},
  };
  for (const auto& row : rows) {
    const std::string out = (folder.path() / row.screen).string();
    const Outcome r = RunCli({"tiles", pdf.path().string(), "--thumbnail", "-o", out, "--screen", row.screen});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out, row.line + "\n");
    const platform::Image image = platform::Image::Read(out + "/thumbnail.png");
    ASSERT_GT(image.width(), 0u);
    // The red quarter at the bottom left, white elsewhere.
    const auto rgb = [&](std::uint32_t x, std::uint32_t y) {
      const std::uint8_t* p = image.rgba().data() + 4 * (static_cast<std::size_t>(y) * image.width() + x);
      return (std::uint32_t{p[0]} << 16) | (p[1] << 8) | p[2];
    };
    EXPECT_EQ(rgb(5, image.height() - 5), 0xFF0000u);
    EXPECT_EQ(rgb(image.width() - 5, 5), 0xFFFFFFu);
  }
}

// The pixels of two pictures over their common part (sizes may differ by
// the rounding of a side).
double CommonPsnr(const platform::Image& a, const platform::Image& b) {
  const std::uint32_t w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
  double squares = 0;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>(a.rgba()[4 * (static_cast<std::size_t>(y) * a.width() + x) + c]) -
                         b.rgba()[4 * (static_cast<std::size_t>(y) * b.width() + x) + c];
        squares += d * d;
      }
  return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * 3.0 * w * h / squares);
}

// Thumbnails of corpus pages: the page as `folivo render` draws it at the
// printed dpi, and against `pdftoppm -scale-to N` (N the longer side) at
// least 30 dB where pdftoppm and mutool agree with each other to 30 dB. At
// a quarter of the screen the peers often do not (thin lines and small
// text: 18 to 29 dB apart on most of these pages); there the figures are
// printed only.
TEST(TilesCommand, ThumbnailsOfCorpusPagesAgreeWithThePeers) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  const bool mutool = folivo::testing::HaveProgram("mutool");
  folivo::testing::TemporaryDirectory folder;
  const struct {
    std::string file;
    int page;
  } pages[] = {
      {"pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", 1},
      {"pypdf/011-google-doc-document/google-doc-document.pdf", 1},
      {"pypdf/019-grayscale-image/grayscale-image.pdf", 1},
      {"pypdf/022-pdfkit/pdfkit.pdf", 1},
      {"pypdf/024-annotations/annotated_pdf.pdf", 1},
      {"pdfjs/test/pdfs/inks_basic.pdf", 1},
      {"pdfjs/test/pdfs/vertical.pdf", 1},
  };
  int compared = 0;
  for (const auto& p : pages) {
    const std::filesystem::path file = corpus / p.file;
    if (!std::filesystem::exists(file)) continue;
    SCOPED_TRACE(p.file + " page " + std::to_string(p.page));
    const std::string out = (folder.path() / std::to_string(&p - pages)).string();
    const std::string page = std::to_string(p.page);
    const Outcome r = RunCli({"tiles", file.string(), "--page", page, "--thumbnail", "-o", out});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    int w = 0, h = 0;
    char dpi[64] = "";
    ASSERT_EQ(std::sscanf(r.out.c_str(), "thumbnail %d %d dpi %63s", &w, &h, dpi), 3) << r.out;
    const platform::Image ours = platform::Image::Read(out + "/thumbnail.png");
    ASSERT_EQ(static_cast<int>(ours.width()), w);
    ASSERT_EQ(static_cast<int>(ours.height()), h);
    EXPECT_EQ(std::max(w, h), 480);  // the default screen's longer side, 1920, over 4

    ASSERT_EQ(RunCli({"render", file.string(), "--page", page, "--dpi", dpi, "-o", out + "/render.png"}).code,
              kExitOk);
    EXPECT_EQ(CommonPsnr(ours, platform::Image::Read(out + "/render.png")), 99);

    const std::string quoted = folivo::testing::ShellQuote(file.string());
    ASSERT_EQ(folivo::testing::RunCommand("pdftoppm -png -singlefile -f " + page + " -l " + page + " -scale-to " +
                                          std::to_string(std::max(w, h)) + " " + quoted + " " + out + "/peer")
                  .exit_code,
              0);
    const platform::Image theirs = platform::Image::Read(out + "/peer.png");
    ASSERT_LE(std::max(ours.width(), theirs.width()) - std::min(ours.width(), theirs.width()), 1u);
    ASSERT_LE(std::max(ours.height(), theirs.height()) - std::min(ours.height(), theirs.height()), 1u);
    const double psnr = CommonPsnr(ours, theirs);
    double peers = 0;
    if (mutool && folivo::testing::RunCommand("mutool draw -q -r " + std::string(dpi) + " -o " + out + "/mu.png " +
                                              quoted + " " + page + " 2>/dev/null")
                          .exit_code == 0)
      peers = CommonPsnr(platform::Image::Read(out + "/mu.png"), theirs);
    std::printf("thumbnail %s page %d: %dx%d, %.1f dB against pdftoppm (pdftoppm and mutool: %.1f dB)\n",
                p.file.c_str(), p.page, w, h, psnr, peers);
    if (peers >= 30) {
      EXPECT_GE(psnr, 30);
      ++compared;
    }
  }
  if (mutool) {
    EXPECT_GE(compared, 2);
  }
}

TEST(TilesCommand, EncryptedFiles) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  using morvane::pdf::security::testing::EncryptedFile;
  using morvane::pdf::security::testing::EveryRevision;
  folivo::testing::TemporaryDirectory folder;
  const auto revisions = EveryRevision();
  const EncryptedFile file(revisions.back());
  const std::string path = file.path().string();
  const std::string out = (folder.path() / "t").string();
  Outcome r = RunCli({"tiles", path, "--zoom", "1", "-o", out});
  EXPECT_EQ(r.code, kExitPassword) << r.err;
  EXPECT_NE(r.err.find("a password is required"), std::string::npos) << r.err;
  r = RunCli({"tiles", path, "--zoom", "1", "-o", out, "--password", "wrong"});
  EXPECT_EQ(r.code, kExitPassword) << r.err;
  r = RunCli({"tiles", path, "--zoom", "1", "-o", out, "--password", revisions.back().user});
  EXPECT_EQ(r.code, kExitOk) << r.err;
}

}  // namespace
}  // namespace folivo::cli
