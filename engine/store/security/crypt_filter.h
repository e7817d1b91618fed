// Crypt methods and crypt filters of the standard security handler: what
// the Encrypt dictionary's CF, StmF and StrF say about how streams and
// strings are encrypted, and the key each object is read with.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::security {

// Crypt method codes.
enum CryptMethod : std::int32_t {
  kCryptUnknown = 0,  // a CFM absent or unknown; also the stream method before V 4
  kCryptIdentity = 1,
  kCryptV2 = 2,     // RC4
  kCryptAESV2 = 3,  // AES-128
  kCryptAESV3 = 4,  // AES-256
};

inline bool IsAesMethod(std::int32_t method) {
  return method == kCryptAESV2 || method == kCryptAESV3;
}

// The method a crypt filter name stands for: "Identity" gives
// kCryptIdentity; otherwise CF and CF[name] must be dictionaries
// (mvk::corrupt_data) and CFM gives the method, kCryptUnknown when it is
// absent or none of V2, AESV2 and AESV3.
std::int32_t CryptMethodOf(const store::Dictionary& encrypt, std::string_view name);

// The same for a filter that is about to decrypt: a CFM other than V2,
// AESV2 and AESV3 (absent, "None" or unknown) is mvk::unimplemented.
std::int32_t UsableCryptMethodOf(const store::Dictionary& encrypt, std::string_view name);

// A key of up to 32 bytes, kept inline so that decrypters need no
// allocation of their own.
struct KeyBuffer {
  std::array<std::uint8_t, 32> bytes{};
  std::uint8_t length = 0;

  std::span<const std::uint8_t> view() const { return {bytes.data(), length}; }
  void Assign(std::span<const std::uint8_t> key);
};

// The key of one object for one crypt method: the file key itself for
// AESV3 and for V 5; otherwise MD5 over the file key, the object number's
// three low bytes and the generation's two low bytes (low byte first), then
// "sAlT" for AESV2, cut to min(n + 5, 16) bytes.
KeyBuffer ObjectKey(std::span<const std::uint8_t> file_key, store::ObjectReference object,
                    std::int32_t version, std::int32_t method);

}  // namespace morvane::pdf::security
