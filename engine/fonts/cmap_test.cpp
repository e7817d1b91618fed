/*
 * Drives the CMap parser with short CMap texts and checks the resulting maps from outside, through
 * Map, ReverseLookup, IsVertical and GetMemorySize. Table-driven cases pair a text with the
 * decoded codes or the exception it must give, and single tests cover memory bounds, node sharing
 * and reverse lookup. A second group writes the compact form bit by bit and compares its expansion
 * with the expected CMap text. The last group ties both together: each predefined CMap, expanded
 * from its compact form, must give the same map as the installed text, and lookups by name must
 * share one cached map.
 */
#include "engine/fonts/cmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/fonts/predefined_cmaps.h"
#include "engine/fonts/testing/cmap_support.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "tests/support/chunked_data.h"
#include "tests/support/testing.h"

namespace morvane::pdf::cmap {
namespace {

using fonts::testing::Decoded;
using fonts::testing::DecodeAll;
using fonts::testing::ParseCMapText;

// Decodes one code of bytes and says how many bytes it took.
Decoded DecodeOne(const CMapCharCodeMap& map, const std::string& bytes) {
  // DecodeAll runs through the whole input and only the first result is kept, so bytes must hold
  // at least one byte: front() of an empty vector is undefined. Bytes after the first code are
  // decoded too but do not affect the answer.
  return DecodeAll(map, bytes).front();
}

// One row of the decoding table: a CMap text, the bytes to decode through it and what must come
// out.
struct DecodeCase {
  const char* name;
  const char* cmap;
  // 2 makes destinations UTF-16 units, as in a ToUnicode map; 0 makes a CID map.
  std::int32_t unit_width;
  // A std::string, because codes may hold zero bytes. A row with a zero byte in its input must
  // pass the length explicitly, since a plain literal would be cut at the first one.
  std::string input;
  // Rows whose destination is a string of several units, or an empty one, also set the third
  // member to true; the others leave it at its default.
  std::vector<Decoded> expected;  // each code's values and bytes taken
};

class CMapDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CMapDecodeTest, DecodesEachCode) {
  const DecodeCase& c = GetParam();
  auto map = ParseCMapText(c.cmap, c.unit_width);
  // The whole sequence is compared, so a wrong byte count fails the row even when the values
  // agree: the next code would start at the wrong place.
  EXPECT_EQ(DecodeAll(*map, c.input), c.expected) << c.name;
}

// Code-space bounds hold for each byte on its own: the first byte runs from 81 to 9F and the
// second from 40 to FC. 8A50 is therefore a two-byte code although nothing maps it, and 8A alone
// is the start of a code that the input cuts short.
const char kRksjSpace[] = "1 begincodespacerange <8140> <9FFC> endcodespacerange";

// Expected values follow from the offset in the range. For <8140> <817E> 633, code 817E is 62 past
// the start and gives 633 + 62 = 695. A bfrange counts straight on, so 01FF is 18 past 01ED and
// gives 0x53, and 0200 gives 0x54. A cidrange <8140> <8241> has two columns per row, so 8240 gives
// 12, and 81FF lies outside the columns and gives 0. Tests are named by index because the row
// names hold spaces and commas, which gtest does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CMapDecodeTest,
    ::testing::Values(
        DecodeCase{"outside one-byte code space", "1 begincodespacerange <00> <80> endcodespacerange",
                   0, "\x90\x41", {{{0}, 1}, {{0}, 1}}},
        DecodeCase{"unmapped two-byte code", kRksjSpace, 0, "\x8a\x50", {{{0}, 2}}},
        DecodeCase{"two-byte code cut short", kRksjSpace, 0, "\x8a", {{{0}, 1}}},
        DecodeCase{"cidrange",
                   "1 begincodespacerange <8140> <9FFC> endcodespacerange "
                   "1 begincidrange <8140> <817E> 633 endcidrange",
                   0, "\x81\x40\x81\x7e", {{{633}, 2}, {{695}, 2}}},
        DecodeCase{"an indirect reference copied from the PDF does not end the parse",
                   "/CIDSystemInfo 21 0 R def "
                   "2 begincodespacerange <0000> <d7ff> <d800dc00> <dbffdfff> endcodespacerange "
                   "1 begincidrange <0052> <0057> 35 endcidrange",
                   0, std::string("\x00\x54\xd8\x00\xdc\x00", 6), {{{37}, 2}, {{0}, 4}}},
        DecodeCase{"bfrange with a string", "1 beginbfrange <0000> <0002> <0041> endbfrange", 2,
                   std::string("\0\0\0\1\0\2", 6), {{{0x41}, 2}, {{0x42}, 2}, {{0x43}, 2}}},
        DecodeCase{"bfrange with a two-unit string",
                   "1 beginbfrange <0003> <0003> <00660069> endbfrange", 2,
                   std::string("\0\3", 2), {{{0x66, 0x69}, 2, true}}},
        DecodeCase{"bfrange with an array",
                   "1 beginbfrange <0000> <0001> [<0041> <0042>] endbfrange", 2,
                   std::string("\0\0\0\1", 4), {{{0x41}, 2}, {{0x42}, 2}}},
        // A bfrange runs through its codes as numbers, across the
        // last byte's wrap: <01ED> <0206> is 26 codes.
        DecodeCase{"bfrange string counts through the codes as numbers",
                   "1 beginbfrange <01ED> <0206> <0041> endbfrange", 2,
                   std::string("\x01\xed\x01\xff\x02\x00\x02\x06\x01\x40\x02\x07", 12),
                   {{{0x41}, 2}, {{0x53}, 2}, {{0x54}, 2}, {{0x5A}, 2}, {{0}, 2}, {{0}, 2}}},
        DecodeCase{"bfrange array goes on across the last byte's wrap",
                   "1 beginbfrange <01FE> <0201> [<0041> <0042> <0043>] endbfrange", 2,
                   std::string("\x01\xfe\x01\xff\x02\x00\x02\x01", 8),
                   {{{0x41}, 2}, {{0x42}, 2}, {{0x43}, 2}, {{0}, 2}}},
        DecodeCase{"bfrange over three bytes",
                   "1 beginbfrange <00FFFF> <010001> <0041> endbfrange", 2,
                   std::string("\x00\xff\xff\x01\x00\x00\x01\x00\x01", 9),
                   {{{0x41}, 3}, {{0x42}, 3}, {{0x43}, 3}}},
        // A cidrange is a rectangle: every byte position independently.
        DecodeCase{"cidrange counts across rows of a rectangle",
                   "1 begincodespacerange <8140> <9FFC> endcodespacerange "
                   "1 begincidrange <8140> <8241> 10 endcidrange", 0,
                   "\x81\x40\x81\x41\x82\x40\x82\x41\x81\xff",
                   {{{10}, 2}, {{11}, 2}, {{12}, 2}, {{13}, 2}, {{0}, 2}}},
        DecodeCase{"array stops at a non-string",
                   "1 beginbfrange <20> <22> [<0041> 5 <0043>] endbfrange", 2, "\x20\x21",
                   {{{0x41}, 1}, {{0}, 1}}},
        DecodeCase{"two-byte destination in a CID map",
                   "1 beginbfchar <41> <4243> endbfchar", 0, "A", {{{0x42, 0x43}, 1, true}}},
        DecodeCase{"empty destination string", "1 beginbfrange <41> <42> <> endbfrange", 2, "AB",
                   {{{}, 1, true}, {{}, 1, true}}},
        DecodeCase{"cidchar: the first entry wins",
                   "2 begincidchar <41> 10 <41> 20 endcidchar", 0, "A", {{{10}, 1}}},
        DecodeCase{"notdefrange", "1 beginnotdefrange <00> <1f> 1 endnotdefrange", 0,
                   std::string("\0\x1f", 2), {{{1}, 1}, {{1}, 1}}},
        DecodeCase{"an unknown word is passed over",
                   "1 begincidchar <41> 7 endcidchar exch 1 begincidchar <42> 8 endcidchar", 0,
                   "AB", {{{7}, 1}, {{8}, 1}}},
        DecodeCase{"a CMapName with spaces does not end the parse",
                   "/CMapName /-usr-share-fonts-Some Family-Regular.otf,000-UTF16 def "
                   "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                   "1 beginbfchar <0016> <0044> endbfchar "
                   "averyveryveryverylongwordthatisnokeywordatall "
                   "1 beginbfrange <0020> <0021> <0061> endbfrange",
                   2, std::string("\0\x16\0\x21", 4), {{{0x44}, 2}, {{0x62}, 2}}},
        DecodeCase{"true at the top level is passed over",
                   "1 begincidchar <41> 7 endcidchar true 1 begincidchar <42> 8 endcidchar", 0,
                   "AB", {{{7}, 1}, {{8}, 1}}},
        DecodeCase{"a brace ends the parse",
                   "1 begincidchar <41> 7 endcidchar { 1 begincidchar <42> 8 endcidchar", 0, "AB",
                   {{{7}, 1}, {{0}, 1}}},
        DecodeCase{"an array of a boolean and an integer is an operand",
                   "/XUID [true 1] def 1 begincidchar <41> 7 endcidchar", 0, "A", {{{7}, 1}}},
        DecodeCase{"resource boilerplate parses",
                   "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                   "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def end def "
                   "1 begincidchar <41> 7 endcidchar endcmap "
                   "CMapName currentdict /CMap defineresource pop end end",
                   0, "A", {{{7}, 1}}},
        DecodeCase{"65,536 codes in one range",
                   "1 begincidrange <0000> <ffff> 0 endcidrange", 0, "\xff\xfe", {{{0xfffe}, 2}}},
        DecodeCase{"usecmap first, later mappings win",
                   "/90ms-RKSJ-H usecmap 1 begincidchar <8141> 5 endcidchar", 0,
                   "\x81\x40\x81\x41", {{{633}, 2}, {{5}, 2}}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::to_string(info.index); });

// The two-byte code 8120 ends in the byte 0x20, so a check of the last byte alone would take it
// for a space. It also overrides the one-byte code space: mapping it turns the entry of byte 81
// into a child node.
TEST(CMapTest, SpaceIsOnlyTheSingleByteCode32) {
  auto map = ParseCMapText(
      "1 begincodespacerange <00> <ff> endcodespacerange "
      "2 begincidchar <20> 3 <8120> 4 endcidchar",
      0);
  const std::string bytes = "\x20\x81\x20";
  // Map takes the cursor by reference and moves it past the code it read, so the two calls below
  // depend on their order.
  const auto* cursor = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* end = cursor + bytes.size();
  bool space = false;
  EXPECT_EQ(map->Map(cursor, end, &space).value, 3u);
  EXPECT_TRUE(space);
  EXPECT_EQ(map->Map(cursor, end, &space).value, 4u);
  // The variable still holds true from the first call, so this also shows that Map writes false
  // and does not merely leave the flag alone.
  EXPECT_FALSE(space);
}

TEST(CMapTest, WritingMode) {
  EXPECT_TRUE(ParseCMapText("/WMode 1 def", 0)->IsVertical());
  // Only the value 1 means vertical; 2 parses without an exception but counts as horizontal.
  EXPECT_FALSE(ParseCMapText("/WMode 2 def", 0)->IsVertical());
  EXPECT_FALSE(ParseCMapText("/WMode 0 def", 0)->IsVertical());
  EXPECT_THROW(ParseCMapText("/WMode /x def", 0), mvk::corrupt_data);
}

// One row of the failure table: a CMap text whose parse must throw, and the kind of exception
// expected.
struct FailureCase {
  const char* cmap;
  std::int32_t unit_width;
  bool overflow;  // std::overflow_error rather than mvk::corrupt_data
};

class CMapFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CMapFailureTest, Throws) {
  const FailureCase& c = GetParam();
  // EXPECT_THROW needs the exception type written out in the source, so the choice has to be a
  // branch and not a value.
  if (c.overflow)
    EXPECT_THROW(ParseCMapText(c.cmap, c.unit_width), std::overflow_error) << c.cmap;
  else
    EXPECT_THROW(ParseCMapText(c.cmap, c.unit_width), mvk::corrupt_data) << c.cmap;
}

// The rows cover operands that are missing or of the wrong type, bounds in the wrong order, codes
// outside 1 to 4 bytes, and names that cannot be resolved. <00> fails as a UTF-16 destination
// because one byte is not a whole unit. The range <000000> <01ffff> holds 131,072 codes, twice the
// limit. The negative CID in a range is the one row that expects std::overflow_error.
INSTANTIATE_TEST_SUITE_P(
    Cases, CMapFailureTest,
    ::testing::Values(
        FailureCase{"/x begincidchar", 0, false},
        FailureCase{"begincodespacerange <00> endcodespacerange", 0, false},
        FailureCase{"begincodespacerange <80> <00> endcodespacerange", 0, false},
        FailureCase{"begincodespacerange 1 2 endcodespacerange", 0, false},
        FailureCase{"beginbfchar <0102030405> <0041> endbfchar", 2, false},
        FailureCase{"beginbfchar <> <0041> endbfchar", 2, false},
        FailureCase{"beginbfchar <41> 65 endbfchar", 2, false},
        FailureCase{"beginbfchar <41> <00> endbfchar", 2, false},
        FailureCase{"beginbfrange <41> <42> endbfrange", 2, false},
        FailureCase{"beginbfrange <42> <41> <0041> endbfrange", 2, false},
        FailureCase{"2 begincidchar <41> 1 endcidchar", 0, false},
        FailureCase{"1 begincidchar <41> /x endcidchar", 0, false},
        FailureCase{"1 beginnotdefrange <00> 1 endnotdefrange", 0, false},
        FailureCase{"1 begincidrange <00> <01> -1 endcidrange", 0, true},
        FailureCase{"dup", 0, false},
        FailureCase{"/x findresource", 0, false},
        FailureCase{"(x) usecmap", 0, false},
        FailureCase{"/NoSuchCMap usecmap", 0, false},
        // Ranges past 65,536 codes, and tries past their cap.
        FailureCase{"1 begincidrange <00000000> <ffffffff> 0 endcidrange", 0, false},
        FailureCase{"1 beginnotdefrange <000000> <01ffff> 0 endnotdefrange", 0, false},
        FailureCase{"1 beginbfrange <00000000> <ffffffff> <0041> endbfrange", 2, false}));

// A node for every distinct three-byte prefix written: 40,000 of them pass
// the trie's cap.
TEST(CMapTest, TriePastItsCapThrows) {
  // The entries of a node take 256 * 8 = 2,048 bytes, so the 64 MiB cap admits fewer than 32,768
  // nodes, and 40,000 exceed it. The wide code space does not use up the cap itself, since its
  // alike nodes are shared; the mappings force the copies.
  std::string text = "1 begincodespacerange <00000000> <ffffffff> endcodespacerange ";
  char code[32];
  // The entries are split into 400 blocks so that each announced count of 100 agrees with the
  // inner loop.
  for (int block = 0; block < 400; ++block) {
    text += "100 begincidchar ";
    for (int i = 0; i < 100; ++i) {
      const int n = block * 100 + i;
      // The two middle bytes spell n, so no two codes share a three-byte prefix: the last, n =
      // 39,999 = 0x9C3F, is written as <019c3f00>.
      std::snprintf(code, sizeof code, "<01%02x%02x00> 1 ", n >> 8, n & 0xFF);
      text += code;
    }
    text += "endcidchar ";
  }
  EXPECT_THROW(ParseCMapText(text, 0), mvk::corrupt_data);
}

// The bound of 64 KiB leaves room for fewer than 32 nodes of 2,048 bytes of entries. One node for
// each first byte would already take 512 KiB, so the test passes only while alike prefixes share
// nodes.
TEST(CMapTest, FullFourByteCodeSpaceIsCheap) {
  auto map = ParseCMapText(
      "1 begincodespacerange <00000000> <ffffffff> endcodespacerange "
      "1 begincidchar <01020304> 9 endcidchar",
      0);
  EXPECT_EQ(DecodeOne(*map, "\x01\x02\x03\x04"), (Decoded{{9}, 4}));
  // An unmapped code inside the code space gives 0 but still takes its full four bytes, so the
  // codes after it stay aligned.
  EXPECT_EQ(DecodeOne(*map, "\x05\x06\x07\x08"), (Decoded{{0}, 4}));
  EXPECT_LT(map->GetMemorySize(), 64u * 1024);
}

// Code-space ranges after the first through a prefix share their alike
// nodes until a mapping writes through one: the four-byte range of a UTF-8
// map, a duplicated full range, stay a few nodes, and each mapping changes
// its own code only.
TEST(CMapTest, LaterWideCodeSpaceRangesShareNodes) {
  auto utf8 = ParseCMapText(
      "4 begincodespacerange <00> <7f> <c280> <dfbf> <e08080> <efbfbf> <f0808080> <f4bfbfbf> "
      "endcodespacerange "
      "3 begincidchar <41> 1 <e38182> 2 <f09f9880> 3 endcidchar "
      "1 begincidrange <f1808080> <f18080bf> 100 endcidrange",
      0);
  EXPECT_LT(utf8->GetMemorySize(), 64u * 1024);
  EXPECT_EQ(DecodeOne(*utf8, "A"), (Decoded{{1}, 1}));
  EXPECT_EQ(DecodeOne(*utf8, "\xe3\x81\x82"), (Decoded{{2}, 3}));
  EXPECT_EQ(DecodeOne(*utf8, "\xe3\x81\x83"), (Decoded{{0}, 3}));
  EXPECT_EQ(DecodeOne(*utf8, "\xf0\x9f\x98\x80"), (Decoded{{3}, 4}));
  EXPECT_EQ(DecodeOne(*utf8, "\xf0\x9f\x98\x81"), (Decoded{{0}, 4}));
  // The last byte 85 is 5 past the start of the range at 80, giving 100 + 5 = 105.
  EXPECT_EQ(DecodeOne(*utf8, "\xf1\x80\x80\x85"), (Decoded{{105}, 4}));
  // Before the cidrange, the prefixes F1 and F2 led to alike nodes. Had the range been written
  // into a shared node without copying it first, this code, or the next one with 81 as its second
  // byte, would also give 105.
  EXPECT_EQ(DecodeOne(*utf8, "\xf2\x80\x80\x85"), (Decoded{{0}, 4}));
  EXPECT_EQ(DecodeOne(*utf8, "\xf1\x81\x80\x85"), (Decoded{{0}, 4}));

  auto twice = ParseCMapText(
      "2 begincodespacerange <00000000> <ffffffff> <00000000> <ffffffff> endcodespacerange "
      "1 begincidchar <01020304> 9 endcidchar",
      0);
  EXPECT_LT(twice->GetMemorySize(), 64u * 1024);
  EXPECT_EQ(DecodeOne(*twice, "\x01\x02\x03\x04"), (Decoded{{9}, 4}));
  // This code ends in the same node as the mapped one, while the next check differs in the first
  // byte and so tests that the path was copied from the root down.
  EXPECT_EQ(DecodeOne(*twice, "\x01\x02\x03\x05"), (Decoded{{0}, 4}));
  EXPECT_EQ(DecodeOne(*twice, "\x02\x02\x03\x04"), (Decoded{{0}, 4}));
}

// Codes 0010 and 0201 both map to 0x41, and 0201 is the one returned. It is the later of the two
// in the text as well as in code order.
TEST(CMapTest, ReverseLookupFindsTheLastCodeVisited) {
  auto map = ParseCMapText(
      "1 begincodespacerange <0000> <ffff> endcodespacerange "
      "3 beginbfchar <0010> <0041> <0201> <0041> <0005> <0042> endbfchar "
      "1 beginbfchar <0300> <00410042> endbfchar",
      2);
  auto code = map->ReverseLookup(0x41);
  // The returned bytes are copied by range because a code may hold zero bytes, as 0005 does.
  EXPECT_EQ(std::string(code.begin, code.end), std::string("\x02\x01", 2));
  code = map->ReverseLookup(0x42);
  // Code 0300 has 0x42 as the second unit of its list, yet the answer is 0005, whose single value
  // it is.
  EXPECT_EQ(std::string(code.begin, code.end), std::string("\x00\x05", 2));
  EXPECT_TRUE(map->ReverseLookup(0x43).empty());  // lists are not recorded, misses are empty
}

// The numbers are those the predefined lookups take as their collection argument, where 0 stands
// for any collection. Names must match exactly: a trailing space in the registry already gives 0.
TEST(CMapTest, CollectionNumbering) {
  EXPECT_EQ(text::GetCIDCollection("Adobe", "Japan1"), 1);
  EXPECT_EQ(text::GetCIDCollection("Adobe", "GB1"), 2);
  EXPECT_EQ(text::GetCIDCollection("Adobe", "CNS1"), 3);
  EXPECT_EQ(text::GetCIDCollection("Adobe", "Korea1"), 4);
  EXPECT_EQ(text::GetCIDCollection("Adobe", "Japan2"), 0);
  EXPECT_EQ(text::GetCIDCollection("Adobe ", "Japan1"), 0);
  EXPECT_EQ(text::GetCIDCollection("Other", "Japan1"), 0);
}

// ---------------------------------------------------------------------------
// The compact form.

class CompactWriter {
 public:
  // Appends the low n bits of value, highest first, and ignores the bits above them. Bytes are cut
  // off as they fill: Bits(1, 2) then Bits(3, 8) gives 01 00000011, so the byte 0x40 is stored and
  // the bits 11 wait for the next call. Returning the writer lets a record be written as one
  // chain.
  CompactWriter& Bits(std::uint32_t value, unsigned n) {
    for (int b = static_cast<int>(n) - 1; b >= 0; --b) {
      current_ = static_cast<std::uint8_t>((current_ << 1) | ((value >> b) & 1));
      if (++filled_ == 8) {
        bytes_ += static_cast<char>(current_);
        filled_ = 0;
        current_ = 0;
      }
    }
    return *this;
  }
  // Ends the stream with its end opcode and pads the last byte with zero bits. Bits resets filled_
  // on the eighth bit, which ends the loop; a stream already on a byte border gets no padding.
  // Call it last, since anything written afterwards would follow the end opcode.
  std::string Finish() {
    Bits(kCMapEndOpcode, 2);
    while (filled_) Bits(0, 1);
    return bytes_;
  }

 private:
  std::string bytes_;
  // The bits of the unfinished byte, gathered at its low end and shifted up as more arrive.
  std::uint8_t current_ = 0;
  // How many bits current_ holds; between calls it is 0 to 7.
  unsigned filled_ = 0;
};

// Expands a compact CMap to its full text. The scope is opened before the stream and so outlives
// it, and compact stays alive until the text is drained.
std::string Expand(const std::string& compact) {
  mvk::transient_heap_scope scope;
  CMapDecompressedDataBlockStream stream(reinterpret_cast<const std::uint8_t*>(compact.data()),
                                         compact.size());
  return folivo::testing::DrainStream(stream);
}

TEST(CompactCMapTest, LiteralsAndKeywords) {
  struct Case {
    std::string compact;
    std::string text;
  };
  // Opcode 1 is followed by an 8-bit length and that many literal bytes, and a length of 0 adds
  // nothing. Opcode 2 is followed by a 6-bit keyword number, and the spaces and line ends around
  // the word belong to the expansion.
  const Case cases[] = {
      {CompactWriter().Bits(1, 2).Bits(3, 8).Bits('a', 8).Bits('b', 8).Bits('c', 8).Finish(),
       "abc"},
      {CompactWriter().Bits(1, 2).Bits(0, 8).Finish(), ""},
      {CompactWriter().Bits(2, 2).Bits(13, 6).Finish(), " def"},
      {CompactWriter().Bits(2, 2).Bits(4, 6).Finish(), " endbfchar\n\n"},
      {CompactWriter().Bits(2, 2).Bits(0, 6).Finish(), " beginbfchar\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.compact), c.text);
}

TEST(CompactCMapTest, MappingLines) {
  // Two decimal lines: code bytes 2, destination bytes 2, zero-width deltas.
  CompactWriter plain;
  // Opcode 3 starts a run of mapping lines: two flag bits, both 0 here, then the line count in 8
  // bits.
  plain.Bits(3, 2).Bits(0, 1).Bits(0, 1).Bits(2, 8);
  // The leading 1 announces field descriptions: a 2-bit field number, a 3-bit selector and, for
  // selector 1, a 2-bit size, where 1 means two bytes. Field number 0 closes the list. No delta
  // widths are given, so the lines carry no delta bits.
  plain.Bits(1, 1).Bits(1, 2).Bits(1, 3).Bits(1, 2).Bits(2, 2).Bits(1, 3).Bits(1, 2).Bits(0, 2);
  plain.Bits(0, 1);  // sign
  // The second line opens with 0, which keeps the earlier field descriptions, and then has only
  // its sign bit. With no delta, the code still moves on by one, to 0001, while the destination
  // stays 0.
  plain.Bits(0, 1).Bits(0, 1);
  EXPECT_EQ(Expand(plain.Finish()), "<0000>0\n<0001>0\n");

  // Both flags: code 0x8140, destination 0x0041, range 9 (width 8).
  CompactWriter ranges;
  ranges.Bits(3, 2).Bits(1, 1).Bits(1, 1).Bits(2, 8);
  ranges.Bits(1, 1);
  ranges.Bits(1, 2).Bits(1, 3).Bits(1, 2);  // code bytes 2
  ranges.Bits(1, 2).Bits(7, 3);             // code delta width 16
  ranges.Bits(2, 2).Bits(1, 3).Bits(1, 2);  // destination bytes 2
  ranges.Bits(2, 2).Bits(6, 3);             // destination delta width 8
  ranges.Bits(3, 2).Bits(6, 3);             // range width 8
  ranges.Bits(0, 2);
  // The first line adds its deltas to zero: code 0x8140, destination 0x41, sign 0, range 9. The
  // range ends at 0x8140 + 9 = 0x8149.
  ranges.Bits(0x8140, 16).Bits(0x41, 8).Bits(0, 1).Bits(9, 8);
  // With deltas of 0, the code goes on one past the previous end, at 0x814A, and the destination
  // moves on by the previous range: 0x41 + 9 = 0x4A.
  ranges.Bits(0, 1).Bits(0, 16).Bits(0, 8).Bits(0, 1).Bits(0, 8);
  EXPECT_EQ(Expand(ranges.Finish()), "<8140><8149>\n<0041>\n<814a><814a>\n<004a>\n");
}

TEST(CompactCMapTest, FailuresAndLookups) {
  // Empty input fails because even an empty CMap needs its end opcode.
  EXPECT_THROW(Expand(""), mvk::corrupt_data);
  // The opcode and length take 10 bits, so the two bytes kept break off 6 bits into the first
  // literal, although the length promises three.
  EXPECT_THROW(Expand(CompactWriter().Bits(1, 2).Bits(3, 8).Bits('a', 8).Finish().substr(0, 2)),
               mvk::corrupt_data);
  CMapDecompressedDataBlockStream stream(nullptr, 0);
  // The stream goes forward only: reading the text again takes a new stream over the same data.
  EXPECT_THROW(stream.rewind(), mvk::unimplemented);

  EXPECT_EQ(PredefinedCMaps().size(), 77u);
  const PredefinedCMapData korean = FindPredefinedCMapData(0, "UniKS-UCS2-H");
  ASSERT_TRUE(korean);
  // The data pointers are compared, not the contents: the search over all collections and the
  // search in one must lead to the same table.
  EXPECT_EQ(korean.data, FindKorea1CMapData("UniKS-UCS2-H").data);
  // A name is found only under its own collection, with its exact case; a collection number
  // outside the known ones gives an empty result, not an exception.
  EXPECT_FALSE(FindPredefinedCMapData(1, "UniKS-UCS2-H"));
  EXPECT_FALSE(FindPredefinedCMapData(0, "90ms-RKSJ-h"));
  EXPECT_FALSE(FindPredefinedCMapData(5, "90ms-RKSJ-H"));
  EXPECT_TRUE(FindJapan1CMapData("Adobe-Japan1-UCS2"));
  EXPECT_TRUE(FindGB1CMapData("Adobe-GB1-UCS2"));
  EXPECT_TRUE(FindCNS1CMapData("Adobe-CNS1-UCS2"));
}

// ---------------------------------------------------------------------------
// The predefined CMaps against poppler-data's text.

constexpr const char* kPopplerCMapDir = "/usr/share/poppler/cMap";

// The index is used as it is, so collection must be 0 to 4. Folder names follow the numbering of
// GetCIDCollection.
std::string CollectionFolder(std::int32_t collection) {
  static const char* const kFolders[] = {"", "Adobe-Japan1", "Adobe-GB1", "Adobe-CNS1",
                                         "Adobe-Korea1"};
  return kFolders[collection];
}

// Both ends of the name are tested because UCS2 alone does not decide it: Adobe-Japan1-UCS2 maps
// to UTF-16 and gets 2, while UniKS-UCS2-H has UCS2 in the middle, maps to CIDs and gets 0.
std::int32_t UnitWidthOf(std::string_view name) {
  return name.ends_with("-UCS2") && name.starts_with("Adobe-") ? 2 : 0;
}

TEST(PredefinedCMapTest, EveryCompactFormEqualsItsText) {
  // The reference texts come from the system, so without them the test is skipped, not failed.
  if (!std::filesystem::exists(kPopplerCMapDir)) GTEST_SKIP() << "poppler-data not installed";
  for (const PredefinedCMap& cmap : PredefinedCMaps()) {
    // Adds the CMap's name to each failure message in the loop.
    SCOPED_TRACE(std::string(cmap.name));
    const std::string text = folivo::testing::ReadFile(std::filesystem::path(kPopplerCMapDir) /
                                                       CollectionFolder(cmap.collection) /
                                                       std::string(cmap.name));
    // Both parses must use the same unit width, or the maps would differ for reasons unrelated to
    // the compact form.
    const std::int32_t unit = UnitWidthOf(cmap.name);
    auto from_text = ParseCMapText(text, unit);
    // Opened anew for each CMap, and before the stream and the map, so that both are destroyed
    // before the scope closes.
    mvk::transient_heap_scope scope;
    CMapDecompressedDataBlockStream compact(cmap.data.data, cmap.data.length);
    CMapCharCodeMap from_compact(GetMorvaneContext(), compact, unit);
    EXPECT_TRUE(fonts::testing::SameMaps(*from_text, from_compact));
  }
}

TEST(PredefinedCMapTest, SpotValuesAndTheSharedCache) {
  mvk::transient_heap_scope scope;
  auto rksj = GetPredefinedCMap(GetMorvaneContext(), "90ms-RKSJ-H", 1, 0);
  ASSERT_TRUE(rksj);
  EXPECT_EQ(DecodeOne(*rksj, "\x81\x40"), (Decoded{{633}, 2}));
  // Equal shared pointers mean the same object, so asking for any collection reaches the map
  // already cached under that name.
  EXPECT_EQ(GetPredefinedCMap(GetMorvaneContext(), "90ms-RKSJ-H", 0, 0), rksj);
  // The name is cached by now, yet the wrong collection still gives null: a cached map does not
  // bypass the collection check.
  EXPECT_EQ(GetPredefinedCMap(GetMorvaneContext(), "90ms-RKSJ-H", 2, 0), nullptr);

  auto ucs2 = GetPredefinedCMap(GetMorvaneContext(), "Adobe-Japan1-UCS2", 1, 2);
  ASSERT_TRUE(ucs2);
  // CID 0x0279 is 633, the CID that 90ms-RKSJ-H gives for code 8140 above, so the two maps chained
  // take that code to U+3000.
  EXPECT_EQ(DecodeOne(*ucs2, std::string("\x02\x79", 2)), (Decoded{{0x3000}, 2}));
  EXPECT_EQ(DecodeOne(*ucs2, std::string("\x00\x22", 2)), (Decoded{{0x41}, 2}));
  // Several CIDs show U+3000: the reverse map gives one that decodes back.
  auto code = ucs2->ReverseLookup(0x3000);
  // Stops the test here if the length is wrong, because the next check decodes exactly these
  // bytes.
  ASSERT_EQ(code.end - code.begin, 2);
  EXPECT_EQ(DecodeOne(*ucs2, std::string(code.begin, code.end)).values,
            std::vector<std::uint32_t>{0x3000});

  auto vertical = GetPredefinedCMap(GetMorvaneContext(), "90ms-RKSJ-V", 1, 0);
  ASSERT_TRUE(vertical);
  EXPECT_TRUE(vertical->IsVertical());
  EXPECT_EQ(DecodeOne(*vertical, "\x81\x40"), (Decoded{{633}, 2}));  // from its usecmap
}

}  // namespace
}  // namespace morvane::pdf::cmap
