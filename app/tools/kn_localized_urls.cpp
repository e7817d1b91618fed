// The help and marketing pages' addresses.
#include "app/tools/kn_localized_urls.h"

#include <cctype>
#include <filesystem>

#include "platform/files/files.h"
#include "platform/settings/user_defaults.h"
#include "platform/net/url_components.h"
#include "pods/networking/services_configuration.h"

namespace app {

namespace {

void ReplaceAll(std::string& text, const std::string& token, const std::string& value) {
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
}

// A language name is letters, digits, "_" and "-" only: it goes into a
// path and an address.
bool PlainLanguage(const std::string& language) {
  if (language.empty() || language.size() > 16) return false;
  for (const unsigned char c : language)
    if (!std::isalnum(c) && c != '_' && c != '-') return false;
  return true;
}

// Whether the text parses as an absolute URL: a scheme, and for the web
// a host.
bool Parses(const std::string& text) {
  const platform::net::UrlComponents parts = platform::net::ParseUrl(text);
  if (parts.scheme.empty()) return false;
  if (parts.scheme == "file") return parts.has_authority && !parts.path.empty();
  return parts.has_authority && !parts.host.empty() &&
         text.find_first_of(" \t\r\n\"<>\\^`{|}") == std::string::npos;
}

}  // namespace

KNLocalizedURLs& KNLocalizedURLs::shared() {
  static KNLocalizedURLs instance;
  return instance;
}

KNLocalizedURLs::KNLocalizedURLs()
    : serverOption([] {
        const auto value = platform::settings::UserDefaults::Standard().ObjectForKey(
            pods::ServicesConfiguration::kServerOptionSetting);
        return value && value->is_number() ? static_cast<long>(value->AsInteger()) : 0L;
      }),
      preferredLocalization(&KNLocalizedURLs::mainBundlePreferredLocalization),
      setting([](const char* name) { return platform::settings::UserDefaults::Standard().StringForKey(name); }),
      resourcesFolder(&platform::files::ResourcesFolder) {}

std::string KNLocalizedURLs::mainBundlePreferredLocalization() {
  const std::string folder = platform::files::ResourcesFolder() + "/strings/";
  std::error_code error;
  for (const std::string& language : platform::files::PreferredLanguages())
    if (PlainLanguage(language) && std::filesystem::is_regular_file(folder + language + ".json", error))
      return language;
  return "en";
}

std::vector<std::string> KNLocalizedURLs::preferredServerEnvironments() const {
  switch (serverOption()) {
    case 0:
      return {KNLocalizedURLSContants::prodKey};
    case 1:
      return {KNLocalizedURLSContants::stageKey, KNLocalizedURLSContants::prodKey};
    case 2:
      return {KNLocalizedURLSContants::testKey, KNLocalizedURLSContants::stageKey, KNLocalizedURLSContants::prodKey};
    default:
      return {};
  }
}

std::optional<std::string> KNLocalizedURLs::selectUrlFrom(const Templates& templates) const {
  for (const std::string& key : preferredServerEnvironments()) {
    const auto found = templates.find(key);
    if (found == templates.end()) continue;
    const std::string language = preferredLocalization();
    if (!PlainLanguage(language)) return std::nullopt;
    std::string text = found->second;
    ReplaceAll(text, KNLocalizedURLSContants::localeToken, language);
    if (!Parses(text)) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

std::optional<std::string> KNLocalizedURLs::Setting(const char* name) const {
  std::optional<std::string> value = setting ? setting(name) : std::nullopt;
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> KNLocalizedURLs::WebTemplate(const std::string& path) const {
  std::optional<std::string> host = Setting(KNLocalizedURLSContants::webHostSetting);
  // Only an https site with nothing after its host: the paths are ours.
  if (!host || !pods::IsHttpsSite(*host)) return std::nullopt;
  while (!host->empty() && host->back() == '/') host->pop_back();
  return *host + path;
}

std::optional<std::string> KNLocalizedURLs::URL_MARKETING_ZEFIRA_GET_STARTED() const {
  const auto prod = WebTemplate("/go/zf_getstarted_v2_$$LOCALE$$");
  if (!prod) return std::nullopt;
  return selectUrlFrom({{KNLocalizedURLSContants::prodKey, *prod},
                        {KNLocalizedURLSContants::stageKey, *prod + "_stage"}});
}

std::optional<std::string> KNLocalizedURLs::URL_MARKETING_PENNET() const {
  return selectUrlFrom({{KNLocalizedURLSContants::prodKey,
                         platform::files::FileURLForPath(resourcesFolder() + "/Pennet") + "/index_$$LOCALE$$.html"}});
}

std::optional<std::string> KNLocalizedURLs::URL_HANDBOOK() const {
  const auto name = Setting(KNLocalizedURLSContants::handbookNameSetting);
  const auto prod = name ? WebTemplate("/go/" + *name + "_$$LOCALE$$") : std::nullopt;
  if (!prod) return std::nullopt;
  return selectUrlFrom({{KNLocalizedURLSContants::prodKey, *prod}});
}

std::optional<std::string> KNLocalizedURLs::URL_WHATS_NEW() const {
  const std::string path = resourcesFolder() + "/WhatsNew/index.html";
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return selectUrlFrom({{KNLocalizedURLSContants::prodKey, platform::files::FileURLForPath(path)}});
}

std::optional<std::string> KNLocalizedURLs::URL_ROAMLINK_LEARN_MORE() const {
  const auto name = Setting(KNLocalizedURLSContants::roamlinkNameSetting);
  const auto prod = name ? WebTemplate("/go/" + *name + "_$$LOCALE$$") : std::nullopt;
  if (!prod) return std::nullopt;
  return selectUrlFrom({{KNLocalizedURLSContants::prodKey, *prod}});
}

std::optional<std::string> KNLocalizedURLs::URL_PRIVACY_POLICY() const {
  const auto name = Setting(KNLocalizedURLSContants::productShortNameSetting);
  const auto prod = name ? WebTemplate("/go/privacy_policy_" + *name + "_$$LOCALE$$") : std::nullopt;
  if (!prod) return std::nullopt;
  return selectUrlFrom({{KNLocalizedURLSContants::prodKey, *prod}});
}

}  // namespace app
