/*
 * Checks the embedding rule on bare fsType values, then the exclusion it leads to on a made-up
 * list of faces, then the reading of real font files. For the last, an installed font is copied to
 * the temporary directory with its fsType bytes overwritten, so the expected value is known
 * whatever the original holds. Tests that need the URW fonts skip themselves where those are
 * missing.
 */
#include "viewer/comments/pv_pdf_edit_font_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/font_locator.h"
#include "tests/support/testing.h"

namespace folivo {
namespace {

// The bytes go through unsigned char because a plain char may be signed, and 0x80 or more would
// then spread ones over the higher bits. Bytes 00 00 01 2C give 300. The caller makes sure that
// four bytes remain at the position.
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// A copy of an installed sfnt font whose OS/2 fsType is set to the value.
std::optional<std::filesystem::path> FontWithFsType(const std::string& file, std::uint16_t fsType) {
  std::string bytes = ::folivo::testing::ReadFile(file);
  if (bytes.size() < 12) return std::nullopt;
  // An sfnt file starts with a 12-byte header holding the table count in bytes 4 and 5, high byte
  // first. Records of 16 bytes follow, so the second one starts at 28.
  const std::size_t tables = static_cast<unsigned char>(bytes[4]) << 8 | static_cast<unsigned char>(bytes[5]);
  for (std::size_t i = 0; i < tables && 12 + 16 * (i + 1) <= bytes.size(); ++i) {
    const std::size_t record = 12 + 16 * i;
    if (bytes.compare(record, 4, "OS/2") != 0) continue;
    // Bytes 8 to 11 of a record hold the table's offset from the start of the file.
    const std::size_t offset = BigEndian32(bytes, record + 8);
    // fsType takes bytes 8 and 9 of the OS/2 table, so at least 10 bytes must be there before they
    // are overwritten.
    if (offset + 10 > bytes.size()) return std::nullopt;
    bytes[offset + 8] = static_cast<char>(fsType >> 8);
    bytes[offset + 9] = static_cast<char>(fsType & 0xFF);
    // The process id and the value in the name keep parallel runs, and the two values of one run,
    // from sharing a file.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("fsType-" + std::to_string(getpid()) + "-" +
                                        std::to_string(fsType) + ".otf");
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before its path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  return std::nullopt;
}

TEST(PDFEditFontUtils, EmbeddingPermissions) {
  struct Case {
    std::uint16_t fsType;
    bool allowed;
  };
  // 0x0006 and 0x000A have a milder bit beside bit 1 and pass. 0x0208 has the mild bit 3 but still
  // fails on bit 9.
  const Case cases[] = {
      {0x0000, true},  {0x0002, false}, {0x0004, true},  {0x0008, true},
      {0x0006, true},  {0x000A, true},  {0x0102, false}, {0x0200, false},
      {0x0208, false}, {0x0100, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PVPDFEditFontUtils::fontPermissionsAllowEmbedding(c.fsType), c.allowed) << c.fsType;
}

TEST(PDFEditFontUtils, FamiliesThatMayNotBeEmbeddedAreExcluded) {
  // Locked mixes an embeddable face with two that are not, and Nimbus Sans is restricted here but
  // built in.
  const PVPDFEditFontUtils fonts({
      {"Open-Regular", "Open", 0},
      {"Locked-Regular", "Locked", 0},
      {"Locked-Bold", "Locked", 0x0002},
      {"Bitmap-Regular", "Bitmap", 0x0200},
      {"NimbusSans-Regular", "Nimbus Sans", 0x0002},
      {"Locked-Italic", "Locked", 0x0002},
  });
  // Locked appears once in spite of two restricted faces, and Nimbus Sans not at all.
  const std::vector<std::string> expected = {"Apple SD Gothic Neo", "Apple Color Emoji", "Locked",
                                             "Bitmap"};
  EXPECT_EQ(fonts.getExcludedFontFamilies(), expected);

  const morvane::pdf::authoring::PlatformFontTable installed = {
      {"Open-Regular", 0}, {"Locked-Regular", 1}, {"Locked-Bold", 2}, {"NimbusSans-Regular", 3},
      {"Elsewhere", 4}};
  const morvane::pdf::authoring::PlatformFontTable table = fonts.getInstalledFontTable(installed);
  // Of the five names both Locked faces go, the embeddable regular one included. Elsewhere stays
  // although no face describes it.
  EXPECT_EQ(table.size(), 3u);
  EXPECT_TRUE(table.count("Open-Regular"));
  EXPECT_TRUE(table.count("NimbusSans-Regular"));
  EXPECT_TRUE(table.count("Elsewhere"));
  EXPECT_EQ(fonts.facesOf("Locked"),
            (std::vector<std::string>{"Locked-Regular", "Locked-Bold", "Locked-Italic"}));
  EXPECT_EQ(fonts.familyOf("Bitmap-Regular"), "Bitmap");
  EXPECT_EQ(fonts.familyOf("Missing"), "");
}

TEST(PDFEditFontUtils, FamilyAndFsTypeAreReadFromTheFontFile) {
  const std::optional<platform::FontFace> face = platform::FindFontFace("NimbusSans-Regular");
  if (!face) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  // Two different values show that fsType comes from the patched bytes and not from the installed
  // font.
  for (const std::uint16_t fsType : {std::uint16_t{0x0002}, std::uint16_t{0x0008}}) {
    const std::optional<std::filesystem::path> copy = FontWithFsType(face->file, fsType);
    ASSERT_TRUE(copy);
    PVPDFEditFontUtils::Face read;
    EXPECT_TRUE(PVPDFEditFontUtils::readFace(copy->string(), 0, read));
    EXPECT_EQ(read.family, "Nimbus Sans");
    EXPECT_EQ(read.fsType, fsType);
    // The checks before this are EXPECTs, which do not leave the test, so the copy is removed even
    // when they fail.
    std::filesystem::remove(*copy);
  }
  PVPDFEditFontUtils::Face none;
  EXPECT_FALSE(PVPDFEditFontUtils::readFace("/nonexistent/font.otf", 0, none));
}

TEST(PDFEditFontUtils, ThePlatformsFacesHaveFamilies) {
  const PVPDFEditFontUtils& fonts = PVPDFEditFontUtils::shared();
  if (!platform::FindFontFace("NimbusSans-Bold")) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  EXPECT_EQ(fonts.familyOf("NimbusSans-Bold"), "Nimbus Sans");
  const std::vector<std::string> faces = fonts.facesOf("Nimbus Sans");
  // The order of the platform's list is not fixed here, so the test asks for presence and not for
  // a position.
  EXPECT_NE(std::find(faces.begin(), faces.end(), "NimbusSans-Regular"), faces.end());
  EXPECT_EQ(fonts.getExcludedFontFamilies().at(0), "Apple SD Gothic Neo");
}

}  // namespace
}  // namespace folivo
