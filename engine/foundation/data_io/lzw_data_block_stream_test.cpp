/*
 * Tests the LZW decoder from two sides: short code lists packed by hand pin down single rules, and
 * a small encoder produces long streams that must decode to the original bytes. Decode cuts the
 * input into pieces of a chosen size before draining the stream, so codes that cross source blocks
 * are covered as well. Since the width steps depend on EarlyChange, encoder and decoder must be
 * given the same setting.
 */
#include "engine/foundation/data_io/lzw_data_block_stream.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/chunked_data.h"

namespace morvane::data_io {
namespace {

using folivo::testing::DrainStream;
using folivo::testing::MakeChunkStream;
using folivo::testing::SplitInto;

// Codes packed most significant bit first, each with its width.
std::string Pack(const std::vector<std::pair<int, int>>& codes) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    // Codes 256 and 65 give the bytes 80 and 10 (hex) and leave the two bits 01. Bits already
    // written stay in the buffer until they are shifted out; the cast to char drops them.
    buffer = buffer << width | static_cast<std::uint32_t>(code);
    bits += width;
    while (bits >= 8) {
      out += static_cast<char>(buffer >> (bits - 8));
      bits -= 8;
    }
  }
  // The last byte is filled up with zero bits at its low end.
  if (bits > 0) out += static_cast<char>(buffer << (8 - bits));
  return out;
}

// Fits only lists short enough for the decoder to stay at nine bits, fewer than 254 codes after a
// clear.
std::vector<std::pair<int, int>> NineBit(std::initializer_list<int> codes) {
  std::vector<std::pair<int, int>> out;
  for (int c : codes) out.emplace_back(c, 9);
  return out;
}

// A plain LZW encoder for the tests: the width grows once the last entry
// made, plus EarlyChange, needs the next bit; the table is cleared before
// it would pass 4094 entries.
std::string Encode(const std::string& data, int early_change) {
  std::vector<std::pair<int, int>> codes;
  std::map<std::string, int> table;
  int width = 9, next = 258;
  auto reset = [&] {
    table.clear();
    // With every single byte in the table, w is always a known string, and so table[w] never
    // inserts a new one.
    for (int b = 0; b < 256; ++b) table[std::string(1, static_cast<char>(b))] = b;
    width = 9;
    next = 258;
  };
  reset();
  codes.emplace_back(256, 9);
  std::string w;
  for (char c : data) {
    if (table.count(w + c)) {
      w += c;
      continue;
    }
    codes.emplace_back(table[w], width);
    // The entry is numbered as the decoder numbers it: the code just written makes it, and the
    // byte c completes it.
    const int made = next++;
    table[w + c] = made;
    while (width < 12 && made + early_change >= (1 << width)) ++width;
    if (made + early_change >= 4093) {
      // The clear code still goes out at the current width, because the decoder returns to nine
      // bits only after reading it.
      codes.emplace_back(256, width);
      reset();
    }
    // The byte that broke the match has not been written yet, so it starts the next string.
    w = std::string(1, c);
  }
  if (!w.empty()) codes.emplace_back(table[w], width);
  codes.emplace_back(257, width);
  return Pack(codes);
}

std::string Decode(const std::string& input, bool early_change, std::size_t piece = 4096) {
  auto stream = MakeLzwDataBlockStream(MakeChunkStream(SplitInto(input, {piece})), early_change);
  return DrainStream(*stream);
}

struct LzwCase {
  const char* what;
  std::string input;
  std::string expected;
};

TEST(LzwDataBlockStream, ShortCodeSequences) {
  // In the first case 65 opens entry 258, 66 completes it as AB, and 258 then repeats it. In the
  // second, 258 arrives while its own entry is open and supplies the missing A itself. The cut
  // input keeps 32 of 36 bits: three whole codes, and a fourth that is lost.
  const LzwCase cases[] = {
      {"A B A B", Pack(NineBit({256, 65, 66, 258, 257})), "ABAB"},
      {"a string followed by itself", Pack(NineBit({256, 65, 258, 257})), "AAA"},
      {"first code after a clear not yet defined", Pack(NineBit({256, 258, 65, 257})), ""},
      {"undefined code later", Pack(NineBit({256, 65, 66, 300, 67, 257})), "AB"},
      {"no clear code at the start", Pack(NineBit({72, 105, 257})), "Hi"},
      {"clear codes in the middle", Pack(NineBit({256, 65, 256, 66, 258, 257})), "ABBB"},
      {"input stops in a code", Pack(NineBit({256, 65, 66, 67})).substr(0, 4), "AB"},
      {"no end code", Pack(NineBit({256, 67, 68})), "CD"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    // These lists are too short to reach a width step, so both settings must give the same result.
    for (bool early : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.what << (early ? ", early change" : ""));
      EXPECT_EQ(Decode(c.input, early), c.expected);
    }
  }
}

TEST(LzwDataBlockStream, WidthGrowsAfterTheEntryEarlyChangeNames) {
  // After a clear, code k makes entry 257 + k: with EarlyChange 1 the code
  // that makes entry 511 (the 254th) is the last of 9 bits, with EarlyChange
  // 0 the one that makes entry 512 (the 255th).
  for (int early : {1, 0}) {
    SCOPED_TRACE(early);
    const int nine_bit_codes = 254 + (early ? 0 : 1);
    std::vector<std::pair<int, int>> codes{{256, 9}};
    std::string expected;
    for (int k = 0; k < nine_bit_codes; ++k) {
      codes.emplace_back('a' + k % 26, 9);
      expected += static_cast<char>('a' + k % 26);
    }
    // Were the width to grow one code sooner or later, this code would be read with the wrong
    // number of bits.
    codes.emplace_back('Z', 10);
    codes.emplace_back(257, 10);
    expected += 'Z';
    EXPECT_EQ(Decode(Pack(codes), early == 1), expected);
  }
}

TEST(LzwDataBlockStream, FullTableFreezesAtTwelveBits) {
  // 3839 entries without a clear: later codes use the frozen table.
  std::vector<std::pair<int, int>> codes{{256, 9}};
  std::string expected;
  int width = 9;
  // The five extra codes come when the table is full and must neither add an entry nor change the
  // width.
  for (int k = 0; k < 3839 + 5; ++k) {
    const int made = 258 + k;  // the entry this code makes
    codes.emplace_back('x', width);
    expected += 'x';
    while (width < 12 && made + 1 >= (1 << width)) ++width;
  }
  // Code 4000 was made at k = 3742 by an x that another x followed.
  codes.emplace_back(4000, 12);  // an entry of the frozen table: "xx"
  expected += "xx";
  codes.emplace_back(257, 12);
  EXPECT_EQ(Decode(Pack(codes), true), expected);
}

TEST(LzwDataBlockStream, RoundTripsThroughAPlainEncoder) {
  std::mt19937 random(7);
  std::string text;
  // Three in four bytes come from six letters, so strings repeat and grow; the rest can take any
  // value.
  for (int k = 0; k < 30000; ++k)
    text += static_cast<char>(random() % 4 ? 'a' + random() % 6 : random() % 256);
  // The codes of a run stand for 1, 2, 3 and more bytes. Lengths up to 254 cover only 32385 bytes,
  // so 40000 needs strings whose stored length is saturated.
  const std::string repetitive(40000, 'r');  // long strings, saturated lengths
  const std::string* inputs[] = {&text, &repetitive};
  for (const std::string* data : inputs) {
    for (int early : {1, 0}) {
      // In pieces of one byte, every code spans at least two source blocks.
      for (std::size_t piece : {1, 999, 1 << 20}) {
        SCOPED_TRACE(::testing::Message()
                     << data->size() << " bytes, early " << early << ", pieces of " << piece);
        EXPECT_TRUE(Decode(Encode(*data, early), early == 1, piece) == *data);
      }
    }
  }
}

TEST(LzwDataBlockStream, LongStringsWaitWholeForTheNextBlockAndRewind) {
  const std::string repetitive(50000, 'q');
  auto stream = MakeLzwDataBlockStream(MakeChunkStream({Encode(repetitive, 1)}), true);
  std::string out;
  // The loop takes an empty block for the end, so one handed out early, before a string that did
  // not fit, would fail the comparison.
  for (mvk::data_block block = stream->next_block(); !block.empty(); block = stream->next_block())
    out.append(reinterpret_cast<const char*>(block.data), block.length);
  EXPECT_TRUE(out == repetitive);
  // The stream is at its end here, so rewind has to bring back the source as well as the empty
  // table and the nine-bit width.
  stream->rewind();
  EXPECT_TRUE(DrainStream(*stream) == repetitive);
}

}  // namespace
}  // namespace morvane::data_io
