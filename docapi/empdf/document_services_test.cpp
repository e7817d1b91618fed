/*
 * Checks the rendering records, the text encoders and reader, and the engine lock through their
 * public functions. The encoding tests run tables of input and expected output, with a fresh
 * buffer or cursor for each row, so no row depends on another. The engine test does depend on its
 * order, since the lock must be held for the nested request and released afterwards.
 */
#include "docapi/empdf/document_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/base/context_lock.h"

namespace empdf {
namespace {

TEST(RenderingRecords, EventsAreNotedOnce) {
  RenderingRecords records;
  EXPECT_TRUE(records.noteRenderingEvent(1, 2, 3));
  EXPECT_FALSE(records.noteRenderingEvent(1, 2, 3));
  // The same numbers in another order make a different event, so the whole triple is compared.
  EXPECT_TRUE(records.noteRenderingEvent(1, 3, 2));
  EXPECT_TRUE(records.noteRenderingEvent(0, 2, 3));
}

TEST(RenderingRecords, GpuFallbacksPerPageAndLayer) {
  RenderingRecords records;
  // The map pointer stays null because the pages serve only as keys here; 4 and 5 tell them apart.
  morvane::pdf::document::PageMap* map = nullptr;
  const PageID page{map, 4}, other{map, 5};
  // {layers asked -> allowed} after each step.
  using Row = std::vector<bool>;  // layers 1, 2, 3
  const auto answers = [&](const PageID& p) {
    return Row{records.mayUseGpu(p, 1), records.mayUseGpu(p, 2), records.mayUseGpu(p, 3)};
  };
  EXPECT_EQ(answers(page), (Row{true, true, true}));
  records.pageLayerFellBack(page);
  // Asking for both layers (3) is refused as soon as one of them has fallen back, while the
  // overlay alone is still allowed.
  EXPECT_EQ(answers(page), (Row{false, true, false}));
  records.overlayLayerFellBack(page);
  EXPECT_EQ(answers(page), (Row{false, false, false}));
  records.overlayLayerFellBack(other);
  // The other page lost its overlay only, which shows that the first page's two fallbacks did not
  // reach it.
  EXPECT_EQ(answers(other), (Row{true, false, false}));
  EXPECT_TRUE(records.mayUseGpu(other, 0));
}

// The expected bytes include those written around a character that cannot be encoded: encoding
// goes on after the failure and only the result turns false.
TEST(TextEncoding, PDFDocEncoder) {
  struct Case {
    std::vector<std::int32_t> codePoints;
    std::vector<std::uint8_t> bytes;
    bool all;
  };
  const std::vector<Case> cases = {
      {{0x141, 0xF3, 0x64, 0x17A}, {0x95, 0xF3, 0x64}, false},  // Łódź
      {{0x20AC, '5'}, {0xA0, 0x35}, true},                      // €5
      {{0xA0, 0x85, 0x9F, 0x80}, {0x20, 0x80, 0x80, 0x80}, true},
      {{0x2022, 0x2122, 0xFB01, 0x2DC, 0xFFE1}, {0x80, 0x92, 0x93, 0x1F, 0xA3}, true},
      {{-1, 'a'}, {'a'}, true},
      {{0x7F}, {}, false},
      {{0xAD}, {}, false},
      {{0xFFFD}, {}, false},
      {{0x10000, 'b'}, {'b'}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out;
    EXPECT_EQ(encodePDFDocEncoding(c.codePoints, out), c.all) << c.codePoints[0];
    EXPECT_EQ(out, c.bytes) << c.codePoints[0];
  }
}

TEST(TextEncoding, UTF16Encoders) {
  std::vector<std::uint8_t> out;
  // The last unit is half of a surrogate pair and is expected to be written unchanged.
  EXPECT_TRUE(encodeUTF16BE({0x41, 0x20AC, 0xD83D}, out));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x00, 0x41, 0x20, 0xAC, 0xD8, 0x3D}));
  std::size_t length = 0;
  const auto bytes = toUTF16BE(uft::String("A\xC3\xA9"), &length);
  ASSERT_NE(bytes, nullptr);
  // The length counts bytes: two characters, each one unit of two bytes.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.get(), bytes.get() + 4),
            (std::vector<std::uint8_t>{0x00, 0x41, 0x00, 0xE9}));
}

TEST(TextEncoding, UTF8Reader) {
  struct Case {
    std::string bytes;
    std::vector<std::int32_t> read;  // up to and including the first -1
    std::size_t stoppedAt;
  };
  const std::vector<Case> cases = {
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {'a', 0xE9, 0x20AC, 0x1F600, -1}, 10},
      {"ab\xE2\x82", {'a', 'b', -1}, 2},  // cut inside a three-byte sequence
      {"\xC3"
       "a",
       {-1},
       0},  // a lead byte without its continuation
      {"\x80", {-1}, 0},
      {"\xC0\x80", {0, -1}, 2},           // overlong forms are not refused
      {"\xED\xA0\x80", {0xD800, -1}, 3},  // nor surrogates
  };
  for (const Case& c : cases) {
    const auto* start = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    Utf8Cursor cursor{start, start, c.bytes.size(), 0};
    std::vector<std::int32_t> read;
    // The loop keeps the final -1 in the list, so the expected count below is one less than the
    // list's size.
    do read.push_back(decodeUTF8CodePoint(cursor));
    while (read.back() != -1);
    EXPECT_EQ(read, c.read) << c.bytes;
    // On a malformed sequence the cursor must rest on its first byte: in the cut case, offset 2,
    // after the two letters already read.
    EXPECT_EQ(static_cast<std::size_t>(cursor.current - start), c.stoppedAt) << c.bytes;
    EXPECT_EQ(cursor.count, c.read.size() - 1) << c.bytes;
  }
}

TEST(EngineServices, TheContextLockIsTakenOnce) {
  morvane::ContextLock* lock = lockEngineContext();
  ASSERT_NE(lock, nullptr);
  // This thread holds the engine now: a nested request has nothing to take.
  EXPECT_EQ(lockEngineContext(), nullptr);
  unlockEngineContext(lock);
  // Releasing null must be harmless, since that is what a nested request hands back.
  unlockEngineContext(nullptr);
  purgeEngineMemory(0);
}

}  // namespace
}  // namespace empdf
