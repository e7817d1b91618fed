/*
 * Checks the encoder, the challenge and the random tokens against a published example, chosen
 * bytes and repeated draws.
 */
#include "pods/networking/oauth_pkce.h"

#include <gtest/gtest.h>

#include <set>

namespace pods {
namespace {

TEST(OAuthPkce, TheChallengeOfTheStandardsExampleVerifier) {
  // RFC 7636, appendix B.
  EXPECT_EQ(PkceChallengeS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(OAuthPkce, Base64UrlHasNoPaddingAndTheUrlAlphabet) {
  // The first three bytes split into 62, 63, 62, 63, the two places where base64url differs from
  // plain base64.
  const std::uint8_t bytes[] = {0xfb, 0xff, 0xbf, 0x01};
  const struct {
    std::size_t length;
    const char* text;
  } rows[] = {{0, ""}, {1, "-w"}, {2, "-_8"}, {3, "-_-_"}, {4, "-_-_AQ"}};
  for (const auto& row : rows) EXPECT_EQ(Base64UrlWithoutPadding(bytes, row.length), row.text) << row.length;
}

TEST(OAuthPkce, RandomTokensAreFreshAndOfTheirLength) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    // 32 bytes are ten groups of three, 40 characters, and two bytes over, which add 3.
    const std::string token = RandomBase64UrlToken(32);
    EXPECT_EQ(token.size(), 43u);
    EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
}  // namespace pods
