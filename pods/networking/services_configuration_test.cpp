/*
 * Checks how services.json is found, parsed and put to use, from single URLs to requests against a
 * TLS server. The parsing tests hand text straight to Parse; the others write real files below
 * XDG_CONFIG_HOME and go through Load or InstallServicesConfiguration. The settings, the
 * environment variables, the configuration folder and the installed authorities are shared by the
 * whole process, so the tests undo what they change there. A test that stops early could otherwise
 * alter what a later one reads.
 */
#include "pods/networking/services_configuration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/net/http_client.h"
#include "platform/net/net_error.h"
#include "platform/settings/user_defaults.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"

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
  // The refused URL empties its own field and the entry stays, which makes it fit to dereference
  // the optional here; "broken" is a number and gets no entry at all.
  EXPECT_EQ(configuration.hostsFor("production")->identity, "");
  EXPECT_FALSE(configuration.hostsFor("broken").has_value());

  auto& defaults = platform::settings::UserDefaults::Standard();
  // The same configuration object answers differently from here on, because the setting is read at
  // each call and not when the text is parsed.
  defaults.SetObject(ServicesConfiguration::kServerOptionSetting, 0);
  EXPECT_EQ(configuration.hosts().file, "https://files.test");
  // 7 is outside 0 to 2, so the environment's name is empty and no entry matches; the file's
  // "stage" must not step in.
  defaults.SetObject(ServicesConfiguration::kServerOptionSetting, 7);
  EXPECT_EQ(configuration.hosts().file, "");
  defaults.SetObject(ServicesConfiguration::kServerOptionSetting, "1");  // not a number: the file's choice
  EXPECT_EQ(configuration.environment(), "stage");
  // The defaults are shared, and a number left here would choose the environment in later tests
  // too.
  defaults.RemoveObject(ServicesConfiguration::kServerOptionSetting);

  for (const char* bad : {"", "[1]", "{", "null"}) {
    // Parse writes the error only on failure, so the text of the round before would hide a missing
    // one.
    error.clear();
    const ServicesConfiguration empty = ServicesConfiguration::Parse(bad, &error);
    EXPECT_FALSE(error.empty()) << bad;
    // Said for people: no parser codes.
    EXPECT_EQ(error.find("exception"), std::string::npos) << error;
    EXPECT_EQ(empty.hosts().identity, "") << bad;
  }
  error.clear();
  (void)ServicesConfiguration::Parse("{\n\"environments\": {\"production\": ", &error);
  // The second line holds 31 characters: 14 for the quoted "environments", 3 for the colon, space
  // and brace, 12 for the quoted "production" and 2 more. The parser finds the text ended at
  // column 32.
  EXPECT_EQ(error, "not valid JSON at line 2, column 32");
  // The refused rows cover an authority that is empty, with nothing or a path after it, a user
  // name, clear text, and a space in the host.
  for (const auto& [url, https] : std::initializer_list<std::pair<const char*, bool>>{
           {"https://a.test", true}, {"HTTPS://a.test/x", true}, {"https://", false},
           {"https:///x", false}, {"https://u@h/", false}, {"http://a.test", false}, {"https://a b", false}})
    EXPECT_EQ(IsHttpsURL(url), https) << url;
  // A port and a closing slash are allowed; a path, a query or a fragment is not, since the app
  // appends its own paths to a site.
  for (const auto& [url, site] : std::initializer_list<std::pair<const char*, bool>>{
           {"https://help.test", true}, {"https://help.test:8443/", true}, {"https://help.test/go", false},
           {"https://help.test?x=1", false}, {"https://help.test#top", false}, {"http://help.test", false},
           {"javascript:alert(1)", false}, {"https://u@help.test", false}})
    EXPECT_EQ(IsHttpsSite(url), site) << url;
}

TEST(ServicesConfiguration, DropboxHostsDefaultToTheDocumentedOnesAndMoveOnlyToHttps) {
  const ServicesConfiguration none = ServicesConfiguration::Parse("{}");
  EXPECT_EQ(none.dropbox().authorize, "https://www.dropbox.com/oauth2/authorize");
  EXPECT_EQ(none.dropbox().api, "https://api.dropboxapi.com");
  EXPECT_EQ(none.dropbox().content, "https://content.dropboxapi.com");
  // One entry of each kind: a usable URL that moves its host, a clear-text URL and a number. The
  // last two must leave their defaults alone and not stop the first from moving.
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
  // One usable address is not enough: the entry exists, but the empty token address makes it
  // incomplete.
  EXPECT_FALSE(configured.socialProvider("facebook").complete());
  // A number in place of the object is skipped while parsing, so this lookup gives the same answer
  // as for an unknown provider.
  EXPECT_FALSE(configured.socialProvider("other").complete());
}

TEST(ServicesConfiguration, TheUsersFileComesBeforeTheSystems) {
  // XDG_CONFIG_HOME must be set to an absolute path before this test runs: a null pointer cannot
  // become a path, and CandidateFiles passes over a relative one.
  const std::filesystem::path root = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path system = root.parent_path() / "system-config";
  std::filesystem::create_directories(root / "folivo");
  std::filesystem::create_directories(system / "folivo");
  // Replaces the default /etc/xdg, so a configuration of the machine itself cannot take part.
  setenv("XDG_CONFIG_DIRS", system.c_str(), 1);
  std::ofstream(system / "folivo" / "services.json")
      << R"({"environments": {"production": {"identity": "https://system.test"}}})";
  // The user's folder exists but holds no file yet, so Load goes on to the system's. The stream
  // above is a temporary, closed at the end of its statement, so the text is on disk by now.
  EXPECT_EQ(ServicesConfiguration::Load().hosts().identity, "https://system.test");
  std::ofstream(root / "folivo" / "services.json")
      << R"({"environments": {"production": {"identity": "https://user.test"}}})";
  // Both files exist now, and the user's wins.
  EXPECT_EQ(ServicesConfiguration::Load().hosts().identity, "https://user.test");
  // Later tests share this folder and would otherwise load this file.
  std::filesystem::remove(root / "folivo" / "services.json");
  std::filesystem::remove_all(system);
  unsetenv("XDG_CONFIG_DIRS");
}

// The authorities services.json names reach the native requests at start,
// not only the web views: a request to a server whose certificate only such
// an authority signed is trusted, with no setting of the network layer's.
// Every authority of the file counts; a file others could change (itself,
// a folder on its way, a link's target) is refused in words.
TEST(ServicesConfiguration, TheFilesAuthoritiesAreInstalledForEveryRequestUnlessOthersCanWriteThem) {
  namespace fs = std::filesystem;
  // Two servers with different authorities: requests go to the first, and the second lends an
  // authority that does not vouch for it.
  folivo::testing::TestServer server({"", true, 40, 60, "tests/support/test_server.py"});
  folivo::testing::TestServer other({"", true, 5, 60, "tests/support/test_server.py"});
  if (!server.skip_reason().empty()) GTEST_SKIP() << server.skip_reason();
  if (!other.skip_reason().empty()) GTEST_SKIP() << other.skip_reason();
  const fs::path safe = folivo::testing::OwnerOnlyFolder();
  if (safe.empty()) GTEST_SKIP() << "no folder of this test's own in the build folder";
  // An authority file named in the network layer's own setting could make the server trusted by
  // another way and hide a failed installation.
  platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
  const fs::path folder = fs::path(std::getenv("XDG_CONFIG_HOME")) / "folivo";
  fs::create_directories(folder);
  const std::string authority = folivo::testing::ReadFile(server.ca_file());
  // The mode is set after writing, so it does not depend on the process's umask, and an existing
  // file is replaced in full.
  const auto write = [](const fs::path& path, const std::string& text, fs::perms mode) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, mode);
    return path.string();
  };
  const std::string own = write(safe / "own.pem", authority, fs::perms::owner_read | fs::perms::owner_write);
  // If a folder above the build folder is open to others, even the good file is refused, and the
  // cases below would say nothing about the code.
  if (const std::string open = platform::net::WhyAuthorityFileIsOpen(own); !open.empty())
    GTEST_SKIP() << "the build folder lies where " << open;
  // The server's authority comes second, so reading just the first certificate of the file would
  // fail this case.
  const std::string both = write(safe / "both.pem", folivo::testing::ReadFile(other.ca_file()) + authority,
                                 fs::perms::owner_read | fs::perms::owner_write);
  const std::string open_file = write(safe / "open.pem", authority, fs::perms::all);
  fs::create_directory(safe / "open");
  fs::permissions(safe / "open", fs::perms::all);
  // The target is the good file of the first case, so the open folder that holds the link is the
  // one reason left to refuse it.
  fs::create_symlink(own, safe / "open" / "link.pem");
  fs::create_directory(safe / "closed");
  // The reverse of the link above: its folder is closed to others, but its target lies below the
  // shared temporary folder.
  fs::create_symlink(server.ca_file(), safe / "closed" / "to-tmp.pem");
  platform::net::HttpRequest request;
  request.url = server.origin() + "/";
  request.timeout = 10;
  // An empty reason means that no error is expected. That holds for the trusted cases and also for
  // "none named", where there is no file to refuse and the server still stays untrusted.
  struct Case {
    const char* label;
    std::string ca_file;
    bool trusted;
    std::string why;  // after "the authority file CA_FILE is not used: "
  };
  const Case cases[] = {
      {"the file's authority", own, true, ""},
      {"two authorities, the server's second", both, true, ""},
      {"a file everyone can write", open_file, false, "others can write to " + open_file},
      {"a file under the shared temporary folder", server.ca_file(), false,
       "others can write to " + fs::temp_directory_path().string()},
      {"a link in a folder everyone can write", (safe / "open" / "link.pem").string(), false,
       "others can write to " + (safe / "open").string()},
      {"a link to a file under the shared temporary folder", (safe / "closed" / "to-tmp.pem").string(), false,
       "others can write to " + fs::temp_directory_path().string()},
      {"an authority file that is not there", "/nonexistent/ca.pem", false, "/nonexistent/ca.pem cannot be read"},
      {"a relative path", "ca.pem", false, "ca.pem is not an absolute path"},
      {"none named", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::ofstream(folder / "services.json") << R"({"ca_file": ")" << c.ca_file << R"("})";
    // The marker shows that the installation writes the error even when all went well: it has to
    // become empty.
    std::string error = "unset";
    InstallServicesConfiguration(&error);
    const std::string refusal = c.why.empty() ? "" : "the authority file " + c.ca_file + " is not used: " + c.why;
    EXPECT_EQ(error, refusal);
    // A refused file must not be left installed, nor may the one of an earlier case remain.
    EXPECT_EQ(platform::net::TrustedCAFile(), c.trusted ? c.ca_file : "");
    // The same request is sent in each case, so its outcome depends on the authority file alone.
    const platform::net::HttpResponse answer = platform::net::HttpClient::Send(request);
    if (c.trusted) {
      EXPECT_TRUE(answer.ok()) << answer.error_description;
      continue;
    }
    EXPECT_EQ(answer.error, platform::net::kNetServerCertificateUntrusted);
    // The failure says which file was refused, and why.
    if (!refusal.empty()) {
      // substr(3) cuts the small "the" off the refusal so that it can open a sentence: "The
      // authority file ... is not used: ...".
      EXPECT_EQ(answer.error_description, "The server's certificate is not trusted. The" + refusal.substr(3) + ".");
    }
  }
  // Read once, at start: what the file holds later changes nothing.
  std::ofstream(folder / "services.json") << R"({"ca_file": ")" << own << R"("})";
  // The good file is installed first and then overwritten in place with the other server's
  // authority. If it were read again for the request, the server's certificate would no longer be
  // trusted.
  InstallServicesConfiguration();
  write(own, folivo::testing::ReadFile(other.ca_file()), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(platform::net::HttpClient::Send(request).ok()) << "the rewritten file was read again";
  fs::remove(folder / "services.json");
  // The installed authorities outlive the test, so an empty path takes them back.
  platform::net::SetInstalledCAFile("");
}

}  // namespace
}  // namespace pods
