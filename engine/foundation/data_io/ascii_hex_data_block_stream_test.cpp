#include "engine/foundation/data_io/ascii_hex_data_block_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/chunked_data.h"

namespace morvane::data_io {
namespace {

using folivo::testing::DrainStream;
using folivo::testing::MakeChunkStream;
using folivo::testing::SplitInto;

struct AsciiHexCase {
  std::string input;
  std::string expected;
};

TEST(AsciiHexDataBlockStream, DecodesPairsAndEndsQuietly) {
  const AsciiHexCase cases[] = {
      {"4A 6B>", "\x4A\x6B"},
      {"ABC>", "\xAB\xC0"},                                // odd final digit padded with 0
      {"12G34", "\x12"},                                   // G ends the data
      {"", ""},                                            // empty source
      {"4a6b", "\x4A\x6B"},                                // no end marker, lower case
      {std::string("1\0002\t\n\f\r 3>", 11), "\x12\x30"},  // NUL and white space skipped
      {"12\v34", "\x12"},                                  // vertical tab is not white space here
      {"7>89", "\x70"},                                    // nothing after the marker
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {1, 2, 100}) {
      SCOPED_TRACE(::testing::Message() << '"' << c.input << "\" in pieces of " << piece);
      auto stream = MakeAsciiHexDataBlockStream(MakeChunkStream(SplitInto(c.input, {piece})));
      EXPECT_EQ(DrainStream(*stream), c.expected);
      EXPECT_TRUE(stream->at_end());
    }
  }
}

TEST(AsciiHexDataBlockStream, RewindInTheMiddleOfAPairStartsClean) {
  auto stream = MakeAsciiHexDataBlockStream(MakeChunkStream({"4", "142", "43>"}));
  EXPECT_EQ(DrainStream(*stream), "ABC");
  stream->rewind();
  EXPECT_EQ(DrainStream(*stream), "ABC");
}

}  // namespace
}  // namespace morvane::data_io
