// Where the cloud services are: per environment the file, conversion and
// identity hosts, and an extra authority file for a private deployment. None
// ships: the file services.json in the user's XDG config folder
// ($XDG_CONFIG_HOME/folivo), else in the system's ($XDG_CONFIG_DIRS, each
// /folivo), reads
//
//   {"environment": "production",
//    "ca_file": "/etc/ssl/private-ca.pem",
//    "environments": {"production": {"file": "https://files.example.org",
//                                    "conversion": "https://convert.example.org",
//                                    "identity": "https://id.example.org",
//                                    "identity_client_id": "...",
//                                    "identity_client_secret": "..."}}}
//
// and, beside the environments, the e-sign service's hosts and the staging
// servers the app may fetch from:
//
//   "esign": {"rest": {"production": "https://api.sign.example.org/", "stage": ..., "demo": ..., "preview": ...},
//             "oauth": {"production": {"exchange": "https://x.example.org/", "api": "https://s.example.org/"},
//                       "stage": {...}, "preview": {...}},
//             "domains": ["sign.example.org"]},
//   "staging_hosts": ["staging.example.org"],
//   "dropbox": {"authorize": "https://www.dropbox.com/oauth2/authorize",
//               "api": "https://api.dropboxapi.com", "content": "https://content.dropboxapi.com"},
//   "social": {"google": {"authorize": "https://accounts.example.org/authorize",
//                         "token": "https://accounts.example.org/token"},
//              "facebook": {...}}
//
// Dropbox's hosts default to its documented ones; a file may move them
// (tests' servers, a proxy), each entry on its own. A social network's
// sign-in has no default: without both of its addresses it is not set up.
//
// A host that is not an https URL is left out, as if not given: tokens and
// client secrets never travel in clear text. The identity client id and
// secret stand here when the settings hold none.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pods {

struct ServiceHosts {
  std::string file, conversion, identity;  // each empty when not configured
  std::string identity_client_id, identity_client_secret;
};

// The e-sign service's URLs by environment name, and the domains whose
// https hosts may receive its token (the configured hosts' own count too).
struct ESignHosts {
  std::map<std::string, std::string> rest;  // production, stage, demo, preview
  struct OAuth {
    std::string exchange, api;
  };
  std::map<std::string, OAuth> oauth;  // production, stage, preview
  std::vector<std::string> domains;
};

struct DropboxHosts {
  std::string authorize = "https://www.dropbox.com/oauth2/authorize";
  std::string api = "https://api.dropboxapi.com";
  std::string content = "https://content.dropboxapi.com";
};

// Where a social network's own sign-in runs: its authorisation page and
// the endpoint that turns the page's code into the network's token.
struct SocialProviderHosts {
  std::string authorize, token;
  bool complete() const { return !authorize.empty() && !token.empty(); }
};

class ServicesConfiguration {
 public:
  static constexpr char kFileName[] = "services.json";
  // The setting that picks the environment over the file's own choice: 0
  // production, 1 stage, 2 test; any other number names none.
  static constexpr char kServerOptionSetting[] = "servicesServerOption";

  // The first file found, read; an empty configuration when there is none
  // or it cannot be read (error says why when given).
  static ServicesConfiguration Load(std::string* error = nullptr);
  static ServicesConfiguration Parse(std::string_view json, std::string* error = nullptr);

  // The chosen environment: the setting's, else the file's, else "production".
  std::string environment() const;
  // The hosts of the chosen environment (all empty when not configured).
  ServiceHosts hosts() const;
  std::optional<ServiceHosts> hostsFor(const std::string& environment) const;
  const std::string& caFile() const { return ca_file_; }
  const ESignHosts& esign() const { return esign_; }
  // Host names (with a port when one is given) the staging client may fetch from; none unless configured.
  const std::vector<std::string>& stagingHosts() const { return staging_hosts_; }
  const DropboxHosts& dropbox() const { return dropbox_; }
  // The network's addresses by provider id ("google", "facebook"); both
  // empty when not configured.
  SocialProviderHosts socialProvider(const std::string& provider_id) const;

 private:
  std::string environment_;
  std::string ca_file_;
  std::map<std::string, ServiceHosts> environments_;
  ESignHosts esign_;
  std::vector<std::string> staging_hosts_;
  DropboxHosts dropbox_;
  std::map<std::string, SocialProviderHosts> social_;
};

// At start: every authority of the configuration's file is read into
// platform/net, which every request, native or in a web view, then trusts
// beside the system's authorities (platform/net/trusted_authorities.h: a
// file others than its owner could change is refused, with error saying
// why). Returns the configuration read; error also says why a file found
// was not taken.
ServicesConfiguration InstallServicesConfiguration(std::string* error = nullptr);

// Whether the text is an absolute https URL with a host.
bool IsHttpsURL(std::string_view url);
// Whether it is an https site: an https URL of a host (and port) with
// nothing after it but slashes, to which the app adds paths of its own.
bool IsHttpsSite(std::string_view url);

}  // namespace pods
