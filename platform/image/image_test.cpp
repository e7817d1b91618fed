/*
 * Tests decoding, encoding and shrinking of images, mostly against independent programs or sums
 * worked by hand. Seeded pictures go out as PPM files, cjpeg or ImageMagick turns them into JPEG
 * or PNG, and Image::Read's pixels are compared with what djpeg or ImageMagick makes of the same
 * file. Damaged input is built in memory from EncodePng and EncodeJpeg output, so those cases need
 * no outside program. The pixel limit is shared by the whole process, so the test that changes it
 * has to put it back. Decoded pixels are RGBA with premultiplied alpha, which is why expected
 * values are premultiplied or taken from opaque pictures.
 */
#include "platform/image/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/image/image_encoders.h"
#include "tests/support/testing.h"

namespace platform {
namespace {

using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using folivo::testing::TemporaryDirectory;

// A seeded RGB picture with smooth areas and sharp edges (what a JPEG codec
// sees in a photo).
std::vector<std::uint8_t> SeededRgb(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  // The standard fixes mt19937's output for a given seed, so a failing picture can be made again
  // exactly from its size and seed.
  std::mt19937 random(seed);
  std::vector<std::uint8_t> rgb(std::size_t{3} * w * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        // A ramp that climbs 7, 14 or 21 levels a column by channel and 5 a row, wrapping at 256.
        // At x = 10, y = 2 the green channel is 140 + 10 = 150.
        int v = static_cast<int>((x * (c + 1) * 7 + y * 5) % 256);
        // Cells of 6 × 4 pixels along diagonal bands are inverted, which gives the sharp edges.
        if ((x / 6 + y / 4) % 5 == 0) v = 255 - v;
        // Noise of 0 to 15 can lift a value to 270; without the clamp on the next line the cast
        // would wrap that to 14, a black speck in a bright area.
        v += static_cast<int>(random() % 16);
        rgb[(std::size_t{y} * w + x) * 3 + c] = static_cast<std::uint8_t>(std::min(v, 255));
      }
  return rgb;
}

// A binary PPM: the samples start right after the single newline that follows 255, so nothing may
// be added between header and pixels.
std::string Ppm(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgb) {
  std::ostringstream out;
  out << "P6\n" << w << " " << h << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return out.str();
}

// Drops the fourth byte of each pixel. The colours are premultiplied, so the result equals a
// peer's RGB just where the image is opaque.
std::vector<std::uint8_t> RgbOf(const Image& image) {
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < image.rgba().size(); i += 4)
    rgb.insert(rgb.end(), image.rgba().begin() + i, image.rgba().begin() + i + 3);
  return rgb;
}

// An empty vector arrives as size 0 with a pointer that may be null; the damaged-file cases below
// include that.
Image DecodeBytes(const std::vector<std::uint8_t>& bytes) {
  return Image::Decode(bytes.data(), bytes.size());
}

// A peer's decoding of a file as packed RGB (the pixels of its PPM output).
std::vector<std::uint8_t> PeerRgb(const std::string& command) {
  const auto result = RunCommand(command);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one. After a failure the caller still compares whatever was
  // printed.
  EXPECT_EQ(result.exit_code, 0) << command;
  const std::string pixels = folivo::testing::PnmPixels(result.out);
  return std::vector<std::uint8_t>(pixels.begin(), pixels.end());
}

TEST(ImageDecodeTest, JpegPixelsEqualDjpegsAndImageMagicks) {
  FOLIVO_PROGRAM_OR_SKIP("cjpeg");
  FOLIVO_PROGRAM_OR_SKIP("djpeg");
  TemporaryDirectory dir;
  // With 4:2:0 an MCU is 16 × 16: 61 = 3 × 16 + 13 and 37 = 2 × 16 + 5. With 1x1 sampling it is 8
  // × 8, and both sides leave 5 over.
  const std::uint32_t w = 61, h = 37;  // partial MCUs on both axes
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // cjpeg opens it.
  std::ofstream(dir.path() / "in.ppm", std::ios::binary) << Ppm(w, h, SeededRgb(w, h, 7));
  struct Case {
    const char* name;
    const char* options;
  };
  const Case cases[] = {
      {"baseline 4:2:0", "-quality 85"},
      {"4:4:4", "-quality 95 -sample 1x1"},
      {"progressive", "-progressive"},
      {"greyscale", "-grayscale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same path serves each case in turn; the exit code check below keeps a failed cjpeg from
    // leaving the last case's file to be tested again.
    const auto jpg = dir.path() / "out.jpg";
    ASSERT_EQ(RunCommand("cjpeg " + std::string(c.options) + " -outfile " + ShellQuote(jpg.string()) +
                         " " + ShellQuote((dir.path() / "in.ppm").string()))
                  .exit_code,
              0);
    const Image image = Image::Read(jpg);
    ASSERT_EQ(image.width(), w);
    ASSERT_EQ(image.height(), h);
    // JPEG has no alpha, so pixels must come out opaque; that also makes dropping alpha in RgbOf
    // lossless here.
    for (std::size_t i = 3; i < image.rgba().size(); i += 4) ASSERT_EQ(image.rgba()[i], 255);
    // djpeg writes grey JPEGs as PGM; ours are expanded to RGB.
    std::vector<std::uint8_t> djpeg = PeerRgb("djpeg -ppm " + ShellQuote(jpg.string()));
    // A PGM has one byte a pixel, 61 × 37 = 2257 of them, against 6771 from RgbOf, so each grey
    // value is tripled before comparing.
    if (std::string(c.name) == "greyscale") {
      std::vector<std::uint8_t> rgb;
      for (std::uint8_t v : djpeg) rgb.insert(rgb.end(), {v, v, v});
      djpeg = rgb;
    }
    // No tolerance: a decoder with another inverse DCT or chroma upsampling than djpeg's would
    // differ by a level here and there and fail.
    EXPECT_EQ(RgbOf(image), djpeg);
    // A second opinion where ImageMagick is installed; without it the comparison with djpeg still
    // counts and the test is not skipped.
    if (folivo::testing::HaveProgram("convert")) {
      EXPECT_EQ(RgbOf(image), PeerRgb("convert " + ShellQuote(jpg.string()) + " -depth 8 ppm:-"));
    }
  }
}

TEST(ImageDecodeTest, CmykJpegsAreInkedAsImageMagickDoes) {
  FOLIVO_PROGRAM_OR_SKIP("convert");
  TemporaryDirectory dir;
  const std::uint32_t w = 24, h = 16;
  std::ofstream(dir.path() / "in.ppm", std::ios::binary) << Ppm(w, h, SeededRgb(w, h, 2));
  const auto jpg = dir.path() / "cmyk.jpg";
  ASSERT_EQ(RunCommand("convert " + ShellQuote((dir.path() / "in.ppm").string()) +
                       " -colorspace CMYK -quality 95 " + ShellQuote(jpg.string()))
                .exit_code,
            0);
  const Image image = Image::Read(jpg);
  const std::vector<std::uint8_t> peer =
      PeerRgb("convert " + ShellQuote(jpg.string()) + " -colorspace sRGB -depth 8 ppm:-");
  const std::vector<std::uint8_t> ours = RgbOf(image);
  ASSERT_EQ(ours.size(), peer.size());
  // One level of difference is allowed, which leaves room for rounding in the conversion from ink
  // to RGB. The sizes are asserted first because this loop indexes both vectors by the length of
  // ours.
  for (std::size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], peer[i], 1) << "byte " << i;
}

TEST(ImageDecodeTest, PngKindsAreExpandedLikeImageMagicksAndPremultiplied) {
  FOLIVO_PROGRAM_OR_SKIP("convert");
  TemporaryDirectory dir;
  const std::uint32_t w = 23, h = 17;
  const auto ppm = dir.path() / "in.ppm";
  std::ofstream(ppm, std::ios::binary) << Ppm(w, h, SeededRgb(w, h, 3));
  struct Case {
    const char* name;
    const char* options;  // ImageMagick options making the PNG kind
  };
  const Case cases[] = {
      {"rgb", "-define png:color-type=2"},
      {"grey", "-colorspace Gray -define png:color-type=0"},
      {"grey 2-bit", "-colorspace Gray -depth 2 -define png:color-type=0"},
      {"palette", "-colors 16 -type Palette"},
      {"16-bit", "-depth 16 -define png:color-type=2"},
      {"alpha", "-alpha set -channel A -fx 'i/w' +channel -define png:color-type=6"},
      {"interlaced", "-interlace PNG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto png = dir.path() / "out.png";
    ASSERT_EQ(RunCommand("convert " + ShellQuote(ppm.string()) + " " + c.options + " " +
                         ShellQuote(png.string()))
                  .exit_code,
              0);
    const Image image = Image::Read(png);
    ASSERT_EQ(image.width(), w);
    ASSERT_EQ(image.height(), h);
    // The rgba: format is raw samples without a header and with straight alpha, so its size must
    // be exactly 23 × 17 × 4 = 1564 bytes.
    const auto peer = RunCommand("convert " + ShellQuote(png.string()) + " -depth 8 rgba:-");
    ASSERT_EQ(peer.out.size(), image.rgba().size());
    for (std::size_t i = 0; i < peer.out.size(); i += 4) {
      // The output is a string of char, which may be signed; without the cast 200 could be read as
      // a negative number and become a huge unsigned.
      const unsigned a = static_cast<std::uint8_t>(peer.out[i + 3]);
      for (int k = 0; k < 4; ++k) {
        unsigned v = static_cast<std::uint8_t>(peer.out[i + k]);
        // The peer's straight colour is premultiplied with rounding to nearest: 200 at alpha 128
        // gives (25600 + 127) / 255 = 100. Opaque pixels keep their value, and alpha itself (k =
        // 3) is left as it is.
        if (k < 3) v = (v * a + 127) / 255;
        ASSERT_EQ(image.rgba()[i + k], v) << "byte " << i + k;
      }
    }
  }
}

TEST(ImageDecodeTest, DamagedAndOversizedFilesAreClearErrors) {
  const std::uint32_t w = 40, h = 30;
  const std::vector<std::uint8_t> rgb = SeededRgb(w, h, 1);
  const std::vector<std::uint8_t> png = EncodePng(w, h, PixelLayout::kRgb, rgb.data());
  const std::vector<std::uint8_t> jpg = EncodeJpeg(w, h, PixelLayout::kRgb, rgb.data());
  // The whole files must decode first, or the failures expected below could come from the encoders
  // and not from the damage.
  ASSERT_NO_THROW(DecodeBytes(png));
  ASSERT_NO_THROW(DecodeBytes(jpg));

  // Takes its vector by value, so png and jpg stay whole for the later cases and the limit checks.
  auto cut = [](std::vector<std::uint8_t> v, std::size_t n) {
    v.resize(n);
    return v;
  };
  std::vector<std::uint8_t> bad_crc = png;
  bad_crc[40] ^= 0x55;  // inside the first IDAT
  // A baseline frame header of 65535 × 65535 and nothing after it.
  const std::vector<std::uint8_t> huge_jpeg = {
      0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 1,    1,    1,    1,    1,    1,    1,    1,
      1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,
      1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,
      1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,
      1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    0xFF, 0xC0, 0x00, 0x0B,
      0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
  // 8 bytes of signature, then the IHDR chunk: 4 of length, 4 of type, 13 of data and 4 of CRC, 33
  // in all.
  std::vector<std::uint8_t> huge_png = cut(png, 33);  // signature and IHDR
  huge_png[16] = huge_png[20] = 0;
  huge_png[17] = huge_png[18] = huge_png[21] = huge_png[22] = 0xFF;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"not an image", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
      {"JPEG cut in the scan", cut(jpg, jpg.size() / 2)},
      {"JPEG cut in the header", cut(jpg, 30)},
      {"PNG cut in IDAT", cut(png, png.size() / 2)},
      {"PNG cut after the signature", cut(png, 8)},
      {"PNG with a bad CRC", bad_crc},
      {"JPEG of 65535 x 65535", huge_jpeg},
      {"PNG of 65535 x 65535", huge_png},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The type matters: std::bad_alloc or another exception escaping from the decoder fails the
    // case just as a successful decode does.
    EXPECT_THROW(DecodeBytes(c.bytes), ImageError);
  }

  // The limit is read from the header, before any pixel memory.
  const std::uint64_t old = GetImagePixelLimit();
  // One below the picture's 40 × 30 = 1200 pixels, so both formats must refuse it; at exactly 1200
  // below, the PNG must pass, which makes the limit inclusive.
  SetImagePixelLimit(w * h - 1);
  EXPECT_THROW(DecodeBytes(png), ImageError);
  EXPECT_THROW(DecodeBytes(jpg), ImageError);
  SetImagePixelLimit(w * h);
  EXPECT_NO_THROW(DecodeBytes(png));
  // The checks since the change are EXPECTs, which do not leave the test on failure, so this line
  // is reached and later tests see the old limit.
  SetImagePixelLimit(old);
  EXPECT_THROW(Image::Read("/nonexistent/photo.jpg"), ImageError);
  // A directory opens as a stream, then fails its first read.
  EXPECT_THROW(Image::Read(std::filesystem::temp_directory_path()), ImageError);
}

TEST(ImageEncodeTest, PngRoundTripsEveryLayoutAndJpegStaysClose) {
  const std::uint32_t w = 19, h = 11;
  const std::vector<std::uint8_t> rgb = SeededRgb(w, h, 5);
  std::vector<std::uint8_t> rgba, grey;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    // Alpha 255 makes premultiplying change nothing, so the decoded bytes can be compared with the
    // input as they are.
    rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    // The grey picture is simply the red channel, not a luma of the three.
    grey.push_back(rgb[i]);
  }
  EXPECT_EQ(DecodeBytes(EncodePng(w, h, PixelLayout::kRgba, rgba.data())).rgba(), rgba);
  EXPECT_EQ(RgbOf(DecodeBytes(EncodePng(w, h, PixelLayout::kRgb, rgb.data()))), rgb);
  const Image g = DecodeBytes(EncodePng(w, h, PixelLayout::kGray, grey.data()));
  // Reads the green byte, so it also shows that a grey PNG is expanded beyond the first channel.
  for (std::size_t i = 0; i < grey.size(); ++i) ASSERT_EQ(g.rgba()[4 * i + 1], grey[i]);
  // Rows with padding.
  std::vector<std::uint8_t> padded;
  // Rows of 3 × 19 = 57 bytes are followed by 5 of 0xEE, a stride of 62. An encoder that ignored
  // the stride would carry 0xEE into the second row.
  for (std::uint32_t y = 0; y < h; ++y) {
    padded.insert(padded.end(), rgb.begin() + 3 * w * y, rgb.begin() + 3 * w * (y + 1));
    padded.insert(padded.end(), 5, 0xEE);
  }
  EXPECT_EQ(RgbOf(DecodeBytes(EncodePng(w, h, PixelLayout::kRgb, padded.data(), 3 * w + 5))), rgb);

  // JPEG is lossy: grey (no chroma subsampling) at quality 100 stays within a
  // few levels; colour comes back at its size.
  const Image j = DecodeBytes(EncodeJpeg(w, h, PixelLayout::kGray, grey.data(), 100));
  double error = 0;
  // Both bytes are promoted to int before subtracting, so a darker result gives a negative
  // difference and not a wrapped one.
  for (std::size_t i = 0; i < grey.size(); ++i) error += std::abs(j.rgba()[4 * i] - grey[i]);
  EXPECT_LT(error / grey.size(), 2.0);
  // At the default quality colours may shift, so just the size is checked.
  const Image c = DecodeBytes(EncodeJpeg(w, h, PixelLayout::kRgba, rgba.data()));
  EXPECT_EQ(c.width(), w);
  EXPECT_EQ(c.height(), h);
  EXPECT_THROW(EncodePng(0, 1, PixelLayout::kRgb, rgb.data()), std::invalid_argument);
  // A stride of 56 bytes for rows that need 57.
  EXPECT_THROW(EncodePng(w, h, PixelLayout::kRgb, rgb.data(), 3 * w - 1), std::invalid_argument);
}

TEST(ImageDownsampleTest, AveragesTheAreasEachTargetPixelCovers) {
  // 3 × 1 into ceil(3 / 2) = 2 × 1: each target pixel covers 1.5 source pixels.
  const Image row(3, 1, {0, 0, 0, 255, 90, 90, 90, 255, 200, 200, 200, 255});
  const Image half = DownsampleImage(row, 2);
  ASSERT_EQ(half.width(), 2u);
  ASSERT_EQ(half.height(), 1u);
  EXPECT_EQ(half.rgba()[0], 30);   // (0 × 1 + 90 × 0.5) / 1.5
  EXPECT_EQ(half.rgba()[4], 163);  // (90 × 0.5 + 200 × 1) / 1.5 = 163.3
  // A uniform picture stays uniform at any factor; sizes round up.
  const Image flat(101, 75, std::vector<std::uint8_t>(std::size_t{4} * 101 * 75, 77));
  // 255 exceeds both sides and gives 1 × 1; 7 gives 107 / 7 = 15 by 81 / 7 = 11.
  for (std::uint32_t f : {1u, 2u, 7u, 10u, 255u}) {
    const Image small = DownsampleImage(flat, f);
    EXPECT_EQ(small.width(), (101 + f - 1) / f);
    EXPECT_EQ(small.height(), (75 + f - 1) / f);
    for (std::uint8_t v : small.rgba()) ASSERT_EQ(v, 77);
  }
}

TEST(ImageDownsampleTest, ABoxReductionAveragesWholeBlocksAndLeavesTheRestOut) {
  // 5 × 3 by 2: 2 × 1 blocks of 2 × 2; the fifth column and third row are
  // left out (255 there would show in any mean).
  std::vector<std::uint8_t> rgba(std::size_t{4} * 5 * 3, 255);
  const std::uint8_t block[2][4] = {{0, 10, 20, 31}, {100, 100, 101, 200}};
  // x / 2 picks the block and y * 2 + x % 2 the sample in it: x = 3, y = 1 takes block[1][3] =
  // 200. The four channels get the same value, so alpha is checked to be averaged like the
  // colours.
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 4; ++x)
      for (int c = 0; c < 4; ++c) rgba[4 * (y * 5 + x) + c] = block[x / 2][(y * 2 + x % 2)];
  Image image(5, 3, std::move(rgba));
  image.set_orientation(6);
  const Image small = BoxReduceImage(image, 2);
  ASSERT_EQ(small.width(), 2u);
  ASSERT_EQ(small.height(), 1u);
  // The code is carried along and the pixels are not turned: the result is still 2 × 1.
  EXPECT_EQ(small.orientation(), 6);
  // (0 + 10 + 20 + 31) / 4 = 15.25; (100 + 100 + 101 + 200) / 4 = 125.25.
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(small.rgba()[c], 15) << c;
    EXPECT_EQ(small.rgba()[4 + c], 125) << c;
  }
  // Halves round up; the factor is held to the shorter side and 255; 1
  // gives the image back.
  EXPECT_EQ(BoxReduceImage(Image(2, 2, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1}), 2).rgba(),
            (std::vector<std::uint8_t>{1, 1, 1, 1}));
  const Image flat(600, 300, std::vector<std::uint8_t>(std::size_t{4} * 600 * 300, 77));
  struct Case {
    std::uint32_t factor, width, height;
  };
  // Sizes round down here: 600 / 7 = 85 and 300 / 7 = 42. Factor 1000 is held to 255, so it gives
  // the same 2 × 1 as 255 does.
  for (const Case& c : {Case{1, 600, 300}, Case{7, 85, 42}, Case{255, 2, 1}, Case{1000, 2, 1}}) {
    const Image reduced = BoxReduceImage(flat, c.factor);
    EXPECT_EQ(reduced.width(), c.width) << c.factor;
    EXPECT_EQ(reduced.height(), c.height) << c.factor;
    for (std::uint8_t v : reduced.rgba()) ASSERT_EQ(v, 77);
  }
  // The shorter side is 1, so factor 5 is held to 1 and the height stays 400 instead of becoming
  // 80.
  EXPECT_EQ(BoxReduceImage(Image(1, 400, std::vector<std::uint8_t>(1600, 9)), 5).height(), 400u);
}

TEST(ImageDecodeTest, RawBytesAreAFreshMallocCopy) {
  const Image image(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  std::uint8_t* bytes = CopyRgbaBytes(image);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::memcmp(bytes, image.rgba().data(), 8), 0);
  // The copy belongs to the caller and has to be released with free, not delete[].
  std::free(bytes);
  EXPECT_EQ(CopyRgbaBytes(Image()), nullptr);
}

}  // namespace
}  // namespace platform
