/*
 * Picks the e-sign base URIs by environment number and decides whether a URL belongs to the
 * configured hosts. Both configuration classes take an ESignHosts, or fall back to the one loaded
 * once per process, and keep their own copy of it. The REST class turns that copy into a map from
 * number to base URI and stores the current choice only as a URI, from which the number is worked
 * out again on request. The OAuth class looks up its two hosts once, at creation.
 */
#include "pods/esign/zfk_esign_configuration.h"

#include "platform/net/curl_transfer.h"
#include "platform/settings/user_defaults.h"

namespace pods {
namespace {

// The index is the environment number, so the order has to follow the enums in the header. The two
// tables part at 2, which is "demo" for REST but "preview" for OAuth.
constexpr const char* kRESTEnvironments[] = {"production", "stage", "demo", "preview"};
constexpr const char* kOAuthEnvironments[] = {"production", "stage", "preview"};

// The host of an https URL in lower case, without its port; empty otherwise.
std::string HttpsHost(const std::string& url) {
  if (!IsHttpsURL(url)) return "";
  std::string authority = url.substr(8, url.find_first_of("/?#", 8) - 8);
  if (!authority.empty() && authority[0] == '[') {
    // An IPv6 literal contains colons itself, so it is kept up to its bracket: "[::1]:8443" gives
    // "[::1]".
    const std::size_t close = authority.find(']');
    return close == std::string::npos ? "" : platform::net::AsciiLower(authority.substr(0, close + 1));
  }
  return platform::net::AsciiLower(authority.substr(0, authority.find(':')));
}

}  // namespace

const ESignHosts& ZFKESignStandardHosts() {
  static const ESignHosts hosts = ServicesConfiguration::Load().esign();
  return hosts;
}

bool ZFKESignTrustsURL(const ESignHosts& hosts, const std::string& url) {
  const std::string host = HttpsHost(url);
  if (host.empty()) return false;
  std::vector<std::string> trusted;
  for (const auto& [name, base] : hosts.rest) trusted.push_back(HttpsHost(base));
  for (const auto& [name, oauth] : hosts.oauth) {
    trusted.push_back(HttpsHost(oauth.api));
    trusted.push_back(HttpsHost(oauth.exchange));
  }
  for (const std::string& domain : hosts.domains) {
    const std::string lower = platform::net::AsciiLower(domain);
    // The added dot makes the match stop at a label boundary: with "sign.example.org",
    // "api.sign.example.org" passes and "mysign.example.org" does not. The length test asks for at
    // least one character before that dot.
    if (host.size() > lower.size() + 1 && host.ends_with("." + lower)) return true;
    trusted.push_back(lower);
  }
  // A configured base that is not https was collected as an empty string and matches nothing.
  for (const std::string& name : trusted)
    if (!name.empty() && name == host) return true;
  return false;
}

std::shared_ptr<ZFKESignConfiguration> ZFKESignConfiguration::configWithServerEnvironment(
    std::int64_t environment, std::optional<std::string> access_token, std::optional<std::string> client_id_header,
    const ESignHosts* hosts) {
  return std::make_shared<ZFKESignConfiguration>(environment, std::move(access_token), std::move(client_id_header),
                                                 hosts);
}

ZFKESignConfiguration::ZFKESignConfiguration(std::int64_t environment, std::optional<std::string> access_token,
                                             std::optional<std::string> client_id_header, const ESignHosts* hosts)
    : accessToken(std::move(access_token)),
      clientIDHeader(std::move(client_id_header)),
      hosts_(hosts ? *hosts : ZFKESignStandardHosts()) {
  // The map must be complete before setServerEnvironment below looks the number up in it;
  // otherwise the master base URI would stay unset.
  for (std::int64_t number = 0; number < 4; ++number) {
    const auto it = hosts_.rest.find(kRESTEnvironments[number]);
    // An environment the configuration does not name has no entry.
    if (it != hosts_.rest.end()) serverToBaseURI[number] = it->second;
  }
  serverToBaseURI[ZFKESignServerEnvironmentCustom] = "";
  setServerEnvironment(environment);
}

void ZFKESignConfiguration::setServerEnvironment(std::int64_t environment) {
  // The custom entry is an empty string, so going on to the lookup would overwrite a base URI that
  // a caller had assigned directly.
  if (environment == ZFKESignServerEnvironmentCustom) return;
  const auto it = serverToBaseURI.find(environment);
  masterBaseURI = it == serverToBaseURI.end() ? std::nullopt : std::optional(it->second);
}

// Compares whole strings, so a missing trailing slash already yields 4. If two environments share
// a base URI, the lower number wins, because the map is walked in ascending order.
std::int64_t ZFKESignConfiguration::serverEnvironment() const {
  if (masterBaseURI)
    for (const auto& [number, base] : serverToBaseURI)
      if (number != ZFKESignServerEnvironmentCustom && base == *masterBaseURI) return number;
  return ZFKESignServerEnvironmentCustom;
}

std::shared_ptr<ZFKESignOAuthConfiguration> ZFKESignOAuthConfiguration::configurationForEnvironment(
    std::int64_t environment, std::string client_id, std::string client_secret, const ESignHosts* hosts) {
  auto configuration = std::make_shared<ZFKESignOAuthConfiguration>();
  configuration->clientId = std::move(client_id);
  configuration->clientSecret = std::move(client_secret);
  configuration->hosts = hosts ? *hosts : ZFKESignStandardHosts();
  // Guards the index into the three-entry table; the id and secret are kept even when the number
  // is out of range.
  if (environment >= 0 && environment <= 2) {
    const auto it = configuration->hosts.oauth.find(kOAuthEnvironments[environment]);
    if (it != configuration->hosts.oauth.end()) {
      if (!it->second.exchange.empty()) configuration->gpsURL = it->second.exchange;
      if (!it->second.api.empty()) configuration->apiURL = it->second.api;
    }
  }
  return configuration;
}

std::shared_ptr<ZFKESignOAuthConfiguration> ZFKESignOAuthConfiguration::configurationFromSettings(
    std::int64_t environment, const ESignHosts* hosts) {
  const auto& defaults = platform::settings::UserDefaults::Standard();
  return configurationForEnvironment(environment, defaults.StringForKey(kESignClientIDSetting).value_or(""),
                                     defaults.StringForKey(kESignClientSecretSetting).value_or(""), hosts);
}

// True says nothing about gpsURL and apiURL, which may still be unset.
bool ZFKESignOAuthConfiguration::isConfigured() const { return !clientId.empty() && !clientSecret.empty(); }

}  // namespace pods
