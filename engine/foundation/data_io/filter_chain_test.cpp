/*
 * Checks the filter table, the stacking of filters and the predictor wrapper on small inputs with
 * known results, then on fixture files. Most tests go through Decode, which cuts the input into
 * pieces, builds the chain with ApplyFilters and drains it, so a decoder that loses its state at a
 * piece boundary gives wrong output. Compress calls zlib directly, which keeps the test data
 * independent of the streams under test. The test of unplugged codecs relies on no JPX or JBIG2
 * factory having been set in this process.
 */
#include "engine/foundation/data_io/filter_chain.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/jpg_stream.h"
#include "engine/foundation/data_io/lzw_data_block_stream.h"
#include "engine/foundation/data_io/predictor_data_block_stream.h"
#include "engine/foundation/data_io/zlib_data_block_stream.h"
#include "tests/support/chunked_data.h"
#include "tests/support/decode_parameter_map.h"
#include "tests/support/testing.h"

namespace morvane::data_io {
namespace {

using folivo::testing::DecodeParameterMap;
using folivo::testing::DrainStream;
using folivo::testing::MakeChunkStream;
using folivo::testing::SplitInto;

// Allocates the worst-case size, lets compress replace it with the real one, and trims. Without
// the trim, unused zero bytes would follow the compressed data.
std::string Compress(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
           data.size());
  out.resize(size);
  return out;
}

// Decodes input cut into pieces of `piece` bytes through the named filters.
std::string Decode(const std::string& input, std::vector<std::string_view> filters,
                   std::vector<const DecodeParameters*> parameters, std::size_t piece = 4096,
                   pdf::render::ImageStream** image = nullptr) {
  // Abbreviations are accepted here, so the tests may use long and short names alike.
  auto stream =
      ApplyFilters(MakeChunkStream(SplitInto(input, {piece})), filters, parameters, true, image);
  return DrainStream(*stream);
}

TEST(FilterChain, FindFilterHonoursAbbreviationsAndTables) {
  struct Case {
    const char* name;
    bool abbreviations, encode, found;
  };
  // JPXDecode is found although no codec is plugged in, since lookup only needs the row. "JPX"
  // fails even with abbreviations because no such short name is in the table, LZWDecode fails when
  // encoding, and "flatedecode" shows that case counts.
  const Case cases[] = {
      {"FlateDecode", false, false, true}, {"Fl", false, false, false},
      {"Fl", true, false, true},           {"AHx", true, false, true},
      {"JPXDecode", false, false, true},   {"JPX", true, false, false},
      {"JBIG2Decode", true, false, true},  {"Crypt", true, false, false},
      {"FlateDecode", false, true, true},  {"Fl", true, true, true},
      {"LZWDecode", false, true, false},   {"DCT", true, false, true},
      {"CCF", true, false, true},          {"flatedecode", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindFilter(c.name, c.abbreviations, c.encode) != nullptr, c.found);
  }
}

// Two paths lead to the same exception: the first three names have no row, so ApplyFilters throws;
// the last two have one, but their slot is empty and PluggedFactory throws.
TEST(FilterChain, UnknownAndUnpluggedFiltersAreUnimplemented) {
  EXPECT_THROW(Decode("x", {"JPX"}, {}), mvk::unimplemented);
  EXPECT_THROW(Decode("x", {"Crypt"}, {}), mvk::unimplemented);
  EXPECT_THROW(Decode("x", {"Whatever"}, {}), mvk::unimplemented);
  EXPECT_THROW(Decode("x", {"JPXDecode"}, {}), mvk::unimplemented);
  EXPECT_THROW(Decode("x", {"JBIG2Decode"}, {}), mvk::unimplemented);
}

TEST(FilterChain, ParametersMustPairWithFilters) {
  const std::string data = Compress("hello");
  EXPECT_EQ(Decode(data, {"FlateDecode"}, {}), "hello");
  EXPECT_EQ(Decode(data, {"FlateDecode"}, {nullptr}), "hello");
  // Two filters with one entry are refused even though that entry is null; only an empty list may
  // differ in length from the filters.
  EXPECT_THROW(Decode(data, {"FlateDecode", "ASCIIHexDecode"}, {nullptr}), mvk::corrupt_data);
}

TEST(FilterChain, FiltersApplyInArrayOrder) {
  // ASCII85 of the compressed bytes: the first filter reads the raw data.
  const std::string compressed = Compress("a stream in two filters");
  std::string hex;
  // Writes each byte as two hex digits, high half first: 0x9C becomes "9C".
  for (unsigned char c : compressed) {
    static const char digits[] = "0123456789ABCDEF";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  // The ">" ends the hex data. Pieces of 3 characters hold one and a half digit pairs, so the hex
  // decoder has to carry a half byte from one piece to the next.
  EXPECT_EQ(Decode(hex + ">", {"AHx", "Fl"}, {nullptr, nullptr}, 3), "a stream in two filters");
}

TEST(FilterChain, PredictorParametersGoToTheirFilter) {
  // Predictor 12 (PNG Up), 5 columns: two rows, the second adding the first.
  const std::string rows =
      std::string("\x02\x01\x02\x03\x04\x05", 6) + std::string("\x02\x01\x01\x01\x01\x01", 6);
  // Each coded row is a tag byte and 5 data bytes, so 12 bytes decode to 10. The row above the
  // first counts as zeros, which leaves 1 2 3 4 5; adding 1 to each gives the second row, 2 3 4 5
  // 6.
  const DecodeParameterMap up("Predictor=12 Columns=5");
  EXPECT_EQ(Decode(Compress(rows), {"Fl"}, {&up}),
            std::string("\x01\x02\x03\x04\x05\x02\x03\x04\x05\x06", 10));
  // BPC counts as BitsPerComponent when abbreviations are accepted.
  const DecodeParameterMap sixteen("Predictor=2 Columns=2 BPC=16");
  // Two 16-bit samples: the first is 0x0001, and the second is 0xFFFF + 0x0001, which wraps to
  // 0x0000. Were BPC ignored, the default of 8 bits would make two rows of two bytes, and the last
  // two would come out as FF FE.
  EXPECT_EQ(Decode(Compress(std::string("\x00\x01\xFF\xFF", 4)), {"FlateDecode"}, {&sixteen}),
            std::string("\x00\x01\x00\x00", 4));
  const DecodeParameterMap early("EarlyChange=0 Predictor=10 Columns=4");
  // The source is empty and nothing is read: only the type of the outermost stream matters, which
  // must be the predictor around the LZW decoder.
  auto lzw = ApplyFilters(MakeChunkStream({}), std::vector<std::string_view>{"LZWDecode"},
                          std::vector<const DecodeParameters*>{&early}, true, nullptr);
  EXPECT_NE(dynamic_cast<PredictorDataBlockStream*>(lzw.get()), nullptr);
}

TEST(FilterChain, PredictorOneOrNoParametersLeavesTheSourceAlone) {
  const DecodeParameterMap one("Predictor=1 Columns=7");
  auto source = MakeChunkStream({"x"});
  auto* raw = source.get();
  // Compares addresses, so a wrapper that merely passed the data through would fail too.
  EXPECT_EQ(ApplyPredictor(std::move(source), &one, true).get(), raw);
  const DecodeParameterMap bad("Predictor=12 BitsPerComponent=x");
  EXPECT_THROW(ApplyPredictor(MakeChunkStream({}), &bad, true), mvk::corrupt_data);
  // A real number is not accepted where an integer is wanted, even when its value is whole. Both
  // bad dictionaries throw while the stream is being wrapped, before any read.
  const DecodeParameterMap real("Predictor=12.0");
  EXPECT_THROW(ApplyPredictor(MakeChunkStream({}), &real, true), mvk::corrupt_data);
}

TEST(FilterChain, EncodingTableCompressesAndRefusesAPredictor) {
  const FilterRow* row = FindFilter("FlateDecode", false, true);
  ASSERT_NE(row, nullptr);
  const std::string text(10000, 'q');
  // 10000 is not a multiple of 333, so the encoder also gets a shorter last piece.
  auto encoder = row->factory(MakeChunkStream(SplitInto(text, {333})), nullptr, false, nullptr);
  const std::string compressed = DrainStream(*encoder);
  // A loose bound: it only proves that the data was compressed and not passed through.
  EXPECT_LT(compressed.size(), 1000u);
  EXPECT_EQ(Decode(compressed, {"FlateDecode"}, {}), text);
  const DecodeParameterMap predictor("Predictor=12 Columns=4");
  EXPECT_THROW(row->factory(MakeChunkStream({}), &predictor, false, nullptr), mvk::unimplemented);
}

// Images of our own compressed by libtiff's encoders (CCITT G3 1-D and 2-D,
// G4, LZW, Deflate with horizontal differencing): see
// scripts/gen-filter-fixtures.py.
TEST(FilterChain, DecodesDataOfAnIndependentEncoder) {
  std::ifstream list(folivo::testing::FixturePath("filters/cases.txt"));
  ASSERT_TRUE(list) << "fixtures missing";
  std::string line;
  int cases = 0;
  // Each line holds the output name, the input name, the filter and then its parameters; several
  // cases can share one input. Blank lines and those starting with # are skipped.
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name, input_name, filter;
    words >> name >> input_name >> filter;
    std::string rest;
    // Takes the whole remainder of the line, since the parameters may be any number of words.
    std::getline(words, rest);
    const DecodeParameterMap parameters(rest);
    const std::string input =
        folivo::testing::ReadFile(folivo::testing::FixturePath("filters/" + input_name + ".in"));
    const std::string expected =
        folivo::testing::ReadFile(folivo::testing::FixturePath("filters/" + name + ".out"));
    // Pieces of 1 byte put a boundary after every input byte, 5 lets boundaries fall at shifting
    // places in the codes, and 4096 is the size Decode uses by default.
    for (std::size_t piece : {1, 5, 4096}) {
      SCOPED_TRACE(name + " in pieces of " + std::to_string(piece));
      std::string out;
      ASSERT_NO_THROW(out = Decode(input, {filter}, {&parameters}, piece));
      EXPECT_EQ(out.size(), expected.size());
      // A plain comparison, so that a failure does not print binary data.
      EXPECT_TRUE(out == expected);
    }
    ++cases;
  }
  // Guards against a shortened list that would pass by testing little or nothing.
  EXPECT_GE(cases, 18);
}

TEST(FilterChain, DctReportsItsImageInterfaceThroughTheChain) {
  // A minimal grey JPEG made by the system library in the test.
  FOLIVO_PROGRAM_OR_SKIP("cjpeg");
  // An 8 by 8 binary PGM whose 64 samples all have the value 0x80.
  const std::string pgm = "P5\n8 8\n255\n" + std::string(64, '\x80');
  const folivo::testing::TemporaryFile input(".pgm", pgm);
  const auto jpeg =
      folivo::testing::RunCommand("cjpeg -grayscale " + folivo::testing::ShellQuote(input.path()));
  ASSERT_EQ(jpeg.exit_code, 0);
  pdf::render::ImageStream* image = nullptr;
  auto stream = ApplyFilters(MakeChunkStream(SplitInto(Compress(jpeg.out), {100})),
                             std::vector<std::string_view>{"FlateDecode", "DCTDecode"},
                             std::vector<const DecodeParameters*>{nullptr, nullptr}, true, &image);
  // The interface must be there as soon as the chain is built, before any data is read, because
  // the scale has to be chosen first.
  ASSERT_NE(image, nullptr);
  std::int32_t width = 0, height = 0;
  EXPECT_EQ(image->StartDecode(2, &width, &height), 2);  // before the first scanline
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 4);
  // At scale 2 the 8 by 8 image shrinks to 4 by 4, with one byte for each grey pixel: 16 bytes.
  EXPECT_EQ(DrainStream(*stream).size(), 16u);
  EXPECT_EQ(image->BitsPerComponent(), 8);
  EXPECT_FALSE(image->GetColorSpace());
}

}  // namespace
}  // namespace morvane::data_io
