/*
 * Feeds hand-written fax codes to the decoder and compares the drained rows, as hexadecimal text,
 * with the expected ones. Codes are composed as strings of bits, packed into bytes and served in
 * small pieces, so that codes also break across refills. Besides the table of codings there are
 * tests for the limits of Columns, for rewinding in the middle of the data and for long input of a
 * single bit value.
 */
#include "engine/foundation/data_io/ccitt_data_block_stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/foundation/base/exceptions.h"
#include "tests/support/chunked_data.h"

namespace morvane::data_io {
namespace {

using folivo::testing::DrainStream;
using folivo::testing::MakeChunkStream;
using folivo::testing::SplitInto;

// Bits written as text ("001 1011 ..."; spaces ignored, "|" pads with zeros
// to the next byte boundary), packed most significant bit first.
std::string Bits(const std::string& text) {
  std::string out;
  int count = 0;
  unsigned accumulator = 0;
  // Shifts a bit in from the right and gives out a byte after the eighth. "1 1" is filled up with
  // six zeros at the end of the text and becomes C0.
  auto push = [&](int bit) {
    accumulator = accumulator << 1 | static_cast<unsigned>(bit);
    if (++count == 8) {
      out += static_cast<char>(accumulator);
      accumulator = 0;
      count = 0;
    }
  };
  for (char c : text) {
    if (c == '0' || c == '1') push(c - '0');
    // On a byte boundary count is 0, so the mark adds nothing there.
    if (c == '|')
      while (count != 0) push(0);
  }
  while (count != 0) push(0);
  return out;
}

// The loop variable is unsigned because a plain char of 0x80 or more could be negative and index
// before the digits.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The strings below are joined from this one. Objects of one source file are initialised in the
// order of their definitions, so it has to stay above them. Two codes in a row end Group 4 data,
// six end the other kinds.
const std::string kEol = "000000000001 ";
const std::string kEofb = kEol + kEol;
const std::string kRtc = kEol + kEol + kEol + kEol + kEol + kEol;
// In mixed rows each end-of-line code carries its tag bit.
const std::string kRtcTagged =
    kEol + "1 " + kEol + "1 " + kEol + "1 " + kEol + "1 " + kEol + "1 " + kEol + "1 ";

// A 16 x 2 image, white 4, black 8, white 4 on both rows, in Group 4.
const std::string kG4Rows = "001 1011 000101 1  111 ";

// One input with its parameters. An expected value that is not set means an exception; an empty
// string means a quiet end without any row.
struct CcittCase {
  const char* what;
  std::string bits;
  CCITTParameters parameters;
  std::optional<std::string> expected;  // hexadecimal; empty: mvk::corrupt_data
};

// With rows left at 0 the number of rows is unknown, and the data ends by its codes or with the
// input.
CCITTParameters P(int k, int columns, int rows = 0) {
  CCITTParameters p;
  p.k = k;
  p.columns = columns;
  p.rows = rows;
  return p;
}

// Takes a plain function pointer, so the lambdas given to it must not capture anything.
CCITTParameters With(CCITTParameters p, void (*change)(CCITTParameters&)) {
  change(p);
  return p;
}

TEST(CCITTDataBlockStream, RowsAtTheEdgesOfTheCoding) {
  // One-dimensional rows of 8 pixels: white 8; white 2 black 6; white 10
  // (past the row: damaged); white 8; white 3 black 5.
  const std::string w8 = "10011 ", w2b6 = "0111 0010 ", w10 = "00111 ", w3b5 = "1000 0011 ";
  const std::string five_rows =
      kEol + w8 + kEol + w2b6 + kEol + w10 + kEol + w8 + kEol + w3b5 + kRtc;
  // Gives the same bytes as five_rows by another path. Its third row repeats C0 from the row
  // above, and its fourth, damaged as well, is painted white as FF, where five_rows has a real
  // white row.
  const std::string two_damaged =
      kEol + w8 + kEol + w2b6 + kEol + w10 + kEol + w10 + kEol + w3b5 + kRtc;
  // Replacing a damaged row takes all three: EndOfLine to find the next row, a limit above 0, and
  // Rows above 0, which the cases pass to P().
  auto tolerant = [](CCITTParameters& p) {
    p.end_of_line = true;
    p.damaged_rows_before_error = 2;
  };
  // White pixels are 1 bits unless BlackIs1 is set, so white 2 and black 6 give C0. In the
  // uncompressed case 01 is a white and a black pixel, 1 another black one and 000001 five white
  // ones: 10011111, or 9F.
  const CcittCase cases[] = {
      {"Group 4 ending in its end-of-facsimile block", kG4Rows + kEofb, P(-1, 16), "F00FF00F"},
      {"BlackIs1 inverts the pixels", kG4Rows + kEofb,
       With(P(-1, 16), [](CCITTParameters& p) { p.black_is_1 = true; }), "0FF00FF0"},
      {"the bits after the last pixel stay 0", "1 1 " + kEofb, P(-1, 10), "FFC0FFC0"},
      {"... also with BlackIs1", "1 1 " + kEofb,
       With(P(-1, 10), [](CCITTParameters& p) { p.black_is_1 = true; }), "00000000"},
      {"Group 4 without its end block", kG4Rows, P(-1, 16), "F00FF00F"},
      {"Group 4 rows aligned to bytes", "001 1011 000101 1 | 111 | " + kEofb,
       With(P(-1, 16), [](CCITTParameters& p) { p.encoded_byte_align = true; }), "F00FF00F"},
      {"a damaged row is replaced by the one above", five_rows, With(P(0, 8, 5), tolerant),
       "FFC0C0FFE0"},
      {"a second damaged row in a row is white", two_damaged, With(P(0, 8, 5), tolerant),
       "FFC0C0FFE0"},
      {"without EndOfLine the damage ends the data", five_rows,
       With(P(0, 8, 5), [](CCITTParameters& p) { p.damaged_rows_before_error = 2; }), "FFC0"},
      {"with Rows 0 too", five_rows,
       With(P(0, 8),
            [](CCITTParameters& p) {
              p.end_of_line = true;
              p.damaged_rows_before_error = 2;
            }),
       "FFC0"},
      {"Rows without EndOfBlock stops there", kEol + w8 + kEol + w2b6 + kEol + w8 + kEol + w3b5,
       With(P(0, 8, 3), [](CCITTParameters& p) { p.end_of_block = false; }), "FFC0FF"},
      {"with EndOfBlock too: a row past Rows is a stray",
       kEol + w8 + kEol + w2b6 + kEol + w8 + kEol + w3b5 + kRtc, P(0, 8, 3), "FFC0FF"},
      // Once Rows rows are out, whatever follows ends the data.
      {"Group 4 Rows, then a stray byte of ones", kG4Rows + "| 11111111", P(-1, 16, 2),
       "F00FF00F"},
      {"Group 4 Rows, then an end of line", kG4Rows + "| 00001101 00001010", P(-1, 16, 2),
       "F00FF00F"},
      {"Group 4 Rows, then invalid codes", kG4Rows + "0000000 1 ", P(-1, 16, 2), "F00FF00F"},
      {"one-dimensional Rows, then invalid codes", kEol + w8 + kEol + w2b6 + "0000000001 00 ",
       P(0, 8, 2), "FFC0"},
      {"mixed rows: a tag bit before each", kEol + "1 " + w2b6 + kEol + "0 1 1 " + kRtcTagged,
       P(2, 8), "C0C0"},
      {"uncompressed mode", "000000001111 01 1 000001 0000001 0 ", P(0, 8), "9F"},
      {"an invalid one-dimensional code", "0000000001 00 ", P(0, 8), std::nullopt},
      {"an invalid two-dimensional code", "0000000 1 ", P(-1, 8), std::nullopt},
      {"empty data", "", P(-1, 8), ""},
  };
  for (const auto& c : cases) {
    const std::string input = Bits(c.bits);
    // Pieces of one byte put a refill inside nearly every code; pieces of 100 hold each of these
    // inputs whole. Both must give the same rows.
    for (std::size_t piece : {1, 100}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", pieces of " << piece);
      auto stream =
          MakeCCITTDataBlockStream(MakeChunkStream(SplitInto(input, {piece})), c.parameters);
      if (c.expected) {
        std::string out;
        EXPECT_NO_THROW(out = DrainStream(*stream));
        EXPECT_EQ(Hex(out), *c.expected);
      } else {
        EXPECT_THROW(DrainStream(*stream), mvk::corrupt_data);
      }
    }
  }
}

TEST(CCITTDataBlockStream, ColumnsOutsideTheRowLimitsAreCorrupt) {
  // The largest int would overflow when rounded up to bytes, so it also shows that the limit is
  // tested first.
  for (int columns : {0, -1, -1728, CCITTDataBlockStream::kMaxColumns + 1, 0x7FFFFFFF}) {
    SCOPED_TRACE(columns);
    EXPECT_THROW(MakeCCITTDataBlockStream(MakeChunkStream({}), P(-1, columns)), mvk::corrupt_data);
  }
  // The limit itself is still a valid width.
  EXPECT_NO_THROW(
      MakeCCITTDataBlockStream(MakeChunkStream({}), P(-1, CCITTDataBlockStream::kMaxColumns)));
}

TEST(CCITTDataBlockStream, RewindAfterAPartialReadGivesTheSameRows) {
  std::string bits;
  // Two rows take 14 and 3 bits, so the pairs of 17 bits start at every offset within a byte. The
  // odd rows copy the row above and come out wrong if the reference row is lost.
  for (int row = 0; row < 3000; ++row) bits += row % 2 ? "111 " : "001 1011 000101 1 ";  // 16 px
  const std::string input = Bits(bits);
  auto stream = MakeCCITTDataBlockStream(MakeChunkStream(SplitInto(input, {33})), P(-1, 16));
  const mvk::data_block first = stream->next_block();
  ASSERT_FALSE(first.empty());
  // Some rows have been decoded by now, so bits read ahead and the reference row must both be
  // reset for the full output of 3000 rows of 2 bytes.
  stream->rewind();
  const std::string out = DrainStream(*stream);
  ASSERT_EQ(out.size(), 6000u);
  EXPECT_EQ(Hex(out.substr(0, 4)), "F00FF00F");
  EXPECT_EQ(Hex(out.substr(5996)), "F00FF00F");
}

// The zeros are taken as one long fill, 32 bits at a time, until the input ends, and no row comes
// out. In the second input each 1 bit is a vertical code that repeats the white row above, hence
// one row per bit.
TEST(CCITTDataBlockStream, EndlessZerosOrOnesEndTheData) {
  // Fill bits without end, and a row of nothing but vertical codes: the
  // decoder must stop, not loop.
  EXPECT_EQ(DrainStream(
                *MakeCCITTDataBlockStream(MakeChunkStream({std::string(5000, '\0')}), P(0, 1728))),
            "");
  const std::string ones = DrainStream(
      *MakeCCITTDataBlockStream(MakeChunkStream({std::string(5000, '\xFF')}), P(-1, 1728)));
  // A row of 1728 pixels has 216 bytes, so the data must end on a whole row.
  EXPECT_EQ(ones.size() % 216, 0u);
}

}  // namespace
}  // namespace morvane::data_io
