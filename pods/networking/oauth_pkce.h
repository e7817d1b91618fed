// The secrets of one OAuth 2 authorisation with PKCE (RFC 7636), shared by
// every sign-in that opens a browser page: random tokens for the verifier
// and the state, and the S256 challenge of a verifier, all in base64url
// without padding (RFC 4648, section 5).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pods {

std::string Base64UrlWithoutPadding(const std::uint8_t* bytes, std::size_t length);

// `bytes` bytes from the kernel's random source, in base64url.
std::string RandomBase64UrlToken(std::size_t bytes);

// base64url(SHA-256(verifier)).
std::string PkceChallengeS256(const std::string& verifier);

}  // namespace pods
