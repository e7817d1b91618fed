// Ink extraction on small planes: the table's edge cases, the layouts, the
// bilevel thinning, the box search's bands and the bridge's mends.
#include "pods/signature/fix_signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace pods {
namespace {

std::vector<std::uint8_t> Plane(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  std::vector<std::uint8_t> p(std::size_t(4) * w * h);
  for (std::size_t i = 0; i < p.size(); i += 4) p[i] = r, p[i + 1] = g, p[i + 2] = b, p[i + 3] = a;
  return p;
}

void Paint(std::vector<std::uint8_t>& p, int w, int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g,
           std::uint8_t b) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      std::uint8_t* px = &p[(std::size_t(y) * w + x) * 4];
      px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
    }
}

TEST(FixSignatureTest, AllWhiteIsTransparentWithBlackInkAndTheWholeImageAsBox) {
  platform::Image white(64, 48, Plane(64, 48, 255, 255, 255));
  FixSignatureBridge::Box box;
  auto reduced = FixSignatureBridge::reduceSignature(white, &box);
  ASSERT_EQ(reduced.rgba.size(), 64u * 48 * 4);
  for (std::size_t i = 3; i < reduced.rgba.size(); i += 4) ASSERT_EQ(reduced.rgba[i], 0);
  EXPECT_EQ(box.x, 0);
  EXPECT_EQ(box.y, 0);
  EXPECT_EQ(box.width, 64);
  EXPECT_EQ(box.height, 48);
  auto pixels = Plane(64, 48, 255, 255, 255);
  FixSignature fix(1, 64, 48, 8, 64 * 4, pixels.data());
  fix.process(false);
  EXPECT_EQ(fix.inkColor()[0] + fix.inkColor()[1] + fix.inkColor()[2], 0);
}

TEST(FixSignatureTest, BlackSurvivesBackgroundRemovalAndWhiteLosesItsDensity) {
  auto pixels = Plane(8, 8, 200, 200, 200);
  Paint(pixels, 8, 3, 3, 4, 4, 0, 0, 0);
  Paint(pixels, 8, 0, 0, 1, 1, 255, 255, 255);
  FixSignature fix(1, 8, 8, 8, 32, pixels.data());
  EXPECT_EQ(fix.densityPlane()[0], 0);  // white reads as no ink
  fix.removeBackground();
  EXPECT_EQ(fix.densityPlane()[3 * 8 + 3], 255);
  fix.estimateInkColor();
  fix.weightByColor();
  EXPECT_EQ(fix.densityPlane()[0], 0);
}

// Paper lit from one side (a quarter darker at the left) comes out white
// all over, the ink as dark as it was against the paper beside it; a
// faint mark (under a third of the ink's density) is paper.
TEST(FixSignatureTest, LevelledLightMakesPaperWhiteAndFaintMarksGo) {
  const int w = 160, h = 64;
  std::vector<std::uint8_t> pixels(std::size_t(4) * w * h);
  const auto paper = [&](int x) { return 180 + 65 * x / (w - 1); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &pixels[(std::size_t(y) * w + x) * 4];
      const bool ink = y >= 30 && y < 34 && x >= 8 && x < w - 8;
      const bool faint = y >= 10 && y < 12;
      const int v = ink ? paper(x) * 40 / 255 : faint ? paper(x) * 200 / 255 : paper(x);
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(v);
      p[3] = 255;
    }
  FixSignature fix(1, w, h, 8, 4 * w, pixels.data());
  fix.levelLight();
  for (const int x : {0, w / 2, w - 1}) {
    SCOPED_TRACE(x);
    EXPECT_LE(fix.densityPlane()[50 * w + x], 8) << "paper";
    if (x > 8 && x < w - 8) {
      EXPECT_NEAR(fix.densityPlane()[31 * w + x], 215, 6) << "ink";
    }
  }
  fix.removeBackground();
  fix.estimateInkColor();
  fix.weightByColor();
  fix.dropFaintMarks();
  EXPECT_EQ(fix.densityPlane()[10 * w + w / 2], 0) << "the faint mark";
  EXPECT_GT(fix.densityPlane()[31 * w + 10], 200);
  EXPECT_GT(fix.densityPlane()[31 * w + w - 10], 200);
}

TEST(FixSignatureTest, GapFillingNeverRaisesTheBorder) {
  auto pixels = Plane(6, 6, 255, 255, 255);
  Paint(pixels, 6, 0, 0, 6, 6, 0, 0, 0);
  Paint(pixels, 6, 0, 2, 6, 3, 255, 255, 255);  // a white row across, border pixels included
  FixSignature fix(1, 6, 6, 8, 24, pixels.data());
  fix.process(false);
  EXPECT_EQ(fix.densityPlane()[2 * 6 + 0], 0);
  EXPECT_EQ(fix.densityPlane()[2 * 6 + 5], 0);
  EXPECT_EQ(fix.densityPlane()[2 * 6 + 2], 250);  // inner white between ink: raised
}

TEST(FixSignatureTest, LayoutsReadTheirChannels) {
  // One blue pixel in each layout: the density is the same.
  struct Case {
    int format;
    std::vector<std::uint8_t> bytes;
    int row;
  } cases[] = {{0, {0, 0, 192, 255}, 4}, {1, {0, 0, 192, 255}, 4}, {2, {255, 0, 0, 192}, 4},
               {8, {0, 0, 192}, 3},      {3, {0, 0, 192, 255}, 4}, {4, {255, 0, 0, 192}, 4}};
  for (const Case& c : cases) {
    FixSignature fix(c.format, 1, 1, 8, c.row, c.bytes.data());
    ASSERT_EQ(fix.width(), 1) << c.format;
    EXPECT_EQ(fix.colorPlane()[2], 192) << c.format;
    EXPECT_EQ(fix.densityPlane()[0], 255 - 21) << c.format;  // 0.11 × 192 = 21.12
  }
  // Straight alpha goes over white: half-covered black reads as mid grey.
  std::vector<std::uint8_t> half = {0, 0, 0, 128};
  FixSignature straight(3, 1, 1, 8, 4, half.data());
  EXPECT_EQ(straight.colorPlane()[0], 127);
  std::vector<std::uint8_t> grey = {100};
  FixSignature alpha_only(7, 1, 1, 8, 1, grey.data());
  EXPECT_EQ(alpha_only.densityPlane()[0], 155);
  // Refused: other depths, unknown codes, short rows.
  std::vector<std::uint8_t> bytes(64);
  for (auto refused : {FixSignature(1, 2, 2, 16, 8, bytes.data()), FixSignature(9, 2, 2, 8, 8, bytes.data()),
                       FixSignature(1, 4, 2, 8, 4, bytes.data()), FixSignature(1, 2, 2, 8, 8, nullptr)}) {
    EXPECT_EQ(refused.width(), 0);
    EXPECT_TRUE(refused.processToRGBA(false).empty());
  }
}

// Density bands for the box search: rows [a, b] of full ink over columns
// [c, d] on a white plane.
std::int64_t BoxOfBand(int rows, std::int64_t* top, std::int64_t* bottom) {
  const int w = 200, h = 200;
  auto pixels = Plane(w, h, 255, 255, 255);
  Paint(pixels, w, 50, 60, 150, 60 + rows, 0, 0, 0);
  FixSignature fix(1, w, h, 8, w * 4, pixels.data());
  fix.process(false);
  std::int64_t l = -1, r = -1;
  return fix.findSignatureBox(*top, *bottom, l, r) ? r - l : -1;
}

TEST(FixSignatureTest, ABandMustBeThirtyOneRowsLong) {
  std::int64_t top = -1, bottom = -1;
  // Gap filling grows the black band by one row at each edge; 29 black rows
  // make a band of 31.
  EXPECT_GE(BoxOfBand(29, &top, &bottom), 32);
  EXPECT_EQ(top, 58);
  EXPECT_EQ(bottom, 90);
  top = bottom = -7;
  EXPECT_EQ(BoxOfBand(28, &top, &bottom), -1);
  EXPECT_EQ(top, -7);  // nothing written
}

TEST(FixSignatureTest, ABoxReachingBothEdgesIsNoBox) {
  const int w = 100, h = 100;
  auto pixels = Plane(w, h, 255, 255, 255);
  Paint(pixels, w, 0, 20, w, 80, 0, 0, 0);
  FixSignature fix(1, w, h, 8, w * 4, pixels.data());
  fix.process(false);
  std::int64_t t, b, l, r;
  EXPECT_FALSE(fix.findSignatureBox(t, b, l, r));
}

// A signature-sized block on paper with clutter that spans the photo: the
// box must stay the block's, as on clean paper.
TEST(FixSignatureTest, RuleLinesAndPaperSpecksLeaveTheBoxAlone) {
  const int w = 300, h = 200;
  struct Clutter {
    const char* name;
    void (*draw)(std::vector<std::uint8_t>&);
  };
  const Clutter cases[] = {
      {"clean paper", [](std::vector<std::uint8_t>&) {}},
      {"ruled lines, one through the signature",
       [](std::vector<std::uint8_t>& p) {
         for (int y = 15; y < h; y += 20) Paint(p, w, 0, y, w, y + 2, 0, 0, 0);
       }},
      {"a margin line down the page", [](std::vector<std::uint8_t>& p) { Paint(p, w, 30, 0, 32, h, 0, 0, 0); }},
      {"specks all over the paper",
       [](std::vector<std::uint8_t>& p) {
         for (int y = 3; y + 2 < h; y += 9)
           for (int x = 3; x + 2 < w; x += 9)
             if (x < 90 || x > 210 || y < 60 || y > 140) Paint(p, w, x, y, x + 2, y + 2, 0, 0, 0);
       }},
  };
  std::int64_t clean[4] = {-1, -1, -1, -1};
  for (const Clutter& c : cases) {
    auto pixels = Plane(w, h, 255, 255, 255);
    c.draw(pixels);
    Paint(pixels, w, 100, 70, 200, 130, 0, 0, 0);
    FixSignature fix(1, w, h, 8, w * 4, pixels.data());
    fix.process(false);
    std::int64_t box[4] = {-1, -1, -1, -1};
    const bool found = fix.findSignatureBox(box[0], box[1], box[2], box[3]);
    EXPECT_TRUE(found) << c.name;
    if (!found) continue;
    if (clean[0] < 0) {
      std::copy(box, box + 4, clean);
      // The row and the column just outside the block, grown by gap filling.
      EXPECT_EQ(clean[0], 68);
      EXPECT_EQ(clean[1], 131);
      EXPECT_EQ(clean[2], 98);
      EXPECT_EQ(clean[3], 201);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(box[i], clean[i]) << c.name << " bound " << i;
  }
}

// A thin rule across the picture goes from the ink, a stroke crossing it
// stays joined, and a thick bar drawn straight across is a stroke, kept.
TEST(FixSignatureTest, ThinRulesLeaveTheInkAndThickBarsStay) {
  const int w = 200, h = 60;
  struct Case {
    const char* name;
    int y0, y1;  // the straight line across
    bool kept;
  };
  for (const Case& c : {Case{"a one-pixel rule", 30, 31, false}, Case{"a three-pixel rule", 29, 32, false},
                        Case{"a ten-pixel bar", 25, 35, true}}) {
    auto pixels = Plane(w, h, 250, 250, 250);
    Paint(pixels, w, 0, c.y0, w, c.y1, 60, 60, 60);
    Paint(pixels, w, 100, 5, 106, 55, 0, 0, 0);  // a stroke down across it
    FixSignature fix(1, w, h, 8, w * 4, pixels.data());
    fix.process(false);
    const auto& d = fix.densityPlane();
    int inked = 0;
    for (int x = 0; x < w; ++x) inked += d[30 * w + x] > 0;
    if (c.kept)
      EXPECT_EQ(inked, w) << c.name;
    else
      EXPECT_LT(inked, 20) << c.name;
    // The stroke is whole where the line crossed it.
    EXPECT_EQ(d[30 * w + 103], 255) << c.name;
  }
}

TEST(FixSignatureTest, BilevelThinningSparesShortRunsAndThickeningStaysInTheRow) {
  // 40 × 40 with a 20-pixel-wide black bar: far more ink than a twelfth,
  // so runs are thinned, but never below a tenth of the height (4).
  const int w = 40, h = 40;
  auto pixels = Plane(w, h, 255, 255, 255);
  Paint(pixels, w, 10, 0, 30, h, 0, 0, 0);
  Paint(pixels, w, 0, 5, 3, 6, 0, 0, 0);  // a 3-pixel run at the row start: shorter than 4
  FixSignature fix(1, w, h, 8, w * 4, pixels.data());
  fix.process(true);
  int bar = 0;
  for (int x = 0; x < w; ++x) bar += fix.densityPlane()[20 * w + x] == 255;
  EXPECT_LT(bar, 20);
  EXPECT_GE(bar, 4);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(fix.densityPlane()[5 * w + x], 255);
  // Thin ink: thickened, the run at the row's end stays inside the row.
  auto thin = Plane(w, h, 255, 255, 255);
  Paint(thin, w, 38, 10, 40, 12, 0, 0, 0);
  FixSignature thick(1, w, h, 8, w * 4, thin.data());
  thick.process(true);
  int ink = 0;
  for (int x = 0; x < w; ++x) ink += thick.densityPlane()[10 * w + x] == 255;
  EXPECT_GT(ink, 2);
}

TEST(FixSignatureTest, TransparentPixelsAreWhitePaperNotInk) {
  // A transparent PNG: ink strokes on fully transparent pixels.
  const int w = 120, h = 80;
  auto pixels = Plane(w, h, 0, 0, 0, 0);
  Paint(pixels, w, 20, 30, 100, 34, 0, 0, 0);
  FixSignatureBridge::Box box;
  auto reduced = FixSignatureBridge::reduceSignature(platform::Image(w, h, pixels), &box);
  EXPECT_EQ(reduced.rgba[3], 0);                         // the transparent corner: no ink
  EXPECT_GT(reduced.rgba[(32 * w + 50) * 4 + 3], 200);  // the stroke: ink
}

TEST(FixSignatureTest, LargePhotosAreShrunkInsideTheBridge) {
  const int w = 5000, h = 400;
  auto pixels = Plane(w, h, 255, 255, 255);
  Paint(pixels, w, 1000, 100, 4000, 300, 0, 0, 0);
  FixSignatureBridge::Box box;
  platform::Image out = FixSignatureBridge::detectSignatureOnImage(platform::Image(w, h, pixels), &box);
  EXPECT_EQ(out.width(), 2500u);
  EXPECT_EQ(out.height(), 200u);
  // The box is in the photo's own pixels.
  EXPECT_NEAR(box.x, 1000, 8);
  EXPECT_NEAR(box.x + box.width, 4000, 8);
}

}  // namespace
}  // namespace pods
