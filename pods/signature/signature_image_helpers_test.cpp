// The panel's image work beyond fitting and cutting, the path-bounds check,
// the element map and the date and time texts: tables of the sizes each
// gives, where the pixels go, and what it refuses.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "platform/net/reachability.h"
#include "pods/signature/signature_helpers.h"

namespace pods {
namespace {

// A w × h image whose pixel (x, y) is opaque with red x and green y (kept
// below 256 by the sizes used).
platform::Image Ramp(std::uint32_t w, std::uint32_t h, int orientation = 1) {
  // The size is worked out in size_t, since 4 * w * h in 32 bits would wrap for a large enough
  // image.
  std::vector<std::uint8_t> rgba(std::size_t{4} * w * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // Rows follow one another with four bytes a pixel: in a ramp 10 wide, pixel (2, 1) starts at
      // byte (1 * 10 + 2) * 4 = 48. Tests can therefore read a pixel's red and green as its place
      // in the source.
      std::uint8_t* p = &rgba[(std::size_t{y} * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x % 256), p[1] = static_cast<std::uint8_t>(y % 256), p[2] = 0, p[3] = 255;
    }
  platform::Image image(w, h, std::move(rgba));
  // Only the tag differs between orientations. The bytes are laid out by stored row and column
  // whatever the tag says, which lets a test tell stored from seen positions.
  image.set_orientation(orientation);
  return image;
}

// Gives the four channels, red first and alpha last, at a stored position; the orientation tag
// plays no part. The pointer leads into the image's own buffer, so the image must outlive it, and
// x and y must lie inside the image because nothing checks them here.
const std::uint8_t* Pixel(const platform::Image& image, std::uint32_t x, std::uint32_t y) {
  return &image.rgba()[(std::size_t{y} * image.width() + x) * 4];
}

// One row of the size table. The call under test is a plain function pointer, so its lambda can
// capture nothing and each limit, factor or angle is written inside the lambda itself.
struct SizeCase {
  const char* name;
  std::uint32_t width, height;
  int orientation;
  std::optional<platform::Image> (*make)(const platform::Image&);
  std::uint32_t out_width, out_height;  // 0 × 0: no image
};

TEST(SignatureImageHelpersTest, SizesOfEveryResize) {
  // Some sizes traced: orientation 6 makes 1280 × 960 be seen as 960 × 1280, and halving that to
  // fit 640 gives 480 × 640. Orientation 8 makes 100 × 40 be seen as 40 × 100, so a half is 20 ×
  // 50. At 45 degrees each side of the surrounding box is (100 + 40) * 0.7071 = 98.99, hence 99. A
  // stretch to 30.2 takes a 31st column for the fraction.
  const SizeCase cases[] = {
      {"1280 × 960 upright, at most 640", 1280, 960, 1, [](const auto& i) { return SSPHelpers::scaleAndRotateImage(i); },
       640, 480},
      {"960 × 1280 upright, at most 640", 960, 1280, 1, [](const auto& i) { return SSPHelpers::scaleAndRotateImage(i); },
       480, 640},
      {"1000 × 3: 1.92 rounds to 2", 1000, 3, 1, [](const auto& i) { return SSPHelpers::scaleAndRotateImage(i); }, 640,
       2},
      {"small enough keeps its size", 300, 200, 1,
       [](const auto& i) { return SSPHelpers::scaleAndRotateImage(i); }, 300, 200},
      {"a photo turned right comes upright", 1280, 960, 6,
       [](const auto& i) { return SSPHelpers::scaleAndRotateImage(i); }, 480, 640},
      {"a limit of 100", 400, 100, 1, [](const auto& i) { return SSPHelpers::scaleAndRotateImage(i, 100); }, 100, 25},
      {"a limit below a pixel", 400, 100, 1, [](const auto& i) { return SSPHelpers::scaleAndRotateImage(i, 0.5); }, 0,
       0},
      {"scaled by a half", 100, 40, 1, [](const auto& i) { return SSPHelpers::scaleImage(i, 0.5); }, 50, 20},
      {"scaled by a half, turned", 100, 40, 8, [](const auto& i) { return SSPHelpers::scaleImage(i, 0.5); }, 20, 50},
      {"scaled by nothing", 100, 40, 1, [](const auto& i) { return SSPHelpers::scaleImage(i, 0); }, 0, 0},
      {"scaled past the pixel limit", 100, 40, 1, [](const auto& i) { return SSPHelpers::scaleImage(i, 1e6); }, 0, 0},
      {"to a width of 50", 200, 100, 1, [](const auto& i) { return SSPHelpers::scaleImageToMaxWidth(i, 50); }, 50, 25},
      {"to a width of 400 enlarges", 200, 100, 1,
       [](const auto& i) { return SSPHelpers::scaleImageToMaxWidth(i, 400); }, 400, 200},
      {"to a width of 0", 200, 100, 1, [](const auto& i) { return SSPHelpers::scaleImageToMaxWidth(i, 0); }, 0, 0},
      {"stretched, a fraction taking a pixel", 100, 40, 1,
       [](const auto& i) { return SSPHelpers::resizeImage(i, 30.2, 10); }, 31, 10},
      {"stretched to no width", 100, 40, 1, [](const auto& i) { return SSPHelpers::resizeImage(i, 0, 10); }, 0, 0},
      {"stretched to no number", 100, 40, 1, [](const auto& i) { return SSPHelpers::resizeImage(i, NAN, 10); }, 0, 0},
      {"turned a quarter", 100, 40, 1, [](const auto& i) { return SSPHelpers::imageRotatedByDegrees(i, 90); }, 40, 100},
      {"turned by 270", 100, 40, 1, [](const auto& i) { return SSPHelpers::imageRotatedByDegrees(i, 270); }, 40, 100},
      {"turned half a quarter", 100, 40, 1, [](const auto& i) { return SSPHelpers::imageRotatedByDegrees(i, 45); }, 99,
       99},
      {"turned by π/2 radians", 100, 40, 1,
       [](const auto& i) { return SSPHelpers::imageRotatedByRadians(i, std::numbers::pi / 2); }, 40, 100},
      {"turned by no number", 100, 40, 1, [](const auto& i) { return SSPHelpers::imageRotatedByDegrees(i, NAN); }, 0,
       0},
      {"in shades of black", 30, 20, 1, [](const auto& i) { return SSPHelpers::prepareImageForRecognition(i); }, 30,
       20},
  };
  for (const SizeCase& c : cases) {
    const auto out = c.make(Ramp(c.width, c.height, c.orientation));
    // A width of 0 marks a refusal. The continue matters, because the checks below read through
    // the optional.
    if (c.out_width == 0) {
      EXPECT_FALSE(out) << c.name;
      continue;
    }
    // ASSERT leaves the whole test on a missing image, so the rows after it are not tried; EXPECT
    // would go on to read an empty optional.
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->width(), c.out_width) << c.name;
    EXPECT_EQ(out->height(), c.out_height) << c.name;
  }
  // Nothing for nothing.
  EXPECT_FALSE(SSPHelpers::scaleAndRotateImage(platform::Image()));
  EXPECT_FALSE(SSPHelpers::scaleImage(platform::Image(), 2));
  EXPECT_FALSE(SSPHelpers::scaleImageToMaxWidth(platform::Image(), 2));
  EXPECT_FALSE(SSPHelpers::resizeImage(platform::Image(), 2, 2));
  EXPECT_FALSE(SSPHelpers::prepareImageForRecognition(platform::Image()));
  // The angle is an ordinary one that gives an image for a real source, so the refusal here comes
  // from the empty image.
  EXPECT_FALSE(SSPHelpers::imageRotatedByDegrees(platform::Image(), 30));
}

// Nine is the first value past the eight orientations. Unlike a bad limit or factor, which gives
// no image, a bad tag throws, and the catch is written out so that the message can be compared as
// well as the type.
TEST(SignatureImageHelpersTest, AnOrientationOutsideTheEightIsRefused) {
  try {
    SSPHelpers::scaleAndRotateImage(Ramp(10, 10, 9));
    // Reached only if the call returns normally; without this line a missing exception would pass
    // unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Invalid image orientation");
  }
}

TEST(SignatureImageHelpersTest, PixelsGoWhereTheTurnSays) {
  // Clockwise, y down: the top-left corner of a quarter turn shows the
  // source's bottom-left pixel.
  const platform::Image source = Ramp(100, 40);
  // A clockwise quarter turn moves source pixel (x, y) to (39 - y, x): (0, 39) lands at (0, 0) and
  // (99, 0) at (39, 99). A turn the other way would put (99, 0) at the top left, so these two
  // corners also settle the direction.
  const auto quarter = SSPHelpers::imageRotatedByDegrees(source, 90);
  ASSERT_TRUE(quarter);
  EXPECT_EQ(Pixel(*quarter, 0, 0)[0], 0);
  EXPECT_EQ(Pixel(*quarter, 0, 0)[1], 39);
  EXPECT_EQ(Pixel(*quarter, 39, 99)[0], 99);
  EXPECT_EQ(Pixel(*quarter, 39, 99)[1], 0);
  // A turn off the quarters: transparent corners, the centre kept, and the
  // source's top-left corner, (−50, −20) from the centre, turned 30°
  // clockwise to (−33.3, −42.3).
  const auto turned = SSPHelpers::imageRotatedByDegrees(source, 30);
  ASSERT_TRUE(turned);
  // The result is the box around the turned source, roughly 107 × 85 here, and its corners lie
  // outside the source, so alpha must be 0 there.
  EXPECT_EQ(Pixel(*turned, 0, 0)[3], 0);
  EXPECT_EQ(Pixel(*turned, turned->width() - 1, turned->height() - 1)[3], 0);
  // The centre of the result shows the source's centre, (50, 20). The tolerance of 2 leaves room
  // for rounding the box size and for blending neighbouring pixels.
  const std::uint8_t* centre = Pixel(*turned, turned->width() / 2, turned->height() / 2);
  EXPECT_EQ(centre[3], 255);
  EXPECT_NEAR(centre[0], 50, 2);
  EXPECT_NEAR(centre[1], 20, 2);
  // The probe sits 2 pixels right of and below the computed corner. Turned back by 30°, that step
  // is about (2.7, 0.7) in the source, so it falls just inside the edge, where red and green are
  // still close to 0.
  const std::uint8_t* corner = Pixel(*turned, static_cast<std::uint32_t>(turned->width() / 2.0 - 33.3 + 2),
                                     static_cast<std::uint32_t>(turned->height() / 2.0 - 42.3 + 2));
  EXPECT_EQ(corner[3], 255);
  EXPECT_LE(corner[0], 5);
  EXPECT_LE(corner[1], 5);

  // Upright from a turned photo: orientation 6 is seen turned a quarter
  // clockwise, so the seen top-left is the stored bottom-left.
  const auto upright = SSPHelpers::scaleAndRotateImage(Ramp(30, 10, 6));
  ASSERT_TRUE(upright);
  // The turn is now in the pixels themselves, so the tag has to be 1; a kept 6 would make a viewer
  // turn the picture a second time.
  EXPECT_EQ(upright->orientation(), 1);
  // Green 9 is the last of the 10 stored rows, which shows that the pixels moved and not just the
  // tag.
  EXPECT_EQ(Pixel(*upright, 0, 0)[1], 9);
  // The fixed width draws the stored pixels and keeps the tag.
  const auto wide = SSPHelpers::scaleImageToMaxWidth(Ramp(30, 10, 6), 60);
  ASSERT_TRUE(wide);
  // Nothing was turned here, so losing the tag would leave the photo lying on its side.
  EXPECT_EQ(wide->orientation(), 6);
}

TEST(SignatureImageHelpersTest, ShadesOfBlackKeepAlpha) {
  // Three pixels: opaque red, half-transparent dark blue and fully transparent black.
  std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 0, 128, 128, 0, 0, 0, 0};
  const auto out = SSPHelpers::prepareImageForRecognition(platform::Image(3, 1, rgba));
  ASSERT_TRUE(out);
  // Each colour becomes one grey in all three channels: red 255 gives 77 and blue 128 gives 15.
  // Alpha is carried over and not mixed into the shade; multiplied in, the blue pixel would come
  // out near 7.
  const std::vector<std::uint8_t> expected = {77, 77, 77, 255, 15, 15, 15, 128, 0, 0, 0, 0};
  EXPECT_EQ(out->rgba(), expected);
}

TEST(SignatureImageHelpersTest, PathBoundsAreMadeUsable) {
  // A side that is below 1 or not a number becomes 1, while the origin and a usable side stay as
  // they are. The expected boxes hold no NAN, since NAN equals nothing, itself included, and such
  // a row could never pass.
  const struct {
    SSPRect in, out;
  } cases[] = {
      {{5, 5, 10, 20}, {5, 5, 10, 20}},
      {{5, 5, NAN, 20}, {5, 5, 1, 20}},
      {{0, 0, 0.5, 3}, {0, 0, 1, 3}},
      {{0, 0, 4, 0}, {0, 0, 4, 1}},
      {{0, 0, 4, NAN}, {0, 0, 4, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(SSPHelpers::validateBoundingBoxForPath(c.in), c.out);
}

TEST(SignatureImageHelpersTest, MapLeavesOutMissingAnswers) {
  const std::vector<int> elements = {1, 2, 3};
  // The block answers with an optional: 1 gives 10, 2 gives nothing and is dropped, 3 gives 30.
  // The result holds plain ints in the order of the input, with no gap for the dropped one.
  const auto out = mapWithBlock(elements, [](int e) { return e == 2 ? std::nullopt : std::optional(e * 10); });
  EXPECT_EQ(out, (std::vector<int>{10, 30}));
}

TEST(SignatureImageHelpersTest, DateAndTimeInTheLocalesOrder) {
  // Copied into a string because the text setlocale returns may be overwritten by the next call to
  // it.
  const std::string before = std::setlocale(LC_TIME, nullptr);
  std::setlocale(LC_TIME, "C");
  std::tm when{};
  // std::tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
  when.tm_year = 2024 - 1900, when.tm_mon = 2, when.tm_mday = 7, when.tm_hour = 15, when.tm_min = 5;
  EXPECT_EQ(SSPHelpers::date(when), "03/07/2024");
  EXPECT_EQ(SSPHelpers::time(when), "03:05PM");
  // Midnight is hour 0 but reads 12 on a twelve-hour clock.
  when.tm_hour = 0;
  EXPECT_EQ(SSPHelpers::time(when), "12:05AM");
  // The locale belongs to the whole process, so it is put back for later tests. The checks above
  // are EXPECT and not ASSERT, so a failed one still reaches this line.
  std::setlocale(LC_TIME, before.c_str());
}

TEST(SignatureImageHelpersTest, TheNetworkTestAsksReachability) {
  auto& reachability = platform::net::Reachability::Shared();
  // With no address at all the answer is no.
  EXPECT_FALSE(SSPHelpers::isNetworkUrlAvailable(std::nullopt));
  // The same address is asked about under both forced answers, so only reachability can account
  // for the change.
  reachability.SetForTesting(false);
  EXPECT_FALSE(SSPHelpers::isNetworkUrlAvailable("https://example.org/"));
  reachability.SetForTesting(true);
  EXPECT_TRUE(SSPHelpers::isNetworkUrlAvailable("https://example.org/"));
  // The reachability object is shared by the process, so the forced answer is lifted before other
  // tests run.
  reachability.SetForTesting(std::nullopt);
}

}  // namespace
}  // namespace pods
