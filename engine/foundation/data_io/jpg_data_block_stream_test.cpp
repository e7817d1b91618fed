/*
 * Checks the JPEG decoding stream against the system's own tools: synthetic pictures are
 * compressed with cjpeg, decoded through JPGStream, and compared byte for byte with the pixels
 * djpeg makes of the same data. The fixture's tests need both programs and are skipped without
 * them, while the plain TEST cases feed hand-written bytes and run anywhere. Further cases cover
 * the StartDecode contract, truncated input, rewinding, a throwing source and headers that claim
 * huge sizes.
 */
#include "engine/foundation/data_io/jpg_data_block_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/jpg_stream.h"
#include "tests/support/chunked_data.h"
#include "tests/support/testing.h"

namespace morvane::data_io {
namespace {

using folivo::testing::DrainStream;
using folivo::testing::MakeChunkStream;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using folivo::testing::SplitInto;

// A synthetic picture: gradients, edges and some noise.
std::string Pnm(int width, int height, int channels, unsigned seed = 1) {
  // The standard fixes the output of mt19937 for a given seed, so the same arguments give the same
  // picture on every run.
  std::mt19937 random(seed);
  std::string out = (channels == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " +
                    std::to_string(height) + "\n255\n";
  // The edges come from x / 9 % 2, which flips bit 0x40 in every second band of nine columns; the
  // noise adds 0 to 8. Larger sums simply wrap in the cast to char.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        out += static_cast<char>(((x * (c + 2) + y * 3) ^ (x / 9 % 2 ? 0x40 : 0)) + random() % 9);
  return out;
}

// A failing cjpeg marks the test as failed but does not stop it: the caller goes on with whatever
// output there was.
std::string Cjpeg(const std::string& pnm, const std::string& options) {
  const folivo::testing::TemporaryFile input(".pnm", pnm);
  const auto result = RunCommand("cjpeg " + options + " " + ShellQuote(input.path()));
  EXPECT_EQ(result.exit_code, 0);
  return result.out;
}

// djpeg's pixels (the header of its PNM output dropped).
std::string Djpeg(const std::string& jpeg, const std::string& options = "") {
  const folivo::testing::TemporaryFile input(".jpg", jpeg);
  // The exit code is left unchecked because djpeg also exits non-zero after mere warnings, which
  // truncated data causes.
  const auto result =
      RunCommand("djpeg -pnm " + options + " " + ShellQuote(input.path()) + " 2>/dev/null");
  return folivo::testing::PnmPixels(result.out);
}

struct Decoded {
  std::string pixels;
  std::int32_t width = 0, height = 0;
};

Decoded Decode(const std::string& jpeg, int scale = 1, std::size_t piece = 4096) {
  // The constructor already reads the header, so damaged leading bytes throw here, before
  // StartDecode or DrainStream is reached.
  pdf::render::JPGStream stream(MakeChunkStream(SplitInto(jpeg, {piece})));
  Decoded out;
  EXPECT_EQ(stream.image().StartDecode(scale, &out.width, &out.height), scale);
  out.pixels = DrainStream(stream);
  return out;
}

class JPGDataBlockStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests need no check of their own.
    if (!folivo::testing::HaveProgram("cjpeg") || !folivo::testing::HaveProgram("djpeg"))
      GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) not installed";
  }
};

TEST_F(JPGDataBlockStreamTest, PixelsEqualDjpegsAtEveryScale) {
  struct Case {
    const char* what;
    int width, height, channels;
    const char* options;
  };
  const Case cases[] = {
      {"grey", 37, 21, 1, "-quality 90"},
      {"colour, subsampled", 64, 48, 3, ""},
      {"colour, full chroma", 33, 17, 3, "-sample 1x1 -quality 95"},
      {"progressive", 50, 40, 3, "-progressive"},
      {"restart markers", 40, 40, 3, "-restart 1"},
      {"optimised Huffman tables", 23, 9, 1, "-optimize"},
  };
  for (const auto& c : cases) {
    const std::string jpeg = Cjpeg(Pnm(c.width, c.height, c.channels), c.options);
    for (int scale : {1, 2, 4, 8}) {
      SCOPED_TRACE(::testing::Message() << c.what << " at 1/" << scale);
      // Pieces of 97 bytes make markers and compressed data straddle source blocks.
      const Decoded ours = Decode(jpeg, scale, 97);
      // Scaled sizes round up: 37 x 21 at 1/8 gives (37 + 7) / 8 = 5 by (21 + 7) / 8 = 3.
      EXPECT_EQ(ours.width, (c.width + scale - 1) / scale);
      EXPECT_EQ(ours.height, (c.height + scale - 1) / scale);
      const std::string theirs = Djpeg(jpeg, "-scale 1/" + std::to_string(scale));
      EXPECT_EQ(ours.pixels.size(), theirs.size());
      // EXPECT_TRUE on the comparison keeps a failure from printing both pixel strings.
      EXPECT_TRUE(ours.pixels == theirs);
    }
  }
}

TEST_F(JPGDataBlockStreamTest, OneLeadingWhiteSpaceByteIsSkipped) {
  const std::string jpeg = Cjpeg(Pnm(16, 16, 1), "");
  const std::string expected = Djpeg(jpeg);
  EXPECT_TRUE(Decode("\n" + jpeg).pixels == expected);
  // With pieces of one byte the white space is a source block of its own, so the image starts only
  // in the next block.
  EXPECT_TRUE(Decode(" " + jpeg, 1, 1).pixels == expected);
  EXPECT_THROW(Decode("\n\n" + jpeg), mvk::corrupt_data);
  EXPECT_THROW(Decode("\r\n" + jpeg), mvk::corrupt_data);
}

TEST_F(JPGDataBlockStreamTest, AnAdobeMarkerOverridesJfifForThreeComponents) {
  // RGB data (Adobe transform 0), with a JFIF marker put in after SOI.
  const std::string rgb = Cjpeg(Pnm(24, 16, 3), "-rgb");
  // The length has to be given because the marker contains zero bytes; without it the string would
  // end after two bytes. The 18 bytes are the two of the marker and the 16 its length field
  // counts.
  const std::string jfif("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  const std::string both = rgb.substr(0, 2) + jfif + rgb.substr(2);
  const std::string as_rgb = Djpeg(rgb);
  EXPECT_TRUE(Decode(both).pixels == as_rgb);
  EXPECT_FALSE(Djpeg(both) == as_rgb);  // the library alone would take it as YCbCr
}

TEST_F(JPGDataBlockStreamTest, StartDecodeTakesOneScaleOnce) {
  const std::string jpeg = Cjpeg(Pnm(1001, 999, 1), "-quality 20");
  pdf::render::JPGStream stream(MakeChunkStream({jpeg}));
  std::int32_t width = 0, height = 0;
  // A refused scale must leave the output arguments alone, hence the check that width is still 0.
  EXPECT_EQ(stream.image().StartDecode(3, &width, &height), 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(stream.image().StartDecode(4, &width, &height), 4);
  // Both sides round up: 1001 / 4 gives 251 and 999 / 4 gives 250.
  EXPECT_EQ(width, 251);
  EXPECT_EQ(height, 250);
  EXPECT_EQ(stream.image().StartDecode(2, &width, &height), 0);
  // One grey byte per pixel at the first scale: the refused second call has not changed the
  // decoding under way.
  EXPECT_EQ(stream.next_block().length, 251u);
  EXPECT_EQ(stream.image().BitsPerComponent(), 8);
  EXPECT_FALSE(stream.image().HasAlpha());
  EXPECT_FALSE(stream.image().GetColorSpace());
}

TEST_F(JPGDataBlockStreamTest, TruncatedDataDeliversEveryScanline) {
  const std::string jpeg = Cjpeg(Pnm(40, 300, 3), "");
  const std::string cut = jpeg.substr(0, jpeg.size() * 2 / 3);
  std::string pixels;
  ASSERT_NO_THROW(pixels = Decode(cut, 1, 50).pixels);
  // The size is that of the whole image, 36000 bytes, although a third of the data is gone: the
  // missing rows are still delivered.
  EXPECT_EQ(pixels.size(), 40u * 300 * 3);
  // The same rows as the library's own tool makes of the cut data, the first
  // hundred as from the whole image.
  EXPECT_TRUE(pixels == Djpeg(cut));
  EXPECT_TRUE(pixels.substr(0, 40 * 3 * 100) == Djpeg(jpeg).substr(0, 40 * 3 * 100));
}

TEST_F(JPGDataBlockStreamTest, LastScanlineArrivesWithTheEnd) {
  pdf::render::JPGStream stream(MakeChunkStream({Cjpeg(Pnm(8, 3, 1), "")}));
  EXPECT_EQ(stream.next_block().length, 8u);
  EXPECT_EQ(stream.next_block().length, 8u);
  // Two of three lines are out, so the end may not show yet; it must come with the third line and
  // not with an extra empty block.
  EXPECT_FALSE(stream.at_end());
  EXPECT_EQ(stream.next_block().length, 8u);
  EXPECT_TRUE(stream.at_end());
  EXPECT_TRUE(stream.next_block().empty());
}

TEST_F(JPGDataBlockStreamTest, RewindStartsAgainFromTheHeader) {
  const std::string jpeg = Cjpeg(Pnm(20, 20, 3), "");
  pdf::render::JPGStream stream(MakeChunkStream(SplitInto(jpeg, {64})));
  stream.next_block();
  stream.rewind();
  // Equality with the whole image shows that the line read before the rewind is delivered again.
  EXPECT_TRUE(DrainStream(stream) == Djpeg(jpeg));
}

TEST(JPGDataBlockStream, NoJpegDataIsCorruptAtConstruction) {
  EXPECT_THROW(pdf::render::JPGStream(MakeChunkStream({})), mvk::corrupt_data);
  EXPECT_THROW(pdf::render::JPGStream(MakeChunkStream({"not a JPEG at all"})), mvk::corrupt_data);
  EXPECT_THROW(pdf::render::JPGStream(MakeChunkStream({"\xFF\xD8"})), mvk::corrupt_data);
}

TEST(JPGDataBlockStream, ASourceFailureWinsOverTheLibrarysOwn) {
  // MakeChunkStream points this at the stream it returns. The failure has to be set up before
  // ownership moves on, since the JPGStream constructor already reads from the source.
  folivo::testing::ChunkStream* source;
  auto stream = MakeChunkStream({"\xFF\xD8\xFF"}, &source);
  source->throw_on_call = 1;
  EXPECT_THROW(pdf::render::JPGStream{std::move(stream)}, std::runtime_error);
}

// A header whose frame claims the given size.
std::string WithSize(std::string jpeg, char frame_marker, int width, int height) {
  // After the two marker bytes come a two-byte length and one byte of precision, so the height
  // starts at offset 5 and the width at 7, high byte first: 65000 is stored as FD E8.
  const auto at = jpeg.find(std::string("\xFF") + frame_marker);
  EXPECT_NE(at, std::string::npos);
  jpeg[at + 5] = static_cast<char>(height >> 8);
  jpeg[at + 6] = static_cast<char>(height);
  jpeg[at + 7] = static_cast<char>(width >> 8);
  jpeg[at + 8] = static_cast<char>(width);
  return jpeg;
}

TEST_F(JPGDataBlockStreamTest, CraftedSizesAreRefusedBeforeTheyAllocate) {
  // Four giga-pixels: refused before decompression starts.
  const std::string huge = WithSize(Cjpeg(Pnm(16, 16, 1), ""), '\xC0', 65000, 65000);
  // Construction succeeds because it only reads the header; 65000 x 65000 is far above the limit
  // of 268435456 pixels, and the refusal comes with the first block.
  pdf::render::JPGStream stream(MakeChunkStream({huge}));
  EXPECT_THROW(stream.next_block(), mvk::corrupt_data);
  // A progressive image keeps all its coefficients: 16000 x 16000 in full
  // colour would need 1.5 GB, beyond what the library may hold.
  const std::string progressive =
      WithSize(Cjpeg(Pnm(16, 16, 3), "-progressive -sample 1x1"), '\xC2', 16000, 16000);
  // 16000 x 16000 is 256 million pixels, just under the pixel limit, so this case reaches the
  // library's memory limit instead.
  pdf::render::JPGStream deep(MakeChunkStream({progressive}));
  EXPECT_THROW(deep.next_block(), mvk::corrupt_data);
}

}  // namespace
}  // namespace morvane::data_io
