#include "pods/networking/services_configuration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/settings/user_defaults.h"

namespace pods {
namespace {

TEST(ServicesConfiguration, HostsPerEnvironmentHttpsOnly) {
  std::string error;
  const ServicesConfiguration configuration = ServicesConfiguration::Parse(R"json({
    "environment": "stage", "ca_file": "/tmp/ca.pem",
    "environments": {
      "stage": {"file": "https://files.stage.test", "conversion": "http://convert.stage.test",
                "identity": "https://id.stage.test/", "identity_client_id": "reader-stage",
                "identity_client_secret": "s3"},
      "production": {"file": "https://files.test", "identity": "javascript:alert(1)"},
      "broken": 3}})json", &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(configuration.caFile(), "/tmp/ca.pem");
  EXPECT_EQ(configuration.environment(), "stage");
  EXPECT_EQ(configuration.hosts().file, "https://files.stage.test");
  EXPECT_EQ(configuration.hosts().conversion, "");  // clear text is left out
  EXPECT_EQ(configuration.hosts().identity, "https://id.stage.test/");
  EXPECT_EQ(configuration.hosts().identity_client_id, "reader-stage");
  EXPECT_EQ(configuration.hosts().identity_client_secret, "s3");
  EXPECT_EQ(configuration.hostsFor("production")->identity, "");
  EXPECT_FALSE(configuration.hostsFor("broken").has_value());

  auto& defaults = platform::settings::UserDefaults::Standard();
  defaults.SetObject(ServicesConfiguration::kServerOptionSetting, 0);
  EXPECT_EQ(configuration.hosts().file, "https://files.test");
  defaults.SetObject(ServicesConfiguration::kServerOptionSetting, 7);
  EXPECT_EQ(configuration.hosts().file, "");
  defaults.SetObject(ServicesConfiguration::kServerOptionSetting, "1");  // not a number: the file's choice
  EXPECT_EQ(configuration.environment(), "stage");
  defaults.RemoveObject(ServicesConfiguration::kServerOptionSetting);

  for (const char* bad : {"", "[1]", "{", "null"}) {
    error.clear();
    const ServicesConfiguration empty = ServicesConfiguration::Parse(bad, &error);
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_EQ(empty.hosts().identity, "") << bad;
  }
  for (const auto& [url, https] : std::initializer_list<std::pair<const char*, bool>>{
           {"https://a.test", true}, {"HTTPS://a.test/x", true}, {"https://", false},
           {"https:///x", false}, {"https://u@h/", false}, {"http://a.test", false}, {"https://a b", false}})
    EXPECT_EQ(IsHttpsURL(url), https) << url;
}

TEST(ServicesConfiguration, DropboxHostsDefaultToTheDocumentedOnesAndMoveOnlyToHttps) {
  const ServicesConfiguration none = ServicesConfiguration::Parse("{}");
  EXPECT_EQ(none.dropbox().authorize, "https://www.dropbox.com/oauth2/authorize");
  EXPECT_EQ(none.dropbox().api, "https://api.dropboxapi.com");
  EXPECT_EQ(none.dropbox().content, "https://content.dropboxapi.com");
  const ServicesConfiguration moved = ServicesConfiguration::Parse(R"json({"dropbox": {
    "authorize": "https://127.0.0.1:9/oauth2/authorize", "api": "http://127.0.0.1:9", "content": 3}})json");
  EXPECT_EQ(moved.dropbox().authorize, "https://127.0.0.1:9/oauth2/authorize");
  EXPECT_EQ(moved.dropbox().api, "https://api.dropboxapi.com");  // clear text is left out
  EXPECT_EQ(moved.dropbox().content, "https://content.dropboxapi.com");
}

TEST(ServicesConfiguration, SocialProvidersHaveNoDefaultAndTakeOnlyHttps) {
  EXPECT_FALSE(ServicesConfiguration::Parse("{}").socialProvider("google").complete());
  const ServicesConfiguration configured = ServicesConfiguration::Parse(R"json({"social": {
    "google": {"authorize": "https://127.0.0.1:9/social/google/authorize", "token": "https://127.0.0.1:9/t"},
    "facebook": {"authorize": "https://127.0.0.1:9/a", "token": "http://127.0.0.1:9/t"},
    "other": 4}})json");
  const SocialProviderHosts google = configured.socialProvider("google");
  EXPECT_TRUE(google.complete());
  EXPECT_EQ(google.authorize, "https://127.0.0.1:9/social/google/authorize");
  EXPECT_EQ(google.token, "https://127.0.0.1:9/t");
  // A clear-text token endpoint is left out, so the network is not set up.
  EXPECT_EQ(configured.socialProvider("facebook").token, "");
  EXPECT_FALSE(configured.socialProvider("facebook").complete());
  EXPECT_FALSE(configured.socialProvider("other").complete());
}

TEST(ServicesConfiguration, TheUsersFileComesBeforeTheSystems) {
  const std::filesystem::path root = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path system = root.parent_path() / "system-config";
  std::filesystem::create_directories(root / "folivo");
  std::filesystem::create_directories(system / "folivo");
  setenv("XDG_CONFIG_DIRS", system.c_str(), 1);
  std::ofstream(system / "folivo" / "services.json")
      << R"({"environments": {"production": {"identity": "https://system.test"}}})";
  EXPECT_EQ(ServicesConfiguration::Load().hosts().identity, "https://system.test");
  std::ofstream(root / "folivo" / "services.json")
      << R"({"environments": {"production": {"identity": "https://user.test"}}})";
  EXPECT_EQ(ServicesConfiguration::Load().hosts().identity, "https://user.test");
  std::filesystem::remove(root / "folivo" / "services.json");
  std::filesystem::remove_all(system);
  unsetenv("XDG_CONFIG_DIRS");
}

}  // namespace
}  // namespace pods
