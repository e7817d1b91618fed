#include "platform/font_locator.h"

#include "platform/font_index.h"
#include "platform/fontconfig_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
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

// fontconfig is loaded at the first look-up through it; without it only
// the built-in faces are found (by their files), and nothing else is.
TEST(FontLocatorTest, WithoutFontconfigOnlyTheBuiltInFacesAreFound) {
  FontconfigLibrary table;
  std::string error;
  EXPECT_FALSE(
      LibraryTable<FontconfigLibrary>::load("libanl.so.1", &BindFontconfigLibrary, table, error));
  EXPECT_EQ(error, "libanl.so.1: no symbol FcCharSetCount");
  EXPECT_EQ(table.FcFontList, nullptr);

  const bool urw =
      std::filesystem::exists("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
  // The index of a run whose library is gone is not trusted (its file is
  // one of the index's inputs); here the library only seems gone, so the
  // process asks the session alone.
  ::setenv("FOLIVO_FONT_INDEX", "0", 1);
  ForgetFontIndexForTesting();
  FontconfigLibraryTable().reloadForTesting("libfolivo-no-such-fontconfig.so.1");
  EXPECT_EQ(FindOpenTypeFontFile("NimbusSans-Regular").has_value(), urw);
  EXPECT_FALSE(FindFontFace("NimbusSans-Regular"));
  EXPECT_TRUE(ListPostScriptNames().empty());
  EXPECT_FALSE(FindFallbackFace('A'));
  EXPECT_NE(FontconfigLibraryTable().error().find("libfolivo-no-such-fontconfig.so.1"),
            std::string::npos);

  FontconfigLibraryTable().reloadForTesting(kFontconfigSoname);
  ::unsetenv("FOLIVO_FONT_INDEX");
  ForgetFontIndexForTesting();
  ASSERT_NE(FontconfigLibraryTable().get(), nullptr) << FontconfigLibraryTable().error();
  if (urw) {
    EXPECT_TRUE(FindFontFace("NimbusSans-Regular"));
  }
  EXPECT_FALSE(ListPostScriptNames().empty());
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

// fc-list's faces covering the language, with sfnt outlines.
std::set<std::string> FcListNamesFor(const std::string& language) {
  std::set<std::string> names;
  FILE* pipe = popen(("fc-list :lang=" + language + " postscriptname fontformat 2>/dev/null").c_str(),
                     "r");
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    const std::string text(line);
    const std::size_t at = text.find("postscriptname=");
    if (at == std::string::npos) continue;
    if (text.find("fontformat=TrueType") == std::string::npos &&
        text.find("fontformat=CFF") == std::string::npos)
      continue;
    std::string name = text.substr(at + 15);
    name = name.substr(0, name.find_first_of(":\n"));
    if (!name.empty()) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(FontLocatorTest, FacesOfALanguageAreFontconfigsCoverage) {
  if (std::system("fc-list --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no fc-list";
  const std::vector<std::string> installed = ListPostScriptNames();
  for (const char* language : {"en", "ar", "he", "ja", "zh-tw"}) {
    const std::vector<std::string> names = ListPostScriptNamesForLanguage(language);
    const std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size()) << language;
    EXPECT_EQ(unique, FcListNamesFor(language)) << language;
    for (const std::string& name : names)
      EXPECT_TRUE(std::binary_search(installed.begin(), installed.end(), name)) << name;
  }
  EXPECT_FALSE(ListPostScriptNamesForLanguage("en").empty());
  // Tags are letters and hyphens; anything else is no language.
  for (const char* tag : {"", "en:lang=ar", "e n", "en*"})
    EXPECT_TRUE(ListPostScriptNamesForLanguage(tag).empty()) << tag;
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
