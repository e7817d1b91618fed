// folivo clean-scan on a fixed small sample of synthetic photos
// (scripts/scan-photos.py: OpenCV draws and warps them, ImageMagick writes
// the JPEGs): detection, straightening against OpenCV's warp, crosses in
// place, and paper and ink after cleaning. The full figures come from the
// script itself over 40 photos (README).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/testing.h"

namespace folivo::cli {
namespace {

TEST(CliCleanScanPhotos, ASeededSampleMeetsEveryCriterion) {
  FOLIVO_PYTHON_OR_SKIP(python, "cv2, numpy");
  FOLIVO_PROGRAM_OR_SKIP("convert");
  folivo::testing::TemporaryDirectory dir;
  const std::string script =
      folivo::testing::ShellQuote((folivo::testing::SourceDir() / "scripts/scan-photos.py").string());
  const std::string folder = folivo::testing::ShellQuote(dir.path().string());
  const auto made = folivo::testing::RunCommand(python + " " + script + " make " + folder +
                                                " --count 3 --seed 7 --width 800 --height 600");
  ASSERT_EQ(made.exit_code, 0);
  const auto checked = folivo::testing::RunCommand(
      python + " " + script + " check " + folder + " " +
      folivo::testing::ShellQuote(FOLIVO_EXECUTABLE) + " --levels 2,6");
  EXPECT_EQ(checked.exit_code, 0) << checked.out;
  std::cout << checked.out;
}

}  // namespace
}  // namespace folivo::cli
