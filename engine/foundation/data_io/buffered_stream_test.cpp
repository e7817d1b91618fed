/*
 * Checks that a buffered stream gives the same bytes and positions however its source is cut into
 * blocks, and that it copies and fetches no more than it must. The sources come from chunked test
 * doubles that log their use: comparing a returned pointer with the store's own bytes tells
 * in-place service from a join, and the logged offsets, calls and rewinds show what was fetched.
 * The literal searches are tested on top of the same streams, with the cursor checked as well as
 * the answer. The last test runs random operations beside a plain string that serves as the model.
 */
#include "engine/foundation/data_io/buffered_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "tests/support/chunked_data.h"

namespace morvane::data_io {
namespace {

using folivo::testing::ChunkedStore;
using folivo::testing::ChunkStream;
using folivo::testing::MakeChunkStream;
using folivo::testing::SplitInto;

// Separate bits, so one byte can be in several classes and masks can be combined with OR.
constexpr int kWhite = 1, kDelimiter = 2, kStringSpecial = 16;

// A small class table in the shape of the lexer's.
constexpr CharClassTable MakeTable() {
  CharClassTable t{};
  for (unsigned char c : {'\0', '\t', '\n', '\f', '\r', ' '}) t[c] = kWhite;
  for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) t[c] = kDelimiter;
  // The loop above assigns whole entries, so the string bit is added after it: '(' ends up as 2 |
  // 16 = 18 and stops a run under either mask. The backslash has only the string bit, so a
  // white-or-delimiter run goes through it.
  t['('] |= kStringSpecial;
  t[')'] |= kStringSpecial;
  t['\\'] = kStringSpecial;
  return t;
}
constexpr CharClassTable kTable = MakeTable();

std::string Bytes(const std::uint8_t* p, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Returned as a shared pointer so that a test can keep its own hold on the store and look at its
// bytes and log while the stream reads from it.
std::shared_ptr<ChunkedStore> Store(const std::string& text, std::vector<std::size_t> cuts) {
  return std::make_shared<ChunkedStore>(text, cuts);
}

TEST(BufferedStream, PeekAcrossThreeBlocksJoinsThemThenReadsOnInTheThird) {
  auto store = Store("abcdefghijkl", {4, 4, 4});
  BufferedDataStore stream(store, 2);  // "cd" | "efgh" | "ijkl"
  const std::uint8_t* p;
  // Two bytes are at hand, so the join copies "cd", then "efgh", then the first two bytes of
  // "ijkl"; the buffered end is then 10.
  ASSERT_EQ(stream.Peek(p, 8), 8u);
  EXPECT_EQ(Bytes(p, 8), "cdefghij");
  // At position 9 one joined byte is still unread, which is enough for a one-byte peek.
  stream.Advance(7);
  const std::uint8_t* q;
  ASSERT_GE(stream.Peek(q, 1), 1u);
  EXPECT_EQ(q, p + 7);  // served from the joined buffer
  EXPECT_EQ(*q, 'j');
  stream.AdvanceOne();
  // Position 10 uses up the joined bytes. The join had taken two bytes of the third block, so
  // reading goes on at that block's offset 2, which is byte 10 of the store.
  ASSERT_EQ(stream.Peek(q, 2), 2u);
  EXPECT_EQ(Bytes(q, 2), "kl");
  EXPECT_EQ(q, store->bytes() + 10);  // back in the third block, in place
}

TEST(BufferedStream, PeekBeyondTheEndReturnsTheRestWithoutJoining) {
  auto store = Store("abcdef", {6});
  BufferedDataStore stream(store, 3);
  const std::uint8_t* p;
  // The request exceeds the block, but the look-ahead block turns out empty, so there is nothing
  // to join and the three bytes are served where they lie.
  EXPECT_EQ(stream.Peek(p, 10), 3u);
  EXPECT_EQ(p, store->bytes() + 3);
  // A refused peek does not move the cursor, so the smaller request after it still succeeds.
  EXPECT_THROW(stream.PeekRequired(p, 10), mvk::corrupt_data);
  EXPECT_EQ(stream.PeekRequired(p, 3), 3u);
  stream.Advance(3);
  EXPECT_EQ(stream.Peek(p, 1), 0u);
}

TEST(BufferedStream, PeekUntilClassNeverTestsTheFirstFromBytes) {
  auto store = Store("/Name /x", {100});
  BufferedDataStore stream(store, 0);
  const std::uint8_t* p;
  EXPECT_EQ(stream.PeekUntilClass(p, 1, kTable, kWhite | kDelimiter), 5u);
  // With from 0 the slash itself is tested and ends the run at once: 0 here means an empty run,
  // not the end of the data.
  EXPECT_EQ(stream.PeekUntilClass(p, 0, kTable, kWhite | kDelimiter), 0u);
}

TEST(BufferedStream, RunEndingAtABlockEndBeforeAClassByteStaysInPlace) {
  auto store = Store("abcd efg", {4});  // "abcd" | " efg"
  BufferedDataStore stream(store, 0);
  const std::uint8_t* p;
  // The run fills the first block; the byte after it, seen through the look-ahead block, is a
  // space, so the length is settled without a copy.
  EXPECT_EQ(stream.PeekUntilClass(p, 0, kTable, kWhite), 4u);
  EXPECT_EQ(p, store->bytes());
}

TEST(BufferedStream, RunThatCrossesABorderIsJoined) {
  auto store = Store("abcdefg hi", {3, 2});  // "abc" | "de" | "fg" | " h" | "i"
  BufferedDataStore stream(store, 1);
  const std::uint8_t* p;
  ASSERT_EQ(stream.PeekUntilClass(p, 0, kTable, kWhite), 6u);
  EXPECT_EQ(Bytes(p, 6), "bcdefg");
  // Steps over the six joined bytes and the space to 'h' at position 8, the last byte of its
  // block, so the next run has to cross a border too.
  stream.Advance(7);
  ASSERT_EQ(stream.PeekUntilClass(p, 0, kTable, kWhite), 2u);  // to the end of the data
  EXPECT_EQ(Bytes(p, 2), "hi");
}

TEST(BufferedStream, RunThatReachesTheEndOfTheDataReturnsAllThatRemains) {
  // The three small cuts end the run inside a join, when an empty block arrives; with 100 the
  // whole name is in one block and no join takes place.
  for (std::size_t cut : {1, 2, 3, 100}) {
    SCOPED_TRACE(cut);
    auto store = Store("name", {cut});
    BufferedDataStore stream(store, 0);
    const std::uint8_t* p;
    ASSERT_EQ(stream.PeekUntilClass(p, 0, kTable, kWhite), 4u);
    EXPECT_EQ(Bytes(p, 4), "name");
  }
}

TEST(BufferedStream, AdvancePastTheBufferSkipsAStoreWithoutReading) {
  auto store = Store(std::string(100, 'a') + "XYZ", {10});
  BufferedDataStore stream(store, 0);
  ASSERT_TRUE(stream.EnsureAvailable(true));
  stream.Advance(100);
  ASSERT_TRUE(stream.EnsureAvailable(true));
  // The cursor was 90 bytes past the buffered end of 10. The log shows one fetch at 0 and one at
  // 100, with none of the blocks between.
  EXPECT_EQ(store->offsets_asked, (std::vector<std::uint64_t>{0, 100}));
  const std::uint8_t* p;
  ASSERT_EQ(stream.Peek(p, 3), 3u);
  EXPECT_EQ(Bytes(p, 3), "XYZ");
}

TEST(BufferedStream, AdvancePastTheBufferReadsThroughABlockStream) {
  ChunkStream* source;
  BufferedDataBlockStream stream(
      MakeChunkStream(SplitInto(std::string(100, 'a') + "XYZ", {10}), &source));
  ASSERT_TRUE(stream.EnsureAvailable(true));
  stream.Advance(100);
  ASSERT_TRUE(stream.EnsureAvailable(true));
  // Ten blocks of ten bytes cover the distance and the eleventh holds "XYZ": a block stream has to
  // be read through to get there.
  EXPECT_EQ(source->calls, 11);
  const std::uint8_t* p;
  ASSERT_EQ(stream.Peek(p, 3), 3u);
  EXPECT_EQ(Bytes(p, 3), "XYZ");
  EXPECT_EQ(stream.Position(), 100u);
}

TEST(BufferedStream, EndOfDataAnswersWithoutFetchingAgain) {
  ChunkStream* source;
  BufferedDataBlockStream stream(MakeChunkStream({"ab"}, &source));
  stream.Advance(2);
  EXPECT_FALSE(stream.EnsureAvailable(false));
  // The first answer met an empty block and set the end-of-data flag. While that flag is set the
  // source is not asked again, and throwing for a required byte does not clear it.
  const int calls = source->calls;
  EXPECT_FALSE(stream.EnsureAvailable(false));
  EXPECT_THROW(stream.EnsureAvailable(true), mvk::corrupt_data);
  EXPECT_FALSE(stream.EnsureAvailable(false));
  EXPECT_EQ(source->calls, calls);
}

TEST(BufferedStream, ReadCopiesAcrossBlocksAndRefusesTheEnd) {
  auto store = Store("0123456789", {3});
  BufferedDataStore stream(store, 1);
  char out[8] = {};
  // The blocks are "012", "345", "678" and "9", so from position 1 the seven bytes are copied in
  // pieces of 2, 3 and 2.
  stream.Read(out, 7);
  EXPECT_EQ(std::string(out, 7), "1234567");
  EXPECT_EQ(stream.Position(), 8u);
  ReadBytes(out, stream, 2);
  EXPECT_EQ(std::string(out, 2), "89");
  EXPECT_THROW(stream.Read(out, 1), mvk::corrupt_data);
}

TEST(BufferedStream, SkipsStopAtTheClassOrTheEnd) {
  auto store = Store("   \n\tword  (x", {2});
  BufferedDataStore stream(store, 0);
  stream.SkipWhileClass(kTable, kWhite);
  EXPECT_EQ(stream.Position(), 5u);
  stream.SkipUntilClass(kTable, kDelimiter);
  EXPECT_EQ(stream.Position(), 11u);
  // Without this step the next skip would stop at once on the '(' at position 11.
  stream.AdvanceOne();
  stream.SkipUntilClass(kTable, kDelimiter);
  EXPECT_EQ(stream.Position(), 13u);  // silently at the end
  stream.SkipWhileClass(kTable, kWhite);
  EXPECT_EQ(stream.Position(), 13u);
}

TEST(BufferedStream, SeekRereadsEvenBufferedBytes) {
  auto store = Store("abcdefgh", {8});
  BufferedDataStore stream(store, 0);
  const std::uint8_t* p;
  ASSERT_EQ(stream.Peek(p, 4), 8u);
  stream.Seek(2);
  ASSERT_EQ(stream.Peek(p, 1), 6u);
  EXPECT_EQ(*p, 'c');
  EXPECT_EQ(store->offsets_asked, (std::vector<std::uint64_t>{0, 2}));
  // Seeking past the end is not refused by itself; the next request for a byte reports it.
  stream.Seek(100);
  EXPECT_FALSE(stream.EnsureAvailable(false));
  stream.Seek(7);
  ASSERT_TRUE(stream.EnsureAvailable(false));  // Seek clears the end of data
}

TEST(BufferedStream, FailedSourceIsRewoundOnTheNextFetch) {
  ChunkStream* source;
  BufferedDataBlockStream stream(MakeChunkStream({"abc", "def"}, &source));
  source->throw_on_call = 2;
  const std::uint8_t* p;
  ASSERT_EQ(stream.Peek(p, 3), 3u);
  stream.Advance(3);
  // The exception leaves before a block is taken, so the position and the buffered end both stay
  // at 3 and the next peek fetches again.
  EXPECT_THROW(stream.EnsureAvailable(true), std::runtime_error);
  ASSERT_EQ(stream.Peek(p, 3), 3u);
  EXPECT_EQ(source->rewinds, 1);
  EXPECT_EQ(Bytes(p, 3), "abc");     // from the first block again...
  EXPECT_EQ(stream.Position(), 3u);  // ...with the position counting on
}

TEST(FindStringForward, EmptyLiteralAndLimits) {
  auto store = Store("xxendstream", {3});
  BufferedDataStore stream(store, 0);
  EXPECT_TRUE(FindStringForward("", stream, 0));
  EXPECT_EQ(stream.Position(), 0u);
  // The search loop is not entered, so nothing is read or moved.
  EXPECT_FALSE(FindStringForward("xx", stream, 1));  // limit below the length
  EXPECT_EQ(stream.Position(), 0u);
  EXPECT_TRUE(FindStringForward("xx", stream, 2));  // exactly one offset tested
  EXPECT_EQ(stream.Position(), 2u);
  stream.Seek(0);
  EXPECT_FALSE(FindStringForward("xe", stream, 2));
  EXPECT_EQ(stream.Position(), 1u);  // after the one tested offset
  stream.Seek(0);
  EXPECT_TRUE(FindStringForward("endstream", stream, ~0ull));
  EXPECT_EQ(stream.Position(), 11u);
  stream.Seek(0);
  EXPECT_FALSE(FindStringForward("streamz", stream, ~0ull));
}

struct ForwardCase {
  std::string text;
  std::string literal;
  std::uint64_t limit;
  bool found;
  std::uint64_t position;  // afterwards
};

TEST(FindStringForward, MatchesAcrossBlockBordersAndStopsWhereTheNaiveSearchWould) {
  // A limit of 10 with a 4-byte literal allows 10 - 4 + 1 = 7 starts, 0 to 6: the header at 7 is
  // missed and the cursor stops at 7. A limit of 11 adds start 7 and the cursor ends at 11. In
  // "aaaab" the match overlaps earlier partial ones, so the search must move on by one byte after
  // a mismatch, not by the literal's length.
  const ForwardCase cases[] = {
      {"%PDF-1.4", "%PDF", 1024, true, 4},
      {"garbage%PDF-1.4", "%PDF", 1024, true, 11},
      {"garbage%PDF-1.4", "%PDF", 10, false, 7},
      {"garbage%PDF-1.4", "%PDF", 11, true, 11},
      {"aaaab", "aab", 100, true, 5},
      {"abababc", "ababc", 100, true, 7},
      {"abc", "abcd", 100, false, 0},
      {"xxxx", "ab", 100, false, 3},
      {" d1 ", "d1", 2, false, 1},
      {"d1 ", "d1", 2, true, 2},
  };
  for (const auto& c : cases) {
    for (std::size_t cut : {1, 2, 3, 5, 100}) {
      SCOPED_TRACE(::testing::Message() << c.text << " / " << c.literal << " cut " << cut);
      BufferedDataStore stream(Store(c.text, {cut}), 0);
      EXPECT_EQ(FindStringForward(c.literal, stream, c.limit), c.found);
      EXPECT_EQ(stream.Position(), c.position);
    }
  }
}

TEST(FindStringBackward, FindsTheLastMarkerBeforeThePosition) {
  const std::string body(5000, 'x');
  struct Case {
    std::string text;
    bool found;
    std::uint64_t after;
  };
  // In the last row the marker covers bytes 1022 to 1026 of 2048. The first window starts at 1024
  // and sees only its tail; the next starts 1024 - 5 = 1019 bytes earlier, at 5, and holds it
  // whole. A step of the full 1024 would split the marker between two windows. In the second row
  // one window holds both markers, and the later one must win.
  const Case cases[] = {
      {body + "%%EOF\r\n", true, 5005},
      {body + "%%EOF\n" + std::string(100, ' ') + "%%EOF\r\n", true, 5111},
      {"%PDF %%EOF" + body, true, 10},  // only near the start, beyond the window
      {body.substr(0, 500) + "%%EOF", true, 505},
      {body, false, 0},
      {body.substr(0, 1022) + "%%EOF" + body.substr(0, 1021), true, 1027},  // straddles windows
  };
  for (const auto& c : cases) {
    for (std::size_t cut : {7, 4096}) {
      SCOPED_TRACE(::testing::Message() << c.text.size() << " bytes, cut " << cut);
      BufferedDataStore stream(Store(c.text, {cut}), 0);
      // The search looks back from the cursor, so it has to start at the end of the text.
      stream.Seek(c.text.size());
      EXPECT_EQ(FindStringBackward(stream, "%%EOF", 1024), c.found);
      // A failed search leaves the cursor wherever its last scan stopped, so the position counts
      // only on success.
      if (c.found) {
        EXPECT_EQ(stream.Position(), c.after);
      }
    }
  }
}

TEST(FindStringBackward, StartxrefIsFoundBackFromJustAfterTheMarker) {
  const std::string text = std::string(3000, ' ') + "startxref\n1234\n%%EOF\n";
  BufferedDataStore stream(Store(text, {512}), 0);
  stream.Seek(text.size());
  ASSERT_TRUE(FindStringBackward(stream, "%%EOF", 1024));
  // The first search left the cursor at 3020, just after the marker; this window reaches back to
  // 1996 and so covers the keyword at 3000.
  ASSERT_TRUE(FindStringBackward(stream, "startxref", 1024));
  EXPECT_EQ(stream.Position(), 3009u);
}

TEST(BufferedStream, StreamsInATransientHeapDieWithItsMark) {
  mvk::transient_heap heap(4096, 1024);
  ChunkStream* source;
  auto store = Store("abc", {3});
  {
    // Leaving this block releases the mark, which runs the destructors registered in the heap; the
    // two stream pointers must not be used after it.
    mvk::transient_heap::mark mark(heap);
    BufferedDataBlockStream* stream =
        MakeBufferedDataBlockStreamInHeap(heap, MakeChunkStream({"xy"}, &source));
    BufferedDataStore* at = MakeBufferedDataStoreInHeapAt(heap, store, 1);
    const std::uint8_t* p;
    ASSERT_EQ(stream->Peek(p, 2), 2u);
    ASSERT_EQ(at->Peek(p, 1), 2u);
    EXPECT_EQ(*p, 'b');
    // The two holders are the local pointer and the buffered store.
    EXPECT_EQ(store.use_count(), 2);
  }
  EXPECT_EQ(store.use_count(), 1);  // the buffered store was destroyed with the mark
}

// An endless supply of one byte, in 64 KiB blocks that share one buffer: a
// token that is never closed, as long as the test wants.
class EndlessRun : public mvk::data_block_stream {
 public:
  explicit EndlessRun(std::uint64_t total, std::size_t block = 65536)
      : total_(total), block_size_(block), owner_(mvk::make_heap_data_block(block)) {
    std::fill_n(owner_->data(), block, 'a');
  }
  mvk::data_block next_block() override {
    // The last block is cut to what is left, and after it the length is 0: the empty block that
    // means the end of the data. Sharing one buffer works because its bytes do not change after
    // construction.
    const std::uint64_t n = std::min<std::uint64_t>(block_size_, total_ - given_);
    given_ += n;
    return {owner_->data(), n, owner_};
  }
  void rewind() override { given_ = 0; }
  bool at_end() override { return given_ == total_; }

 private:
  std::uint64_t total_, given_ = 0;
  std::size_t block_size_;
  std::shared_ptr<mvk::heap_data_block_owner> owner_;
};

TEST(BufferedStream, UnclosedTokenIsRefusedAtTheCap) {
  // The cap equals 256 blocks of 64 KiB, and a run of exactly that length is still accepted. The
  // extra 100000 bytes supply a full 257th block, which takes the run over the cap.
  BufferedDataBlockStream stream(mvk::make_engine_unique<EndlessRun>(kMaxJoinedRun + 100000));
  const std::uint8_t* p;
  EXPECT_THROW(stream.PeekUntilClass(p, 0, kTable, kWhite | kDelimiter), mvk::corrupt_data);
}

TEST(BufferedStream, RunUpToTheCapIsJoinedInLinearTime) {
  // 4 MiB in 16-byte blocks: joining by re-copying the run per block would
  // copy some 500 GB; growing geometrically copies a few MB.
  BufferedDataBlockStream stream(mvk::make_engine_unique<EndlessRun>(4 << 20, 16));
  const std::uint8_t* p;
  // The joined buffer starts at 16 bytes and doubles, so 18 growths reach 4 MiB. Only the length
  // is asserted; quadratic copying would show as a very long run.
  EXPECT_EQ(stream.PeekUntilClass(p, 0, kTable, kWhite | kDelimiter), std::size_t{4} << 20);
}

// Every operation checked against a plain string, over many cuttings of the
// same bytes into blocks.
TEST(BufferedStream, AgreesWithAPlainStringUnderRandomOperations) {
  // The fixed seed and the plain remainders give the same sequence on any platform, so a failure
  // can be repeated. The generator is not restarted per cutting, so the layouts see different
  // operations.
  std::mt19937 random(12345);
  std::string text;
  const char alphabet[] = "ab( )\\/x\n";
  // The subtraction leaves out the terminating zero of the array.
  for (int i = 0; i < 600; ++i) text += alphabet[random() % (sizeof alphabet - 1)];
  const std::vector<std::vector<std::size_t>> cuttings = {{1}, {2}, {3, 1}, {7}, {64}, {1000}};
  for (const auto& cuts : cuttings) {
    for (int use_stream = 0; use_stream < 2; ++use_stream) {
      SCOPED_TRACE(::testing::Message()
                   << "cut " << cuts[0] << (use_stream ? " stream" : " store"));
      std::unique_ptr<BufferedStream> owned;
      BufferedDataStore* store_stream = nullptr;
      if (use_stream) {
        owned = std::make_unique<BufferedDataBlockStream>(MakeChunkStream(SplitInto(text, cuts)));
      } else {
        auto s = std::make_unique<BufferedDataStore>(Store(text, cuts), 0);
        // Borrowed from owned; it stays null for a block stream, which has no Seek, so case 5 then
        // does nothing.
        store_stream = s.get();
        owned = std::move(s);
      }
      BufferedStream& stream = *owned;
      std::uint64_t pos = 0;
      for (int step = 0; step < 3000 && pos <= text.size(); ++step) {
        const std::size_t rest = text.size() - pos;
        const std::uint8_t* p = nullptr;
        switch (random() % 7) {
          case 0: {
            const std::size_t n = random() % 12;
            const std::size_t got = stream.Peek(p, n);
            // Enough bytes must be answered exactly when enough remain, which also holds for a
            // request of 0 at the end.
            ASSERT_EQ(got >= n, rest >= n) << "peek " << n << " at " << pos;
            ASSERT_LE(got, rest);
            // At the end of the data p is not written, so only the count is checked.
            if (rest == 0) {
              ASSERT_EQ(got, 0u);
            } else {
              ASSERT_EQ(Bytes(p, got), text.substr(pos, got));
            }
            break;
          }
          case 1: {
            const std::size_t from = random() % 4;
            const int mask = (random() % 2) ? kStringSpecial : kWhite | kDelimiter;
            const std::size_t got = stream.PeekUntilClass(p, from, kTable, mask);
            std::size_t expected = std::min(from, rest);
            while (expected < rest &&
                   !(kTable[static_cast<std::uint8_t>(text[pos + expected])] & mask))
              ++expected;
            ASSERT_EQ(got, expected) << "run from " << pos;
            ASSERT_EQ(Bytes(p, got), text.substr(pos, got));
            break;
          }
          case 2: {
            const std::size_t n = std::min<std::size_t>(random() % 9, rest);
            stream.Advance(n);
            pos += n;
            break;
          }
          case 3: {
            const std::size_t n = std::min<std::size_t>(random() % 20, rest);
            std::string out(n, '\0');
            stream.Read(out.data(), n);
            ASSERT_EQ(out, text.substr(pos, n));
            pos += n;
            break;
          }
          case 4:
            if (random() % 2) {
              stream.SkipWhileClass(kTable, kWhite);
              while (pos < text.size() && kTable[static_cast<std::uint8_t>(text[pos])] & kWhite)
                ++pos;
            } else {
              stream.SkipUntilClass(kTable, kDelimiter);
              while (pos < text.size() &&
                     !(kTable[static_cast<std::uint8_t>(text[pos])] & kDelimiter))
                ++pos;
            }
            break;
          case 5:
            if (store_stream) {
              // The range includes the text's size, so a seek to the very end is tried as well.
              pos = random() % (text.size() + 1);
              store_stream->Seek(pos);
            }
            break;
          case 6:
            ASSERT_EQ(stream.EnsureAvailable(false), pos < text.size());
            break;
        }
        // A block stream only moves forward: once pos reaches the end, its remaining steps test
        // the answers given there.
        ASSERT_EQ(stream.Position(), pos);
      }
    }
  }
}

}  // namespace
}  // namespace morvane::data_io
