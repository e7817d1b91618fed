/*
 * Turns a crypt filter's name into a method code, and a file key into the key of one object. The
 * method code links the two: ObjectKey uses it to choose between the file key as it is and an MD5
 * digest with or without the salt.
 */
#include "engine/store/security/crypt_filter.h"

#include <algorithm>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/security/md5.h"

namespace morvane::pdf::security {
namespace {

store::Dictionary CryptFilterDictionary(const store::Dictionary& encrypt, std::string_view name) {
  std::optional<store::Dictionary> filters = encrypt.GetOptionalDictionary("CF");
  if (!filters) throw mvk::corrupt_data();
  std::optional<store::Dictionary> filter = filters->GetOptionalDictionary(name);
  if (!filter) throw mvk::corrupt_data();
  return *filter;
}

}  // namespace

std::int32_t CryptMethodOf(const store::Dictionary& encrypt, std::string_view name) {
  // Answered before any lookup, so this name needs no CF dictionary.
  if (name == "Identity") return kCryptIdentity;
  std::optional<store::Object> method = CryptFilterDictionary(encrypt, name).GetOptionalName("CFM");
  if (!method) return kCryptUnknown;
  const std::string_view cfm = method->GetBytes();
  if (cfm == "V2") return kCryptV2;
  if (cfm == "AESV2") return kCryptAESV2;
  if (cfm == "AESV3") return kCryptAESV3;
  return kCryptUnknown;
}

std::int32_t UsableCryptMethodOf(const store::Dictionary& encrypt, std::string_view name) {
  const std::int32_t method = CryptMethodOf(encrypt, name);
  // Identity passes, since it is a known method; a missing CF or filter has already thrown inside
  // CryptMethodOf.
  if (method == kCryptUnknown) throw mvk::unimplemented();
  return method;
}

void KeyBuffer::Assign(std::span<const std::uint8_t> key) {
  // A key longer than 32 bytes is cut. Bytes beyond length keep their earlier content, so the key
  // should be read through view().
  length = static_cast<std::uint8_t>(std::min(key.size(), bytes.size()));
  std::copy_n(key.begin(), length, bytes.begin());
}

KeyBuffer ObjectKey(std::span<const std::uint8_t> file_key, store::ObjectReference object,
                    std::int32_t version, std::int32_t method) {
  KeyBuffer key;
  if (version == 5 || method == kCryptAESV3) {
    key.Assign(file_key);
    return key;
  }
  // Object number 0x010203 gives the bytes 03 02 01; the top byte of a larger number is left out.
  std::uint8_t identity[9] = {static_cast<std::uint8_t>(object.number),
                              static_cast<std::uint8_t>(object.number >> 8),
                              static_cast<std::uint8_t>(object.number >> 16),
                              static_cast<std::uint8_t>(object.generation),
                              static_cast<std::uint8_t>(object.generation >> 8),
                              's',
                              'A',
                              'l',
                              'T'};
  mvk::md5_context context;
  mvk::md5_init(context);
  mvk::md5_update(context, file_key.data(), file_key.size());
  // 9 takes in the salt, while 5 stops after the generation.
  mvk::md5_update(context, identity, method == kCryptAESV2 ? 9 : 5);
  mvk::md5_final(context);
  // A 5-byte file key gives a 10-byte object key; a 16-byte one gives 16, because the digest has
  // no more.
  key.Assign({context.digest, std::min<std::size_t>(file_key.size() + 5, 16)});
  return key;
}

}  // namespace morvane::pdf::security
