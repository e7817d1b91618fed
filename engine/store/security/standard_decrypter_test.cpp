// The decrypters of the standard security handler: which key and method
// each object's strings and streams get, crypt filters, and the AES stream
// and string decrypters, checked against libcrypto.
#include "engine/store/security/standard_decrypter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/security/aes_data_block_stream.h"
#include "engine/store/security/standard_v4_and_v5_decrypter.h"
#include "engine/store/security/string_decrypter.h"
#include "engine/store/security/test_bytes.h"
#include "engine/store/security/test_crypto.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/chunked_data.h"

namespace morvane::pdf::security {
namespace {

using folivo::testing::DrainStream;
using folivo::testing::MakeChunkStream;
using folivo::testing::SplitInto;
using store::Dictionary;
using store::Object;
using store::ObjectReference;
using store::Store;
using testing::AesEncrypt;
using testing::AesEncryptRaw;
using testing::Md5;
using testing::Rc4;

const std::vector<std::uint8_t> kFileKey16 = {1, 2,  3,  4,  5,  6,  7,  8,
                                              9, 10, 11, 12, 13, 14, 15, 16};

Dictionary Parse(Store& store, const std::string& text) {
  return Object::FromIndirectObject(&store, store::testing::ParseObject(&store, {99, 0}, text))
      .AsDictionary();
}

// The object key computed independently: MD5 over file key, number, generation.
std::vector<std::uint8_t> ExpectedKey(const std::vector<std::uint8_t>& file_key, int number,
                                      int generation, bool salt) {
  std::string input(file_key.begin(), file_key.end());
  input +=
      {static_cast<char>(number), static_cast<char>(number >> 8), static_cast<char>(number >> 16),
       static_cast<char>(generation), static_cast<char>(generation >> 8)};
  if (salt) input += "sAlT";
  auto digest = Md5(input);
  digest.resize(std::min<std::size_t>(file_key.size() + 5, 16));
  return digest;
}

std::string DecryptString(Decrypter& decrypter, std::string bytes) {
  mvk::transient_heap heap(1024, 256);
  StringDecrypter* strings = decrypter.MakeStringDecrypter(heap);
  if (!strings) return bytes;
  std::size_t length = bytes.size();
  auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
  strings->Decrypt(GetMorvaneContext(), data, bytes.size(), data, length);
  bytes.resize(length);
  return bytes;
}

std::string DecryptStream(Decrypter& decrypter, const std::string& bytes) {
  auto stream = decrypter.DecryptStream(MakeChunkStream({bytes}));
  return DrainStream(*stream);
}

std::string WithCryptFilter(Decrypter& decrypter, const std::string& bytes,
                            const Object& parameters) {
  auto stream = decrypter.DecryptWithCryptFilter(MakeChunkStream({bytes}), parameters);
  return DrainStream(*stream);
}

std::string AsString(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

const char kIv[] = "0123456789ABCDEF";

// Before V 4 strings and streams are RC4 under the object key, and objects
// of other numbers or generations get other keys.
TEST(StandardDecrypter, Rc4ObjectKeysFollowTheIdentity) {
  Store store;
  const Dictionary encrypt = Parse(store, "<</Filter/Standard/V 2/R 3/Length 128>>");
  const std::string plain = "the plain text of a string";
  std::vector<std::vector<std::uint8_t>> keys;
  for (ObjectReference id : {ObjectReference{12, 0}, ObjectReference{13, 0}, ObjectReference{12, 1},
                             ObjectReference{0x123456, 0x7890}}) {
    StandardDecrypter decrypter(kFileKey16, id, 2, encrypt);
    const auto key = ExpectedKey(kFileKey16, id.number, id.generation, false);
    EXPECT_EQ(AsString(std::vector<std::uint8_t>(decrypter.StreamKey()->begin(),
                                                 decrypter.StreamKey()->end())),
              AsString(key));
    EXPECT_EQ(DecryptString(decrypter, Rc4(key, plain)), plain);
    EXPECT_EQ(DecryptStream(decrypter, Rc4(key, plain)), plain);
    keys.push_back(key);
  }
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_NE(keys[0], keys[2]);
  // A 5-byte file key gives 10-byte object keys.
  const std::vector<std::uint8_t> short_key = {9, 8, 7, 6, 5};
  StandardDecrypter forty(short_key, {7, 0}, 1, encrypt);
  EXPECT_EQ(forty.StringKey()->size(), 10u);
  EXPECT_EQ(DecryptString(forty, Rc4(ExpectedKey(short_key, 7, 0, false), plain)), plain);
}

// AESV3 uses the file key for every object.
TEST(StandardDecrypter, Aesv3UsesTheFileKey) {
  Store store;
  const Dictionary encrypt = Parse(
      store, "<</V 5/R 6/CF<</StdCF<</CFM/AESV3/AuthEvent/DocOpen>>>>/StmF/StdCF/StrF/StdCF>>");
  std::vector<std::uint8_t> file_key(32);
  for (std::size_t k = 0; k < 32; ++k) file_key[k] = static_cast<std::uint8_t>(k * 7 + 3);
  const std::string plain = "AES-256 protected content, more than one block long";
  for (int number : {12, 13}) {
    StandardV4AndV5Decrypter decrypter(file_key, {number, 0}, 5, encrypt);
    EXPECT_EQ(
        std::vector<std::uint8_t>(decrypter.StreamKey()->begin(), decrypter.StreamKey()->end()),
        file_key);
    EXPECT_EQ(DecryptString(decrypter, AesEncrypt(file_key, kIv, plain)), plain);
    EXPECT_EQ(DecryptStream(decrypter, AesEncrypt(file_key, kIv, plain)), plain);
  }
}

// Strings and streams of different methods each get the key of their own
// method: the AESV2 key is salted, the RC4 key is not.
TEST(StandardDecrypter, StringsAndStreamsUseTheKeysOfTheirOwnMethods) {
  Store store;
  const Dictionary encrypt = Parse(store,
                                   "<</V 4/R 4/Length 128/CF<</A<</CFM/AESV2>>/R<</CFM/V2>>>>"
                                   "/StrF/A/StmF/R>>");
  StandardV4AndV5Decrypter decrypter(kFileKey16, {21, 0}, 4, encrypt);
  const auto aes_key = ExpectedKey(kFileKey16, 21, 0, true);
  const auto rc4_key = ExpectedKey(kFileKey16, 21, 0, false);
  const std::string plain = "Sample string of the object";
  EXPECT_EQ(DecryptString(decrypter, AesEncrypt(aes_key, kIv, plain)), plain);
  EXPECT_EQ(DecryptStream(decrypter, Rc4(rc4_key, plain)), plain);

  // Swapped: RC4 strings, AES streams.
  const Dictionary swapped = Parse(store,
                                   "<</V 4/R 4/Length 128/CF<</A<</CFM/AESV2>>/R<</CFM/V2>>>>"
                                   "/StrF/R/StmF/A>>");
  StandardV4AndV5Decrypter other(kFileKey16, {21, 0}, 4, swapped);
  EXPECT_EQ(DecryptString(other, Rc4(rc4_key, plain)), plain);
  EXPECT_EQ(DecryptStream(other, AesEncrypt(aes_key, kIv, plain)), plain);
}

// StmF Identity and StrF naming a V2 filter: streams pass unchanged,
// strings are RC4 under the object key. Absent entries encrypt nothing.
TEST(StandardDecrypter, IdentityAndAbsentFiltersPassDataUnchanged) {
  Store store;
  const std::string plain = "untouched bytes";
  const Dictionary encrypt =
      Parse(store, "<</V 4/R 4/Length 128/CF<</R<</CFM/V2>>>>/StmF/Identity/StrF/R>>");
  StandardV4AndV5Decrypter decrypter(kFileKey16, {3, 0}, 4, encrypt);
  EXPECT_FALSE(decrypter.StreamKey());
  EXPECT_EQ(DecryptStream(decrypter, plain), plain);
  EXPECT_EQ(DecryptString(decrypter, Rc4(ExpectedKey(kFileKey16, 3, 0, false), plain)), plain);

  const Dictionary bare = Parse(store, "<</V 4/R 4/Length 128>>");
  StandardV4AndV5Decrypter nothing(kFileKey16, {3, 0}, 4, bare);
  EXPECT_FALSE(nothing.StreamKey());
  EXPECT_FALSE(nothing.StringKey());
  EXPECT_EQ(DecryptStream(nothing, plain), plain);
  EXPECT_EQ(DecryptString(nothing, plain), plain);
}

// A filter whose CFM is None (or absent, or unknown) makes its decrypters,
// but reading fails as unimplemented; a name missing from CF is corrupt.
TEST(StandardDecrypter, UnusableCryptFiltersFailWhenRead) {
  Store store;
  for (const char* cf : {"<</N<</CFM/None>>>>", "<</N<<>>>>", "<</N<</CFM/Foo>>>>"}) {
    const Dictionary encrypt =
        Parse(store, std::string("<</V 4/R 4/Length 128/CF") + cf + "/StmF/N/StrF/N>>");
    StandardV4AndV5Decrypter decrypter(kFileKey16, {3, 0}, 4, encrypt);
    EXPECT_THROW(DecryptStream(decrypter, "data"), mvk::unimplemented) << cf;
    mvk::transient_heap heap(1024, 256);
    EXPECT_THROW(decrypter.MakeStringDecrypter(heap), mvk::unimplemented) << cf;
  }
  for (const char* text :
       {"<</V 4/StmF/Missing/CF<<>>>>", "<</V 4/StmF/X>>", "<</V 4/StrF/X/CF<</X 5>>>>"}) {
    const Dictionary encrypt = Parse(store, text);
    EXPECT_THROW(StandardV4AndV5Decrypter(kFileKey16, {3, 0}, 4, encrypt), mvk::corrupt_data)
        << text;
  }
}

// A Crypt entry of a stream's Filter: no parameters, or no Name, or Name
// Identity pass the data unchanged; a named filter decrypts with the key of
// its own method. Before V 4 there are no crypt filters.
TEST(StandardDecrypter, ExplicitCryptFilters) {
  Store store;
  const Dictionary encrypt = Parse(
      store, "<</V 4/R 4/Length 128/CF<</A<</CFM/AESV2>>/R<</CFM/V2>>>>/StmF/Identity/StrF/R>>");
  StandardV4AndV5Decrypter decrypter(kFileKey16, {8, 2}, 4, encrypt);
  const std::string plain = "stream data under its own crypt filter";
  EXPECT_EQ(WithCryptFilter(decrypter, plain, Object()), plain);
  EXPECT_EQ(WithCryptFilter(decrypter, plain, Parse(store, "<</Type/CryptFilterDecodeParms>>")),
            plain);
  EXPECT_EQ(WithCryptFilter(decrypter, plain, Parse(store, "<</Name/Identity>>")), plain);
  EXPECT_EQ(WithCryptFilter(decrypter, AesEncrypt(ExpectedKey(kFileKey16, 8, 2, true), kIv, plain),
                            Parse(store, "<</Name/A>>")),
            plain);
  EXPECT_EQ(WithCryptFilter(decrypter, Rc4(ExpectedKey(kFileKey16, 8, 2, false), plain),
                            Parse(store, "<</Name/R>>")),
            plain);
  EXPECT_THROW(WithCryptFilter(decrypter, plain, Parse(store, "<</Name/Nope>>")),
               mvk::corrupt_data);

  const Dictionary old = Parse(store, "<</V 2/R 3/Length 128>>");
  StandardDecrypter v2(kFileKey16, {8, 2}, 2, old);
  EXPECT_THROW(WithCryptFilter(v2, plain, Object()), mvk::unknown);
}

TEST(StandardDecrypter, EncryptMetadataIsReadFromV4On) {
  Store store;
  const Dictionary clear = Parse(store, "<</V 4/R 4/EncryptMetadata false>>");
  EXPECT_FALSE(StandardV4AndV5Decrypter(kFileKey16, {1, 0}, 4, clear).EncryptsMetadata());
  EXPECT_TRUE(
      StandardV4AndV5Decrypter(kFileKey16, {1, 0}, 4, Parse(store, "<<>>")).EncryptsMetadata());
  EXPECT_TRUE(StandardDecrypter(kFileKey16, {1, 0}, 2, clear).EncryptsMetadata());
}

TEST(StandardDecrypter, VersionThreeIsUnimplemented) {
  Store store;
  EXPECT_THROW(StandardDecrypter(kFileKey16, {1, 0}, 3, Parse(store, "<<>>")), mvk::unimplemented);
}

// AES strings: an empty string stays empty, one shorter than its vector is
// corrupt, a trailing partial block is ignored, and a pad byte of 0 drops
// the last block without an error.
TEST(StandardAESStringDecrypter, ShortStringsAndBadPadding) {
  Store store;
  const Dictionary encrypt =
      Parse(store, "<</V 4/R 4/Length 128/CF<</A<</CFM/AESV2>>>>/StmF/A/StrF/A>>");
  StandardV4AndV5Decrypter decrypter(kFileKey16, {5, 0}, 4, encrypt);
  const auto key = ExpectedKey(kFileKey16, 5, 0, true);
  EXPECT_EQ(DecryptString(decrypter, ""), "");
  for (std::size_t n : {1, 15})
    EXPECT_THROW(DecryptString(decrypter, std::string(n, 'x')), mvk::corrupt_data);
  EXPECT_EQ(DecryptString(decrypter, kIv), "");
  EXPECT_EQ(DecryptString(decrypter, AesEncrypt(key, kIv, "abc") + "xyz"), "abc");
  const std::string block_a(16, 'a');
  std::string zero_pad = block_a + std::string(15, 'b') + '\0';
  EXPECT_EQ(DecryptString(decrypter, AesEncryptRaw(key, kIv, zero_pad)), block_a);
}

// The AES stream, against libcrypto over many lengths and block cuts; its
// rewind starts again from the vector.
TEST(AESDataBlockStream, MatchesLibcryptoAtEveryLengthAndCut) {
  std::mt19937 random(11);
  for (std::size_t key_size : {16, 32}) {
    std::vector<std::uint8_t> key(key_size);
    for (auto& b : key) b = static_cast<std::uint8_t>(random());
    for (std::size_t length : {0, 1, 15, 16, 17, 495, 496, 511, 512, 513, 1500}) {
      std::string plain(length, '\0');
      for (char& c : plain) c = static_cast<char>(random());
      const std::string cipher = AesEncrypt(key, kIv, plain);
      for (std::size_t cut : {1, 7, 16, 100, 4096}) {
        auto stream = data_io::MakeAESDataBlockStream(MakeChunkStream(SplitInto(cipher, {cut})),
                                                      key.data(), key.data() + key.size());
        EXPECT_FALSE(stream->at_end());
        std::string out;
        for (mvk::data_block b = stream->next_block(); !b.empty(); b = stream->next_block()) {
          EXPECT_LE(b.length, 512u);
          out.append(reinterpret_cast<const char*>(b.data), b.length);
        }
        EXPECT_TRUE(stream->at_end());
        EXPECT_EQ(out, plain) << key_size << " " << length << " " << cut;
        stream->rewind();
        EXPECT_EQ(DrainStream(*stream), plain);
      }
    }
  }
}

TEST(AESDataBlockStream, EdgeLengths) {
  const std::vector<std::uint8_t>& key = kFileKey16;
  auto open = [&](const std::string& bytes) {
    return data_io::MakeAESDataBlockStream(MakeChunkStream({bytes}), key.data(),
                                           key.data() + key.size());
  };
  // Only the vector: no bytes.
  EXPECT_EQ(DrainStream(*open(kIv)), "");
  // Two blocks whose last byte is 16: the second is all padding.
  const std::string two = std::string(16, 'q') + std::string(16, '\x10');
  EXPECT_EQ(DrainStream(*open(AesEncryptRaw(key, kIv, two))), std::string(16, 'q'));
  // Shorter than the vector, or ending in a partial block.
  EXPECT_THROW(open("short"), mvk::corrupt_data);
  auto partial = open(AesEncryptRaw(key, kIv, std::string(16, 'q')) + "four");
  EXPECT_THROW(partial->next_block(), mvk::corrupt_data);
}

}  // namespace
}  // namespace morvane::pdf::security
