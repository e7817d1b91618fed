/*
 * Checks EXIF reading from two sides: against exiftool as an independent reader of the same photo,
 * and against hand-built TIFF blocks, many of them malformed. The first test encodes a grey JPEG,
 * has exiftool write tags into it, and compares what Image::Read finds with exiftool's listing in
 * both directions, matching names through kExiftoolNames. The second builds blocks with Tiff and
 * passes them straight to ReadExifTiff, so it needs no external program.
 */
#include "platform/image/exif.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <sstream>

#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "tests/support/testing.h"

namespace platform {
namespace {

using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// Where the platform's names differ from exiftool's for the same tag.
const std::map<std::string, std::string> kExiftoolNames = {
    {"ISOSpeedRatings", "ISO"},
    {"DateTimeDigitized", "CreateDate"},
    {"ExposureBiasValue", "ExposureCompensation"},
    {"SubsecTime", "SubSecTime"},
    {"SubsecTimeOriginal", "SubSecTimeOriginal"},
    {"SubsecTimeDigitized", "SubSecTimeDigitized"},
    {"FlashPixVersion", "FlashpixVersion"},
    {"PixelXDimension", "ExifImageWidth"},
    {"PixelYDimension", "ExifImageHeight"},
    {"FocalLenIn35mmFilm", "FocalLengthIn35mmFormat"},
    {"SubjectDistRange", "SubjectDistanceRange"},
    {"CameraOwnerName", "OwnerName"},
    {"BodySerialNumber", "SerialNumber"},
    {"LensSpecification", "LensInfo"},
};

std::vector<double> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> v;
  double d;
  while (in >> d) v.push_back(d);
  return v;
}

TEST(ExifTest, KeysAndValuesEqualExiftools) {
  FOLIVO_PROGRAM_OR_SKIP("exiftool");
  folivo::testing::TemporaryDirectory dir;
  const auto jpg = dir.path() / "photo.jpg";
  const std::vector<std::uint8_t> grey(64 * 48, 128);
  ASSERT_TRUE(WriteFileBytes(jpg, EncodeJpeg(64, 48, PixelLayout::kGray, grey.data())));
  // The single quotes keep values with spaces whole in the shell, and a # after a tag name makes
  // exiftool take the raw number instead of its printed wording.
  const std::string tags =
      "-ExposureTime=0.01 -FNumber=2.8 -ISO=200 -MeteringMode=5 -Flash=16 -FocalLength=4.15 "
      "-FocalLengthIn35mmFormat=29 -LensMake=Apple '-LensModel=back camera 4.15mm f/2.2' "
      "-ExposureCompensation=-0.5 -WhiteBalance#=0 -ExposureMode#=0 "
      "'-DateTimeOriginal=2024:01:02 03:04:05' '-CreateDate=2024:01:02 03:04:06' "
      "-SubSecTimeOriginal=123 -ShutterSpeedValue=0.01 -ApertureValue=2.8 "
      "-BrightnessValue=3.5 '-LensInfo=4.15 4.15 2.2 2.2' -ExifImageWidth=64 "
      "-ExifImageHeight=48 -ColorSpace#=1 -SceneCaptureType#=0 -Orientation#=6";
  ASSERT_EQ(RunCommand("exiftool -q -overwrite_original " + tags + " " + ShellQuote(jpg.string()))
                .exit_code,
            0);
  const Image image = Image::Read(jpg);
  // Orientation is stored in IFD0, so the ExifIFD listing below cannot cover it.
  EXPECT_EQ(image.orientation(), 6);

  // exiftool's EXIF sub-IFD entries, as -Group:Tag=value lines.
  const auto peer = RunCommand("exiftool -args -n -G1 -ExifIFD:all " + ShellQuote(jpg.string()));
  ASSERT_EQ(peer.exit_code, 0);
  std::map<std::string, std::string> theirs;
  std::istringstream lines(peer.out);
  for (std::string line; std::getline(lines, line);) {
    // The first colon ends the group name and the first equals sign ends the tag, so the colons
    // inside a date stay in the value. For "-ExifIFD:FNumber=2.8", colon is 8 and eq is 16, which
    // leaves 16 - 8 - 1 = 7 characters for the name.
    const auto eq = line.find('=');
    const auto colon = line.find(':');
    if (line.rfind("-ExifIFD:", 0) != 0 || eq == std::string::npos) continue;
    theirs[line.substr(colon + 1, eq - colon - 1)] = line.substr(eq + 1);
  }
  // Without this floor, two empty maps would agree and the test would pass having compared
  // nothing.
  ASSERT_GE(theirs.size(), 20u);

  std::map<std::string, std::string> ours_by_their_name;
  for (const auto& [key, value] : image.exif()) {
    const auto renamed = kExiftoolNames.find(key);
    const std::string name = renamed == kExiftoolNames.end() ? key : renamed->second;
    ours_by_their_name[name] = key;
    SCOPED_TRACE(key);
    // Must come before theirs[name], because operator[] would insert an empty entry for a missing
    // name.
    ASSERT_TRUE(theirs.count(name)) << "exiftool has no " << name;
    const std::string& expected = theirs[name];
    if (value.is_text && key == "ComponentsConfiguration") {
      // Undefined-type bytes that exiftool shows as numbers.
      std::string bytes;
      for (double d : Numbers(expected)) bytes.push_back(static_cast<char>(d));
      EXPECT_EQ(value.text, bytes);
    } else if (value.is_text) {
      EXPECT_EQ(value.text, expected);
    } else {
      std::vector<double> ours = value.numbers;
      // exiftool gives the APEX values as an f-number and seconds even with -n.
      if (key == "ApertureValue") ours = {std::pow(2.0, ours.at(0) / 2)};
      // An exposure of 0.01 s is stored as about 6.644, and 2 to the power -6.644 brings back
      // 0.01.
      if (key == "ShutterSpeedValue") ours = {std::pow(2.0, -ours.at(0))};
      const std::vector<double> e = Numbers(expected);
      ASSERT_EQ(ours.size(), e.size());
      // The tolerance is relative above 1 and absolute below it: 6.4e-5 for 64, but 1e-6 for 0.01.
      for (std::size_t i = 0; i < e.size(); ++i)
        EXPECT_NEAR(ours[i], e[i], 1e-6 * std::max(1.0, std::abs(e[i])));
    }
  }
  for (const auto& [name, value] : theirs) EXPECT_TRUE(ours_by_their_name.count(name)) << name;
}

// A little-endian TIFF block: IFD0 at 8 with the given entries (tag, type,
// count, value), then extra bytes.
std::vector<std::uint8_t> Tiff(const std::vector<std::array<std::uint32_t, 4>>& entries,
                               const std::vector<std::uint8_t>& tail = {}) {
  // An IFD takes 2 bytes for its entry count, 12 for each entry and 4 for the next IFD's offset,
  // so the tail starts at 14 + 12 × entries: 26 after one entry, 38 after two. Offsets given in
  // the entries must be worked out from that.
  std::vector<std::uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](std::uint32_t v) { t.insert(t.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  auto u32 = [&](std::uint32_t v) {
    t.insert(t.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                       std::uint8_t(v >> 24)});
  };
  u16(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    u16(e[0]);
    u16(e[1]);
    u32(e[2]);
    u32(e[3]);
  }
  u32(0);
  t.insert(t.end(), tail.begin(), tail.end());
  return t;
}

TEST(ExifTest, HostileBlocksReadWhatIsSoundAndNothingElse) {
  // IFD0 of one entry ends at 8 + 2 + 12 + 4 = 26: an EXIF IFD placed there.
  const std::vector<std::uint8_t> exif_ifd = {
      2, 0,                                            // two entries
      0x07, 0x92, 3, 0, 1, 0, 0, 0, 5, 0, 0, 0,        // MeteringMode = 5
      0x9A, 0x82, 5, 0, 1, 0, 0, 0, 0xFF, 0, 0, 0x7F,  // ExposureTime far outside
      0, 0, 0, 0};
  const std::vector<std::uint8_t> block = Tiff({{0x8769, 4, 1, 26}}, exif_ifd);
  const ExifData sound = ReadExifTiff(block.data(), block.size());
  // The block is 56 bytes long and ExposureTime points to 0x7F0000FF, so that entry is dropped
  // while the one before it survives.
  ASSERT_EQ(sound.exif.size(), 1u);
  EXPECT_EQ(sound.exif.at("MeteringMode").numbers, std::vector<double>{5});

  struct Case {
    const char* name;
    std::vector<std::uint8_t> tiff;
  };
  // The first case plants a MeteringMode entry in IFD0 itself: it would turn up in the result if
  // the pointer back to offset 8 were followed.
  const Case cases[] = {
      {"EXIF pointer back at IFD0", Tiff({{0x8769, 4, 1, 8}, {0x9207, 3, 1, 5}})},
      {"EXIF pointer past the end", Tiff({{0x8769, 4, 1, 0xFFFFFFF0}})},
      {"count of 2^32 - 1 rationals", Tiff({{0x8769, 4, 1, 26}}, {1, 0, 0x9A, 0x82, 5, 0, 0xFF,
                                                                  0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
      {"IFD0 past the end", {'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}},
      {"bad byte order", {'X', 'X', 42, 0, 8, 0, 0, 0}},
      {"unknown type", Tiff({{0x8769, 99, 1, 26}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExifData data = ReadExifTiff(c.tiff.data(), c.tiff.size());
    EXPECT_TRUE(data.exif.empty());
    EXPECT_EQ(data.orientation, 1);
  }
  // Every prefix of a sound block reads without going past it.
  const std::vector<std::uint8_t> full = Tiff({{0x0112, 3, 1, 3}, {0x8769, 4, 1, 38}}, exif_ifd);
  // Each prefix gets a vector of exactly n bytes, so that a memory checker can see a read past its
  // end. The loop has no expectation of its own: a crash or such a report is what fails it.
  for (std::size_t n = 0; n <= full.size(); ++n) {
    const std::vector<std::uint8_t> prefix(full.begin(), full.begin() + n);
    ReadExifTiff(prefix.data(), prefix.size());
  }
  EXPECT_EQ(ReadExifTiff(full.data(), full.size()).orientation, 3);
  EXPECT_EQ(ReadJpegExif(full.data(), full.size()).exif.size(), 0u);  // not a JPEG
}

}  // namespace
}  // namespace platform
