// What selects the e-sign service's hosts and identifies the client: the
// REST client's configuration (environment to base URI, a fixed token or an
// OAuth session, the client-id header, the OAuth API that refreshes the
// session) and the OAuth client's (client id and secret, scope, redirect
// URI, the exchange and OAuth hosts of one environment). The hosts come from
// the services configuration; the client id and secret are settings, empty
// by default, and without them e-sign sends nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pods/networking/services_configuration.h"

namespace pods {

class ZFKESignOAuthSession;
class ZFKESignOAuthAPI;

enum ZFKESignServerEnvironment : std::int64_t {
  ZFKESignServerEnvironmentProduction = 0,
  ZFKESignServerEnvironmentStage = 1,
  ZFKESignServerEnvironmentDemo = 2,
  ZFKESignServerEnvironmentPreview = 3,
  ZFKESignServerEnvironmentCustom = 4,
};

enum ZFKESignOAuthEnvironment : std::int64_t {
  ZFKESignOAuthEnvironmentProduction = 0,
  ZFKESignOAuthEnvironmentStage = 1,
  ZFKESignOAuthEnvironmentPreview = 2,
};

inline constexpr char kESignNotConfiguredText[] = "E-sign is not set up on this computer";
inline constexpr char kESignClientIDSetting[] = "esignClientID";
inline constexpr char kESignClientSecretSetting[] = "esignClientSecret";

// The e-sign hosts of the app: the services configuration's, read once.
const ESignHosts& ZFKESignStandardHosts();
// Whether a token may be sent to the URL: https, and its host one of the
// configured e-sign hosts or below one of the configured domains.
bool ZFKESignTrustsURL(const ESignHosts& hosts, const std::string& url);

class ZFKESignConfiguration {
 public:
  // hosts: the app's when null.
  static std::shared_ptr<ZFKESignConfiguration> configWithServerEnvironment(
      std::int64_t environment, std::optional<std::string> access_token, std::optional<std::string> client_id_header,
      const ESignHosts* hosts = nullptr);
  ZFKESignConfiguration(std::int64_t environment, std::optional<std::string> access_token,
                        std::optional<std::string> client_id_header, const ESignHosts* hosts = nullptr);

  // Custom (4) keeps the master base URI; a number without an entry clears it.
  void setServerEnvironment(std::int64_t environment);
  // The number whose base URI is the master base URI; 4 when none is.
  std::int64_t serverEnvironment() const;
  // A fixed token, else an OAuth session.
  bool isSignedIn() const { return accessToken.has_value() || oauthSession != nullptr; }
  const ESignHosts& hosts() const { return hosts_; }

  std::map<std::int64_t, std::string> serverToBaseURI;
  std::optional<std::string> masterBaseURI;
  std::optional<std::string> accessToken;
  std::optional<std::string> clientIDHeader;
  std::shared_ptr<ZFKESignOAuthSession> oauthSession;
  std::shared_ptr<ZFKESignOAuthAPI> oauthAPI;

 private:
  ESignHosts hosts_;
};

class ZFKESignOAuthConfiguration {
 public:
  // Environments 0 to 2 get their two hosts; any other leaves them unset.
  // hosts: the app's when null.
  static std::shared_ptr<ZFKESignOAuthConfiguration> configurationForEnvironment(std::int64_t environment,
                                                                                 std::string client_id,
                                                                                 std::string client_secret,
                                                                                 const ESignHosts* hosts = nullptr);
  // The same with the settings' client id and secret (empty by default).
  static std::shared_ptr<ZFKESignOAuthConfiguration> configurationFromSettings(std::int64_t environment,
                                                                               const ESignHosts* hosts = nullptr);
  // A client id and secret, and https hosts.
  bool isConfigured() const;

  std::string clientId;
  std::string clientSecret;
  std::optional<std::string> scope;
  std::optional<std::string> gpsURL;
  std::optional<std::string> apiURL;
  std::optional<std::string> redirectURI;
  ESignHosts hosts;
};

}  // namespace pods
