#include "engine/foundation/data_io/as85_data_block_stream.h"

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

struct Case {
  std::string input;
  std::optional<std::string> expected;  // empty: mvk::corrupt_data
};

const std::string kZeros(4, '\0');

TEST(AS85DataBlockStream, DecodesGroupsAndRefusesOverflow) {
  const Case cases[] = {
      {"9jqo^~>", "Man "},
      {"z~>", kZeros},
      {"zz~>", kZeros + kZeros},
      {"9z~>", std::nullopt},  // z inside a group
      {"9jqoz~>", std::nullopt},
      {"9jqo^BlbD-BleB1DJ+*+F(f,q~>", "Man is distinguished"},
      {"9j~>", "M"},  // partial groups of 2, 3 and 4 digits
      {"9jq~>", "Ma"},
      {"9jqo~>", "Man"},
      {"9~>", ""},  // a lone final digit carries nothing
      {"s8W-!~>", "\xFF\xFF\xFF\xFF"},
      {"s8W-\"~>", std::nullopt},  // one above 2^32 - 1
      {"uuuuu~>", std::nullopt},
      {"s8W.~>", std::nullopt},              // a partial group padded past 32 bits
      {std::string("9jqo^\0z", 7), "Man "},  // NUL between groups ends the data
      {"9j\bq\vo ^~>", "Man "},              // backspace and vertical tab skipped
      {"<~9jqo^~>", ""},                     // "<~" is not recognised: "<" is a digit, "~" the end
      {"9jqo^BlbD", "Man is "},              // no end marker: the last group still counts
      {"", ""},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {1, 3, 100}) {
      SCOPED_TRACE(::testing::Message() << '"' << c.input << "\" in pieces of " << piece);
      auto stream = MakeAS85DataBlockStream(MakeChunkStream(SplitInto(c.input, {piece})));
      if (c.expected) {
        EXPECT_EQ(DrainStream(*stream), *c.expected);
      } else {
        EXPECT_THROW(DrainStream(*stream), mvk::corrupt_data);
      }
    }
  }
}

TEST(AS85DataBlockStream, RewindAfterAPartialReadStartsWithAnEmptyGroup) {
  std::string groups;
  for (int k = 0; k < 2000; ++k) groups += "9jqo^";
  auto stream = MakeAS85DataBlockStream(MakeChunkStream(SplitInto(groups + "~>", {7})));
  EXPECT_FALSE(stream->next_block().empty());
  stream->rewind();
  const std::string out = DrainStream(*stream);
  EXPECT_EQ(out.size(), 8000u);
  EXPECT_EQ(out.substr(0, 8), "Man Man ");
}

}  // namespace
}  // namespace morvane::data_io
