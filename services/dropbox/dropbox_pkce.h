// One authorisation attempt's secrets (RFC 7636): a fresh verifier of 64
// random bytes in base64url, its S256 challenge, and a fresh state that
// ties the redirect to this attempt.
#pragma once

#include <string>

namespace folivo {

struct DropboxPkce {
  std::string verifier;
  std::string challenge;
  std::string state;

  static DropboxPkce Fresh();
  // base64url(SHA-256(verifier)), no padding.
  static std::string ChallengeFor(const std::string& verifier);
};

}  // namespace folivo
