#include "platform/font_locator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(FontLocatorTest, FindsTheUrwFacesByExactPostScriptName) {
  if (!std::filesystem::exists("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"))
    GTEST_SKIP() << "fonts-urw-base35 not installed";
  const auto sans = FindOpenTypeFontFile("NimbusSans-Regular");
  ASSERT_TRUE(sans);
  EXPECT_EQ(std::filesystem::path(*sans).filename(), "NimbusSans-Regular.otf");
  EXPECT_TRUE(FindOpenTypeFontFile("D050000L"));
  EXPECT_FALSE(FindOpenTypeFontFile("NimbusSans-regular"));
  EXPECT_FALSE(FindOpenTypeFontFile("NoSuchFont-Regular"));
  EXPECT_FALSE(FindOpenTypeFontFile(""));
  // The package's folder holds only names; a name never becomes a path
  // outside it.
  EXPECT_FALSE(FindOpenTypeFontFile("../urw-base35/NimbusSans-Regular"));
  EXPECT_FALSE(FindOpenTypeFontFile("NimbusSans-Regular.otf"));
}

// The package's folder answers what fontconfig answers for every face in
// it.
TEST(FontLocatorTest, TheUrwFolderAgreesWithFontconfig) {
  const std::filesystem::path folder = "/usr/share/fonts/opentype/urw-base35";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "fonts-urw-base35 not installed";
  const std::vector<std::string> names = ListPostScriptNames();
  int faces = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".otf") continue;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), name));
    const auto found = FindOpenTypeFontFile(name);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::filesystem::path(*found), entry.path());
    ++faces;
  }
  EXPECT_GE(faces, 35);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

bool HaveNotoCjk() {
  return std::filesystem::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
}

TEST(FontLocatorTest, FacesOfCollectionsByExactNames) {
  if (!HaveNotoCjk()) GTEST_SKIP() << "fonts-noto-cjk not installed";
  const auto japanese = FindFontFace("NotoSansCJKjp-Regular");
  ASSERT_TRUE(japanese);
  EXPECT_EQ(std::filesystem::path(japanese->file).filename(), "NotoSansCJK-Regular.ttc");
  const auto korean = FindFamilyFace("Noto Sans CJK KR", "Regular");
  ASSERT_TRUE(korean);
  EXPECT_EQ(korean->file, japanese->file);
  EXPECT_NE(korean->index, japanese->index);
  EXPECT_EQ(korean->postscript_name, "NotoSansCJKkr-Regular");
  EXPECT_FALSE(FindFamilyFace("Noto Sans CJK", "Regular"));
}

TEST(FontLocatorTest, NamesFromDocumentsAreValuesNotPatterns) {
  // fontconfig pattern syntax and paths in a name find nothing: the name is
  // handed over as a value and the result compared exactly.
  for (const char* name : {"DejaVuSans:weight=200", "DejaVuSans,DejaVuSans-Bold", "DejaVu Sans",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "", "dejavusans"})
    EXPECT_FALSE(FindFontFace(name)) << name;
  if (std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
    EXPECT_TRUE(FindFontFace("DejaVuSans"));
  }
}

TEST(FontLocatorTest, InstalledNamesAndFallbackFaces) {
  const std::vector<std::string> names = ListPostScriptNames();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  if (std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "DejaVuSans"));
  }
  // A character some face has, and one of a private-use plane none has.
  EXPECT_TRUE(FindFallbackFace('A'));
  EXPECT_FALSE(FindFallbackFace(0x10FFFD));
  if (HaveNotoCjk()) {
    const auto han = FindFallbackFace(0x4E00);
    ASSERT_TRUE(han);
    EXPECT_NE(han->postscript_name.find("CJK"), std::string::npos) << han->postscript_name;
  }
}

}  // namespace
}  // namespace platform
