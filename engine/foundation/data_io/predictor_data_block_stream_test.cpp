/*
 * Runs the predictor stream on hand-worked rows, bad parameters, and rows filtered by PngEncode.
 * Decode builds the stream over input cut into pieces and drains it, so the same data can be
 * decoded with block ends at different places in a row. PngEncode computes its predictions by
 * itself, which lets the round trips compare the decoder with the raw bytes and not with its own
 * logic.
 */
#include "engine/foundation/data_io/predictor_data_block_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "tests/support/chunked_data.h"
#include "tests/support/testing.h"

namespace morvane::data_io {
namespace {

using folivo::testing::Bytes;
using folivo::testing::DrainStream;
using folivo::testing::MakeChunkStream;
using folivo::testing::SplitInto;

std::string Decode(const std::string& input, int predictor, int columns, int bits, int colors,
                   std::size_t piece = 4096) {
  auto stream = MakePredictorDataBlockStream(MakeChunkStream(SplitInto(input, {piece})), predictor,
                                             columns, bits, colors);
  return DrainStream(*stream);
}

struct PredictorCase {
  const char* what;
  std::string input;
  int predictor, columns, bits, colors;
  std::string expected;
};

TEST(PredictorDataBlockStream, UndoesEveryKindOfPrediction) {
  // For PNG the type byte of each row selects the filter and the predictor number does not: the
  // seven-colour case passes 14 but its rows are of type 1. In the Average case the second row
  // gives 1 + 4/2 = 3, then 1 + (3 + 8)/2 = 6. In the Paeth case its last byte has a=6, b=7, c=5,
  // so b is nearest and 1 + 7 = 8.
  const PredictorCase cases[] = {
      {"PNG Up adds the row above", Bytes({2, 1, 2, 3, 2, 1, 1, 1}), 12, 3, 8, 1,
       Bytes({1, 2, 3, 2, 3, 4})},
      {"PNG Sub with three colours", Bytes({1, 10, 20, 30, 1, 2, 3}), 11, 2, 8, 3,
       Bytes({10, 20, 30, 11, 22, 33})},
      {"Paeth at the start of a row takes b", Bytes({0, 5, 7, 4, 1, 1}), 15, 2, 8, 1,
       Bytes({5, 7, 6, 8})},
      {"TIFF 8 bits restarts each row", Bytes({1, 1, 1, 1, 1, 1, 1, 1}), 2, 4, 8, 1,
       Bytes({1, 2, 3, 4, 1, 2, 3, 4})},
      {"TIFF 16 bits wraps", Bytes({0, 1, 0xFF, 0xFF}), 2, 2, 16, 1, Bytes({0, 1, 0, 0})},
      {"TIFF two colours", Bytes({1, 10, 1, 10, 1, 10}), 2, 3, 8, 2, Bytes({1, 10, 2, 20, 3, 30})},
      {"a truncated last row", Bytes({2, 1, 2, 3, 2, 1}), 12, 3, 8, 1, Bytes({1, 2, 3, 2})},
      {"Average", Bytes({0, 4, 8, 3, 1, 1}), 13, 2, 8, 1, Bytes({4, 8, 3, 6})},
      {"PNG seven colours", Bytes({1, 1, 2, 3, 4, 5, 6, 7, 1, 1, 1, 1, 1, 1, 1}), 14, 2, 8, 7,
       Bytes({1, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7, 8})},
  };
  for (const auto& c : cases) {
    // Pieces of one byte separate the type byte from its row and the two halves of a 16-bit
    // sample; pieces of 100 hold each of these inputs whole.
    for (std::size_t piece : {1, 3, 100}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", pieces of " << piece);
      EXPECT_EQ(Decode(c.input, c.predictor, c.columns, c.bits, c.colors, piece), c.expected);
    }
  }
}

struct BadParameters {
  int predictor, columns, bits, colors;
};

TEST(PredictorDataBlockStream, BadParametersAreCorruptWhenMade) {
  // Among the oversized rows, two factors of 0x7FFFFFFF times 16 bits overflow 64 bits, while 1 <<
  // 25 one-byte columns fit the arithmetic but exceed the 2^24 row limit.
  const BadParameters cases[] = {
      {5, 1, 8, 1},
      {1, 1, 8, 1},
      {16, 1, 8, 1},
      {12, 0, 8, 1},
      {12, -3, 8, 1},
      {2, 4, 8, 7},
      {12, 4, 8, 0},
      {12, 4, 3, 1},
      {12, 4, 32, 1},  // absurd rows: far beyond any image, or overflowing
      {12, 0x7FFFFFFF, 16, 0x7FFFFFFF},
      {12, 1 << 25, 8, 1},
      {2, 1 << 24, 16, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.predictor << " " << c.columns << " " << c.bits << " " << c.colors);
    // Nothing is read from the stream here, so the exception has to come from construction.
    EXPECT_THROW(
        MakePredictorDataBlockStream(MakeChunkStream({}), c.predictor, c.columns, c.bits, c.colors),
        mvk::corrupt_data);
  }
}

TEST(PredictorDataBlockStream, RowsAreAllocatedWithTheFirstDataOnly) {
  // The baseline is taken before the stream is made, so the difference covers the stream itself.
  // Its rows of 2^22 columns times 4 bytes are exactly kMaxRowBytes long, the largest size
  // accepted.
  const std::uint64_t before = mvk::memory_in_use();
  auto stream = MakePredictorDataBlockStream(MakeChunkStream({}), 12, 1 << 22, 8, 4);
  EXPECT_TRUE(DrainStream(*stream).empty());
  EXPECT_LT(mvk::memory_in_use() - before, 64u * 1024);  // no 32 MB of rows for no data
}

TEST(PredictorDataBlockStream, TypeAboveFourIsNoneAndTiffBelowEightBitsUnimplemented) {
  // A row of an unknown type is copied (peers read it so), and the next row
  // predicts from it.
  EXPECT_EQ(Decode(Bytes({0, 1, 2, 5, 7, 8, 2, 1, 1}), 12, 2, 8, 1), Bytes({1, 2, 7, 8, 8, 9}));
  EXPECT_EQ(Decode(Bytes({255, 3, 4}), 12, 2, 8, 1), Bytes({3, 4}));
  // One-bit TIFF parameters pass the constructor; the exception comes while draining, at the first
  // input byte.
  EXPECT_THROW(Decode(Bytes({1, 2}), 2, 8, 1, 1), mvk::unimplemented);
  EXPECT_EQ(Decode("", 2, 8, 4, 1), "");
}

// PNG filtering of raw rows, per type, for the round trips below.
std::string PngEncode(const std::string& raw, int row_bytes, int bpp,
                      const std::vector<int>& types) {
  std::string out;
  // The row above the first counts as zeros, as it does in the decoder.
  std::string previous(row_bytes, '\0');
  for (std::size_t row = 0; row * row_bytes < raw.size(); ++row) {
    const std::string current = raw.substr(row * row_bytes, row_bytes);
    // The list of types is repeated when there are more rows than entries.
    const int type = types[row % types.size()];
    out += static_cast<char>(type);
    for (int p = 0; p < row_bytes; ++p) {
      // char may be signed, so the bytes go through uint8_t; otherwise 0xF0 would enter the
      // prediction as -16.
      const int a = p >= bpp ? static_cast<std::uint8_t>(current[p - bpp]) : 0;
      const int b = static_cast<std::uint8_t>(previous[p]);
      const int c = p >= bpp ? static_cast<std::uint8_t>(previous[p - bpp]) : 0;
      // Stays 0 for type 0, which stores the row unchanged.
      int predicted = 0;
      if (type == 1) predicted = a;
      if (type == 2) predicted = b;
      if (type == 3) predicted = (a + b) / 2;
      if (type == 4) {
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // Only the low eight bits of the difference are kept, and the decoder's wrapping addition
      // restores the byte: 3 - 250 is stored as 9, and 250 + 9 wraps to 3.
      out += static_cast<char>(static_cast<std::uint8_t>(current[p]) - predicted);
    }
    // Keeps the raw row, not the filtered one, because the decoder predicts from bytes it has
    // already restored.
    previous = current;
  }
  return out;
}

TEST(PredictorDataBlockStream, PngRoundTripsForEveryTypeAndDepth) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(11);
  for (int bits : {1, 2, 4, 8, 16}) {
    for (int colors : {1, 3, 4}) {
      // An odd column count makes some rows end inside a byte: 13 one-bit columns take 13 bits,
      // hence 2 bytes.
      const int columns = 13;
      const int row_bytes = (colors * bits * columns + 7) / 8;
      const int bpp = std::max(1, (colors * bits + 7) / 8);
      std::string raw;
      // Nine rows, one for each entry of the type list below. About one byte in four is random and
      // the others follow a ramp.
      for (int k = 0; k < row_bytes * 9; ++k)
        raw += static_cast<char>(random() % 4 == 0 ? random() : k * 3);
      for (int predictor = 10; predictor <= 15; ++predictor) {
        SCOPED_TRACE(::testing::Message()
                     << bits << " bits, " << colors << " colours, predictor " << predictor);
        const std::string encoded = PngEncode(raw, row_bytes, bpp, {0, 1, 2, 3, 4, 4, 3, 2, 1});
        // Input pieces that end inside the first pixel, after it, and rows whole.
        for (std::size_t piece : {1, 5, 7, 4096})
          EXPECT_EQ(Decode(encoded, predictor, columns, bits, colors, piece), raw) << piece;
      }
    }
  }
}

TEST(PredictorDataBlockStream, RewindHalfwayThroughARowDecodesTheSameBytes) {
  std::string encoded;
  // Each row adds 1 to the row above, so row n, counted from 1, holds n modulo 256 in its three
  // bytes.
  for (int row = 0; row < 3000; ++row) encoded += Bytes({2, 1, 1, 1});
  auto stream = MakePredictorDataBlockStream(MakeChunkStream(SplitInto(encoded, {5})), 12, 3, 8, 1);
  const mvk::data_block first = stream->next_block();
  ASSERT_FALSE(first.empty());
  // A precondition of the test: had the block ended on a row boundary, the rewind would not meet a
  // half-decoded row.
  EXPECT_NE(first.length % 3, 0u);  // stopped inside a row
  stream->rewind();
  const std::string out = DrainStream(*stream);
  ASSERT_EQ(out.size(), 9000u);
  // These values show that the previous row was cleared again; an old one would raise the first
  // row above 1.
  EXPECT_EQ(out.substr(0, 6), Bytes({1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(out.substr(8997), Bytes({0xB8, 0xB8, 0xB8}));  // 3000 mod 256
}

}  // namespace
}  // namespace morvane::data_io
