/*
 * Finds services.json, turns it into a ServicesConfiguration and installs the authority file it
 * names. InstallServicesConfiguration calls Load, which hands the text of the first file that
 * opens to Parse; Parse fills the members, and the accessors then read them. Malformed JSON fails
 * as a whole, while a single entry of the wrong type or with a refused URL is dropped or left
 * empty without an error. The environment is not fixed at load time: it is worked out again on
 * each call from the user's setting and the file's choice.
 */
#include "pods/networking/services_configuration.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/net/curl_transfer.h"
#include "platform/net/http_client.h"
#include "platform/net/url_components.h"
#include "platform/settings/user_defaults.h"
#include "platform/settings/value.h"

namespace pods {
namespace {

using platform::settings::Value;

// A member of another type reads like a missing one, as empty text, so callers need no type check
// of their own.
std::string Member(const platform::settings::Dictionary& dictionary, const char* name) {
  const auto it = dictionary.find(name);
  return it != dictionary.end() && it->second.string() ? *it->second.string() : "";
}

std::string HttpsOnly(std::string url) { return IsHttpsURL(url) ? url : ""; }

// Where the parser stopped, in words (" at line 1, column 46"), without
// the parser's own codes; empty when its text does not say.
std::string WhereJsonBroke(const std::string& reason) {
  const std::size_t at = reason.find("at line ");
  if (at == std::string::npos) return "";
  // The position ends at the next colon; without one, the rest of the parser's text is taken.
  const std::size_t end = reason.find(':', at);
  return " " + reason.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::vector<std::string> CandidateFiles() {
  std::vector<std::string> files;
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // A relative path in XDG_CONFIG_HOME counts as unset, and the folder under HOME takes its place;
  // the two are never both candidates.
  if (config_home && config_home[0] == '/')
    files.push_back(std::string(config_home) + "/folivo/" + ServicesConfiguration::kFileName);
  else if (home && home[0] == '/')
    files.push_back(std::string(home) + "/.config/folivo/" + ServicesConfiguration::kFileName);
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  // Unset and empty both mean /etc/xdg. The folders keep their listed order, which is the order
  // Load tries them in.
  std::stringstream list(dirs && *dirs ? dirs : "/etc/xdg");
  for (std::string dir; std::getline(list, dir, ':');)
    if (!dir.empty() && dir[0] == '/') files.push_back(dir + "/folivo/" + ServicesConfiguration::kFileName);
  return files;
}

}  // namespace

bool IsHttpsURL(std::string_view url) {
  // The scheme may be in any case. A text shorter than eight characters just fails the comparison,
  // and past this line substr(8) cannot throw.
  if (platform::net::AsciiLower(url.substr(0, 8)) != "https://") return false;
  if (url.find_first_of(" \t\r\n") != std::string_view::npos) return false;
  // A user name in the authority would send the host part somewhere else.
  const std::string_view authority = url.substr(8, url.find_first_of("/?#", 8) - 8);
  return !authority.empty() && authority.find('@') == std::string_view::npos;
}

bool IsHttpsSite(std::string_view url) {
  if (!IsHttpsURL(url)) return false;
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  const platform::net::UrlComponents parts = platform::net::ParseUrl(std::string(url));
  return !parts.host.empty() && parts.path.empty() && !parts.has_query && !parts.has_fragment &&
         parts.user_info.empty();
}

ServicesConfiguration ServicesConfiguration::Load(std::string* error) {
  // The first file that opens decides alone: files are not merged, and one that is too large or
  // malformed does not let a later one take over.
  for (const std::string& path : CandidateFiles()) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The limit is 1048576 bytes; a file of exactly that size still passes.
    if (text.size() > (1u << 20)) {
      if (error) *error = path + ": too large";
      return {};
    }
    std::string reason;
    ServicesConfiguration configuration = Parse(text, &reason);
    if (!reason.empty() && error) *error = path + ": " + reason;
    return configuration;
  }
  return {};
}

ServicesConfiguration ServicesConfiguration::Parse(std::string_view json, std::string* error) {
  ServicesConfiguration configuration;
  std::string reason;
  const std::optional<Value> parsed = platform::settings::ParseJson(json, &reason);
  // Two failures are told apart: text that does not parse, and valid JSON such as "[1]" whose top
  // level is no object. Both return the configuration with its defaults.
  if (!parsed || !parsed->dictionary()) {
    if (error) *error = parsed ? "not a JSON object" : "not valid JSON" + WhereJsonBroke(reason);
    return configuration;
  }
  const auto& top = **parsed->dictionary();
  configuration.environment_ = Member(top, "environment");
  configuration.ca_file_ = Member(top, "ca_file");
  if (const auto it = top.find("environments"); it != top.end() && it->second.dictionary()) {
    for (const auto& [name, hosts] : **it->second.dictionary()) {
      // An environment that is no object gets no entry, so hostsFor finds nothing; one that is an
      // object gets its entry even if all its hosts were refused.
      if (!hosts.dictionary()) continue;
      const auto& entry = **hosts.dictionary();
      // The values are matched to ServiceHosts by position. All five are strings, so a change of
      // the member order there would still compile and swap them silently.
      configuration.environments_[name] = {HttpsOnly(Member(entry, "file")), HttpsOnly(Member(entry, "conversion")),
                                           HttpsOnly(Member(entry, "identity")), Member(entry, "identity_client_id"),
                                           Member(entry, "identity_client_secret")};
    }
  }
  // A refused "rest" URL leaves no key in its map, but an "oauth" entry stays with the refused
  // address empty, so finding the key does not mean that both addresses are there.
  if (const auto it = top.find("esign"); it != top.end() && it->second.dictionary()) {
    const auto& esign = **it->second.dictionary();
    if (const auto rest = esign.find("rest"); rest != esign.end() && rest->second.dictionary())
      for (const auto& [name, url] : **rest->second.dictionary())
        if (url.string() && IsHttpsURL(*url.string())) configuration.esign_.rest[name] = *url.string();
    if (const auto oauth = esign.find("oauth"); oauth != esign.end() && oauth->second.dictionary())
      for (const auto& [name, hosts] : **oauth->second.dictionary())
        if (hosts.dictionary())
          configuration.esign_.oauth[name] = {HttpsOnly(Member(**hosts.dictionary(), "exchange")),
                                              HttpsOnly(Member(**hosts.dictionary(), "api"))};
    if (const auto domains = esign.find("domains"); domains != esign.end() && domains->second.array())
      for (const Value& domain : **domains->second.array())
        if (domain.string() && !domain.string()->empty()) configuration.esign_.domains.push_back(*domain.string());
  }
  // These are bare hosts, not URLs: "staging.example.org:8443" is kept, while a scheme, a path, a
  // user name or a space drops the entry.
  if (const auto it = top.find("staging_hosts"); it != top.end() && it->second.array())
    for (const Value& host : **it->second.array())
      if (host.string() && !host.string()->empty() && host.string()->find_first_of("/?#@ ") == std::string::npos)
        configuration.staging_hosts_.push_back(*host.string());
  if (const auto it = top.find("dropbox"); it != top.end() && it->second.dictionary()) {
    const auto& dropbox = **it->second.dictionary();
    // A missing or refused address is not written, because an empty text here would wipe out the
    // default.
    for (auto [name, host] : {std::pair{"authorize", &configuration.dropbox_.authorize},
                              std::pair{"api", &configuration.dropbox_.api},
                              std::pair{"content", &configuration.dropbox_.content}})
      if (const std::string url = HttpsOnly(Member(dropbox, name)); !url.empty()) *host = url;
  }
  if (const auto it = top.find("social"); it != top.end() && it->second.dictionary())
    for (const auto& [provider, hosts] : **it->second.dictionary())
      if (hosts.dictionary())
        configuration.social_[provider] = {HttpsOnly(Member(**hosts.dictionary(), "authorize")),
                                           HttpsOnly(Member(**hosts.dictionary(), "token"))};
  return configuration;
}

// Reads the setting anew on each call. A numeric setting overrides the file even when it names
// nothing: 7 gives an empty name, not the file's choice. A setting that is no number is passed
// over.
std::string ServicesConfiguration::environment() const {
  const std::optional<Value> option = platform::settings::UserDefaults::Standard().ObjectForKey(kServerOptionSetting);
  if (option && option->is_number()) {
    static constexpr const char* kNames[] = {"production", "stage", "test"};
    const std::int64_t number = option->AsInteger();
    return number >= 0 && number <= 2 ? kNames[number] : "";
  }
  return environment_.empty() ? "production" : environment_;
}

std::optional<ServiceHosts> ServicesConfiguration::hostsFor(const std::string& environment) const {
  const auto it = environments_.find(environment);
  return it == environments_.end() ? std::nullopt : std::optional(it->second);
}

// An unknown provider gives two empty addresses, so complete() is false for it as for one set up
// by half.
SocialProviderHosts ServicesConfiguration::socialProvider(const std::string& provider_id) const {
  const auto it = social_.find(provider_id);
  return it == social_.end() ? SocialProviderHosts{} : it->second;
}

ServicesConfiguration InstallServicesConfiguration(std::string* error) {
  std::string reason;
  ServicesConfiguration configuration = ServicesConfiguration::Load(&reason);
  // Called even when no authority file is named or loading failed, since caFile() is then empty.
  // The answer is empty or says why the file was refused; a loading error comes first.
  const std::string refused = platform::net::SetInstalledCAFile(configuration.caFile());
  if (reason.empty()) reason = refused;
  // Written on success too, as empty text, unlike in Load and Parse, which touch it only on
  // failure.
  if (error) *error = reason;
  return configuration;
}

// An environment without an entry gives empty hosts rather than those of another environment.
ServiceHosts ServicesConfiguration::hosts() const { return hostsFor(environment()).value_or(ServiceHosts{}); }

}  // namespace pods
