/*
 * Checks MD5 in two ways: known digests of fixed texts, each hashed in one update by Digest, and
 * random data split over several updates and compared with libcrypto. The second varies where the
 * updates split, which a single call cannot do.
 */
#include "engine/store/security/md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "engine/store/security/test_bytes.h"

namespace mvk {
namespace {

using morvane::pdf::security::testing::ToHex;

std::string Digest(const std::string& text) {
  md5_context context;
  md5_init(context);
  md5_update(context, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return ToHex(md5_digest(context));
}

TEST(Md5, MatchesTheRfcTestSuite) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(Digest(text), digest) << text;
}

// Every length around the padding borders (55, 56, 63, 64 bytes and their
// multiples), fed in uneven pieces, against libcrypto's MD5.
TEST(Md5, PiecewiseUpdatesMatchLibcrypto) {
  // The fixed seed repeats the same bytes and splits on each run, so a failing length can be
  // reproduced.
  std::mt19937 random(7);
  for (std::size_t length = 0; length <= 300; ++length) {
    std::vector<std::uint8_t> data(length);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    md5_context context;
    md5_init(context);
    for (std::size_t done = 0; done < length;) {
      // Pieces run from 0 to 69 bytes, so empty updates are covered and one piece can complete a
      // partly filled buffer and still reach into the next block.
      const std::size_t piece = std::min<std::size_t>(length - done, random() % 70);
      md5_update(context, data.data() + done, piece);
      done += piece;
    }
    md5_final(context);
    std::uint8_t expected[16];
    unsigned int size = 0;
    // ASSERT rather than EXPECT: if libcrypto failed, expected would hold no digest to compare
    // with.
    ASSERT_EQ(EVP_Digest(data.data(), length, expected, &size, EVP_md5(), nullptr), 1);
    EXPECT_EQ(ToHex(context.digest, 16), ToHex(expected, 16)) << "length " << length;
  }
}

}  // namespace
}  // namespace mvk
