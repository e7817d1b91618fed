// Symbol dictionary segments coded here and decoded one by one: what they
// export and own, retained coding contexts, Huffman-coded collective bitmaps
// and the symbol numbering of refinement aggregates.
#include "engine/codecs/jbig2/jbig2_symbol_dictionary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/jbig2/jbig2_huffman_table.h"
#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/codecs/jbig2/testing/jbig2_stream_builder.h"

namespace jbig2 {
namespace {

using namespace testing;

// Flags of the dictionary header.
constexpr std::uint16_t kHuffman = 1, kRefAgg = 2, kContextUsed = 1 << 8,
                        kContextRetained = 1 << 9;

// The header: flags, AT pixels of the coding in use, the two counts.
std::string Header(std::uint16_t flags, std::uint32_t exported, std::uint32_t new_symbols) {
  std::string h = Be(flags, 2);
  if (!(flags & kHuffman)) h += std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8);
  if (flags & kRefAgg) h += std::string("\xFF\xFF\xFF\xFF", 4);  // refinement AT (-1, -1)
  return h + Be(exported, 4) + Be(new_symbols, 4);
}

// An arithmetic dictionary's coder: one encoder, the generic (and refinement)
// contexts, the integer contexts.
struct ArithCoder {
  explicit ArithCoder(std::uint32_t code_length = 0) : integers(encoder, code_length) {}
  ArithEncoder encoder;
  std::vector<std::uint8_t> generic = std::vector<std::uint8_t>(65536);
  IntegerEncoder integers;
};

// Height classes of plain symbols, then the export runs.
void CodeClass(ArithCoder& c, int height_delta, const std::vector<TestImage>& symbols,
               int previous_width = 0) {
  c.integers.Encode(kIADH, height_delta);
  int width = previous_width;
  for (const TestImage& s : symbols) {
    c.integers.Encode(kIADW, s.width - width);
    width = s.width;
    EncodeGeneric(c.encoder, c.generic, s);
  }
  c.integers.Encode(kIADW, 0, true);
}

void CodeExports(ArithCoder& c, const std::vector<int>& runs) {
  for (int run : runs) c.integers.Encode(kIAEX, run);
}

// A symbol of the given size whose pixels follow a pattern of its seed.
TestImage Symbol(int width, int height, int seed) {
  TestImage im(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) im.set(x, y, (x * 3 + y * 5 + seed) % 7 < 3);
  return im;
}

bool Same(const JBIG2Bitmap* bitmap, const TestImage& im) {
  if (!bitmap || bitmap->width != im.width || bitmap->height != im.height) return false;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      if (((bitmap->row(y)[x >> 3] >> (7 - (x & 7))) & 1) != im.at(x, y)) return false;
  return true;
}

// A dictionary segment over its data, referring to earlier ones.
class Dictionary {
 public:
  Dictionary(std::string data, std::vector<Dictionary*> referred = {})
      : data_(std::move(data)), segment_(new JBIG2Segment) {
    segment_->type = kSymbolDictionary;
    segment_->data = reinterpret_cast<const std::uint8_t*>(data_.data());
    segment_->data_length = static_cast<std::uint32_t>(data_.size());
    for (Dictionary* d : referred) segment_->referred.push_back(d->segment_.get());
  }
  int Decode() {
    const int status = JBIG2DecodeSymbolDictionary(*segment_);
    segment_->decoded = status == kOk;
    return status;
  }
  const JBIG2BitmapList& exported() const { return segment_->symbols->exported; }

 private:
  std::string data_;
  std::unique_ptr<JBIG2Segment> segment_;
};

// Two symbols exported by a first dictionary, for the others to import.
std::string TwoSymbolDictionary() {
  ArithCoder c(1);
  CodeClass(c, 3, {Symbol(2, 3, 0), Symbol(4, 3, 1)});
  CodeExports(c, {0, 2});
  return Header(0, 2, 2) + c.encoder.Finish();
}

TEST(SymbolDictionary, ReExportsInputSymbolsWithoutOwningThem) {
  Dictionary first(TwoSymbolDictionary());
  ASSERT_EQ(first.Decode(), kOk);
  ArithCoder c(1);
  CodeExports(c, {0, 2});  // no new symbols: both inputs exported
  Dictionary second(Header(0, 2, 0) + c.encoder.Finish(), {&first});
  ASSERT_EQ(second.Decode(), kOk);
  ASSERT_EQ(second.exported().bitmaps.size(), 2u);
  EXPECT_EQ(second.exported().first_owned, 2u);
  EXPECT_EQ(second.exported().bitmaps[0], first.exported().bitmaps[0]);
  EXPECT_EQ(second.exported().bitmaps[1], first.exported().bitmaps[1]);
}

TEST(SymbolDictionary, OwnsExactlyTheNewSymbolsItExports) {
  Dictionary first(TwoSymbolDictionary());
  ASSERT_EQ(first.Decode(), kOk);
  // Five new symbols of widths 1 to 5; exported: both inputs and new symbols
  // 0, 2 and 4.
  std::vector<TestImage> symbols;
  for (int w = 1; w <= 5; ++w) symbols.push_back(Symbol(w, 2, w));
  ArithCoder c(3);
  CodeClass(c, 2, symbols);
  CodeExports(c, {0, 3, 1, 1, 1, 1});
  Dictionary second(Header(0, 5, 5) + c.encoder.Finish(), {&first});
  ASSERT_EQ(second.Decode(), kOk);
  const JBIG2BitmapList& out = second.exported();
  ASSERT_EQ(out.bitmaps.size(), 5u);
  EXPECT_EQ(out.first_owned, 2u);
  EXPECT_EQ(out.bitmaps[0], first.exported().bitmaps[0]);
  EXPECT_TRUE(Same(out.bitmaps[2], symbols[0]));
  EXPECT_TRUE(Same(out.bitmaps[3], symbols[2]));
  EXPECT_TRUE(Same(out.bitmaps[4], symbols[4]));
}

// A dictionary that uses retained contexts takes them from the last referred
// dictionary that kept them, passing over one that did not.
TEST(SymbolDictionary, UsesTheContextsOfTheLastDictionaryThatRetainedThem) {
  ArithCoder retaining;
  CodeClass(retaining, 4, {Symbol(6, 4, 3)});
  CodeExports(retaining, {0, 1});
  const std::vector<std::uint8_t> kept = retaining.generic;
  Dictionary first(Header(kContextRetained, 1, 1) + retaining.encoder.Finish());

  ArithCoder plain;
  CodeClass(plain, 2, {Symbol(3, 2, 5)});
  CodeExports(plain, {0, 1});
  Dictionary second(Header(0, 1, 1) + plain.encoder.Finish());

  // The third codes its symbol with the first's contexts as they were left.
  const TestImage symbol = Symbol(6, 4, 4);
  ArithCoder reusing(2);
  reusing.generic = kept;
  CodeClass(reusing, 4, {symbol});
  CodeExports(reusing, {2, 1});
  Dictionary third(Header(kContextUsed, 1, 1) + reusing.encoder.Finish(), {&first, &second});

  ASSERT_EQ(first.Decode(), kOk);
  ASSERT_EQ(second.Decode(), kOk);
  ASSERT_EQ(third.Decode(), kOk);
  ASSERT_EQ(third.exported().bitmaps.size(), 1u);
  EXPECT_TRUE(Same(third.exported().bitmaps[0], symbol));
}

// Huffman coding with SDREFAGG 0 and BMSIZE 0: a height class's symbols are
// cut from one collective bitmap stored raw, (20 + 7) / 8 bytes a row.
TEST(SymbolDictionary, HuffmanCollectiveBitmapStoredRaw) {
  JBIG2AcquireStandardTables();
  const std::vector<TestImage> symbols = {Symbol(6, 3, 0), Symbol(7, 3, 1), Symbol(7, 3, 2)};
  BitWriter bits;
  PutHuffman(bits, *JBIG2StandardTable(4), 3);  // HCDH
  int width = 0;
  for (const TestImage& s : symbols) {
    PutHuffman(bits, *JBIG2StandardTable(2), s.width - width);  // DW
    width = s.width;
  }
  PutHuffman(bits, *JBIG2StandardTable(2), 0, true);
  PutHuffman(bits, *JBIG2StandardTable(1), 0);  // BMSIZE 0: raw
  std::string raw(9, '\0');
  for (int y = 0, x0 = 0; y < 3; ++y, x0 = 0)
    for (const TestImage& s : symbols) {
      for (int x = 0; x < s.width; ++x)
        if (s.at(x, y)) raw[y * 3 + (x0 + x) / 8] |= static_cast<char>(0x80 >> ((x0 + x) % 8));
      x0 += s.width;
    }
  bits.Bytes(raw);
  PutHuffman(bits, *JBIG2StandardTable(1), 0);  // export runs: none of 0, all of 1
  PutHuffman(bits, *JBIG2StandardTable(1), 3);
  Dictionary dictionary(Header(kHuffman, 3, 3) + bits.bytes());
  ASSERT_EQ(dictionary.Decode(), kOk);
  ASSERT_EQ(dictionary.exported().bitmaps.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Same(dictionary.exported().bitmaps[i], symbols[i])) << i;
  JBIG2ReleaseStandardTables();
}

// In a refinement aggregate of one instance, symbol number SDNUMINSYMS is
// this dictionary's first new symbol.
TEST(SymbolDictionary, AnAggregateRefersToItsOwnNewSymbolsAfterTheInputs) {
  ArithCoder input;
  const TestImage reference = Symbol(3, 3, 0);
  CodeClass(input, 3, {reference});
  CodeExports(input, {0, 1});
  Dictionary first(Header(0, 1, 1) + input.encoder.Finish());
  ASSERT_EQ(first.Decode(), kOk);

  // Two new symbols, 1 + 2 symbols in all: identifiers of two bits. The first
  // refines the input symbol into a cross, the second refines the first.
  TestImage cross(3, 3);
  for (int i = 0; i < 3; ++i) {
    cross.set(i, i, 1);
    cross.set(2 - i, i, 1);
  }
  ArithCoder c(2);
  c.integers.Encode(kIADH, 3);
  for (std::uint32_t id : {0u, 1u}) {
    c.integers.Encode(kIADW, id == 0 ? 3 : 0);
    c.integers.Encode(kIAAI, 1);
    c.integers.EncodeId(id);
    c.integers.Encode(kIARDX, 0);
    c.integers.Encode(kIARDY, 0);
    EncodeRefinement(c.encoder, c.generic, cross, id == 0 ? reference : cross, 0, 0, 0, false);
  }
  c.integers.Encode(kIADW, 0, true);
  CodeExports(c, {1, 2});
  Dictionary second(Header(kRefAgg, 2, 2) + c.encoder.Finish(), {&first});
  ASSERT_EQ(second.Decode(), kOk);
  ASSERT_EQ(second.exported().bitmaps.size(), 2u);
  EXPECT_TRUE(Same(second.exported().bitmaps[0], cross));
  EXPECT_TRUE(Same(second.exported().bitmaps[1], cross));
}

}  // namespace
}  // namespace jbig2
