/*
 * Drives the base class through CopyFilter, a pass-through filter whose output per call and idle
 * calls can be set, over sources made of fixed chunks. The tests compare the delivered bytes with
 * the input and count filter calls to see when the end becomes known. They also cover empty input,
 * rewinding and a source that throws.
 */
#include "engine/foundation/data_io/filtered_data_block_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/chunked_data.h"

namespace mvk {
namespace {

using folivo::testing::DrainStream;
using folivo::testing::MakeChunkStream;

// Copies its input, at most `per_call` bytes per call; every `idle_every`-th
// call produces nothing at all (and must simply be repeated).
class CopyFilter : public filtered_data_block_stream {
 public:
  CopyFilter(owned_data_block_stream source, std::uint64_t per_call, int idle_every = 0)
      : filtered_data_block_stream(std::move(source)),
        per_call_(per_call),
        idle_every_(idle_every) {}

  std::uint64_t filter(std::uint8_t* destination, std::uint64_t capacity) override {
    ++calls;
    // Returns nothing without setting end_, so next_block has to loop; with idle_every 3 this
    // happens on calls 3, 6, 9 and so on.
    if (idle_every_ && calls % idle_every_ == 0) return 0;
    // Input is fetched only once the current chunk is used up, so the end shows one call after the
    // last byte was copied.
    if (input_cursor_ == input_end_) {
      refill_input();
      if (end_) return 0;
    }
    // capacity is 4095 rather than 4096 while next_block holds a byte back, so it must bound the
    // copy too.
    std::uint64_t n = std::min<std::uint64_t>(
        {per_call_, capacity, static_cast<std::uint64_t>(input_end_ - input_cursor_)});
    std::copy(input_cursor_, input_cursor_ + n, destination);
    input_cursor_ += n;
    return n;
  }

  int calls = 0;

 private:
  std::uint64_t per_call_;
  int idle_every_;
};

using folivo::testing::BlockText;

TEST(FilteredDataBlockStream, OneByteAtATimeIsHeldBackUntilTheNextIsKnown) {
  CopyFilter filter(MakeChunkStream({"ab", "c"}), 1);
  const data_block a = filter.next_block();
  EXPECT_EQ(BlockText(a), "a");
  EXPECT_EQ(filter.calls, 2);  // "b" was produced before "a" was delivered
  EXPECT_FALSE(filter.at_end());
  EXPECT_EQ(BlockText(filter.next_block()), "b");
  EXPECT_EQ(filter.calls, 3);
  // Call 4 finds the source empty and sets end_, so the held "c" goes out alone.
  const data_block last = filter.next_block();
  EXPECT_EQ(BlockText(last), "c");
  EXPECT_TRUE(filter.at_end());  // the last byte arrives with the end known
  const int calls = filter.calls;
  EXPECT_TRUE(filter.next_block().empty());
  EXPECT_EQ(filter.calls, calls);  // final: filter not asked again
}

TEST(FilteredDataBlockStream, EmptyInputGivesOneEmptyBlock) {
  CopyFilter filter(MakeChunkStream({}), 100);
  EXPECT_TRUE(filter.next_block().empty());
  EXPECT_TRUE(filter.at_end());
}

struct ChunkingCase {
  std::vector<std::string> chunks;
  std::uint64_t per_call;
  int idle_every;
};

TEST(FilteredDataBlockStream, DeliversEveryByteInBlocksOfAtMost4096) {
  const std::string big(10000, 'x');
  // The fourth case mixes holding and idling: 4095 bytes go out first, call 2 is idle, and call 3
  // adds the one byte left of the 4097-byte chunk, so the second block has length 1.
  const ChunkingCase cases[] = {
      {{"hello", " ", "world"}, 1000, 0},
      {{"hello", " ", "world"}, 1, 3},
      {{big}, 5000, 0},
      {{big.substr(0, 4097), big.substr(4097)}, 4096, 2},
      {{"a"}, 7, 0},
  };
  for (const auto& c : cases) {
    std::string expected;
    for (const auto& s : c.chunks) expected += s;
    SCOPED_TRACE(::testing::Message() << expected.size() << " bytes, " << c.per_call << "/call");
    CopyFilter filter(MakeChunkStream(c.chunks), c.per_call, c.idle_every);
    std::string out;
    for (;;) {
      const data_block block = filter.next_block();
      EXPECT_LE(block.length, filtered_data_block_stream::kOutputBlockSize);
      if (block.empty()) break;
      out += BlockText(block);
    }
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(filter.at_end());
  }
}

TEST(FilteredDataBlockStream, RewindDeliversTheSameBytesAgain) {
  folivo::testing::ChunkStream* source;
  CopyFilter filter(MakeChunkStream({"abc", "def", "ghi"}, &source), 2);
  EXPECT_EQ(BlockText(filter.next_block()), "a");
  // The first call copied "ab", so "b" is held here; rewinding must drop it or it would appear
  // twice.
  filter.rewind();
  EXPECT_EQ(source->rewinds, 1);
  EXPECT_EQ(DrainStream(filter), "abcdefghi");
  filter.rewind();
  EXPECT_FALSE(filter.at_end());
  EXPECT_EQ(DrainStream(filter), "abcdefghi");
}

TEST(FilteredDataBlockStream, SourceExceptionsPassThrough) {
  folivo::testing::ChunkStream* source;
  CopyFilter filter(MakeChunkStream({"abc", "def"}, &source), 100);
  source->throw_on_call = 2;
  // Nothing between the source and the caller catches, so the exception type arrives unchanged.
  EXPECT_THROW(DrainStream(filter), std::runtime_error);
}

}  // namespace
}  // namespace mvk
