/*
 * Checks how environment numbers, base URIs and sign-in state relate in the REST configuration,
 * which hosts the OAuth configuration picks up, and which staging hosts the parser accepts. The
 * first two tests pass hosts parsed from one JSON sample explicitly, so they don't depend on the
 * app's own services configuration. The REST test reuses one configuration object through a series
 * of changes, so the order of its steps matters.
 */
#include "pods/esign/zfk_esign_configuration.h"

#include <gtest/gtest.h>

#include "pods/esign/zfk_esign_oauth_session.h"

namespace pods {
namespace {

ESignHosts Hosts() {
  // The sample mixes good and bad entries on purpose: "other" and the stage "api" use http, and
  // OAuth has no "preview" entry.
  return ServicesConfiguration::Parse(R"({"esign": {
      "rest": {"production": "https://api.sign.example.org/", "stage": "https://stage.sign.example.org/",
               "demo": "https://demo.sign.example.org/", "preview": "https://preview.sign.example.org/",
               "other": "http://clear.example.org/"},
      "oauth": {"production": {"exchange": "https://x.example.org/", "api": "https://s.example.org/"},
                "stage": {"exchange": "https://x-stage.example.org/", "api": "http://s-stage.example.org/"}},
      "domains": ["sign.example.org"]},
    "staging_hosts": ["staging.example.org:8443", "bad/host", ""]})")
      .esign();
}

TEST(ESignConfiguration, EnvironmentsReadBackByTheirBaseURIs) {
  const ESignHosts hosts = Hosts();
  EXPECT_EQ(hosts.rest.size(), 4u);  // the http one is left out
  auto custom = ZFKESignConfiguration::configWithServerEnvironment(4, std::nullopt, std::nullopt, &hosts);
  EXPECT_EQ(custom->masterBaseURI, std::nullopt);
  EXPECT_EQ(custom->serverEnvironment(), 4);
  EXPECT_EQ(custom->serverToBaseURI.at(4), "");

  auto stage = ZFKESignConfiguration::configWithServerEnvironment(1, std::nullopt, "id", &hosts);
  EXPECT_EQ(stage->masterBaseURI, "https://stage.sign.example.org/");
  // Switching to custom keeps the stage URI, so the number still reads back as 1 and not 4.
  stage->setServerEnvironment(4);
  EXPECT_EQ(stage->masterBaseURI, "https://stage.sign.example.org/");
  EXPECT_EQ(stage->serverEnvironment(), 1);
  // No entry exists for 7, which clears the URI; unlike 4, it doesn't preserve the earlier choice.
  stage->setServerEnvironment(7);
  EXPECT_EQ(stage->masterBaseURI, std::nullopt);
  EXPECT_EQ(stage->serverEnvironment(), 4);
  // The number is derived from the URI, so a direct assignment changes it too: the production URI
  // reads as 0, an unknown one as 4.
  stage->masterBaseURI = "https://api.sign.example.org/";
  EXPECT_EQ(stage->serverEnvironment(), 0);
  stage->masterBaseURI = "https://elsewhere.example.org/";
  EXPECT_EQ(stage->serverEnvironment(), 4);
  stage->setServerEnvironment(2);
  EXPECT_EQ(stage->serverEnvironment(), 2);

  EXPECT_FALSE(stage->isSignedIn());
  // The session's function returns 2e9, later than the expiration at 1e9, so its resource is
  // unavailable. Sign-in looks only at whether a session is set, and therefore stays true.
  auto session = std::make_shared<ZFKESignOAuthSession>([] { return 2e9; });
  session->expirationDate = platform::settings::Date{1e9};
  stage->oauthSession = session;
  EXPECT_FALSE(session->resourceAvailable());
  EXPECT_TRUE(stage->isSignedIn());
  stage->oauthSession = nullptr;
  stage->accessToken = "t";
  EXPECT_TRUE(stage->isSignedIn());
  // Nothing configured: no base URI for any environment.
  const ESignHosts none;
  // Environment 0 finds no entry in the map, which then holds just the custom one, so the master
  // URI is unset and the number falls back to 4.
  EXPECT_EQ(ZFKESignConfiguration(0, std::nullopt, std::nullopt, &none).serverEnvironment(), 4);
}

TEST(ESignConfiguration, OAuthEnvironmentsAndSettings) {
  const ESignHosts hosts = Hosts();
  auto production = ZFKESignOAuthConfiguration::configurationForEnvironment(0, "id", "secret", &hosts);
  EXPECT_EQ(production->gpsURL, "https://x.example.org/");
  EXPECT_EQ(production->apiURL, "https://s.example.org/");
  EXPECT_EQ(production->scope, std::nullopt);
  EXPECT_EQ(production->redirectURI, std::nullopt);
  EXPECT_TRUE(production->isConfigured());
  auto stage = ZFKESignOAuthConfiguration::configurationForEnvironment(1, "id", "secret", &hosts);
  EXPECT_EQ(stage->gpsURL, "https://x-stage.example.org/");
  EXPECT_EQ(stage->apiURL, std::nullopt);  // not https
  // 3 is preview for REST but lies past the OAuth table, so both hosts stay unset while the
  // credentials are kept.
  auto three = ZFKESignOAuthConfiguration::configurationForEnvironment(3, "id", "secret", &hosts);
  EXPECT_EQ(three->clientId, "id");
  EXPECT_EQ(three->clientSecret, "secret");
  EXPECT_EQ(three->gpsURL, std::nullopt);
  EXPECT_EQ(three->apiURL, std::nullopt);
  // The production hosts are present here; the empty secret alone makes it unconfigured.
  EXPECT_FALSE(ZFKESignOAuthConfiguration::configurationForEnvironment(0, "id", "", &hosts)->isConfigured());
}

TEST(ESignConfiguration, StagingHostsAreTakenOnlyWhenTheyAreHosts) {
  const ServicesConfiguration configuration =
      ServicesConfiguration::Parse(R"({"staging_hosts": ["staging.example.org:8443", "bad/host", "", "a@b"]})");
  // A port is accepted, while a slash, an empty string and an "@" each rule an entry out.
  EXPECT_EQ(configuration.stagingHosts(), std::vector<std::string>{"staging.example.org:8443"});
  EXPECT_TRUE(ServicesConfiguration::Parse("{}").stagingHosts().empty());
}

}  // namespace
}  // namespace pods
