/*
 * Checks the store built over a block stream against a scripted source that counts its reads and
 * rewinds. The counters tell whether an answer came from the cache or from the source, and
 * reclaim_memory(0) empties the cache to force a second reading. The last test mixes both from
 * several threads.
 */
#include "engine/foundation/data_io/data_store_from_data_block_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/engine_pointers.h"
#include "tests/support/chunked_data.h"
#include "tests/support/guarded_thread.h"

namespace mvk {
namespace {

// A source handing out the given pieces one by one, counting its work; it
// can fail once when it reaches a given piece.
class PieceSource : public data_block_stream {
 public:
  struct Counters {
    int blocks = 0;
    int rewinds = 0;
  };
  PieceSource(std::vector<std::string> pieces, Counters* counters, int fail_at = -1)
      : pieces_(std::move(pieces)), counters_(counters), fail_at_(fail_at) {}

  data_block next_block() override {
    // Throws before next_ or the counters move, and disarms itself first, so the failure comes
    // once and the next call delivers the very piece that failed.
    if (static_cast<int>(next_) == fail_at_) {
      fail_at_ = -1;
      throw std::runtime_error("source failed");
    }
    // The call that reports the end is counted too: three pieces read to the end make four.
    ++counters_->blocks;
    if (next_ >= pieces_.size()) return {};
    const std::string& piece = pieces_[next_++];
    return make_data_block_copy(piece.data(), piece.size());
  }
  void rewind() override {
    ++counters_->rewinds;
    next_ = 0;
  }
  bool at_end() override { return next_ >= pieces_.size(); }

 private:
  std::vector<std::string> pieces_;
  Counters* counters_;
  std::size_t next_ = 0;
  int fail_at_;
};

std::shared_ptr<data_store> StoreOver(std::vector<std::string> pieces,
                                      PieceSource::Counters* counters, int fail_at = -1) {
  return make_shared_data_store_from_data_block_stream(
      make_engine_unique<PieceSource>(std::move(pieces), counters, fail_at));
}

using folivo::testing::BlockText;

TEST(StreamBackedStore, SevenBytesThenTheEnd) {
  PieceSource::Counters counters;
  auto store = StoreOver({"abcdefg"}, &counters);
  // Asking for the length first drives the source to its end, so the reads below come after the
  // end is known.
  EXPECT_EQ(store->length(), 7u);
  EXPECT_TRUE(store->get_block(7).empty());
  EXPECT_EQ(BlockText(store->get_block(2)), "cdefg");
}

TEST(StreamBackedStore, BlocksKeepTheSizesOfTheSource) {
  PieceSource::Counters counters;
  auto store = StoreOver({"abc", "defgh", "ij"}, &counters);
  // Offset 4 is one byte into the block that starts at 3, so "abc" is passed and the answer begins
  // at "e".
  EXPECT_EQ(BlockText(store->get_block(4)), "efgh");
  EXPECT_EQ(BlockText(store->get_block(8)), "ij");
  EXPECT_EQ(BlockText(store->get_block(0)), "abc");  // passed on the way, so cached
  EXPECT_EQ(BlockText(store->get_block(3)), "defgh");
  EXPECT_EQ(counters.rewinds, 0);
  // The pieces add up to 3 + 5 + 2 = 10 bytes, so 10 is the first offset with nothing to give.
  EXPECT_TRUE(store->get_block(10).empty());
  EXPECT_TRUE(store->get_block(1000).empty());
  EXPECT_EQ(store->length(), 10u);
  EXPECT_EQ(counters.rewinds, 0);
}

TEST(StreamBackedStore, GoingBackRewindsOnlyWhenTheBlockIsGone) {
  PieceSource::Counters counters;
  auto store = StoreOver({"abc", "def", "ghi"}, &counters);
  // Offset 7 falls in the third block, bytes 6 to 8. Reaching it leaves the source at 9 with the
  // first two blocks cached.
  data_block last = store->get_block(7);
  EXPECT_EQ(BlockText(store->get_block(1)), "bc");
  EXPECT_EQ(counters.rewinds, 0);
  reclaim_memory(0);  // every cached block goes; handed-out blocks stay valid
  EXPECT_EQ(BlockText(last), "hi");
  // With the cache empty, offset 1 is behind the source's position 9, which costs exactly one
  // rewind.
  EXPECT_EQ(BlockText(store->get_block(1)), "bc");
  EXPECT_EQ(counters.rewinds, 1);
}

TEST(StreamBackedStore, LengthReadsTheRestOnceAndCachesIt) {
  PieceSource::Counters counters;
  auto store = StoreOver({"ab", "cd", "ef"}, &counters);
  EXPECT_EQ(BlockText(store->get_block(0)), "ab");
  EXPECT_EQ(store->length(), 6u);
  // Taken after length() has reached the end; an unchanged count below shows that neither the
  // blocks nor the second length() touch the source again.
  const int blocks = counters.blocks;
  EXPECT_EQ(BlockText(store->get_block(5)), "f");
  EXPECT_EQ(BlockText(store->get_block(2)), "cd");
  EXPECT_EQ(store->length(), 6u);
  EXPECT_EQ(counters.blocks, blocks);
}

TEST(StreamBackedStore, EmptySourceHasLengthZero) {
  PieceSource::Counters counters;
  auto store = StoreOver({}, &counters);
  EXPECT_TRUE(store->get_block(0).empty());
  EXPECT_EQ(store->length(), 0u);
}

TEST(StreamBackedStore, SourceFailurePassesAndARetryGoesOn) {
  PieceSource::Counters counters;
  auto store = StoreOver({"ab", "cd", "ef"}, &counters, /*fail_at=*/2);
  // "ab" and "cd" are taken before the third piece fails, which leaves consumed_ at 4. The retry
  // therefore goes on with "ef" at offset 4, without a rewind.
  EXPECT_THROW(store->get_block(5), std::runtime_error);
  EXPECT_EQ(BlockText(store->get_block(5)), "f");
  EXPECT_EQ(counters.rewinds, 0);
  EXPECT_EQ(BlockText(store->get_block(0)), "ab");
}

TEST(StreamBackedStore, ThreadsReadTheSameSourceAtOnce) {
  PieceSource::Counters counters;
  std::vector<std::string> pieces;
  std::string whole;
  for (int i = 0; i < 200; ++i) {
    // Sizes cycle from 1 to 17 and letters through the alphabet, so block boundaries are uneven
    // and misplaced bytes show up in the comparison with whole.
    pieces.push_back(std::string(1 + i % 17, static_cast<char>('a' + i % 26)));
    whole += pieces.back();
  }
  auto store = StoreOver(pieces, &counters);
  std::vector<std::unique_ptr<folivo::testing::GuardedThread>> threads;
  for (int t = 0; t < 4; ++t) {
    threads.push_back(std::make_unique<folivo::testing::GuardedThread>([&, t] {
      for (std::uint64_t i = 0; i < 300; ++i) {
        // The pieces total 1774 bytes, so steps of 131 wrap after about 13 reads. Each thread thus
        // keeps jumping back, and the purges below make some of those jumps reread the source.
        const std::uint64_t offset = (i * 131 + t * 29) % whole.size();
        data_block block = store->get_block(offset);
        ASSERT_FALSE(block.empty());
        ASSERT_EQ(BlockText(block), whole.substr(offset, block.length));
        if (i % 60 == 0) reclaim_memory(0);
      }
    }));
  }
  for (auto& thread : threads) thread->JoinOrAbort();
}

}  // namespace
}  // namespace mvk
