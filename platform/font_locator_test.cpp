#include "platform/font_locator.h"

#include <gtest/gtest.h>

#include <filesystem>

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
}

}  // namespace
}  // namespace platform
