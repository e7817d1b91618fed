// The panel helpers' tables: image fitting and cropping, colour packing,
// string and file-name tests, the pen-width clamp and the signing-line
// adjustment.
#include "pods/signature/signature_helpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/files.h"

namespace pods {
namespace {

// Every byte is 255, so the image is opaque white.
platform::Image Solid(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> p(std::size_t(4) * w * h, 255);
  return platform::Image(w, h, std::move(p));
}

TEST(SignatureHelpersTest, ProportionalFit) {
  // The last row expects a scale without an image: 10000×1 shrinks by 0.25 to a width of 2500, but
  // its height of 0.25 floors to 0.
  struct Case {
    std::uint32_t w, h;
    bool made;
    std::uint32_t out_w, out_h;
    double scale;
  } cases[] = {{5000, 1000, true, 2500, 500, 0.5}, {300, 100, true, 300, 100, 1}, {10000, 1, false, 0, 0, 0.25}};
  for (const Case& c : cases) {
    // The helper never reports a negative scale, so -1 surviving the call would show that nothing
    // was written.
    double scale = -1;
    auto out = SSPHelpers::resizeImageProportionally(Solid(c.w, c.h), 2500, 500, &scale);
    EXPECT_EQ(out.has_value(), c.made);
    EXPECT_DOUBLE_EQ(scale, c.scale);
    if (out) {
      EXPECT_EQ(out->width(), c.out_w);
      EXPECT_EQ(out->height(), c.out_h);
    }
  }
}

TEST(SignatureHelpersTest, CropTakesThatPart) {
  std::vector<std::uint8_t> p(4 * 200 * 100, 0);
  p[(25 * 200 + 15) * 4] = 77;  // pixel (15, 25)
  // The crop starts at (10, 20), so the marked pixel (15, 25) must turn up at (5, 5) of the
  // result.
  auto out = SSPHelpers::cropImage(platform::Image(200, 100, p), {10, 20, 100, 50});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->width(), 100u);
  EXPECT_EQ(out->height(), 50u);
  EXPECT_EQ(out->rgba()[(5 * 100 + 5) * 4], 77);
  EXPECT_FALSE(SSPHelpers::cropImage(platform::Image(200, 100, p), SSPRect::Null()));
  // A width of 0.5 holds no whole pixel, so there is no image.
  EXPECT_FALSE(SSPHelpers::cropImage(platform::Image(200, 100, p), {0, 0, 0.5, 10}));
}

TEST(SignatureHelpersTest, PixelsAreCopied) {
  std::vector<std::uint8_t> bytes(16, 9);
  auto image = SSPHelpers::imageFromPixels(bytes.data(), 2, 2);
  // The source is overwritten after the call; an image that still referred to it would no longer
  // read 9.
  bytes.assign(16, 0);
  bytes.shrink_to_fit();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgba()[0], 9);
  EXPECT_FALSE(SSPHelpers::imageFromPixels(nullptr, 2, 2));
}

TEST(SignatureHelpersTest, ColourPacking) {
  EXPECT_EQ(intFromColor({0, 0, 0, 1, 4}), 0xFF000000u);
  // Two components mean a white level, which packs to 0 whatever the channels hold.
  EXPECT_EQ(intFromColor({0.5, 0.5, 0.5, 1, 2}), 0u);
  SSPColor c = colorFromInt(0xFF2175C8u);
  EXPECT_EQ(intFromColor(c), 0xFF2175C8u);
  // Channels pass through float, hence the tolerance; 0x21 is 33 and 0xC8 is 200.
  EXPECT_NEAR(c.red * 255, 33, 1e-4);
  EXPECT_NEAR(c.blue * 255, 200, 1e-4);
  // The rows cover alpha given and alpha filled in, with and without '#'. The refused ones are a
  // letter that is no hex digit, nothing after '#', and nine digits.
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t packed;
  } cases[] = {{"#80FF0000", true, 0x80FF0000u}, {"#FF0000", true, 0xFFFF0000u}, {"2175C8", true, 0xFF2175C8u},
               {"#FF2175C8", true, 0xFF2175C8u}, {"x2175C8", false, 0},        {"#", false, 0},
               {"#123456789", false, 0}};
  for (const Case& k : cases) {
    auto color = colorFromHex(k.text);
    EXPECT_EQ(color.has_value(), k.ok) << k.text;
    if (color) {
      EXPECT_EQ(intFromColor(*color), k.packed) << k.text;
    }
  }
}

TEST(SignatureHelpersTest, StringsAndFiles) {
  EXPECT_TRUE(SSPHelpers::stringIsEmpty(std::string()));
  EXPECT_TRUE(SSPHelpers::stringIsEmpty(std::nullopt));
  EXPECT_FALSE(SSPHelpers::stringIsEmpty(std::string(" ")));
  EXPECT_FALSE(SSPHelpers::stringHasDescender("mum"));
  EXPECT_TRUE(SSPHelpers::stringHasDescender("mug"));
  EXPECT_FALSE(SSPHelpers::stringHasAscender("mum"));
  EXPECT_TRUE(SSPHelpers::stringHasAscender("mud"));
  // An empty text has no character that fails the test, so the "only" checks accept it.
  EXPECT_TRUE(SSPHelpers::stringIsUppercaseOnly(""));
  EXPECT_TRUE(SSPHelpers::stringIsNumericOnly("0123"));
  EXPECT_FALSE(SSPHelpers::stringIsNumericOnly("01a"));
  // "é" takes two bytes, so this passes through the splitting into UTF-8 sequences.
  EXPECT_TRUE(SSPHelpers::searchCharacters("é", "café"));
  EXPECT_TRUE(SSPHelpers::isFileExtension("a/B.PDF", std::string("pdf")));
  EXPECT_FALSE(SSPHelpers::isFileExtension("a/B.PDF", std::nullopt));
  EXPECT_TRUE(SSPHelpers::isImageJPGType("x.JPEG"));
}

// The desktop's type registry answers for the extension, whatever the
// folder or the case; a path without an extension has no type.
TEST(SignatureHelpersTest, MediaTypesByTheTypeRegistry) {
  // The expected types come from the machine's registry, so without one the table would fail for
  // reasons outside the helper.
  if (!platform::files::MediaTypeForExtension("png"))
    GTEST_SKIP() << "no type registry (GIO with shared-mime-info) on this machine";
  // "a.png/noextension", ".png" and "sig." are refused before the registry is asked;
  // "sig.zz-unknown-ext" is asked about and must have no type.
  struct Case {
    const char* path;
    const char* type;
    bool expected;
  } cases[] = {
      {"/tmp/sig.png", "image/png", true},       {"photo.JPG", "image/jpeg", true},
      {"a.b/scan.pdf", "application/pdf", true}, {"sig.png", "image/jpeg", false},
      {"a.png/noextension", "image/png", false}, {".png", "image/png", false},
      {"sig.", "image/png", false},              {"sig.zz-unknown-ext", "application/octet-stream", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SSPHelpers::mimeTypeFile(c.path, c.type), c.expected) << c.path;
}

// The debugging hook writes nothing; the folds answer nothing unasked.
TEST(SignatureHelpersTest, DebugFlushWritesNothingAndFoldsAnswerNothing) {
  // mkdtemp replaces the X's in place, so the pattern must be a writable string; afterwards it
  // holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "folivo-sig-flush-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path cwd = std::filesystem::current_path();
  // With the empty folder as working directory, a file written under the relative name "signature"
  // would be seen there. The working directory belongs to the whole process, so it is put back
  // before the folder is removed.
  std::filesystem::current_path(pattern);
  SSPHelpers::flushImageToDiskForDebuggingPurpose(Solid(4, 4), "signature");
  EXPECT_TRUE(std::filesystem::is_empty(pattern));
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(pattern);
  // Counts calls of the fold functions; it must stay 0, as an empty answer alone would not show
  // that they were never run.
  int calls = 0;
  const std::vector<int> numbers = {1, 2, 3};
  EXPECT_FALSE(reduceWithBlock(numbers, [&](int a, int b) { ++calls; return a + b; }));
  EXPECT_FALSE(reduceWithBlock(numbers, [&](int a, int b) { ++calls; return a + b; }, 10));
  EXPECT_EQ(calls, 0);
}

// The products are 8, 0.2 and 0: one above the range, one below it, and the zero that is not
// clamped.
TEST(SignatureHelpersTest, PenWidthClamp) {
  EXPECT_EQ(SSPHelpers::scalePathWidth(2, 4), 5);
  EXPECT_EQ(SSPHelpers::scalePathWidth(2, 0.1), 1);
  EXPECT_EQ(SSPHelpers::scalePathWidth(0, 3), 0);
}

TEST(SignatureHelpersTest, BaselineAdjustments) {
  // With the baseline at 64, the 64 % lines of the rows lie at 79.8, 47.8 and 64. So the first
  // rectangle grows upwards, the second downwards, and the third stays as it is.
  struct Case {
    SSPRect in;
    double baseline;
    SSPRect out;
  } cases[] = {{{95, 35, 210, 70}, 64, {95, 35 - 15.8 / 0.36, 210, 70 + 15.8 / 0.36}},
               {{95, 35, 210, 20}, 64, {95, 35, 210, 45.3125}},
               {{0, 0, 10, 100}, 64, {0, 0, 10, 100}}};
  for (const Case& c : cases) {
    SSPRect r = baselineAdjustedRectForCroppingRect(c.in, c.baseline);
    EXPECT_DOUBLE_EQ(r.x, c.out.x);
    EXPECT_NEAR(r.y, c.out.y, 1e-9);
    EXPECT_DOUBLE_EQ(r.width, c.out.width);
    EXPECT_NEAR(r.height, c.out.height, 1e-9);
  }
  EXPECT_TRUE(baselineAdjustedRectForCroppingRect(SSPRect::Null(), 5).null);
}

}  // namespace
}  // namespace pods
