/*
 * Checks the arithmetic decoder against a fixed coded sequence and against data from the test
 * encoder, then the integer and identifier decoding built on it. The round trips decode in the
 * order of encoding, with contexts that start at zero on both sides: every decision depends on the
 * state left by those before it. The other cases cover empty data, decoding past the end, a
 * context state out of range and the limits of the code length.
 */
#include "engine/codecs/jbig2/jbig2_arith_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/codecs/jbig2/jbig2_bit_reader.h"
#include "engine/codecs/jbig2/testing/jbig2_arith_encoder.h"
#include "engine/foundation/base/exceptions.h"

namespace jbig2 {
namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  return std::vector<std::uint8_t>(values.begin(), values.end());
}

const std::uint8_t* Data(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The format's own test sequence for the arithmetic coder: 256 bits coded
// with one context.
TEST(ArithDecoder, DecodesTheStandardTestSequence) {
  const auto coded = Bytes({0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20,
                            0x00, 0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF,
                            0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC});
  const auto expected = Bytes({0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                               0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                               0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF});
  JBIG2ArithDecoder decoder;
  decoder.initDecoder(coded.data(), coded.size());
  std::uint8_t cx = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    int byte = 0;
    for (int b = 0; b < 8; ++b) byte = (byte << 1) | decoder.decode(cx);
    EXPECT_EQ(byte, expected[i]) << "byte " << i;
  }
}

TEST(ArithDecoder, RoundTripsWithManyContexts) {
  std::mt19937 random(7);
  std::vector<int> bits(20000);
  std::vector<int> contexts(bits.size());
  for (std::size_t i = 0; i < bits.size(); ++i) {
    contexts[i] = static_cast<int>(random() % 16);
    // A 1 comes up about contexts[i] % 5 times in 10: never in contexts 0, 5, 10 and 15, four
    // times in 4, 9 and 14.
    bits[i] = (random() % 10) < static_cast<unsigned>(contexts[i] % 5) ? 1 : 0;  // skewed
  }
  testing::ArithEncoder encoder;
  std::uint8_t enc_cx[16] = {};
  for (std::size_t i = 0; i < bits.size(); ++i) encoder.Encode(enc_cx[contexts[i]], bits[i]);
  const std::string coded = encoder.Finish();
  JBIG2ArithDecoder decoder;
  decoder.initDecoder(Data(coded), coded.size());
  // Decoding must start from the state the encoder's contexts had at the first bit, not from the
  // one they ended in.
  std::uint8_t dec_cx[16] = {};
  for (std::size_t i = 0; i < bits.size(); ++i)
    ASSERT_EQ(decoder.decode(dec_cx[contexts[i]]), bits[i]) << "bit " << i;
}

TEST(ArithDecoder, BytesAfterTheMarkerAreNeverRead) {
  testing::ArithEncoder encoder;
  std::uint8_t cx = 0;
  for (int i = 0; i < 100; ++i) encoder.Encode(cx, i % 3 == 0);
  const std::string coded = encoder.Finish();
  // The five extra bytes count in the length given to the decoder, so only the marker that ends
  // the coded data can keep it from them.
  const std::string with_tail = coded + std::string("\x12\x34\x56\x78\x9A", 5);
  std::vector<int> plain, tailed;
  for (const std::string* data : {&coded, &with_tail}) {
    JBIG2ArithDecoder decoder;
    decoder.initDecoder(Data(*data), data->size());
    std::uint8_t d = 0;
    auto& out = data == &coded ? plain : tailed;
    // Only the first 100 decisions were encoded; the other 200 carry no message but must agree
    // between the two runs.
    for (int i = 0; i < 300; ++i) out.push_back(decoder.decode(d));  // well past the data
    EXPECT_GT(decoder.bytes_past_end(), 0u);
  }
  EXPECT_EQ(plain, tailed);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(plain[i], i % 3 == 0) << i;
}

TEST(ArithDecoder, NoDataAtAllIsUnknown) {
  JBIG2ArithDecoder decoder;
  const std::uint8_t byte = 0;
  EXPECT_THROW(decoder.initDecoder(&byte, 0), mvk::unknown);
}

TEST(ArithDecoder, CorruptContextStateIsInvalidArgument) {
  const auto coded = Bytes({0x12, 0x34, 0xFF, 0xAC});
  JBIG2ArithDecoder decoder;
  decoder.initDecoder(coded.data(), coded.size());
  // State index 47, one past the last valid 46, with symbol 0. decode checks the index before it
  // changes a register.
  std::uint8_t cx = 47 << 1;
  EXPECT_THROW(decoder.decode(cx), std::invalid_argument);
}

TEST(IntegerContexts, RoundTripsValuesAndOutOfBand) {
  struct Value {
    int kind;
    std::int64_t value;
    bool oob;
  };
  // Mostly the ends of the value ranges: 3 is the last of the 2-bit range, 4 and 19 bound the
  // 4-bit one, 20 and 83 the 6-bit one, 339 ends the 8-bit one, 4435 the 12-bit one, and 4436
  // opens the 32-bit one. For -19 the decoder reads sign 1, prefix 10 and bits 1111: 4 + 15 = 19,
  // then negates it.
  const Value values[] = {{kIADH, 0, false},
                          {kIADW, 3, false},
                          {kIADW, 4, false},
                          {kIADT, -19, false},
                          {kIAFS, 20, false},
                          {kIADS, -83, false},
                          {kIADS, 0, true},
                          {kIAIT, 339, false},
                          {kIARI, 1, false},
                          {kIARDX, -4435, false},
                          {kIARDY, 4436, false},
                          {kIAEX, 1000000, false},
                          {kIAAI, -2147483647, false},
                          {kIADT, 2147483647, false}};
  testing::ArithEncoder encoder;
  testing::IntegerEncoder integers(encoder, 5);
  for (const Value& v : values) integers.Encode(v.kind, v.value, v.oob);
  integers.EncodeId(17);
  // The largest identifier of five bits; its last decision uses context 31, the last of the set's
  // 32.
  integers.EncodeId(31);
  const std::string coded = encoder.Finish();

  JBIG2ArithDecoder decoder;
  decoder.initDecoder(Data(coded), coded.size());
  JBIG2IntegerContexts contexts;
  ASSERT_EQ(contexts.allocate(5, &decoder), 0);
  for (const Value& v : values) {
    bool oob = false;
    const std::int32_t got = contexts.decodeInteger(v.kind, oob);
    EXPECT_EQ(oob, v.oob) << v.value;
    if (!v.oob) {
      EXPECT_EQ(got, v.value);
    }
  }
  EXPECT_EQ(contexts.decodeIAID(), 17u);
  EXPECT_EQ(contexts.decodeIAID(), 31u);
}

TEST(IntegerContexts, LongestPrefixWrapsIn32Bits) {
  // Prefix 11111 with 32 value bits all 1: 4436 + 0xFFFFFFFF, kept to 32 bits.
  testing::ArithEncoder encoder;
  testing::IntegerEncoder integers(encoder);
  integers.Encode(kIADW, 4436 + std::int64_t{0xFFFFFFFF});
  const std::string coded = encoder.Finish();
  JBIG2ArithDecoder decoder;
  decoder.initDecoder(Data(coded), coded.size());
  JBIG2IntegerContexts contexts;
  ASSERT_EQ(contexts.allocate(0, &decoder), 0);
  bool oob;
  // The sum is 2^32 + 4435; the unsigned addition drops the carry, and 4435 is left.
  EXPECT_EQ(contexts.decodeInteger(kIADW, oob), 4435);
  EXPECT_FALSE(oob);
}

TEST(IntegerContexts, EmptyCodeLengthDecodesNothing) {
  const auto coded = Bytes({0x00});
  JBIG2ArithDecoder decoder;
  decoder.initDecoder(coded.data(), coded.size());
  JBIG2IntegerContexts contexts;
  ASSERT_EQ(contexts.allocate(0, &decoder), 0);
  const std::uint64_t before = decoder.bytes_past_end();
  // The loop makes no pass, so prev stays 1 and 1 - 1 gives 0 without a single decode.
  EXPECT_EQ(contexts.decodeIAID(), 0u);
  EXPECT_EQ(decoder.bytes_past_end(), before);
}

TEST(IntegerContexts, CodeLengthOf32IsALimit) {
  JBIG2ArithDecoder decoder;
  JBIG2IntegerContexts contexts;
  // The length is refused before anything is stored or allocated, so a decoder without data will
  // do here.
  EXPECT_EQ(contexts.allocate(32, &decoder), 13);
}

}  // namespace
}  // namespace jbig2
