// Text regions coded here and decoded as pages: where instances land (corner,
// separation, strips), the refinement offsets of resized instances, regions
// without instances, and a malformed symbol identifier code.
#include "engine/codecs/jbig2/jbig2_text_region.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/codecs/jbig2/jbig2_huffman_table.h"
#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/codecs/jbig2/testing/jbig2_stream_builder.h"

namespace jbig2 {
namespace {

using namespace testing;

// Flag fields of the text region header.
constexpr std::uint16_t kRegionHuffman = 1, kRefine = 2, kTopLeft = 1 << 4, kBottomLeft = 0,
                        kDefaultBlack = 1 << 9;
constexpr std::uint16_t Strips(int log) { return static_cast<std::uint16_t>(log << 2); }
constexpr std::uint16_t DsOffset(int field) { return static_cast<std::uint16_t>(field << 10); }

TestImage Solid(int width, int height) { return TestImage(width, height, 1); }

// A dictionary exporting its symbols, in one height class of rising widths.
std::string Dictionary(const std::vector<TestImage>& symbols) {
  ArithEncoder encoder;
  IntegerEncoder integers(encoder);
  std::vector<std::uint8_t> cx(65536);
  integers.Encode(kIADH, symbols[0].height);
  int width = 0;
  for (const TestImage& s : symbols) {
    integers.Encode(kIADW, s.width - width);
    width = s.width;
    EncodeGeneric(encoder, cx, s);
  }
  integers.Encode(kIADW, 0, true);
  integers.Encode(kIAEX, 0);
  integers.Encode(kIAEX, static_cast<std::int64_t>(symbols.size()));
  const auto n = static_cast<std::uint32_t>(symbols.size());
  return Be(0, 2) + std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8) + Be(n, 4) + Be(n, 4) +
         encoder.Finish();
}

// A text region segment's data: region information, flags, instance count,
// then the coded data.
std::string TextRegion(int width, int height, std::uint16_t flags, std::uint32_t instances,
                       const std::string& coded, const std::string& after_flags = "") {
  return RegionInfo(width, height, 0, 0) + Be(flags, 2) + after_flags + Be(instances, 4) + coded;
}

// A page of the given size with a dictionary of the symbols (segment 1) and
// a text region using it (segment 2).
DecodedPage Page(int width, int height, const std::vector<TestImage>& symbols,
                 const std::string& region) {
  return DecodeWholePage(Segment(0, 48, {}, 1, PageInfo(width, height)) +
                         Segment(1, 0, {}, 1, Dictionary(symbols)) +
                         Segment(2, 6, {1}, 1, region));
}

// Instances along one strip: the strip's T, the first S, then per instance
// its symbol and the separation that follows it (the last one OOB).
std::string OneStrip(std::uint32_t code_length, int strip_t, int first_s,
                     const std::vector<std::uint32_t>& ids, int separation) {
  ArithEncoder encoder;
  IntegerEncoder integers(encoder, code_length);
  integers.Encode(kIADT, 0);
  integers.Encode(kIADT, strip_t);
  integers.Encode(kIAFS, first_s);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    integers.EncodeId(ids[i]);
    integers.Encode(kIADS, separation, i + 1 == ids.size());
  }
  return encoder.Finish();
}

TEST(TextRegion, InstancesLandWhereTheirCornerAndSeparationsPutThem) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<TestImage> symbols;
    std::uint16_t flags;
    int strip_t, first_s;
    std::vector<std::uint32_t> ids;
    int separation;
    std::string picture;
  };
  const Case cases[] = {
      // Top-left corner: the next instance starts W - 1 + IDS + SBDSOFFSET
      // right of the previous one's S, so with IDS 1 they touch.
      {"separation of one touches",
       12, 2, {Solid(5, 2)}, kTopLeft, 0, 0, {0, 0}, 1,
       "##########..\n##########..\n"},
      // SBDSOFFSET field 0x1F is -1: the instances overlap by one column.
      {"SBDSOFFSET -1",
       12, 2, {Solid(5, 2)}, kTopLeft | DsOffset(0x1F), 0, 0, {0, 0}, 1,
       "#########...\n#########...\n"},
      // Bottom-left corner: T is the bottom row, so a symbol 4 high at T 5
      // has its top row at 2.
      {"bottom-left corner",
       6, 7, {Solid(3, 4)}, kBottomLeft, 5, 2, {0}, 0,
       "......\n......\n..###.\n..###.\n..###.\n..###.\n......\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t code_length = c.symbols.size() > 1 ? 1 : 0;
    const DecodedPage page =
        Page(c.width, c.height, c.symbols,
             TextRegion(c.width, c.height, c.flags, static_cast<std::uint32_t>(c.ids.size()),
                        OneStrip(code_length, c.strip_t, c.first_s, c.ids, c.separation)));
    ASSERT_EQ(page.result, 0) << page.status;
    EXPECT_EQ(Picture(page), c.picture);
  }
}

// A resized refinement takes its reference at floor(RDW / 2) + RDX: RDW -3
// gives -2 + RDX, RDW -2 gives -1 + RDX.
TEST(TextRegion, RefinedInstanceOffsetsRoundTheHalfSizeChangeDown) {
  TestImage symbol(7, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) symbol.set(x, y, (x + y) % 3 == 0);
  for (int rdw : {-3, -2}) {
    SCOPED_TRACE(rdw);
    const int rdx = 1;
    const int dx = (rdw >= 0 ? rdw / 2 : -((-rdw + 1) / 2)) + rdx;
    // The refined instance is the part of the symbol its offset selects.
    TestImage target(7 + rdw, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < target.width; ++x) target.set(x, y, symbol.at(x - dx, y));
    ArithEncoder encoder;
    IntegerEncoder integers(encoder, 0);
    std::vector<std::uint8_t> cx(65536);
    integers.Encode(kIADT, 0);
    integers.Encode(kIADT, 0);
    integers.Encode(kIAFS, 0);
    integers.EncodeId(0);
    integers.Encode(kIARI, 1);
    integers.Encode(kIARDW, rdw);
    integers.Encode(kIARDH, 0);
    integers.Encode(kIARDX, rdx);
    integers.Encode(kIARDY, 0);
    EncodeRefinement(encoder, cx, target, symbol, dx, 0, 0, false);
    integers.Encode(kIADS, 0, true);
    const std::string at("\xFF\xFF\xFF\xFF", 4);  // refinement AT (-1, -1) twice
    const DecodedPage page =
        Page(8, 3, {symbol}, TextRegion(8, 3, kTopLeft | kRefine, 1, encoder.Finish(), at));
    ASSERT_EQ(page.result, 0) << page.status;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(page.black(x, y), target.at(x, y) == 1) << x << "," << y;
  }
}

// A region without instances draws nothing of its own, but is still combined
// with its background; it needs no dictionary.
TEST(TextRegion, WithoutInstancesOnlyItsBackgroundIsCombined) {
  ArithEncoder encoder;
  IntegerEncoder integers(encoder);
  integers.Encode(kIADT, 0);
  const std::string region =
      RegionInfo(3, 2, 1, 1) + Be(kTopLeft | kDefaultBlack, 2) + Be(0, 4) + encoder.Finish();
  const DecodedPage page =
      DecodeWholePage(Segment(0, 48, {}, 1, PageInfo(5, 4)) + Segment(1, 6, {}, 1, region));
  ASSERT_EQ(page.result, 0) << page.status;
  EXPECT_EQ(Picture(page), ".....\n.###.\n.###.\n.....\n");
}

class HuffmanTextRegion : public ::testing::Test {
 protected:
  void SetUp() override { JBIG2AcquireStandardTables(); }
  void TearDown() override { JBIG2ReleaseStandardTables(); }

  // Lengths of the 35 run codes, then the symbols' code lengths as runs.
  static void RunCodes(BitWriter& bits, const int (&lengths)[35]) {
    for (int length : lengths) bits.Put(static_cast<std::uint64_t>(length), 4);
  }
};

// With SBSTRIPS 4 a Huffman-coded region reads CURT as two bits directly.
TEST_F(HuffmanTextRegion, StripOffsetsAreRawBits) {
  BitWriter bits;
  int run_lengths[35] = {};
  run_lengths[1] = 1;  // the only run code: "0", a code length of 1
  RunCodes(bits, run_lengths);
  bits.Put(0, 1);  // symbol 0 has a code of length 1: "0"
  bits.Align();
  PutHuffman(bits, *JBIG2StandardTable(11), 1);  // STRIPT = -4
  PutHuffman(bits, *JBIG2StandardTable(11), 2);  // strip DT: STRIPT = 4
  PutHuffman(bits, *JBIG2StandardTable(6), 1);   // first S
  bits.Put(3, 2);                                // CURT: T = 7
  bits.Put(0, 1);                                // symbol 0
  PutHuffman(bits, *JBIG2StandardTable(8), 0, true);
  const DecodedPage page =
      Page(4, 10, {Solid(2, 2)},
           TextRegion(4, 10, kRegionHuffman | kTopLeft | Strips(2), 1, bits.bytes(), Be(0, 2)));
  ASSERT_EQ(page.result, 0) << page.status;
  EXPECT_EQ(Picture(page), "....\n....\n....\n....\n....\n....\n....\n.##.\n.##.\n....\n");
}

// Run code 32 repeats the previous length: as the very first run it has
// none to repeat.
TEST_F(HuffmanTextRegion, ARepeatBeforeAnyLengthIsRefused) {
  BitWriter bits;
  int run_lengths[35] = {};
  run_lengths[32] = 1;
  RunCodes(bits, run_lengths);
  bits.Put(0, 1);  // run code 32
  bits.Put(0, 2);
  const DecodedPage page =
      Page(4, 4, {Solid(2, 2)}, TextRegion(4, 4, kRegionHuffman | kTopLeft, 1, bits.bytes(), Be(0, 2)));
  EXPECT_EQ(page.result, -1);
  EXPECT_EQ(page.status, kUnsupported);
}

}  // namespace
}  // namespace jbig2
