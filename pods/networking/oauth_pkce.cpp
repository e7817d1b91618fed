/*
 * Makes the text values of a PKCE sign-in: random bytes or a SHA-256 digest go in, and both leave
 * through the same base64url encoder.
 */
#include "pods/networking/oauth_pkce.h"

#include <sys/random.h>

#include <vector>

#include "engine/store/security/sha_digest.h"

namespace pods {

std::string Base64UrlWithoutPadding(const std::uint8_t* bytes, std::size_t length) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  for (std::size_t i = 0; i < length; i += 3) {
    // Bytes missing from the last group count as zero, and the characters they alone would fill
    // are dropped: the single byte 0xfb gives indexes 62 and 48, so "-w".
    const std::uint32_t n = (bytes[i] << 16) | (i + 1 < length ? bytes[i + 1] << 8 : 0) |
                            (i + 2 < length ? bytes[i + 2] : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    if (i + 1 < length) out += kAlphabet[(n >> 6) & 63];
    if (i + 2 < length) out += kAlphabet[n & 63];
  }
  return out;
}

std::string RandomBase64UrlToken(std::size_t bytes) {
  std::vector<std::uint8_t> random(bytes);
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked, or -1 when a signal interrupts it, so the loop
  // asks again for the rest.
  while (filled < bytes) {
    const ssize_t n = getrandom(random.data() + filled, bytes - filled, 0);
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
  return Base64UrlWithoutPadding(random.data(), random.size());
}

std::string PkceChallengeS256(const std::string& verifier) {
  std::uint8_t digest[32];
  morvane::pdf::security::ShaDigest(reinterpret_cast<const std::uint8_t*>(verifier.data()), verifier.size(),
                                    digest, 32);
  return Base64UrlWithoutPadding(digest, 32);
}

}  // namespace pods
