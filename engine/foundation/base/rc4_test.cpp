/*
 * Checks the cipher against known keystreams, then checks that its state carries across calls and
 * that long keys are cut. Each test keys its own rc4_state before crypting, and Bytes turns the
 * hex keys and expected outputs into buffers.
 */
#include "engine/foundation/base/rc4.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mvk {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& hex) {
  std::vector<std::uint8_t> out;
  // Testing k + 1 avoids the wrap that size() - 1 would have on an empty string, and it drops an
  // odd last digit: "abc" gives the single byte ab.
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
  return out;
}

struct KeystreamCase {
  std::string key, plaintext, ciphertext;  // hex
};

TEST(Rc4, MatchesPublishedVectors) {
  const KeystreamCase cases[] = {
      // Keystreams at offset 0 of RFC 6229 (plaintext zero).
      {"0102030405", "00000000000000000000000000000000", "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405060708090a0b0c0d0e0f10", "00000000000000000000000000000000",
       "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"4b6579", "506c61696e74657874", "bbf316e8d940af0ad3"},  // "Key", "Plaintext"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto key = Bytes(c.key), plain = Bytes(c.plaintext), expected = Bytes(c.ciphertext);
    rc4_state state;
    rc4_init(state, key.data(), key.size());
    std::vector<std::uint8_t> out(plain.size());
    rc4_crypt(state, plain.data(), out.data(), plain.size());
    EXPECT_EQ(out, expected);
  }
}

TEST(Rc4, PiecewiseInPlaceEqualsOneCall) {
  const auto key = Bytes("0102030405");
  std::vector<std::uint8_t> whole(100, 7), pieces(100, 7);
  rc4_state a, b;
  rc4_init(a, key.data(), key.size());
  rc4_init(b, key.data(), key.size());
  rc4_crypt(a, whole.data(), whole.data(), whole.size());
  rc4_crypt(b, pieces.data(), pieces.data(), 33);
  // Matches only if the first call stored both i (33 by now) and j for this one.
  rc4_crypt(b, pieces.data() + 33, pieces.data() + 33, 67);
  EXPECT_EQ(whole, pieces);
}

TEST(Rc4, KeysBeyondSixteenBytesCountThroughTheirFirstSixteen) {
  const auto long_key = Bytes("0102030405060708090a0b0c0d0e0f10aabbccdd");
  rc4_state state;
  rc4_init(state, long_key.data(), long_key.size());
  // Zero input leaves the bare keystream, which must equal the 16-byte vector above because
  // aabbccdd is never read.
  std::vector<std::uint8_t> out(16, 0);
  rc4_crypt(state, out.data(), out.data(), out.size());
  EXPECT_EQ(out, Bytes("9ac7cc9a609d1ef7b2932899cde41b97"));
}

}  // namespace
}  // namespace mvk
