/*
 * Compares ShaDigest with known digests in hex: one three-byte input at five output sizes, then an
 * empty input.
 */
#include "engine/store/security/sha_digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/store/security/test_bytes.h"

namespace morvane::pdf::security {
namespace {

using testing::ToHex;

// The output size picks the function; sizes SHA-2 does not have give
// SHA-256 and leave the rest of the output alone.
TEST(ShaDigest, OutputSizePicksTheFunction) {
  const std::string abc = "abc";
  const auto* in = reinterpret_cast<const std::uint8_t*>(abc.data());
  const std::pair<std::size_t, std::string> cases[] = {
      {20, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {32, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {40, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad0000000000000000"},
      {48,
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca1"
       "34c825a7"},
      {64,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a"
       "3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
  };
  for (const auto& [size, digest] : cases) {
    // Zero-filled so that untouched bytes show: at size 40, SHA-256 fills 32 bytes and the last 8
    // must read as 16 zero digits.
    std::vector<std::uint8_t> out(size, 0);
    ShaDigest(in, abc.size(), out.data(), size);
    EXPECT_EQ(ToHex(out), digest) << size;
  }
}

// A null pointer with length 0 must hash as no bytes at all; the digest would differ if the byte
// that ShaDigest points to for empty input were counted.
TEST(ShaDigest, EmptyInput) {
  std::vector<std::uint8_t> out(32);
  ShaDigest(nullptr, 0, out.data(), out.size());
  EXPECT_EQ(ToHex(out), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace morvane::pdf::security
