#include "docapi/empdf/password_bytes.h"

#include <algorithm>
#include <cstdint>

#include "docapi/empdf/saslprep.h"
#include "engine/store/store.h"

namespace empdf {
namespace {

// The byte of a password character; -1 when it has none.
int passwordCharacterByte(std::uint32_t c) {
  if (c <= 23 || (c >= 32 && c <= 126) || (c >= 161 && c <= 172) || (c >= 174 && c <= 255))
    return static_cast<int>(c);
  switch (c) {
    case 0x0131:
      return 0x9A;
    case 0x0141:
      return 0x95;
    case 0x0142:
      return 0x9B;
    case 0x0152:
      return 0x96;
    case 0x0153:
      return 0x9C;
    case 0x0160:
      return 0x97;
    case 0x0161:
      return 0x9D;
    case 0x0178:
      return 0x98;
    case 0x017D:
      return 0x99;
    case 0x017E:
      return 0x9E;
    case 0x0192:
      return 0x86;
    default:
      return -1;
  }
}

// The next character of one to three bytes, or empty when the bytes are
// no such character (a cut sequence, a four-byte or stray lead byte).
std::optional<std::uint32_t> readPasswordCharacter(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) -> std::uint32_t {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  const std::uint32_t lead = byte(at);
  std::size_t more;
  std::uint32_t value;
  if (lead < 0x80) {
    more = 0;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    more = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2;
    value = lead & 0x0F;
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 1; i <= more; ++i) {
    const std::uint32_t next = byte(at + i);
    if (next == 0) return std::nullopt;
    value = value << 6 | (next & 0x3F);
  }
  at += more + 1;
  return value;
}

}  // namespace

std::optional<std::string> passwordToPDFDocEncoding(std::string_view utf8) {
  std::string out;
  std::size_t at = 0;
  while (out.size() < kMaxPasswordCharacters && at < utf8.size()) {
    const std::optional<std::uint32_t> c = readPasswordCharacter(utf8, at);
    if (!c) return std::nullopt;
    if (*c == 0) break;
    const int byte = passwordCharacterByte(*c);
    if (byte < 0) return std::nullopt;
    out += static_cast<char>(byte);
  }
  return out;
}

std::string aes256PasswordBytes(std::string_view utf8) {
  const std::string_view text = utf8.substr(0, utf8.find('\0'));
  return std::string(text.substr(0, std::min(text.size(), kMaxAes256PasswordBytes)));
}

std::vector<std::string> passwordCandidates(std::int64_t encryptVersion, std::string_view utf8) {
  if (encryptVersion != 5) {
    std::optional<std::string> bytes = passwordToPDFDocEncoding(utf8);
    if (!bytes) return {};
    return {std::move(*bytes)};
  }
  std::vector<std::string> candidates;
  const std::string typed = aes256PasswordBytes(utf8);
  if (const std::optional<std::string> prepared = saslprep(utf8.substr(0, utf8.find('\0'))))
    candidates.push_back(aes256PasswordBytes(*prepared));
  if (candidates.empty() || candidates.front() != typed) candidates.push_back(typed);
  return candidates;
}

PasswordCheck authenticatePassword(morvane::pdf::store::Store& store, std::string_view utf8) {
  const std::optional<morvane::pdf::store::Dictionary> encrypt =
      store.GetTrailer().AsDictionary().GetOptionalDictionary("Encrypt");
  const std::vector<std::string> candidates =
      encrypt ? passwordCandidates(encrypt->GetInteger("V", 0), utf8)
              : std::vector<std::string>{std::string(utf8)};
  if (candidates.empty()) return PasswordCheck::kIllegalCharacter;
  for (const std::string& bytes : candidates)
    if (store.AuthenticateSecurityHandler("Standard", bytes)) return PasswordCheck::kAccepted;
  return PasswordCheck::kRefused;
}

}  // namespace empdf
