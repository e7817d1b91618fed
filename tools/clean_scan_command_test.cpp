// folivo clean-scan on photos made here: a sheet on a table, written as PNG
// and JPEG; its exit codes as a table.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/shims/still_image_shim.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::Outcome;
using cli_testing::RunCli;

// Runs the clean-scan command in process on a synthetic photo and checks its exit code, its
// printed lines and the page it writes. The fixture encodes one picture as both PNG and JPEG
// before each test, so the tests share the pixels but may choose the input format. Output of a
// successful run goes through Parse, whose values are then compared with the sheet's known
// corners, the size estimate and the written file. Failures are checked by exit code alone.
class CliCleanScan : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 480 by 360 here is repeated in the encode calls and in the tests' pixel and size
    // arithmetic, so all of them must change together.
    rgb_ = Brightwash::test_support::SheetPhoto(480, 360, Brightwash::test_support::kSmallSheetQuad,
                                                 3);
    png_ = (dir_.path() / "photo.png").string();
    jpg_ = (dir_.path() / "photo.jpg").string();
    ASSERT_TRUE(platform::WriteFileBytes(
        png_, platform::EncodePng(480, 360, platform::PixelLayout::kRgb, rgb_.data())));
    ASSERT_TRUE(platform::WriteFileBytes(
        jpg_, platform::EncodeJpeg(480, 360, platform::PixelLayout::kRgb, rgb_.data(), 95)));
  }
  // Only builds the path and creates nothing, so a name with subfolders such as "no/such/a.png"
  // points into a folder that does not exist.
  std::string Out(const std::string& name) const { return (dir_.path() / name).string(); }

  folivo::testing::TemporaryDirectory dir_;
  std::vector<std::uint8_t> rgb_;
  std::string png_, jpg_;
};

// The eight corner values and the size of the output lines.
struct Printed {
  std::vector<double> corners;
  // The level keeps -1 when the output ends before it, which no accepted level (0 to 6) equals.
  int width = 0, height = 0, level = -1;
};

// Reads by whitespace, so line breaks do not matter. The checks are EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value.
Printed Parse(const std::string& out) {
  Printed p;
  std::istringstream in(out);
  std::string word;
  in >> word;
  EXPECT_EQ(word, "corners");
  for (int i = 0; i < 8; ++i) {
    double v;
    in >> v;
    p.corners.push_back(v);
  }
  in >> word >> p.width >> p.height;
  EXPECT_EQ(word, "size");
  in >> word >> p.level;
  EXPECT_EQ(word, "level");
  return p;
}

TEST_F(CliCleanScan, DetectsStraightensAndWritesThePageOfTheEstimatedSize) {
  // The upper-case extension covers the command's lower-casing of OUT's extension before it picks
  // the format.
  for (const char* name : {"page.png", "page.jpg", "page.JPEG"}) {
    SCOPED_TRACE(name);
    const Outcome o = RunCli({"clean-scan", png_, "-o", Out(name)});
    ASSERT_EQ(o.code, kExitOk) << o.err;
    const Printed p = Parse(o.out);
    EXPECT_EQ(p.level, 2);
    // TL, TR, BL, BR near the sheet's corners.
    const auto& q = Brightwash::test_support::kSmallSheetQuad;
    // A fraction of 1 is the last pixel, hence 479 and 359. The quad runs clockwise, so its entry
    // 2 is the bottom-right corner, printed last (values 6 and 7).
    EXPECT_NEAR(p.corners[0] * 479, q[0][0], 10);
    EXPECT_NEAR(p.corners[7] * 359, q[2][1], 10);
    // The size is the estimate for those corners (TL, TR, BR, BL).
    const double clockwise[8] = {p.corners[0], p.corners[1], p.corners[2], p.corners[3],
                                 p.corners[6], p.corners[7], p.corners[4], p.corners[5]};
    const auto size = Brightwash::CSnapwashIOSShim::GetFinalWidthAndHeight(clockwise, 480, 360);
    // Exact equality although corners are printed to six decimals: rounding moves one by at most
    // 0.0000005 * 480 = 0.00024 pixel.
    EXPECT_EQ(p.width, size[0]);
    EXPECT_EQ(p.height, size[1]);
    const platform::Image page = platform::Image::Read(Out(name));
    EXPECT_EQ(static_cast<int>(page.width()), p.width);
    EXPECT_EQ(static_cast<int>(page.height()), p.height);
  }
  // Given corners and a level; a JPEG photo.
  const Outcome given = RunCli({"clean-scan", jpg_, "-o", Out("given.png"), "--level", "0",
                                "--corners", "0.1,0.1,0.9,0.1,0.1,0.9,0.9,0.9"});
  ASSERT_EQ(given.code, kExitOk) << given.err;
  const Printed p = Parse(given.out);
  EXPECT_EQ(p.level, 0);
  // Exact comparison works because "0.100000" reads back as the same double as 0.1.
  EXPECT_EQ(p.corners, (std::vector<double>{0.1, 0.1, 0.9, 0.1, 0.1, 0.9, 0.9, 0.9}));
}

TEST_F(CliCleanScan, ExitCodes) {
  // A photo too small to clean at level 2 (masks need 100 pixels a side).
  const std::vector<std::uint8_t> small(50 * 50 * 3, 180);
  const std::string tiny = Out("tiny.png");
  ASSERT_TRUE(platform::WriteFileBytes(
      tiny, platform::EncodePng(50, 50, platform::PixelLayout::kRgb, small.data())));
  const std::string garbage = Out("garbage.jpg");
  ASSERT_TRUE(platform::WriteFileBytes(garbage, {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
  };
  // Bad levels, corners and extensions are refused before the photo is read; the missing output
  // folder shows only when the finished page is written.
  const Case cases[] = {
      {"no output", {"clean-scan", png_}, kExitUsage},
      {"level 7", {"clean-scan", png_, "-o", Out("a.png"), "--level", "7"}, kExitUsage},
      {"seven corners", {"clean-scan", png_, "-o", Out("a.png"), "--corners", "0,0,1,0,0,1,1"},
       kExitUsage},
      {"corner not a number",
       {"clean-scan", png_, "-o", Out("a.png"), "--corners", "0,0,1,0,0,1,1,nan"},
       kExitUsage},
      {"output of another kind", {"clean-scan", png_, "-o", Out("a.tiff")}, kExitUsage},
      {"input missing", {"clean-scan", Out("none.png"), "-o", Out("a.png")}, kExitFailure},
      {"input not an image", {"clean-scan", garbage, "-o", Out("a.png")}, kExitFailure},
      {"output folder missing", {"clean-scan", png_, "-o", Out("no/such/a.png")}, kExitFailure},
      {"no cleaned page", {"clean-scan", tiny, "-o", Out("a.png")}, 3},
      {"three corners on a line, level 0 cleans the whole photo",
       {"clean-scan", png_, "-o", Out("b.png"), "--level", "0", "--corners",
        "0.1,0.1,0.5,0.5,0.9,0.9,0.1,0.9"},
       kExitOk},
  };
  for (const Case& c : cases) {
    const Outcome o = RunCli(c.args);
    EXPECT_EQ(o.code, c.code) << c.name << "\n" << o.err;
  }
}

}  // namespace
}  // namespace folivo::cli
