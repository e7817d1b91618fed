// Upright photos, quarter turns, grey, the aspect fit and JPEG at a
// fractional quality: exact pixels here, EXIF and quality read back by
// ImageMagick's identify.
#include "platform/image/image_transforms.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/image/image_encoders.h"
#include "tests/support/testing.h"

namespace platform {
namespace {

// 3 × 2 pixels numbered 1 to 6 in their red channel, row by row.
Image Numbered() {
  std::vector<std::uint8_t> rgba;
  for (int i = 1; i <= 6; ++i) rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i), 0, 0, 255});
  return Image(3, 2, std::move(rgba));
}

// Writes the red channel as one digit a pixel with a slash between rows, so a failure shows the
// picture. It is readable for values 0 to 9, which is enough for pixels numbered 1 to 6.
std::string Rows(const Image& image) {
  std::string text;
  for (std::uint32_t y = 0; y < image.height(); ++y) {
    if (y) text += "/";
    for (std::uint32_t x = 0; x < image.width(); ++x)
      text += static_cast<char>('0' + image.rgba()[4 * (y * image.width() + x)]);
  }
  return text;
}

TEST(ImageTransforms, EveryExifOrientationIsMadeUpright) {
  // The stored rows of a photo seen as 123/456 under each orientation.
  const struct {
    int orientation;
    std::vector<std::uint8_t> stored;
    // The size as stored: codes 5 to 8 hold the 3 × 2 photo as 2 × 3. Code 6 stores 36/25/14, and
    // its left column read upwards is the top row 123.
    std::uint32_t w, h;
  } cases[] = {
      {1, {1, 2, 3, 4, 5, 6}, 3, 2}, {2, {3, 2, 1, 6, 5, 4}, 3, 2}, {3, {6, 5, 4, 3, 2, 1}, 3, 2},
      {4, {4, 5, 6, 1, 2, 3}, 3, 2}, {5, {1, 4, 2, 5, 3, 6}, 2, 3}, {6, {3, 6, 2, 5, 1, 4}, 2, 3},
      {7, {6, 3, 5, 2, 4, 1}, 2, 3}, {8, {4, 1, 5, 2, 6, 3}, 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    std::vector<std::uint8_t> rgba;
    for (std::uint8_t v : c.stored) rgba.insert(rgba.end(), {v, 0, 0, 255});
    Image stored(c.w, c.h, std::move(rgba));
    stored.set_orientation(c.orientation);
    const Image up = OrientationUpImage(stored);
    EXPECT_EQ(Rows(up), "123/456");
    // The code must be reset with the pixels, or a second call would turn the photo again.
    EXPECT_EQ(up.orientation(), 1);
  }
}

TEST(ImageTransforms, QuarterTurnsClockwise) {
  EXPECT_EQ(Rows(RotateImageQuarterTurnsCW(Numbered(), 0)), "123/456");
  EXPECT_EQ(Rows(RotateImageQuarterTurnsCW(Numbered(), 1)), "41/52/63");
  EXPECT_EQ(Rows(RotateImageQuarterTurnsCW(Numbered(), 2)), "654/321");
  EXPECT_EQ(Rows(RotateImageQuarterTurnsCW(Numbered(), 3)), "36/25/14");
  // Counts outside 0 to 3 wrap round: 5 turns equal 1, and -1 equals 3.
  EXPECT_EQ(Rows(RotateImageQuarterTurnsCW(Numbered(), 5)), "41/52/63");
  EXPECT_EQ(Rows(RotateImageQuarterTurnsCW(Numbered(), -1)), "36/25/14");
}

TEST(ImageTransforms, GreyAndTheAspectFit) {
  Image colour(1, 1, {255, 0, 0, 255});
  const Image grey = GrayImage(colour);
  EXPECT_TRUE(grey.is_gray());
  // Red's weight alone, (77 × 255 + 128) >> 8 = 77, in the three colour channels.
  EXPECT_EQ(grey.rgba(), (std::vector<std::uint8_t>{77, 77, 77, 255}));

  const struct {
    std::uint32_t w, h;
    double box;
    // 3501 × 2000 scales by 3500 / 3501, so the height is 1999.43 and rounds to 1999. 1 × 100000
    // would be 0.035 wide and is held to 1, and 10 × 10 grows to fill the box.
    std::uint32_t fw, fh;
  } fits[] = {{3501, 2000, 3500, 3500, 1999}, {2000, 7000, 3500, 1000, 3500}, {4000, 3000, 3500, 3500, 2625},
              {10, 10, 3500, 3500, 3500}, {1, 100000, 3500, 1, 3500}};
  for (const auto& f : fits) {
    std::uint32_t w, h;
    AspectFitPixels(f.w, f.h, f.box, f.box, &w, &h);
    EXPECT_EQ(w, f.fw) << f.w << "x" << f.h;
    EXPECT_EQ(h, f.fh) << f.w << "x" << f.h;
  }
  EXPECT_EQ(ResizeImage(Numbered(), 6, 4).width(), 6u);
  // A target size of zero is raised to one pixel.
  EXPECT_EQ(ResizeImage(Numbered(), 0, 0).width(), 1u);
}

TEST(ImageTransforms, JpegQualityAndOrientationAsIdentifyReadsThem) {
  // 100 times this is 60.000002, which has to round to 60. The next two lines reach the clamps: 0
  // is raised to 1, and 7 asks for 700 and gets 100.
  EXPECT_EQ(JpegQualityFromFraction(0.6000000238418579), 60);
  EXPECT_EQ(JpegQualityFromFraction(0), 1);
  EXPECT_EQ(JpegQualityFromFraction(7), 100);
  // The checks above need no outside program, so they come before the possible skip.
  FOLIVO_PROGRAM_OR_SKIP("identify");
  std::vector<std::uint8_t> rgba(4 * 64 * 48);
  // Bytes climb by 7 and wrap at 256, alpha included, so the colour photo is not opaque and its
  // encoding also covers the dropped alpha.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7);
  Image photo(64, 48, rgba);
  photo.set_orientation(6);
  const struct {
    Image image;
    // RightTop is ImageMagick's name for code 6, and the size stays 64 × 48 because the pixels are
    // not turned. The grey image has code 1, so no EXIF block is written and identify reports
    // Undefined.
    const char* expected;
  } cases[] = {{photo, "64 48 60 RightTop"}, {GrayImage(Image(64, 48, rgba)), "64 48 60 Undefined"}};
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> jpeg = EncodeImageJpeg(c.image, 0.6000000238418579);
    folivo::testing::TemporaryFile file(".jpeg", std::string(jpeg.begin(), jpeg.end()));
    const auto shown = folivo::testing::RunCommand("identify -format '%w %h %Q %[orientation]' " +
                                                   folivo::testing::ShellQuote(file.path().string()));
    EXPECT_EQ(shown.out, c.expected);
    // The same bytes go through our own decoder: the orientation must survive the EXIF block, and
    // the grey mark must come back from the single channel.
    const Image back = Image::Decode(jpeg.data(), jpeg.size());
    EXPECT_EQ(back.orientation(), c.image.orientation());
    EXPECT_EQ(back.is_gray(), c.image.is_gray());
  }
}

}  // namespace
}  // namespace platform
