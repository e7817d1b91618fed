/*
 * Checks block sizes, rewinding and key length of the RC4 stream against ciphertext made by Crypt
 * in a single call. RC4 combines data and keystream by exclusive or, so that one routine both
 * encrypts and decrypts.
 */
#include "engine/foundation/data_io/rc4_data_block_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/chunked_data.h"

namespace morvane::data_io {
namespace {

using folivo::testing::DrainStream;
using folivo::testing::MakeChunkStream;

const std::uint8_t kKey[] = {1, 2, 3, 4, 5};

std::string Crypt(const std::string& data, const std::uint8_t* key, std::size_t length) {
  mvk::rc4_state state;
  mvk::rc4_init(state, key, length);
  std::string out(data.size(), '\0');
  mvk::rc4_crypt(state, reinterpret_cast<const std::uint8_t*>(data.data()),
                 reinterpret_cast<std::uint8_t*>(out.data()), data.size());
  return out;
}

TEST(RC4DataBlockStream, BlocksOfAtMost4096NeverSpanSourceBlocks) {
  const std::string plain = std::string(10000, 'p') + "tail";
  const std::string cipher = Crypt(plain, kKey, 5);
  // Points at the chunk stream that the RC4 stream takes over, so it may be used only while stream
  // is alive.
  folivo::testing::ChunkStream* source;
  auto stream = MakeRC4DataBlockStream(
      MakeChunkStream({cipher.substr(0, 10000), cipher.substr(10000)}, &source), kKey, kKey + 5);
  std::vector<std::uint64_t> lengths;
  std::string out;
  for (;;) {
    const mvk::data_block block = stream->next_block();
    if (block.empty()) break;
    lengths.push_back(block.length);
    out.append(reinterpret_cast<const char*>(block.data), block.length);
    // Three blocks, 4096 + 4096 + 1808, use up the first 10000 bytes, and the second source block
    // must not have been fetched yet.
    if (lengths.size() == 3) { EXPECT_EQ(source->calls, 1); }  // the first source block is done
  }
  EXPECT_EQ(lengths, (std::vector<std::uint64_t>{4096, 4096, 1808, 4}));
  EXPECT_EQ(out, plain);
  EXPECT_TRUE(stream->at_end());
}

TEST(RC4DataBlockStream, RewindRestartsTheKeystream) {
  const std::string plain = "Rewinding an RC4 stream reproduces the plaintext.";
  const std::string cipher = Crypt(plain, kKey, 5);
  auto stream = MakeRC4DataBlockStream(MakeChunkStream({cipher.substr(0, 9), cipher.substr(9)}),
                                       kKey, kKey + 5);
  // Moves the keystream on by the first source block of 9 bytes, so a rewind that reset only the
  // source would yield wrong text.
  stream->next_block();
  stream->rewind();
  EXPECT_EQ(DrainStream(*stream), plain);
  // This time the rewind starts from a fully drained stream.
  stream->rewind();
  EXPECT_EQ(DrainStream(*stream), plain);
}

TEST(RC4DataBlockStream, LongKeysCountThroughTheirFirstSixteenBytes) {
  std::vector<std::uint8_t> key(20);
  for (std::size_t k = 0; k < key.size(); ++k) key[k] = static_cast<std::uint8_t>(k * 7 + 1);
  const std::string plain = "sixteen bytes of key are enough";
  // Encrypted with 16 bytes of the key but decrypted with 20: the texts match only if the last
  // four have no effect.
  auto stream = MakeRC4DataBlockStream(MakeChunkStream({Crypt(plain, key.data(), 16)}), key.data(),
                                       key.data() + key.size());
  EXPECT_EQ(DrainStream(*stream), plain);
}

}  // namespace
}  // namespace morvane::data_io
