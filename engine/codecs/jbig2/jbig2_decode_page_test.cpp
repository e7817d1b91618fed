// The decode entry on small streams built here: parsing, references, page
// assembly and output, and the faults a hostile stream must not reach.
#include "engine/codecs/jbig2/jbig2_decode_page.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/codecs/jbig2/jbig2_huffman_table.h"
#include "engine/codecs/jbig2/jbig2_memory.h"
#include "engine/codecs/jbig2/testing/jbig2_arith_encoder.h"
#include "engine/codecs/jbig2/testing/jbig2_stream_builder.h"
#include "engine/foundation/base/exceptions.h"
#include "tests/support/testing.h"

namespace jbig2 {
namespace {

using namespace testing;

using Result = DecodedPage;

// The page, and nothing left behind: no bitmap after a failure, no reference
// on the standard Huffman tables either way.
Result Decode(const std::string& page, const std::string& globals = "") {
  const Result out = DecodeWholePage(page, globals);
  EXPECT_EQ(out.result == 0, out.bitmap_written);
  EXPECT_EQ(JBIG2StandardTablesReferences(), 0);
  return out;
}

TEST(DecodePage, OnePixelWhitePage) {
  const Result r = Decode(Segment(0, 48, {}, 1, PageInfo(1, 1)));
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.width, 1);
  EXPECT_EQ(r.height, 1);
  EXPECT_EQ(r.rows[0], 0xFF);
}

TEST(DecodePage, RegionsAreDrawnAndInverted) {
  const std::string page =
      Segment(0, 48, {}, 1, PageInfo(16, 3)) + Segment(1, 38, {}, 1, BlackRegion(5, 2, 4, 1));
  const Result r = Decode(page);
  ASSERT_EQ(r.result, 0) << r.status;
  const std::vector<std::uint8_t> expected = {0xFF, 0xFF, 0xF0, 0x7F, 0xF0, 0x7F, 0xFF};
  EXPECT_EQ(r.rows, expected);
}

struct StatusCase {
  const char* name;
  std::string page;
  std::string globals;
  int status;
};

TEST(DecodePage, MalformedStreamsFailWithTheirCodes) {
  const std::string info = Segment(0, 48, {}, 1, PageInfo(8, 8));
  const StatusCase cases[] = {
      {"no page information", Segment(1, 38, {}, 1, MmrWhiteRegion(8, 1, 0, 0)), "", 10},
      {"two page informations", info + Segment(1, 48, {}, 1, PageInfo(8, 8)), "", 10},
      {"wrong identification", std::string("\x97JB2\r\n\x1B\n\x01", 9) + info, "", 4},
      {"random access", std::string("\x97JB2\r\n\x1A\n\x00\x00\x00\x00\x01", 13) + info, "", 15},
      {"two pages announced", std::string("\x97JB2\r\n\x1A\n\x01\x00\x00\x00\x02", 13) + info, "",
       15},
      {"referred count field 5", info + std::string("\x00\x00\x00\x01\x26\xA0", 6) + "x", "", 7},
      {"reference forward",
       info + Segment(1, 38, {2}, 1, MmrWhiteRegion(8, 1, 0, 0)) + Segment(2, 62, {}, 1, ""), "",
       5},
      {"globals of the page", info, Segment(5, 62, {}, 1, ""), 15},
      {"page segment of no page", info + Segment(1, 62, {}, 0, ""), "", 15},
      {"data beyond the stream", info + Segment(1, 62, {}, 1, "ab", 100), "", 10},
      {"unknown length not generic", info + Segment(1, 36, {}, 1, "", 0xFFFFFFFF), "", 10},
      {"type not accepted", info + Segment(1, 17, {}, 1, ""), "", 3},
      {"unknown height, no stripes", Segment(0, 48, {}, 1, PageInfo(8, 0xFFFFFFFF, 0, 0x8000)), "",
       15},
      {"unknown height, not striped", Segment(0, 48, {}, 1, PageInfo(8, 0xFFFFFFFF)), "", 12},
      {"undefined operator",
       Segment(0, 48, {}, 1, PageInfo(8, 8, 0x40)) +
           Segment(1, 38, {}, 1, MmrWhiteRegion(8, 1, 0, 0, 6)),
       "", 15},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Decode(c.page, c.globals);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(DecodePage, StripedPageOfUnknownHeight) {
  const std::string page = Segment(0, 48, {}, 1, PageInfo(8, 0xFFFFFFFF, 0, 0x8064)) +
                           Segment(1, 50, {}, 1, Be(99, 4)) + Segment(2, 50, {}, 1, Be(199, 4));
  const Result r = Decode(page);
  ASSERT_EQ(r.result, 0) << r.status;
  EXPECT_EQ(r.height, 200);
}

// Streams whose length counts the end of line before "endstream", or the
// keyword itself, still give their image.
TEST(DecodePage, TrailingEndOfLineAndKeywordAreNotSegments) {
  const std::string page = Segment(0, 48, {}, 1, PageInfo(1, 1));
  for (const std::string& tail :
       {std::string("\r\n"), std::string("\n"), std::string("\r\nendstream\r"),
        std::string("\r\nendstream\r\nendobj")}) {
    const Result r = Decode(page + tail);
    EXPECT_EQ(r.result, 0) << r.status;
  }
  EXPECT_THROW(Decode(page + "abc"), mvk::unknown);
}

TEST(DecodePage, UnknownLengthGenericRegionFindsItsEnd) {
  std::string region = MmrWhiteRegion(8, 2, 0, 0);
  region += std::string("\x00\x00", 2) + Be(2, 4);
  const std::string page = Segment(0, 48, {}, 1, PageInfo(8, 2)) +
                           Segment(1, 38, {}, 1, region, 0xFFFFFFFF) + Segment(2, 49, {}, 1, "");
  const Result r = Decode(page);
  ASSERT_EQ(r.result, 0) << r.status;
}

TEST(DecodePage, UnusedGlobalsAreNotDecoded) {
  // A broken globals dictionary that no region reaches does no harm.
  const std::string broken = Segment(1, 0, {}, 0, "xx");
  const std::string info = Segment(0, 48, {}, 1, PageInfo(8, 8));
  EXPECT_EQ(Decode(info, broken).result, 0);
  // A page dictionary that refers to it, but that no region uses, meets a
  // dictionary never decoded.
  const std::string page_dictionary =
      Segment(2, 0, {1}, 1,
              std::string("\x00\x00", 2) + std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8) +
                  Be(0, 4) + Be(0, 4) + "\x00");
  const Result r = Decode(info + page_dictionary, broken);
  EXPECT_EQ(r.status, 15);
}

// Segments that refer to one another in a lattice must not make the marking of
// what the page needs exponential.
TEST(DecodePage, ReferenceLatticeIsMarkedInLinearTime) {
  std::string globals;
  for (std::uint32_t i = 1; i <= 200; ++i)
    globals += Segment(
        i, 62,
        i == 1 ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{i - 1, i - 1, i - 1}, 0,
        "");
  const std::string page = Segment(300, 48, {}, 1, PageInfo(8, 8)) +
                           Segment(301, 38, {200, 200}, 1, MmrWhiteRegion(8, 1, 0, 0));
  const Result r = Decode(page, globals);
  EXPECT_EQ(r.result, 0) << r.status;
}

// A refinement uses up the intermediate region it refines; a second one that
// names the same region, or one that names an immediate region already drawn,
// is refused rather than reading freed memory.
TEST(DecodePage, RefinementOfAGoneRegionIsRefused) {
  const std::string info = Segment(0, 48, {}, 1, PageInfo(16, 16));
  // Template 1 (no AT bytes), no typical prediction; a few coded bytes.
  const std::string refinement =
      RegionInfo(5, 2, 0, 0) + '\x01' + std::string("\x12\x34\xFF\xAC", 4);
  const std::string intermediate = Segment(1, 36, {}, 1, BlackRegion(5, 2, 0, 0));
  EXPECT_EQ(Decode(info + intermediate + Segment(2, 42, {1}, 1, refinement)).result, 0);
  const Result twice = Decode(info + intermediate + Segment(2, 42, {1}, 1, refinement) +
                              Segment(3, 42, {1}, 1, refinement));
  EXPECT_EQ(twice.result, -1);
  EXPECT_EQ(twice.status, 15);
  const Result immediate = Decode(info + Segment(1, 38, {}, 1, BlackRegion(5, 2, 0, 0)) +
                                  Segment(2, 42, {1}, 1, refinement));
  EXPECT_EQ(immediate.status, 15);
}

// A symbol dictionary declaring four billion new symbols in a few bytes is
// refused before it allocates for them.
TEST(DecodePage, ImplausibleSymbolCountIsRefusedAtOnce) {
  const std::string dictionary = std::string("\x00\x00", 2) +
                                 std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8) +
                                 Be(0xFFFFFFFF, 4) + Be(0xFFFFFFFF, 4) + "\x00\x00\xFF\xAC";
  const std::string page = Segment(0, 48, {}, 1, PageInfo(8, 8)) + Segment(1, 0, {}, 1, dictionary);
  const Result r = Decode(page);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.status, 13);
}

// A dictionary of one 3 x 3 black symbol, arithmetic coded; then a text
// region that declares one instance but codes a second in the same strip.
std::string OneSymbolDictionary(int export_runs_of_zero = 0) {
  testing::ArithEncoder encoder;
  testing::IntegerEncoder integers(encoder, 0);
  integers.Encode(kIADH, 3);
  integers.Encode(kIADW, 3);
  std::vector<std::uint8_t> cx(65536);
  int im[3][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  auto at = [&](int x, int y) { return x < 0 || y < 0 || x > 2 || y > 2 ? 0 : im[y][x]; };
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      encoder.Encode(cx[at(x - 1, y) | at(x - 2, y) << 1 | at(x - 3, y) << 2 | at(x - 4, y) << 3 |
                        at(x + 3, y - 1) << 4 | at(x + 2, y - 1) << 5 | at(x + 1, y - 1) << 6 |
                        at(x, y - 1) << 7 | at(x - 1, y - 1) << 8 | at(x - 2, y - 1) << 9 |
                        at(x - 3, y - 1) << 10 | at(x + 2, y - 2) << 11 | at(x + 1, y - 2) << 12 |
                        at(x, y - 2) << 13 | at(x - 1, y - 2) << 14 | at(x - 2, y - 2) << 15],
                     1);
  integers.Encode(kIADW, 0, true);
  for (int i = 0; i < export_runs_of_zero; ++i) integers.Encode(kIAEX, 0);
  integers.Encode(kIAEX, 0);
  integers.Encode(kIAEX, 1);
  return std::string("\x00\x00", 2) + std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8) +
         Be(1, 4) + Be(1, 4) + encoder.Finish();
}

std::string TwoInstanceTextRegion(std::uint32_t declared) {
  testing::ArithEncoder encoder;
  testing::IntegerEncoder integers(encoder, 0);
  integers.Encode(kIADT, 0);  // STRIPT
  integers.Encode(kIADT, 0);  // strip's DT
  integers.Encode(kIAFS, 0);  // first S
  integers.Encode(kIADS, 4);  // a second instance follows...
  integers.Encode(kIADS, 0, true);
  // flags: TOPLEFT corner
  return RegionInfo(20, 3, 0, 0) + std::string("\x00\x10", 2) + Be(declared, 4) + encoder.Finish();
}

TEST(DecodePage, TextRegionStopsAtItsDeclaredCount) {
  const std::string info = Segment(0, 48, {}, 1, PageInfo(20, 3));
  for (std::uint32_t declared : {1u, 2u}) {
    const Result r = Decode(info + Segment(1, 0, {}, 1, OneSymbolDictionary()) +
                            Segment(2, 6, {1}, 1, TwoInstanceTextRegion(declared)));
    ASSERT_EQ(r.result, 0) << r.status;
    // Row 0: the first symbol at x 0..2; the second, if drawn, at x 6..8.
    EXPECT_EQ(r.rows[0], declared == 1 ? 0x1F : 0x1C) << declared;
    EXPECT_EQ(r.rows[1], declared == 1 ? 0xFF : 0x7F) << declared;
  }
}

TEST(DecodePage, EndlessEmptyExportRunsAreRefused) {
  const std::string info = Segment(0, 48, {}, 1, PageInfo(20, 3));
  const Result r = Decode(info + Segment(1, 0, {}, 1, OneSymbolDictionary(8)) +
                          Segment(2, 6, {1}, 1, TwoInstanceTextRegion(1)));
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.status, 15);
}

// Inputs the fuzzer found slow (a refinement region far larger than its
// page): the work budget refuses them at once. Same layout as the harness:
// two bytes of globals length, the globals, the page stream.
// The last one: a symbol dictionary of a few bytes declares 2^28 - 1 new
// symbols; the count is refused before any coding context is sized from it.
TEST(DecodePage, FuzzFindingsAreRefusedQuickly) {
  for (const char* name : {"fuzz-timeout-huge-refinement.bin",
                           "fuzz-timeout-large-page-refinement.bin", "declares-2p28-symbols.bin"}) {
    SCOPED_TRACE(name);
    const std::string input =
        folivo::testing::ReadFile(folivo::testing::FixturePath(std::string("jbig2/") + name));
    ASSERT_GT(input.size(), 2u);
    const std::size_t globals = std::min<std::size_t>(
        static_cast<std::uint8_t>(input[0]) << 8 | static_cast<std::uint8_t>(input[1]),
        input.size() - 2);
    const Result r = Decode(input.substr(2 + globals), input.substr(2, globals));
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.status, 13);
  }
}

}  // namespace
}  // namespace jbig2
