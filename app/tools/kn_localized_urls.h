// The addresses of the help and marketing pages the app opens in its web
// views: per page a template for each server environment (the services
// server option picks it, falling back to the next environment), with the
// app's language put in place of "$$LOCALE$$". Web pages live on the
// maker's web site, whose https host and the product's short names in the
// paths are settings, empty by default: without them a page's getter
// answers none and the screens say the page is not available. Two pages
// are files of the app's resources, addressed as file URLs.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct KNLocalizedURLSContants {
  static constexpr const char* prodKey = "PROD";
  static constexpr const char* stageKey = "STAGE";
  static constexpr const char* testKey = "TEST";
  static constexpr const char* localeToken = "$$LOCALE$$";
  // The settings: the web site's https host ("https://www.example.org"),
  // and the short names in the handbook, privacy-policy and cross-device
  // paths.
  static constexpr const char* webHostSetting = "localizedURLsWebHost";
  static constexpr const char* handbookNameSetting = "localizedURLsHandbookName";
  static constexpr const char* productShortNameSetting = "localizedURLsProductShortName";
  static constexpr const char* roamlinkNameSetting = "localizedURLsRoamlinkName";
};

class KNLocalizedURLs {
 public:
  using Templates = std::map<std::string, std::string>;

  static KNLocalizedURLs& shared();
  KNLocalizedURLs();

  // What the getters read at every call; tests replace them.
  std::function<long()> serverOption;
  std::function<std::string()> preferredLocalization;
  std::function<std::optional<std::string>(const char* setting)> setting;
  std::function<std::string()> resourcesFolder;

  std::optional<std::string> URL_MARKETING_ZEFIRA_GET_STARTED() const;
  std::optional<std::string> URL_MARKETING_PENNET() const;
  std::optional<std::string> URL_HANDBOOK() const;
  std::optional<std::string> URL_WHATS_NEW() const;
  std::optional<std::string> URL_ROAMLINK_LEARN_MORE() const;
  std::optional<std::string> URL_PRIVACY_POLICY() const;

  std::vector<std::string> preferredServerEnvironments() const;
  std::optional<std::string> selectUrlFrom(const Templates& templates) const;

  // The first of the user's languages the app has a strings table for, as
  // the table is named ("fr", "pt_BR"); "en" when none.
  static std::string mainBundlePreferredLocalization();

 private:
  // host + path, none when the host or a short name is not set.
  std::optional<std::string> WebTemplate(const std::string& path) const;
  std::optional<std::string> Setting(const char* name) const;
};

}  // namespace app
