/*
 * Draws small scenes through DrawContext, turns the recorded Drawing into pixels with
 * RenderDrawing and checks those pixels, along with the content and texts the drawing kept. The
 * first test compares a whole scene with rsvg-convert's rendering of the same shapes written as
 * SVG, and is skipped where that program is not installed. The others probe one behaviour at a
 * time at points chosen well inside a colour. Helpers at the top supply the scratch folder, the
 * Base64 and PSNR arithmetic and a small test picture. Coordinates passed to the context are
 * points, while those given to PixelAt are pixels, so they differ by the render scale.
 */
#include "platform/ui/draw_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/image/image_encoders.h"
#include "platform/ui/drawing_renderer.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

using testing::PixelAt;
using testing::Rgb;

bool HaveProgram(const char* name) {
  // The shell's exit status answers the question: "command -v" returns 0 when it finds the
  // program. The name goes into the command unquoted, so pass a bare program name.
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A folder of its own for one test's files, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    // Named after the running test, so two tests in one run do not share a folder. An object must
    // be created inside a test body, because current_test_info() is null outside one.
    path_ = std::filesystem::temp_directory_path() /
            ("folivo-ui-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    // With an error code remove_all reports a failure instead of throwing, which would end the
    // process from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string Base64(const std::vector<std::uint8_t>& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Packs three bytes into 24 bits and takes them out six at a time, with missing bytes counted
    // as zero. The single byte 0x4D gives n = 0x4D0000, so the indexes are 19 and 16 and the
    // output is "TQ==".
    const std::uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// Compares red, green and blue and leaves alpha out. The loop runs over a's pixels and reads b at
// the same index, so both pictures must have the same size and at least one pixel.
double Psnr(const platform::Image& a, const platform::Image& b) {
  double sum = 0;
  const auto& pa = a.rgba();
  const auto& pb = b.rgba();
  std::size_t count = 0;
  for (std::size_t i = 0; i < pa.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      const double d = double(pa[i + c]) - double(pb[i + c]);
      sum += d * d;
      ++count;
    }
  }
  const double mse = sum / count;
  // Identical pictures would divide by zero, so they get 99. A difference of 1 in every channel
  // gives an mse of 1 and about 48.1 dB.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A 4 x 4 picture of coloured quarters with a transparent corner pixel.
platform::Image Quarters() {
  std::vector<std::uint8_t> rgba(4 * 4 * 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      std::uint8_t* p = &rgba[4 * (y * 4 + x)];
      // Index of the quarter, row by row: x = 3, y = 0 gives 1 (green), and x = 0, y = 3 gives 2
      // (blue).
      const int q = (y / 2) * 2 + x / 2;
      const std::uint8_t colours[4][3] = {{230, 40, 40}, {40, 160, 60}, {40, 60, 220}, {240, 200, 30}};
      p[0] = colours[q][0], p[1] = colours[q][1], p[2] = colours[q][2], p[3] = 255;
    }
  }
  return platform::Image(4, 4, std::move(rgba));
}

TEST(DrawContext, MatchesAnSvgRendererDrawingTheSameShapes) {
  if (!HaveProgram("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  ScratchFolder folder;
  const platform::Image quarters = Quarters();
  const auto png = platform::EncodePng(4, 4, platform::PixelLayout::kRgba, quarters.rgba().data());

  // The same picture twice: once through DrawContext, once as SVG.
  DrawContext context({240, 180});
  context.FillRect(Rect(10, 10, 100, 60), Color::Rgb(0.9, 0.2, 0.1));
  context.FillPath(Path::Ellipse(Rect(130, 10, 90, 60)), Color::Rgb(0.1, 0.4, 0.9, 0.5));
  StrokeStyle thick;
  thick.width = 6;
  thick.join = LineJoin::kRound;
  Path zigzag;
  zigzag.MoveTo({20, 150});
  zigzag.LineTo({60, 100});
  zigzag.LineTo({100, 150});
  context.StrokePath(zigzag, Color::Rgb(0.1, 0.6, 0.2), thick);
  StrokeStyle border;
  border.width = 4;
  context.StrokePath(Path::RoundedRectangle(Rect(122, 92, 36, 76), 10), Color::Rgb(0.3, 0.3, 0.3), border);
  context.Save();
  // Inside Save and Restore, so the 0.6 reaches this one rectangle and not the image drawn later.
  // The SVG says the same with fill-opacity.
  context.MultiplyAlpha(0.6);
  context.FillRect(Rect(60, 40, 80, 40), Color::Rgb(0.5, 0, 0.6));
  context.Restore();
  context.Save();
  context.Translate(200, 135);
  context.Rotate(M_PI / 6);
  // The rectangle is centred on the origin, so the picture turns about its own middle, which
  // Translate has put at (200, 135).
  context.DrawImage(Image(quarters), Rect(-20, -20, 40, 40));
  context.Restore();
  // Two pixels a point makes 480 x 360 pixels, matching the "-z 2" given to rsvg-convert below.
  const platform::Image ours = RenderDrawing(context.drawing(), 2);

  std::ostringstream svg;
  // The SVG repeats the calls above in the same order, since later shapes cover earlier ones. It
  // starts with a white rectangle because an opaque RenderDrawing is over white. Colours are the
  // components times 255, with fractions kept: 0.9 becomes 229.5.
  svg << R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="240" height="180">)svg"
      << R"svg(<rect width="240" height="180" fill="white"/>)svg"
      << R"svg(<rect x="10" y="10" width="100" height="60" fill="rgb(229.5,51,25.5)"/>)svg"
      << R"svg(<ellipse cx="175" cy="40" rx="45" ry="30" fill="rgb(25.5,102,229.5)" fill-opacity="0.5"/>)svg"
      << R"svg(<polyline points="20,150 60,100 100,150" fill="none" stroke="rgb(25.5,153,51)" stroke-width="6" stroke-linejoin="round"/>)svg"
      << R"svg(<rect x="122" y="92" width="36" height="76" rx="10" fill="none" stroke="rgb(76.5,76.5,76.5)" stroke-width="4"/>)svg"
      << R"svg(<rect x="60" y="40" width="80" height="40" fill="rgb(127.5,0,153)" fill-opacity="0.6"/>)svg"
      << R"svg(<g transform="translate(200 135) rotate(30)"><image x="-20" y="-20" width="40" height="40" preserveAspectRatio="none" style="image-rendering:pixelated" xlink:href="data:image/png;base64,)svg"
      << Base64(png) << R"svg("/></g></svg>)svg";
  {
    // The inner block closes the file, and so flushes it, before the command reads it.
    std::ofstream out(folder / "shapes.svg");
    out << svg.str();
  }
  const std::string command = "rsvg-convert -z 2 -o '" + (folder / "shapes.png").string() + "' '" +
                              (folder / "shapes.svg").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const platform::Image theirs = platform::Image::Read(folder / "shapes.png");
  // The sizes are asserted before Psnr and PixelAt run, because both index the two pictures alike.
  ASSERT_EQ(theirs.width(), ours.width());
  ASSERT_EQ(theirs.height(), ours.height());
  if (const char* keep = std::getenv("FOLIVO_UI_PICTURES")) {
    // Both pictures for a look: FOLIVO_UI_PICTURES=folder.
    platform::WriteFileBytes(std::filesystem::path(keep) / "drawcontext-ours.png",
                             platform::EncodePng(ours.width(), ours.height(), platform::PixelLayout::kRgba, ours.rgba().data()));
    std::filesystem::copy_file(folder / "shapes.png", std::filesystem::path(keep) / "drawcontext-rsvg.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
  const double psnr = Psnr(ours, theirs);
  RecordProperty("psnr", std::to_string(psnr));
  std::printf("DrawContext vs rsvg-convert: %.2f dB\n", psnr);
  // 35 dB allows a mean squared error of about 20.6, roughly 4.5 levels a channel, which leaves
  // room for differences along smoothed edges.
  EXPECT_GE(psnr, 35.0);
  // Pixels away from edges (the last one on the rounded border) agree but
  // for rounding; the turned image is smoothed a little differently.
  for (const auto& [x, y] : {std::pair{40, 40}, std::pair{200, 140}, std::pair{420, 60}, std::pair{244, 260}}) {
    // These are pixels at two a point. (244, 260) is the point (122, 130), on the centre line of
    // the rounded border, whose 4 point stroke covers x from 120 to 124.
    const Rgb a = PixelAt(ours, x, y), b = PixelAt(theirs, x, y);
    EXPECT_NEAR(a.r, b.r, 1) << x << "," << y;
    EXPECT_NEAR(a.g, b.g, 1) << x << "," << y;
    EXPECT_NEAR(a.b, b.b, 1) << x << "," << y;
  }
}

TEST(DrawContext, ClipsAlphaAndMasksNestAndRestore) {
  DrawContext context({40, 20});
  context.Save();
  context.ClipToRect(Rect(0, 0, 20, 20));
  // Twice as wide as the clip: if the clip failed, the right half would be blue and the white
  // pixel checked at (35, 15) would not be white.
  context.FillRect(Rect(0, 0, 40, 20), Color::Rgb(0, 0, 1));
  context.Restore();
  context.Restore();  // unmatched: nothing
  std::vector<std::uint8_t> mask(4 * 2 * 2, 0);
  mask[3] = 255;  // the top-left mask pixel only (smoothed when scaled)
  // Lies wholly outside the earlier clip, so it shows only if Restore has lifted that clip.
  context.FillMask(platform::Image(2, 2, mask), Rect(20, 0, 20, 20), Color::Rgb(1, 0, 0));
  const platform::Image image = RenderDrawing(context.drawing(), 1);
  EXPECT_EQ(PixelAt(image, 5, 5), (Rgb{0, 0, 255}));
  EXPECT_EQ(PixelAt(image, 21, 1), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(image, 35, 15), (Rgb{255, 255, 255}));
}

// Not opaque, the pixels keep the drawing's coverage: nothing where
// nothing is drawn, half where a colour is drawn at half alpha.
TEST(DrawContext, ADrawingRenderedTransparentKeepsItsCoverage) {
  DrawContext context({30, 10});
  context.FillRect(Rect(0, 0, 10, 10), Color::Rgb(1, 0, 0));
  context.FillRect(Rect(10, 0, 10, 10), Color::Rgb(0, 0, 1, 0.5));
  const platform::Image image = RenderDrawing(context.drawing(), 1, false);
  // Reads all four bytes of a pixel, since Rgb has no place for alpha.
  const auto rgba = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.rgba().data() + 4 * (y * image.width() + x);
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(rgba(5, 5), (std::vector<int>{255, 0, 0, 255}));
  const std::vector<int> half = rgba(15, 5);
  // The tolerance of 1 is for rounding, as half of 255 is not a whole number.
  EXPECT_NEAR(half[3], 128, 1);
  EXPECT_NEAR(half[2], 128, 1);  // premultiplied
  EXPECT_EQ(half[0], 0);
  EXPECT_EQ(rgba(25, 5), (std::vector<int>{0, 0, 0, 0}));
  // Opaque, the same drawing is over white.
  EXPECT_EQ(PixelAt(RenderDrawing(context.drawing(), 1), 25, 5), (Rgb{255, 255, 255}));
}

TEST(DrawContext, ImageOrientationsTurnThePixels) {
  const platform::Image quarters = Quarters();
  // Pairs an orientation with the source quarter that must end up top left. A clockwise quarter
  // turn brings up the bottom left one (blue, kRight), the opposite turn the top right one (green,
  // kLeft), and a half turn the yellow one.
  struct Case {
    ImageOrientation orientation;
    Rgb top_left;
  };
  // Quarters: red top left, green top right, blue bottom left, yellow.
  for (const Case& c : {Case{ImageOrientation::kUp, {230, 40, 40}}, Case{ImageOrientation::kDown, {240, 200, 30}},
                        Case{ImageOrientation::kRight, {40, 60, 220}}, Case{ImageOrientation::kLeft, {40, 160, 60}}}) {
    DrawContext context({40, 40});
    context.DrawImage(Image(quarters, 1, c.orientation), Rect(0, 0, 40, 40));
    const platform::Image image = RenderDrawing(context.drawing(), 1);
    // Each source pixel covers 10 x 10 here, so (5, 5) is the middle of the first one, clear of
    // the smoothing between colours.
    EXPECT_EQ(PixelAt(image, 5, 5), c.top_left) << static_cast<int>(c.orientation);
  }
}

// The dark pixels inside the rectangle.
int InkedPixels(const platform::Image& image, const Rect& r) {
  // The loops are cut to the picture, so a rectangle may reach past its edges. Only red is tested,
  // which is enough for black text on white.
  int count = 0;
  for (int y = std::max(0, static_cast<int>(r.MinY())); y < std::min<int>(image.height(), r.MaxY()); ++y)
    for (int x = std::max(0, static_cast<int>(r.MinX())); x < std::min<int>(image.width(), r.MaxX()); ++x)
      count += PixelAt(image, x, y).r < 128;
  return count;
}

// Each script draws in its own glyphs where its text stands, and the
// drawing keeps the text as given.
TEST(DrawContext, TextOfEveryScriptInksWhereItIsMeasuredAndIsKeptAsGiven) {
  const Font font(20);
  const std::vector<std::string> texts = {"Глава-π.pdf", "第一章 概述", "فصل الأول", "Synced ✓"};
  DrawContext context({400, 40.0 * texts.size()});
  context.FillRect(Rect(0, 0, 400, 40.0 * texts.size()), Color::White());
  // The texts are drawn at x = 0, yet their frames are expected at x = 10: a frame is kept in the
  // page's points, after the transform.
  context.Translate(10, 0);
  for (std::size_t i = 0; i < texts.size(); ++i) context.DrawText(texts[i], {0, 30.0 * (i + 1)}, font, Color::Black());
  const platform::Image image = RenderDrawing(context.drawing(), 1);
  const auto& drawn = context.drawing().texts;
  ASSERT_EQ(drawn.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(drawn[i].utf8, texts[i]);
    // The origin is a baseline, so the top of the frame is the ascender above it. The first text
    // has its baseline at y = 30.
    EXPECT_EQ(drawn[i].frame, Rect(10, 30.0 * (i + 1) - font.ascender(), font.Width(texts[i]), font.line_height()));
    // Ink over most of the measured advance, none past it.
    const Rect& f = drawn[i].frame;
    // Each half is counted on its own, so text bunched at one end of its measured width fails.
    EXPECT_GT(InkedPixels(image, Rect(f.MinX(), f.MinY(), f.width() / 2, f.height())), 20);
    EXPECT_GT(InkedPixels(image, Rect(f.MidX(), f.MinY(), f.width() / 2, f.height())), 20);
    // Checks from 2 points past the advance to the picture's right edge, where InkedPixels cuts
    // the 400 wide rectangle.
    EXPECT_EQ(InkedPixels(image, Rect(f.MaxX() + 2, f.MinY(), 400, f.height())), 0);
  }
}

TEST(DrawContext, HostileValuesStayFinite) {
  DrawContext context({10, 10});
  // A NaN alpha comes first, so the calls after it run with whatever alpha it left behind. They
  // add an infinite width, colour components outside 0 to 1 and bytes that are not valid UTF-8.
  context.MultiplyAlpha(NAN);
  context.FillRect(Rect(0, 0, INFINITY, 5), Color::Rgb(NAN, 2, -1));
  context.DrawText("\xFF\xFE broken", {1, 8}, Font(8), Color::Black());
  // "nan" and "inf" are how C and C++ formatting prints such values, and a content stream has no
  // number written that way.
  EXPECT_EQ(context.drawing().content.find("nan"), std::string::npos);
  EXPECT_EQ(context.drawing().content.find("inf"), std::string::npos);
  EXPECT_NO_THROW(RenderDrawing(context.drawing(), 1));
}

}  // namespace
}  // namespace platform::ui
