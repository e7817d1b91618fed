/*
 * Reads fields of various widths from known bytes and compares the values and, in some tests, the
 * stream position, which shows when the reader lets go of a byte. The remaining cases are a width
 * of zero, a width above 32 and data that ends too early.
 */
#include "engine/foundation/data_io/bit_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "tests/support/chunked_data.h"

namespace morvane::data_io {
namespace {

using folivo::testing::ChunkedStore;

// A stream over the bytes, cut into one-byte blocks so that every byte is a
// block border.
std::unique_ptr<BufferedDataStore> Stream(const std::string& bytes, std::size_t block = 1) {
  return std::make_unique<BufferedDataStore>(
      std::make_shared<ChunkedStore>(bytes, std::vector<std::size_t>{block}), 0);
}

TEST(BitReader, ReadsMostSignificantBitsFirst) {
  auto stream = Stream("\xA5");
  BitReader reader(*stream);
  EXPECT_EQ(reader.ReadBits(3), 5u);  // 101
  EXPECT_EQ(reader.ReadBits(5), 5u);  // 00101
  // 3 + 5 bits use up the byte, so the cursor has moved past it.
  EXPECT_EQ(stream->Position(), 1u);
}

TEST(BitReader, AFieldAcrossBytesLeavesTheLastByteUnderTheCursor) {
  auto stream = Stream("\xAB\xCD");
  BitReader reader(*stream);
  // All of 0xAB and the high half of 0xCD: 0xAB << 4 | 0xC.
  EXPECT_EQ(reader.ReadBits(12), 0xABCu);
  // The low four bits of 0xCD are still unread: the cursor stays on it.
  EXPECT_EQ(stream->Position(), 1u);
  EXPECT_EQ(reader.ReadBits(4), 0xDu);
  EXPECT_EQ(stream->Position(), 2u);
}

TEST(BitReader, ZeroBitsReadNothing) {
  auto stream = Stream("");
  BitReader reader(*stream);
  // The stream is empty, so a read that asked for a byte would throw here.
  EXPECT_EQ(reader.ReadBits(0), 0u);
}

TEST(BitReader, FieldsOfEveryWidthAcrossBlockBorders) {
  // 0x0123456789ABCDEF read as 4, 8, 12, 16, 20 and 4 bits.
  const std::string bytes("\x01\x23\x45\x67\x89\xAB\xCD\xEF");
  for (std::size_t block : {1, 3, 8}) {
    auto stream = Stream(bytes, block);
    BitReader reader(*stream);
    EXPECT_EQ(reader.ReadBits(4), 0x0u) << block;
    EXPECT_EQ(reader.ReadBits(8), 0x12u) << block;
    // Starts in the low half of 0x23 and takes all of 0x45.
    EXPECT_EQ(reader.ReadBits(12), 0x345u) << block;
    EXPECT_EQ(reader.ReadBits(16), 0x6789u) << block;
    EXPECT_EQ(reader.ReadBits(20), 0xABCDEu) << block;
    EXPECT_EQ(reader.ReadBits(4), 0xFu) << block;
  }
}

TEST(BitReader, MoreThanThirtyTwoBitsKeepTheLowOnes) {
  auto stream = Stream("\xFF\x12\x34\x56\x78");
  BitReader reader(*stream);
  // Five bytes are consumed, but 0xFF, the first, is shifted out of the 32-bit result.
  EXPECT_EQ(reader.ReadBits(40), 0x12345678u);
}

TEST(BitReader, DataEndingInsideAFieldIsCorrupt) {
  auto stream = Stream("\xAB");
  BitReader reader(*stream);
  EXPECT_EQ(reader.ReadBits(4), 0xAu);
  // Four bits are left, and the fifth would need a second byte.
  EXPECT_THROW(reader.ReadBits(5), mvk::corrupt_data);
}

}  // namespace
}  // namespace morvane::data_io
