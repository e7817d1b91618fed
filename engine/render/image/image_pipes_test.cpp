/*
 * Feeds small in-memory images through the image pipes and compares the rows that come out with
 * literal bytes or with a plain formula worked out in the test. A test fills an ImageInfo, builds
 * a buffer pipe over its samples, chains one or more pipes on top and pulls rows from the last
 * one, which draws on its source as it goes. Pipes live in the heap of a transient_heap_scope, so
 * the scope has to stay open while rows are pulled, and the sample, range and Decode arrays have
 * to outlive it. A source is used up as it is read, so two pipes that are to see the same rows get
 * a source each.
 */
#include "engine/render/image/image_pipes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/colour/indexed_color_space.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/render/testing/image_info_support.h"

namespace morvane::pdf::render {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::TestImageInfo;

// Copies the row out because a pipe reuses its one row buffer: a kept pointer would show the next
// row's bytes after the next pull. Each call moves the pipe on by a row, so repeated calls walk
// down the image.
Bytes PipeRow(ImagePipe& pipe) {
  const std::uint8_t* row = pipe.NextRow();
  return Bytes(row, row + pipe.GetRowBytes());
}

// Traced for 0xA5, bits 1010 0101 with the high bit first: plain scaling gives 255 0 255 0 0 255 0
// 255, a palette keeps the ones and zeros, and [1 0] swaps 255 with 0. For 0x1B, the pairs 00 01
// 10 11 are 0 to 3, and times 85 they become 0x00 0x55 0xAA 0xFF.
TEST(ImagePipesTest, WideningTables) {
  struct Case {
    const char* name;
    std::int64_t bpc;
    bool indexed;
    bool inverted;
    // Where width leaves part of the last byte unused, the expected row ends at the last pixel:
    // three 4-bit samples out of 0x0F 0x70 give three bytes, and the low nibble of 0x70 is
    // padding.
    std::int32_t width;
    Bytes samples;
    Bytes expected;
    std::uint32_t bytes_per_nibble;
  } cases[] = {
      {"1-bit", 1, false, false, 8, {0xA5}, {255, 0, 255, 0, 0, 255, 0, 255}, 4},
      {"1-bit Indexed", 1, true, false, 8, {0xA5}, {1, 0, 1, 0, 0, 1, 0, 1}, 4},
      {"1-bit [1 0]", 1, false, true, 8, {0xA5}, {0, 255, 0, 255, 255, 0, 255, 0}, 4},
      // Indexed wins over an inverted Decode.
      {"1-bit Indexed [1 0]", 1, true, true, 3, {0xA0}, {1, 0, 1}, 4},
      {"2-bit", 2, false, false, 4, {0x1B}, {0x00, 0x55, 0xAA, 0xFF}, 2},
      {"2-bit Indexed", 2, true, false, 4, {0x1B}, {0, 1, 2, 3}, 2},
      {"4-bit", 4, false, false, 3, {0x0F, 0x70}, {0x00, 0xFF, 0x77}, 1},
      {"4-bit [1 0]", 4, false, true, 2, {0x1E}, {0xEE, 0x11}, 1},
      {"4-bit Indexed", 4, true, false, 2, {0x9C}, {9, 12}, 1},
      {"16-bit high bytes", 16, false, false, 2, {0x12, 0x34, 0xAB, 0xCD}, {0x12, 0xAB}, 0},
      {"16-bit inverted", 16, false, true, 1, {0x12, 0x34}, {0xED}, 0},
      {"16-bit Indexed is not consulted", 16, true, false, 1, {0x12, 0x34}, {0x12}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mvk::transient_heap_scope scope;
    ImageInfo info = TestImageInfo(c.width, 1, c.bpc, 1);
    // Both flags go in before the pipe is made, since the choice of table is settled at
    // construction and the pipe keeps no reference to the info.
    info.indexed = c.indexed;
    info.inverted = c.inverted;
    BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, c.samples.data(), 1);
    DecoderImagePipe* pipe = MakeDecoderImagePipe(scope.heap(), info, 1, *source);
    EXPECT_EQ(pipe->bytes_per_nibble(), c.bytes_per_nibble);
    EXPECT_EQ(pipe->GetBitsPerPixel(), 8u);
    EXPECT_EQ(PipeRow(*pipe), c.expected);
  }
}

// Every source byte of every depth and scaling (the tables are shared by
// all pipes) against the sample formula: palette indices as they are,
// else v x 255 / max, inverted for [1 0].
TEST(ImagePipesTest, WideningEveryByteMatchesTheSampleFormula) {
  Bytes bytes(256);
  for (int b = 0; b < 256; ++b) bytes[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
  // Going back to 2 and then 1 after 4 reads the shared tables again once those of other depths
  // exist, so a table overwritten by another depth would show.
  for (std::uint32_t bits : {1u, 2u, 4u, 2u, 1u})
    for (int scaling = 0; scaling < 3; ++scaling) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, scaling " << scaling);
      mvk::transient_heap_scope scope;
      // Chosen so that the row is exactly the 256 source bytes with no padding: 2048 pixels at 1
      // bit, 1024 at 2 bits, 512 at 4 bits.
      const auto width = static_cast<std::int32_t>(256 * 8 / bits);
      ImageInfo info = TestImageInfo(width, 1, bits, 1);
      // Scaling 0 is the palette case, 1 the plain one and 2 the inverted one.
      info.indexed = scaling == 0;
      info.inverted = scaling == 2;
      BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, bytes.data(), 1);
      DecoderImagePipe* pipe = MakeDecoderImagePipe(scope.heap(), info, 1, *source);
      const std::uint32_t max = (1u << bits) - 1;
      Bytes expected;
      for (int b = 0; b < 256; ++b)
        for (std::uint32_t k = 0; k < 8 / bits; ++k) {
          // Samples are packed from the high bits down. For b = 0x1B at 2 bits, k = 1 shifts right
          // by 8 - 4 = 4, leaving 1, and the mask keeps the low two bits: v = 1, which scales to
          // 85.
          const std::uint32_t v = (static_cast<std::uint32_t>(b) >> (8 - bits * (k + 1))) & max;
          // The division is exact because max is 1, 3 or 15 and each divides 255, so there is no
          // rounding for the table and the formula to disagree about.
          expected.push_back(static_cast<std::uint8_t>(scaling == 0   ? v
                                                       : scaling == 2 ? 255 - v * 255 / max
                                                                      : v * 255 / max));
        }
      EXPECT_EQ(PipeRow(*pipe), expected);
    }
}

// Samples widen one by one whatever pixel they belong to: each nibble is multiplied by 17, so 0x12
// becomes 0x11 0x22. The samples per pixel show up in the reported depth, 8 x 3 = 24.
TEST(ImagePipesTest, WideningMultiComponentRowsAndBadDepths) {
  mvk::transient_heap_scope scope;
  // 2 RGB pixels of 4 bits: 6 samples in 3 bytes.
  const ImageInfo info = TestImageInfo(2, 1, 4, 3);
  const Bytes samples{0x12, 0x34, 0x56};
  BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, samples.data(), 1);
  DecoderImagePipe* pipe = MakeDecoderImagePipe(scope.heap(), info, 3, *source);
  EXPECT_EQ(pipe->GetBitsPerPixel(), 24u);
  EXPECT_EQ(PipeRow(*pipe), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));

  // 8 is among the refused depths: such samples are bytes already and have nothing to widen. The
  // refusal comes while the pipe is being made, before a row is pulled.
  for (std::int64_t bpc : {3, 5, 8, 32}) {
    SCOPED_TRACE(bpc);
    const ImageInfo odd = TestImageInfo(1, 1, bpc, 1);
    const Bytes data(8, 0);
    BufferImagePipe* odd_source = MakeBufferImagePipe(scope.heap(), odd, data.data(), 1);
    EXPECT_THROW(MakeDecoderImagePipe(scope.heap(), odd, 1, *odd_source), mvk::corrupt_data);
  }
}

// In the 1-bit RGB case the first nine bits of 0x9F 0xFF are 100 111 111. The first pixel has red
// in [1 1], green in [0 0] and blue in [0 1], so it is masked; the other two fail on green. The
// mask bits 0 1 1, padded with zeros, are 0x60.
TEST(ImagePipesTest, ColorKeyWalksOnlyTheRowsPixels) {
  struct Case {
    const char* name;
    std::int64_t bpc;
    std::uint64_t components;
    std::int32_t width;
    // One low and high pair per component, both ends included: gray 10 in [10 20] is masked, 9 and
    // 21 are painted. In the 2-bit case 0x6C holds 1, 2, 3 and a padding pair 0; reading that pair
    // as a pixel would turn the expected 0x0C into 0x0F.
    std::vector<std::int32_t> ranges;
    Bytes samples;
    Bytes expected;
  } cases[] = {
      {"gray [10 20]", 8, 1, 4, {10, 20}, {15, 21, 10, 9}, {0x00, 0xFF, 0x00, 0xFF}},
      {"gray 16-bit", 16, 1, 2, {0x100, 0x1FF}, {0x01, 0x80, 0x02, 0x00}, {0x00, 0x00, 0xFF, 0xFF}},
      // A pixel is masked only when every sample lies in its range.
      {"RGB 8-bit", 8, 3, 2, {0, 10, 0, 10, 0, 10}, {5, 5, 5, 5, 11, 5}, {0x00, 0xFF}},
      // 3 pixels of 1-bit RGB: 9 bits; the 7 padding bits are ones, which
      // would read as two more pixels (and past the row for the second).
      {"RGB 1-bit", 1, 3, 3, {1, 1, 0, 0, 0, 1}, {0x9F, 0xFF}, {0x60}},
      {"2-bit gray", 2, 1, 3, {1, 2}, {0x6C}, {0x0C}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mvk::transient_heap_scope scope;
    ImageInfo info = TestImageInfo(c.width, 1, c.bpc, c.components);
    info.color_key_ranges = c.ranges.data();
    BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, c.samples.data(), 1);
    ColorKeyMaskImagePipe* pipe = MakeColorKeyMaskImagePipe(scope.heap(), info, *source);
    EXPECT_EQ(pipe->GetBitsPerPixel(), static_cast<std::uint64_t>(c.bpc));
    EXPECT_EQ(PipeRow(*pipe), c.expected);
  }
}

// A pair shared by all components rounds to nearest: under [0 0.5] sample 255 gives 127.5 + 0.5,
// so 128, and sample 1 gives 0.5 + 0.5, so 1. Under [-1 1] sample 127 lands at -1 and clamps to 0.
TEST(ImagePipesTest, DecodeArrays) {
  struct Case {
    const char* name;
    std::uint64_t components;
    std::vector<double> decode;
    Bytes samples;
    Bytes expected;
  } cases[] = {
      {"[1 0]", 1, {1, 0}, {0, 255, 100}, {255, 0, 155}},
      {"[0 0.5]", 1, {0, 0.5}, {0, 255, 1}, {0, 128, 1}},
      {"uniform clamps high", 1, {0, 2}, {0, 100, 200}, {0, 200, 255}},
      {"uniform clamps low", 1, {-1, 1}, {0, 127, 255}, {0, 0, 255}},
      {"uniform RGB", 3, {1, 0, 1, 0, 1, 0}, {0, 10, 255}, {255, 245, 0}},
      // Per component: floor(255 · value), never past the pair's end.
      {"per component", 2, {0, 1, 1, 0}, {255, 255, 0, 0, 51, 51}, {255, 0, 0, 255, 51, 204}},
      // Values outside [0, 1] clamp to 0..255 instead of wrapping.
      {"per component clamps", 2, {0, 2, -1, 0}, {200, 0, 255, 100}, {255, 0, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mvk::transient_heap_scope scope;
    // The width counts pixels, not samples: six samples of two components make a row of three
    // pixels.
    ImageInfo info = TestImageInfo(static_cast<std::int32_t>(c.samples.size() / c.components), 1, 8,
                                   c.components);
    info.decode = c.decode.data();
    BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, c.samples.data(), 1);
    DecodeArrayImagePipe* pipe = MakeDecodeArrayImagePipe(scope.heap(), info, *source);
    EXPECT_EQ(PipeRow(*pipe), c.expected);
  }
  // An Indexed image below 8 bits maps palette indices within its range:
  // 2-bit indices through Decode [3 0] (read as [1 0]) reverse.
  mvk::transient_heap_scope scope;
  ImageInfo indexed = TestImageInfo(4, 1, 2, 1);
  indexed.indexed = true;
  const std::vector<double> reverse{1, 0};
  indexed.decode = reverse.data();
  const Bytes samples{0x1B};
  BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), indexed, samples.data(), 1);
  // The order matters: the indices are first unpacked to the bytes 0 1 2 3, and the Decode stage
  // then maps those bytes. Because the same info says 2-bit Indexed, its range tops out at 3 and
  // not 255, so index v becomes 3 - v.
  DecoderImagePipe* indices = MakeDecoderImagePipe(scope.heap(), indexed, 1, *source);
  DecodeArrayImagePipe* pipe = MakeDecodeArrayImagePipe(scope.heap(), indexed, *indices);
  EXPECT_EQ(PipeRow(*pipe), (Bytes{3, 2, 1, 0}));
}

// Pipes made one after another with pairs that repeat, change and come
// back (a pair's table is kept for the next pipe), the same pair under
// another range (2-bit palette indices), and a pair that is not a number:
// every byte maps as floor(top x low + v x (high - low) + 0.5), clamped.
TEST(ImagePipesTest, DecodeTablesFollowEachPipesPair) {
  Bytes bytes(256);
  for (int b = 0; b < 256; ++b) bytes[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Neighbours in this list are deliberate: a repeated pair, a pair that returns after another,
  // and {1, 0} with the palette range between two uses without it, which fails if a kept table is
  // matched on the pair alone. The NaN pair comes twice because NaN never equals itself, and an
  // ordinary pair follows it.
  const struct {
    double low, high;
    bool indexed2;
  } pairs[] = {{0, 1, false},   {1, 0, false},     {1, 0, false},     {0, 1, false},
               {1, 0, true},    {1, 0, false},     {0.2, 0.7, false}, {nan, 1, false},
               {nan, 1, false}, {0.2, 0.7, false}, {-1, 2, false}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(::testing::Message() << pair.low << " " << pair.high << " " << pair.indexed2);
    mvk::transient_heap_scope scope;
    // The bytes stand for widened indices when the image is 2-bit Indexed.
    const ImageInfo bytesInfo = TestImageInfo(256, 1, 8, 1);
    // This info describes the Decode stage and differs from the source's own in the palette case,
    // where the source still delivers plain bytes.
    ImageInfo info = TestImageInfo(256, 1, pair.indexed2 ? 2 : 8, 1);
    info.indexed = pair.indexed2;
    const double decode[] = {pair.low, pair.high};
    info.decode = decode;
    BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), bytesInfo, bytes.data(), 1);
    DecodeArrayImagePipe* pipe = MakeDecodeArrayImagePipe(scope.heap(), info, *source);
    // The largest sample value of the range: 2^2 - 1 = 3 for 2-bit indices, 255 for bytes.
    const double top = pair.indexed2 ? 3 : 255;
    Bytes expected;
    for (int v = 0; v < 256; ++v) {
      // For {0.2, 0.7} and v = 100 this is about 51 + 50 + 0.5, floored to 101. For palette
      // indices v runs on past 3: v = 4 gives 3 - 4 = -1, which clamps to 0.
      const double x = std::floor(top * pair.low + v * (pair.high - pair.low) + 0.5);
      // Written as a negated comparison so that NaN, for which x >= 0 is false, maps to 0. The
      // tests come before the cast because converting NaN or an out-of-range double to a byte is
      // undefined.
      expected.push_back(!(x >= 0) ? 0 : x >= 255 ? 255 : static_cast<std::uint8_t>(x));
    }
    EXPECT_EQ(PipeRow(*pipe), expected);
  }
}

TEST(ImagePipesTest, SubsectionSkipsRowsAndBytes) {
  mvk::transient_heap_scope scope;
  // 4 x 3 image of 8-bit gray, window {1, 1, 3, 3}.
  const ImageInfo info = TestImageInfo(4, 3, 8, 1);
  const Bytes samples{0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
  BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, samples.data(), 3);
  // The window's x1 and y1 are exclusive, so this is two columns by two rows. The first pull drops
  // source row 0, and each row then starts one byte in: 11 12, then 21 22. The bounds stay in the
  // source's coordinates and are not moved to the origin.
  SubsectionImagePipe* pipe = MakeSubsectionImagePipe(scope.heap(), *source, 8, {1, 1, 3, 3});
  EXPECT_EQ(*pipe->GetBounds(), (mvk::int_rectangle{1, 1, 3, 3}));
  EXPECT_EQ(PipeRow(*pipe), (Bytes{11, 12}));
  EXPECT_EQ(PipeRow(*pipe), (Bytes{21, 22}));
  // A window wider than the rows is refused, not read past them.
  EXPECT_THROW(MakeSubsectionImagePipe(scope.heap(), *source, 8, {2, 0, 5, 1}), mvk::corrupt_data);
}

// A conversion within one device family hands the source's rows on as
// they are (every byte value); one across families converts them.
TEST(ImagePipesTest, ConversionWithinAFamilyPassesRowsThrough) {
  mvk::transient_heap_scope scope;
  color::DeviceColorSpaceCache& spaces = color::GetDeviceColorSpaceCache(GetMorvaneContext());
  const color::ColorSpaceRef rgb = color::GetUnmanagedColorSpace(spaces, color::kDeviceRGB);
  const color::ColorSpaceRef gray = color::GetUnmanagedColorSpace(spaces, color::kDeviceGray);
  ImageInfo info = TestImageInfo(256, 1, 8, 3);
  Bytes samples(3 * 256);
  // Pixel x holds x, x + 85 and x + 170 modulo 256, for example 100, 185, 14, so each channel runs
  // through all 256 values and the channels of a pixel differ.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint8_t>(i / 3 + 85 * (i % 3));
  BufferImagePipe* same = MakeBufferImagePipe(scope.heap(), info, samples.data(), 3 * 256);
  EXPECT_EQ(PipeRow(*MakeColorConverterImagePipe(scope.heap(), *same, *rgb, *rgb, 1)), samples);
  BufferImagePipe* other = MakeBufferImagePipe(scope.heap(), info, samples.data(), 3 * 256);
  const Bytes grays = PipeRow(*MakeColorConverterImagePipe(scope.heap(), *other, *rgb, *gray, 1));
  color::ByteColorConverter* converter =
      rgb->MakeByteConverter(*gray, 1, color::kCompositedPainter, false);
  Bytes expected(256);
  // The reference converts pixel by pixel with a converter of its own, so the pipe's whole-row
  // conversion is checked against single-pixel calls.
  for (std::size_t x = 0; x < 256; ++x) converter->Convert(&expected[x], 1, &samples[3 * x], 1);
  EXPECT_EQ(grays, expected);
  // Guards against a conversion that passes its rows through: the result must differ from the
  // leading source bytes.
  EXPECT_NE(grays, Bytes(samples.begin(), samples.begin() + 256));
}

// One-channel sources of 1,024 pixels and more convert through a table of
// the 256 values: every row equals the converter's own pixel by pixel,
// gray into RGB and palettes of gray and of colour into RGB;
// EqualChannels exactly where every value gives equal channels, and the
// one-channel rows are those channels. Below 1,024 pixels: no table.
TEST(ImagePipesTest, OneChannelConversionsByTableAreThePixelOnes) {
  color::DeviceColorSpaceCache& spaces = color::GetDeviceColorSpaceCache(GetMorvaneContext());
  const color::ColorSpaceRef gray = color::GetUnmanagedColorSpace(spaces, color::kDeviceGray);
  const color::ColorSpaceRef rgb = color::GetUnmanagedColorSpace(spaces, color::kDeviceRGB);
  Bytes grayPalette(256 * 3), colourPalette(200 * 3);
  for (std::size_t i = 0; i < grayPalette.size(); ++i)
    grayPalette[i] = static_cast<std::uint8_t>(255 - i / 3);
  // A fixed seed gives the same palette and samples on each run, so a failure can be repeated.
  std::mt19937 random(53);
  for (std::uint8_t& b : colourPalette) b = static_cast<std::uint8_t>(random());
  const color::ColorSpaceRef grays = std::make_shared<pdfcolor::IndexedColorSpace>(
      &GetMorvaneContext(), gray, 255, grayPalette.data(), grayPalette.data() + grayPalette.size());
  const color::ColorSpaceRef colours = std::make_shared<pdfcolor::IndexedColorSpace>(
      &GetMorvaneContext(), rgb, 199, colourPalette.data(),
      colourPalette.data() + colourPalette.size());
  const struct {
    const char* name;
    const color::ColorSpace* from;
    const color::ColorSpace* to;
    bool equal;
  } cases[] = {{"gray into RGB", gray.get(), rgb.get(), true},
               {"gray palette into RGB", grays.get(), rgb.get(), true},
               {"colour palette into RGB", colours.get(), rgb.get(), false}};
  for (const auto& c : cases)
    for (const std::int32_t height : {3, 5}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << height << " rows");
      mvk::transient_heap_scope scope;
      const ImageInfo info = TestImageInfo(300, height, 8, 1);
      Bytes samples(static_cast<std::size_t>(300 * height));
      // Samples run up to 255 while the colour palette ends at index 199. The expected bytes come
      // from the converter itself, so the table has to agree with it on the indices above 199 too.
      for (std::uint8_t& b : samples) b = static_cast<std::uint8_t>(random());
      BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, samples.data(), height);
      ColorConverterImagePipe* pipe =
          MakeColorConverterImagePipe(scope.heap(), *source, *c.from, *c.to, 1);
      // A second pipe over a second source, because NextRow and NextRowOfOneChannel each use up a
      // row. Both pipes are pulled once per y to stay on the same row.
      BufferImagePipe* again = MakeBufferImagePipe(scope.heap(), info, samples.data(), height);
      ColorConverterImagePipe* ones =
          MakeColorConverterImagePipe(scope.heap(), *again, *c.from, *c.to, 1);
      // The threshold counts the whole image's pixels and not one row's: 3 rows make 900 and stay
      // below it, 5 rows make 1500 and pass it. Without the table EqualChannels is false even for
      // gray into RGB.
      const bool table = height * 300 >= 1024;
      EXPECT_EQ(pipe->EqualChannels(), table && c.equal);
      color::ByteColorConverter* converter =
          c.from->MakeByteConverter(*c.to, 1, color::kCompositedPainter, false);
      const std::size_t k = static_cast<std::size_t>(c.to->ComponentCount());
      for (std::int32_t y = 0; y < height; ++y) {
        Bytes expected(300 * k);
        for (std::size_t x = 0; x < 300; ++x)
          converter->Convert(&expected[x * k], 1, &samples[static_cast<std::size_t>(y) * 300 + x],
                             1);
        ASSERT_EQ(PipeRow(*pipe), expected) << y;
        if (!pipe->EqualChannels()) continue;
        // One byte longer than the 300 pixels asked for, with the same filler in both: a write
        // past count would change the last byte and fail the comparison.
        Bytes one(301, 0x5A), first(301, 0x5A);
        ASSERT_TRUE(ones->NextRowOfOneChannel(one.data(), 300));
        for (std::size_t x = 0; x < 300; ++x) first[x] = expected[x * k];
        ASSERT_EQ(one, first) << y;
      }
    }
}

// Traced at shift 2: 10 + 20 + 30 + 41 = 101, shifted down to 25, and the fifth pixel stands four
// times for its block, giving 50. With two samples per pixel the channels stay apart: 0 and 255
// give 127, 100 and 101 give 100. Shift 0 leaves the row as it is.
TEST(ImagePipesTest, HorizontalReductionRepeatsTheLastPixel) {
  struct Case {
    std::int32_t shift;
    std::uint64_t p;
    Bytes samples;
    Bytes expected;
    mvk::int_rectangle bounds;
  } cases[] = {
      // 5 pixels at s = 1: three, the third the fifth pixel with itself.
      {1, 1, {10, 20, 30, 41, 50}, {15, 35, 50}, {0, 0, 3, 1}},
      {2, 1, {10, 20, 30, 41, 50}, {25, 50}, {0, 0, 2, 1}},
      {1, 2, {0, 100, 255, 101, 7, 9}, {127, 100, 7, 9}, {0, 0, 2, 1}},
      {0, 1, {1, 2, 3}, {1, 2, 3}, {0, 0, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift);
    mvk::transient_heap_scope scope;
    const ImageInfo info =
        TestImageInfo(static_cast<std::int32_t>(c.samples.size() / c.p), 1, 8, c.p);
    BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, c.samples.data(), 1);
    HorizThumbnailImagePipe* pipe =
        MakeHorizThumbnailImagePipe(scope.heap(), c.p, *source, c.shift);
    EXPECT_EQ(*pipe->GetBounds(), c.bounds);
    EXPECT_EQ(PipeRow(*pipe), c.expected);
  }
}

// Gray, RGB and CMYK rows reduced by 2, 4 and 8 (the unrolled loops) and
// by 32, with and without a short last block: each sample the block's sum,
// its last pixel standing for the missing ones, shifted down.
TEST(ImagePipesTest, HorizontalReductionOfEveryLayoutIsTheBlockMean) {
  std::mt19937 random(3);
  for (const std::uint64_t p : {1u, 2u, 3u, 4u}) {
    for (const std::int32_t shift : {1, 2, 3, 4, 5}) {
      // 64 divides evenly by all the block sizes up to 32, while 67 and 101 leave a short last
      // block at each of them.
      for (const std::int32_t width : {64, 67, 101}) {
        SCOPED_TRACE(::testing::Message() << p << " samples, shift " << shift << ", " << width);
        Bytes samples(static_cast<std::size_t>(width) * p);
        for (std::uint8_t& b : samples) b = static_cast<std::uint8_t>(random());
        const std::int32_t block = 1 << shift;
        Bytes expected;
        for (std::int32_t x = 0; x < width; x += block) {
          for (std::uint64_t b = 0; b < p; ++b) {
            std::uint32_t sum = 0;
            // Clamping the index to the last pixel fills a short block up to its full size, so
            // shifting the sum is a true division by the block size.
            for (std::int32_t i = 0; i < block; ++i)
              sum += samples[static_cast<std::size_t>(std::min(x + i, width - 1)) * p + b];
            expected.push_back(static_cast<std::uint8_t>(sum >> shift));
          }
        }
        mvk::transient_heap_scope scope;
        const ImageInfo info = TestImageInfo(width, 1, 8, p);
        BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, samples.data(), 1);
        HorizThumbnailImagePipe* pipe =
            MakeHorizThumbnailImagePipe(scope.heap(), p, *source, shift);
        EXPECT_EQ(PipeRow(*pipe), expected);
      }
    }
  }
}

// The odd fifth row is added to itself: 255 + 255 = 510, shifted down to 255. Truncation shows in
// the second row, where 31 + 40 = 71 gives 35. A fourth pull finds the source used up and throws
// instead of repeating a row.
TEST(ImagePipesTest, VerticalReductionRepeatsTheLastRow) {
  mvk::transient_heap_scope scope;
  // 2 x 5 gray, s = 1: rows (0, 1), (2, 3) and (4, 4).
  const ImageInfo info = TestImageInfo(2, 5, 8, 1);
  const Bytes samples{0, 10, 2, 20, 4, 31, 6, 40, 9, 255};
  BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, samples.data(), 5);
  VertThumbnailImagePipe* pipe = MakeVertThumbnailImagePipe(scope.heap(), 1, *source, 1);
  EXPECT_EQ(*pipe->GetBounds(), (mvk::int_rectangle{0, 0, 2, 3}));
  EXPECT_EQ(PipeRow(*pipe), (Bytes{1, 15}));
  EXPECT_EQ(PipeRow(*pipe), (Bytes{5, 35}));
  EXPECT_EQ(PipeRow(*pipe), (Bytes{9, 255}));
  EXPECT_THROW(pipe->NextRow(), mvk::corrupt_data);
}

// Rows reduced by 2 to 32, with and without a short last block (and a
// block of one row): each sample the block's sum, its last row standing
// for the missing ones, shifted down.
TEST(ImagePipesTest, VerticalReductionIsTheBlockMean) {
  std::mt19937 random(4);
  for (const std::uint64_t p : {1u, 3u}) {
    for (const std::int32_t shift : {1, 2, 3, 4, 5}) {
      // 64 rows fill whole blocks; 67 leaves one or three rows over, depending on the shift; 33
      // leaves a single row at each shift; and with 1 the first block is already the short one.
      for (const std::int32_t height : {64, 67, 33, 1}) {
        SCOPED_TRACE(::testing::Message() << p << " samples, shift " << shift << ", " << height);
        const std::int32_t width = 37;
        const auto row_bytes = static_cast<std::size_t>(width) * p;
        Bytes samples(row_bytes * static_cast<std::size_t>(height));
        for (std::uint8_t& b : samples) b = static_cast<std::uint8_t>(random());
        mvk::transient_heap_scope scope;
        const ImageInfo info = TestImageInfo(width, height, 8, p);
        BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, samples.data(),
                                                      static_cast<std::uint64_t>(height));
        VertThumbnailImagePipe* pipe = MakeVertThumbnailImagePipe(scope.heap(), p, *source, shift);
        const std::int32_t block = 1 << shift;
        // Each step of y stands for one output row and takes one pull, so when the loop ends the
        // source is spent and the next pull has to throw.
        for (std::int32_t y = 0; y < height; y += block) {
          Bytes expected(row_bytes);
          for (std::size_t i = 0; i < row_bytes; ++i) {
            std::uint32_t sum = 0;
            for (std::int32_t r = 0; r < block; ++r)
              sum += samples[static_cast<std::size_t>(std::min(y + r, height - 1)) * row_bytes + i];
            expected[i] = static_cast<std::uint8_t>(sum >> shift);
          }
          ASSERT_EQ(PipeRow(*pipe), expected) << "row " << y;
        }
        EXPECT_THROW(pipe->NextRow(), mvk::corrupt_data);
      }
    }
  }
}

TEST(ImagePipesTest, ChainOfWideningAndReduction) {
  mvk::transient_heap_scope scope;
  // 4 x 2 1-bit gray, widened then halved both ways: one 2 x 1 row.
  const ImageInfo info = TestImageInfo(4, 2, 1, 1);
  const Bytes samples{0xC0, 0x30};  // 1100.... / 0011....
  // Held as the base type so that each stage can take the one before it as its source. Widening
  // has to come first, as the reducers average whole bytes and not packed bits.
  ImagePipe* pipe = MakeBufferImagePipe(scope.heap(), info, samples.data(), 2);
  pipe = MakeDecoderImagePipe(scope.heap(), info, 1, *pipe);
  pipe = MakeHorizThumbnailImagePipe(scope.heap(), 1, *pipe, 1);
  pipe = MakeVertThumbnailImagePipe(scope.heap(), 1, *pipe, 1);
  EXPECT_EQ(*pipe->GetBounds(), (mvk::int_rectangle{0, 0, 2, 1}));
  // The rows widen to 255 255 0 0 and 0 0 255 255, halve across to 255 0 and 0 255, and average
  // down to 255 >> 1 = 127 in both columns. One pull at the end draws both source rows through the
  // chain.
  EXPECT_EQ(PipeRow(*pipe), (Bytes{127, 127}));
}

TEST(ImagePipesTest, BuffersBeyondTheEngineHeapAreUnsupported) {
  mvk::transient_heap_scope scope;
  // 2,000,000,000 samples a row: the rows are never read, the pipes refuse
  // their buffers before allocating them.
  ImageInfo info = TestImageInfo(2000000000, 2000000000, 8, 1);
  const double decode[] = {1, 0};
  info.decode = decode;
  const std::uint8_t none = 0;
  BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, &none, 0);
  EXPECT_THROW(MakeDecodeArrayImagePipe(scope.heap(), info, *source), mvk::unimplemented);
  // Reducing by 4 still leaves a row of 500,000,000 bytes, which is refused as well.
  EXPECT_THROW(MakeHorizThumbnailImagePipe(scope.heap(), 1, *source, 2), mvk::unimplemented);
  // At 1 bit the source row is 250,000,000 bytes, but widening makes one byte of each sample, so
  // the output row is again 2,000,000,000 bytes.
  info.bits_per_component = 1;
  BufferImagePipe* bits = MakeBufferImagePipe(scope.heap(), info, &none, 0);
  EXPECT_THROW(MakeDecoderImagePipe(scope.heap(), info, 1, *bits), mvk::unimplemented);
  // The vertical reducer's sums of rows of 200,000,000 bytes.
  ImageInfo narrow = TestImageInfo(200000000, 64, 8, 1);
  BufferImagePipe* rows = MakeBufferImagePipe(scope.heap(), narrow, &none, 0);
  EXPECT_THROW(MakeVertThumbnailImagePipe(scope.heap(), 1, *rows, 5), mvk::unimplemented);
}

}  // namespace
}  // namespace morvane::pdf::render
