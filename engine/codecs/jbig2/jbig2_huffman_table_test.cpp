/*
 * Checks Huffman decoding with standard, custom and plain tables, and the MMR decoder, on short
 * bit strings written as text. Pack turns such a string into bytes, a reader is set on them, and
 * the decoded value, bitmap or status is compared with one worked out by hand. Tests of the
 * standard tables run in a fixture that holds a reference to them, while the reference count has a
 * test of its own that works relative to the count it finds.
 */
#include "engine/codecs/jbig2/jbig2_huffman_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/codecs/jbig2/jbig2_mmr_decoder.h"

namespace jbig2 {
namespace {

// Bits written as text ("0101 1"), packed most significant first.
std::vector<std::uint8_t> Pack(const std::string& text) {
  // Characters other than 0 and 1 are skipped, so spaces can set codes apart from offsets. The
  // last byte is filled up with zero bits: "0 11" becomes 0x60.
  std::vector<std::uint8_t> out;
  int n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<std::uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

// Holds one reference for the length of each test, so JBIG2StandardTable has built tables to
// return.
class StandardTables : public ::testing::Test {
 protected:
  void SetUp() override { JBIG2AcquireStandardTables(); }
  void TearDown() override { JBIG2ReleaseStandardTables(); }
  std::int32_t DecodeWith(int table, const std::string& bits, bool& oob) {
    data_ = Pack(bits);
    JBIG2BitReader reader(data_.data(), data_.size());
    return JBIG2HuffmanDecode(reader, *JBIG2StandardTable(table), oob);
  }
  std::vector<std::uint8_t> data_;
};

TEST_F(StandardTables, DecodeTheirValues) {
  struct Case {
    int table;
    const char* bits;
    std::int32_t value;
    bool oob;
  };
  // The bits are a code followed by its offset. In B.1, 10 selects the line from 16 with 8 offset
  // bits, so 16 + 3 = 19; in B.5, 1111111 is the lower range line, so -256 - 2 = -258.
  const Case cases[] = {
      {1, "0 0101", 5, false},
      {1, "10 00000011", 19, false},
      {2, "111111", 0, true},  // 6-bit codes: the upper range line, then OOB
      {2,
       "111110 "
       "00000000000000000000000000000001",
       76, false},
      {3,
       "11111111 "
       "00000000000000000000000000000011",
       -260, false},  // lower range
      {5,
       "1111111 "
       "00000000000000000000000000000010",
       -258, false},  // lower range
      {5, "1111110 00000000", -255, false},
      {6, "00 0000101", 5, false},
      {8, "01", 0, true},
      {11, "0", 1, false},
      {14, "0", 0, false},
      {15, "100", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "B." << c.table << " " << c.bits);
    bool oob = false;
    const std::int32_t value = DecodeWith(c.table, c.bits, oob);
    EXPECT_EQ(oob, c.oob);
    // For an out-of-band case only the flag matters, so the value is not compared.
    if (!c.oob) { EXPECT_EQ(value, c.value); }
  }
}

// Every standard table is a complete prefix code whose ranges follow one
// another without gap from HTLOW up: a wrong line in the data shows here.
TEST_F(StandardTables, AreCompleteAndContiguous) {
  for (int n = 1; n <= 15; ++n) {
    SCOPED_TRACE(::testing::Message() << "B." << n);
    const JBIG2HuffmanTable* table = JBIG2StandardTable(n);
    ASSERT_NE(table, nullptr);
    double kraft = 0;
    std::vector<const JBIG2HuffmanEntry*> ranges;
    for (const auto& e : table->entries) {
      // A code of length n takes up 1/2^n of the code space. B.1 gives 1/2 + 1/4 + 1/8 + 1/8 = 1;
      // a smaller sum would leave bit strings without a meaning, a larger one would make codes
      // clash. Powers of two add up exactly in a double.
      kraft += 1.0 / static_cast<double>(std::uint64_t{1} << e.prefix_length);
      // Out-of-band and open-ended lines are left out, as they have no finite range to chain.
      if (!e.oob && !e.lower && e.range_length < 32) ranges.push_back(&e);
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0);
    // Entries are ordered by code, not by value, so they are sorted before neighbours are
    // compared.
    std::sort(ranges.begin(), ranges.end(),
              [](auto* a, auto* b) { return a->range_low < b->range_low; });
    EXPECT_EQ(ranges.front()->range_low, table->low);
    // For B.1 the chain is 0 + 16 = 16 and 16 + 256 = 272.
    for (std::size_t i = 1; i < ranges.size(); ++i)
      EXPECT_EQ(ranges[i]->range_low,
                ranges[i - 1]->range_low + (std::int64_t{1} << ranges[i - 1]->range_length));
  }
}

// The longest code has one bit, so decoding gives up after the first 1.
TEST(PrefixCodes, NoMatchingCodeIsInvalid) {
  const std::uint8_t lengths[] = {1, 0};  // only "0"
  auto code = JBIG2BuildPrefixCode(lengths, 2);
  ASSERT_TRUE(code);
  const auto data = Pack("1111");
  JBIG2BitReader reader(data.data(), data.size());
  EXPECT_THROW(JBIG2HuffmanDecodeSymbol(reader, *code), std::invalid_argument);
}

TEST(StandardTableReferences, LastReleaseFrees) {
  // Measured first so that the test also holds when something else already has a reference.
  const int before = JBIG2StandardTablesReferences();
  JBIG2AcquireStandardTables();
  JBIG2AcquireStandardTables();
  JBIG2ReleaseStandardTables();
  // One of the two references is still held, so the tables must remain.
  EXPECT_NE(JBIG2StandardTable(1), nullptr);
  JBIG2ReleaseStandardTables();
  EXPECT_EQ(JBIG2StandardTablesReferences(), before);
  if (before == 0) { EXPECT_EQ(JBIG2StandardTable(1), nullptr); }
}

TEST(CustomTable, LinesFromATablesSegment) {
  // HTOOB 0, HTPS 2, HTRS 2; HTLOW 0, HTHIGH 4; one line (PREFLEN 1,
  // RANGELEN 2), then the lower and upper range lines with PREFLEN 2 each.
  std::vector<std::uint8_t> data = {0x12, 0, 0, 0, 0, 0, 0, 0, 4};
  // These bits are the single byte 0x6A: PREFLEN 01 and RANGELEN 10 of the line, then 10 for each
  // range line.
  for (auto b : Pack("01 10 10 10")) data.push_back(b);
  JBIG2HuffmanTablePtr table;
  ASSERT_EQ(JBIG2ReadCustomTable(data.data(), data.size(), table), 0);
  // The lengths 1, 2, 2 give the codes 0, 10 and 11. With an offset of 5, the lower range line
  // gives -1 - 5 = -6 and the upper one 4 + 5 = 9.
  auto decode = [&](const std::string& bits) {
    const auto packed = Pack(bits);
    JBIG2BitReader reader(packed.data(), packed.size());
    bool oob;
    return JBIG2HuffmanDecode(reader, *table, oob);
  };
  EXPECT_EQ(decode("0 11"), 3);
  EXPECT_EQ(decode("10 "
                   "00000000000000000000000000000101"),
            -6);
  EXPECT_EQ(decode("11 "
                   "00000000000000000000000000000101"),
            9);
}

// Symbol 1 has length 0 and so gets no code; the others are numbered by length first and by
// position second.
TEST(PrefixCodes, AssignedFromLengths) {
  const std::uint8_t lengths[] = {2, 0, 1, 3, 3};
  std::uint32_t codes[5] = {};
  std::uint8_t max_length = 0;
  ASSERT_EQ(JBIG2AssignPrefixCodes(lengths, 5, codes, &max_length), 0);
  EXPECT_EQ(max_length, 3);
  EXPECT_EQ(codes[2], 0u);  // "0"
  EXPECT_EQ(codes[0], 2u);  // "10"
  EXPECT_EQ(codes[3], 6u);  // "110"
  EXPECT_EQ(codes[4], 7u);  // "111"
}

// On a white reference row, V0 puts the next colour change at the row's end, so a single 1 bit
// codes a whole white row.
TEST(Mmr, AllWhiteRowsAndEarlyEnd) {
  // Three V0 rows, then EOFB: rows 3 to 9 keep their (white) content.
  auto data = Pack("1 1 1 000000000001 000000000001");
  JBIG2BitReader reader(data.data(), data.size());
  JBIG2BitmapPtr bitmap;
  ASSERT_EQ(JBIG2BitmapInit(bitmap, 10, 10, 0), 0);
  JBIG2MMRDecoder decoder(reader);
  EXPECT_EQ(decoder.decode(*bitmap, false), 0);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(bitmap->row(y)[0], 0);
}

TEST(Mmr, HorizontalRunsFromTheRowStart) {
  // H: white 2 ("0111"), black 3 ("10"); then V0 to the end of the row.
  auto data = Pack("001 0111 10 1 1");
  JBIG2BitReader reader(data.data(), data.size());
  JBIG2BitmapPtr bitmap;
  ASSERT_EQ(JBIG2BitmapInit(bitmap, 8, 1, 0), 0);
  JBIG2MMRDecoder decoder(reader);
  ASSERT_EQ(decoder.decode(*bitmap, false), 0);
  // Two white, three black and three white pixels make 00111000, with the leftmost pixel in the
  // top bit.
  EXPECT_EQ(bitmap->row(0)[0], 0x38);
}

// A make-up code does not end a run: the reader must go on and add the terminating code's length.
TEST(Mmr, LongWhiteRunUsesExtendedMakeUpCode) {
  EXPECT_EQ(
      [] {
        auto data = Pack("000000011111 1100");  // 2560 + 5
        JBIG2BitReader reader(data.data(), data.size());
        return JBIG2MMRReadRun(reader, 0);
      }(),
      2565);
}

// The data has both rows but no EOFB. Only the second argument of decode differs: true makes the
// missing marker an error, false accepts it. Each decode gets a fresh reader because reading moves
// it on.
TEST(Mmr, MissingEndOfBlockWhereRequired) {
  auto data = Pack("1 1");
  JBIG2BitmapPtr bitmap;
  ASSERT_EQ(JBIG2BitmapInit(bitmap, 8, 2, 0), 0);
  JBIG2BitReader strict(data.data(), data.size());
  EXPECT_EQ(JBIG2MMRDecoder(strict).decode(*bitmap, true), 13);
  JBIG2BitReader lenient(data.data(), data.size());
  EXPECT_EQ(JBIG2MMRDecoder(lenient).decode(*bitmap, false), 0);
}

}  // namespace
}  // namespace jbig2
