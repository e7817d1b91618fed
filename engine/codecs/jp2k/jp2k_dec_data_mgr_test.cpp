/*
 * Exercises the reader and the tile-part index on small streams held in memory. Each test opens a
 * memory source through the base fixture, then checks returned values, the logical position or the
 * source's read counter, which shows whether a request reached the stream. The derived fixture
 * first steps over a two-byte main header and marks that spot, and the index comes into being only
 * at the first lookup.
 */
#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"
#include "engine/codecs/jp2k/jp2k_tile_part_index.h"

namespace {

using namespace jp2k_testing;

class JP2KDecDataMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterClient();
    table_ = MemoryStreamCallbacks();
  }
  // Runs even when an ASSERT ends a test early, so the buffer and any index the manager holds are
  // still freed.
  void TearDown() override { mgr_.Destroy(); }

  // Init's result is dropped on purpose-neutral terms: an empty stream makes it 3, and the
  // ordering test opens one. The defaults ask for 102400 bytes at first and allow at most 204800.
  void Open(std::string data, bool seekable = true, std::int32_t size = 102400,
            std::int32_t limit = 204800) {
    source_.data = std::move(data);
    source_.seekable = seekable;
    ASSERT_EQ(stream_.Open(&source_, &table_, 0), 0);
    mgr_.Init(size, limit, &stream_);
  }

  MemoryStream source_;
  JP2KStreamCallbacks table_{};
  JP2KStream stream_;
  JP2KDecDataMgr mgr_;
};

TEST_F(JP2KDecDataMgrTest, RequestsAboveTheLimitAreRefusedWithoutReading) {
  Open(std::string(1000, 'a'));
  // Taken after Open, because Init has already read from the source to fill the buffer.
  const int reads = source_.reads;
  // One byte above the limit. The answer is 5 and not -1, although the stream holds only 1000
  // bytes, so the limit is tested before the data.
  EXPECT_EQ(mgr_.EnsureAvailable(204801), 5);
  EXPECT_EQ(source_.reads, reads);
}

TEST_F(JP2KDecDataMgrTest, AShortStreamIsServedFromOneBuffer) {
  Open(std::string(1000, 'a'));
  EXPECT_EQ(mgr_.Available(), 1000);
  EXPECT_EQ(mgr_.EnsureAvailable(1000), 0);
  EXPECT_EQ(mgr_.EnsureAvailable(1001), -1);
  EXPECT_TRUE(mgr_.exhausted);
}

TEST_F(JP2KDecDataMgrTest, ReadingPastTheEndGivesFFWithTheErrorFlag) {
  Open("\x12");
  bool error = false;
  EXPECT_EQ(mgr_.ReadByte(&error), 0x12);
  EXPECT_FALSE(error);
  EXPECT_EQ(mgr_.ReadByte(&error), 0xFF);
  EXPECT_TRUE(error);
  // The failed read did not move the cursor: one byte was consumed, so the position stays 1.
  EXPECT_EQ(mgr_.Position(), 1);
  EXPECT_EQ(mgr_.PeekByte(0), 0xFF);
  EXPECT_EQ(mgr_.ReadBigEndian(2), 0xFFFFu);
}

TEST_F(JP2KDecDataMgrTest, BitsAfterAnFFByteSkipTheStuffedBit) {
  Open(std::string("\xFF\x7F\x80", 3));
  int bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 1 | mgr_.ReadBit(nullptr);
  EXPECT_EQ(bits, 0xFF);
  // The next byte gives 7 bits: 1111111.
  int next = 0;
  for (int i = 0; i < 7; ++i) next = next << 1 | mgr_.ReadBit(nullptr);
  EXPECT_EQ(next, 0x7F);
  // 0x7F is not FF, so no stuffed bit follows it and 0x80 gives its top bit first.
  EXPECT_EQ(mgr_.ReadBit(nullptr), 1);  // first bit of 0x80
}

TEST_F(JP2KDecDataMgrTest, AHeaderEndingInFFDropsTheFollowingByte) {
  Open(std::string("\xFF\x00\xAB", 3));
  for (int i = 0; i < 8; ++i) mgr_.ReadBit(nullptr);
  // All 8 bits of FF are used, but the next byte carries the stuffed bit and still belongs to the
  // header. Aligning drops that 00 too, leaving the cursor on AB.
  mgr_.AlignToByte();
  EXPECT_EQ(mgr_.ReadByte(nullptr), 0xAB);
}

TEST_F(JP2KDecDataMgrTest, RelativeSeeksInsideTheBufferOnlyMoveTheCursor) {
  Open(std::string(5000, 'a'));
  const int reads = source_.reads;
  EXPECT_GE(mgr_.Seek(0, 4000), 0);
  EXPECT_EQ(mgr_.Position(), 4000);
  EXPECT_EQ(source_.reads, reads);
}

TEST_F(JP2KDecDataMgrTest, ForwardSeeksPastTheBufferWorkOnAStreamThatCannotSeek) {
  std::string data(300000, 'a');
  data[250000] = 'z';
  Open(data, false, 1024, 4096);
  // The target lies far beyond the 4096-byte limit, so the bytes before it have to be read and
  // discarded.
  EXPECT_GE(mgr_.Seek(0, 250000), 0);
  EXPECT_EQ(mgr_.Position(), 250000);
  EXPECT_EQ(mgr_.ReadByte(nullptr), 'z');
  EXPECT_LT(mgr_.Seek(1, 10), 0);  // backwards cannot be done
}

TEST_F(JP2KDecDataMgrTest, ReadBlockCopiesPastTheBufferStraightFromTheStream) {
  std::string data(10000, 'a');
  data[9999] = 'z';
  Open(data, true, 1024, 2048);
  std::string out(10000, '\0');
  // 10000 bytes exceed the 2048 limit that EnsureAvailable enforces; a block copy is not bound by
  // it.
  EXPECT_EQ(mgr_.ReadBlock(out.data(), 10000), 10000);
  EXPECT_EQ(out, data);
  EXPECT_EQ(mgr_.ReadBlock(out.data(), 1), 0);
}

// A codestream of tile-parts after a 2-byte main header stand-in.
std::string TileParts(const std::string& parts) { return kSOC + parts; }

class JP2KTilePartIndexTest : public JP2KDecDataMgrTest {
 protected:
  void Build(const std::string& data, std::int32_t tiles) {
    Open(data);
    mgr_.cursor += 2;  // past SOC
    mgr_.MarkPositionB();
    mgr_.SetTileGrid(tiles, 1);
  }
  int Find(std::int32_t tile, std::int32_t part, std::int32_t* length, std::int64_t* offset) {
    // No tile-part matches -1, -1; the call is made only for its side effect of building the
    // index.
    if (!mgr_.GetTilePartIndex()) mgr_.SeekToTilePart(-1, -1);
    return JP2KTilePartIndexFind(mgr_.GetTilePartIndex(), tile, part, length, offset);
  }
};

TEST_F(JP2KTilePartIndexTest, TileAndTilePartAreFoundBySeeking) {
  const std::string t0 = Sot(0, 16) + kSOD + "ab";
  const std::string t1 = Sot(1, 17) + kSOD + "cde";
  Build(TileParts(t0 + t1 + kEOC), 2);
  ASSERT_TRUE(mgr_.SeekToTilePart(1, 0));
  // Each length counts from the SOT marker: 12 bytes of SOT segment, 2 of SOD and the data, so 12
  // + 2 + 2 = 16 for tile 0. Tile 1 therefore starts at 2 + 16 = 18.
  EXPECT_EQ(mgr_.Position(), 2 + 16);
  EXPECT_EQ(mgr_.SotTileIndex(), 1);
  std::int32_t length;
  std::int64_t offset;
  EXPECT_EQ(Find(0, 0, &length, &offset), 0);
  EXPECT_EQ(length, 16);
  EXPECT_EQ(offset, 2);
}

TEST_F(JP2KTilePartIndexTest, ALastTilePartOfLengthZeroWithoutEocRunsToTheEnd) {
  Build(TileParts(Sot(0, 16) + kSOD + "ab" + Sot(1, 0) + kSOD + "tail"), 2);
  std::int32_t length;
  std::int64_t offset;
  ASSERT_EQ(Find(1, 0, &length, &offset), 0);
  // The stored length stays 0 as coded; it is not replaced by the measured size.
  EXPECT_EQ(length, 0);
  EXPECT_EQ(offset, 18);
}

TEST_F(JP2KTilePartIndexTest, AnUntrustedLengthIsMeasuredToTheNextSot) {
  // Psot 5 points into the data: the tile-part really is 16 bytes.
  Build(TileParts(Sot(0, 5) + kSOD + "ab" + Sot(1, 16) + kSOD + "cd" + kEOC), 2);
  std::int32_t length;
  std::int64_t offset;
  ASSERT_EQ(Find(0, 0, &length, &offset), 0);
  EXPECT_EQ(length, 16);
  ASSERT_EQ(Find(1, 0, &length, &offset), 0);
  EXPECT_EQ(offset, 18);
}

TEST_F(JP2KTilePartIndexTest, AMissingTilePartIsNotFound) {
  Build(TileParts(Sot(0, 16) + kSOD + "ab" + kEOC), 1);
  std::int32_t length;
  std::int64_t offset;
  EXPECT_EQ(Find(0, 1, &length, &offset), kJP2KInvalidArgument);
  // A failed lookup still writes both outputs, as -1.
  EXPECT_EQ(length, -1);
  EXPECT_EQ(offset, -1);
  EXPECT_FALSE(mgr_.SeekToTilePart(0, 1));
}

TEST_F(JP2KTilePartIndexTest, ATileIndexBeyondTheGridEndsTheIndexing) {
  Build(TileParts(Sot(0, 16) + kSOD + "ab" + Sot(7, 16) + kSOD + "cd" + Sot(1, 16) + kSOD + "ef" +
                  kEOC),
        2);
  std::int32_t length;
  std::int64_t offset;
  EXPECT_EQ(Find(0, 0, &length, &offset), 0);
  // Tile 1 has a well-formed tile-part after the one for tile 7, yet it is not found: indexing
  // stopped at 7, while tile 0, met earlier, is kept.
  EXPECT_EQ(Find(1, 0, &length, &offset), kJP2KInvalidArgument);
}

TEST_F(JP2KTilePartIndexTest, TilePartsOfATileAreKeptInOrder) {
  JP2KTilePartIndex index;
  // With an empty stream there is nothing to index, so the entries come only from the Add calls
  // below.
  Open("");
  ASSERT_EQ(JP2KTilePartIndexBuild(&index, 2, &mgr_, nullptr), 0);
  EXPECT_EQ(JP2KTilePartIndexAdd(&index, 1, 2, 10, 300), 0);
  EXPECT_EQ(JP2KTilePartIndexAdd(&index, 1, 0, 10, 100), 0);
  EXPECT_EQ(JP2KTilePartIndexAdd(&index, 1, 1, 10, 200), 0);
  // Two tiles allow indices 0 and 1, so 2 is the first one refused; the next call is refused for
  // its negative length.
  EXPECT_EQ(JP2KTilePartIndexAdd(&index, 2, 0, 10, 100), kJP2KInvalidArgument);
  EXPECT_EQ(JP2KTilePartIndexAdd(&index, 0, 0, -1, 100), kJP2KInvalidArgument);
  std::int32_t length;
  std::int64_t offset;
  ASSERT_EQ(JP2KTilePartIndexFind(&index, 1, 1, &length, &offset), 0);
  EXPECT_EQ(offset, 200);
  // Parts were added as 2, 0, 1, but the list runs 0, 1, 2.
  EXPECT_EQ(index.heads[1]->tilePart, 0);
  EXPECT_EQ(index.heads[1]->next->next->tilePart, 2);
  JP2KTilePartIndexFree(&index);
}

}  // namespace
