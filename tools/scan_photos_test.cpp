// folivo clean-scan on a fixed small sample of synthetic photos
// (scripts/scan-photos.py: OpenCV draws and warps them, ImageMagick writes
// the JPEGs), pages with text to every margin, under several seeds:
// detection, straightening against OpenCV's warp, crosses in place, and
// paper and ink after cleaning; and the photo taken at a slant whose lines
// of text used to pass for the page's side. The full figures come from the
// script itself (README).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/testing.h"

namespace folivo::cli {
namespace {

std::string ScanPhotosScript() {
  return folivo::testing::ShellQuote(
      (folivo::testing::SourceDir() / "scripts/scan-photos.py").string());
}

TEST(CliCleanScanPhotos, ASeededSampleMeetsEveryCriterion) {
  FOLIVO_PYTHON_OR_SKIP(python, "cv2, numpy");
  FOLIVO_PROGRAM_OR_SKIP("convert");
  for (const char* seed : {"7", "11", "23"}) {
    SCOPED_TRACE(seed);
    folivo::testing::TemporaryDirectory dir;
    const std::string folder = folivo::testing::ShellQuote(dir.path().string());
    const auto made =
        folivo::testing::RunCommand(python + " " + ScanPhotosScript() + " make " + folder +
                                    " --count 2 --seed " + seed + " --width 800 --height 600");
    ASSERT_EQ(made.exit_code, 0);
    const auto checked = folivo::testing::RunCommand(
        python + " " + ScanPhotosScript() + " check " + folder + " " +
        folivo::testing::ShellQuote(FOLIVO_EXECUTABLE) + " --levels 2,6");
    EXPECT_EQ(checked.exit_code, 0) << checked.out;
    std::cout << checked.out;
  }
}

TEST(CliCleanScanPhotos, ASlantedPhotosSidesAreFoundDespiteItsLinesOfText) {
  FOLIVO_PYTHON_OR_SKIP(python, "cv2, numpy");
  FOLIVO_PROGRAM_OR_SKIP("convert");
  folivo::testing::TemporaryDirectory dir;
  const std::string folder = folivo::testing::ShellQuote(dir.path().string());
  ASSERT_EQ(folivo::testing::RunCommand(python + " " + ScanPhotosScript() + " near-top " + folder)
                .exit_code,
            0);
  const auto checked =
      folivo::testing::RunCommand(python + " " + ScanPhotosScript() + " check " + folder + " " +
                                  folivo::testing::ShellQuote(FOLIVO_EXECUTABLE) + " --within 1");
  EXPECT_EQ(checked.exit_code, 0) << checked.out;
  std::cout << checked.out;
}

}  // namespace
}  // namespace folivo::cli
