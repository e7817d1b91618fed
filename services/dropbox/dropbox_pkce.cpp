/*
 * Makes the values for one authorisation attempt; the challenge is derived from the verifier, so
 * the two must stay together.
 */
#include "services/dropbox/dropbox_pkce.h"

#include "pods/networking/oauth_pkce.h"

namespace folivo {

std::string DropboxPkce::ChallengeFor(const std::string& verifier) { return pods::PkceChallengeS256(verifier); }

DropboxPkce DropboxPkce::Fresh() {
  DropboxPkce pkce;
  pkce.verifier = pods::RandomBase64UrlToken(64);
  pkce.challenge = ChallengeFor(pkce.verifier);
  pkce.state = pods::RandomBase64UrlToken(24);
  return pkce;
}

}  // namespace folivo
