// Social networks' sign-in against the identity test server, with a
// scripted login package in place of a network's: the permissions asked
// for, a cancel and a failure of the network's sign-in (the identity
// service not asked), a token turned into a signed-in user, the sign-out
// that logs out of the network too, the provider check, and no package or
// client id: the not-set-up error with nothing opened.
#include "pods/ims/quendal_social_auth_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/settings/user_defaults.h"
#include "tests/support/test_server.h"

namespace pods {
namespace {

namespace fs = std::filesystem;

class ScriptedSocialPackage : public QuendalSocialLoginPackage {
 public:
  void logOut() override { calls.push_back("logOut"); }
  void logIn(const std::vector<std::string>& permissions,
             std::function<void(const QuendalSocialLoginResult&, const std::optional<platform::Error>&)> handler)
      override {
    std::string asked = "logIn";
    for (const std::string& p : permissions) asked += " " + p;
    calls.push_back(asked);
    handler(result, error);
  }
  std::vector<std::string> calls;
  QuendalSocialLoginResult result;
  std::optional<platform::Error> error;
};

class SocialSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, server_.ca_file());
    folder_ = fs::path(std::getenv("XDG_DATA_HOME")) / "social-secrets";
    fs::remove_all(folder_);
    store_ = std::make_unique<platform::secrets::SecretStore>(platform::secrets::SecretStore::Options{false, folder_});
    QuendalUXAuthManager::Options options;
    options.store = store_.get();
    options.queue = &queue_;
    identity_ = std::make_unique<QuendalUXAuthManager>(std::move(options));
    identity_->setAuthenticationEndpoint(server_.origin() + "/ims");
    identity_->setAuthenticationParametersWithClientID("folivo-test", "client-secret");
    facebook_ = std::make_unique<QuendalFacebookAuthManager>(*identity_, package_, &queue_);
    facebook_->setClientID("facebook-app");
  }
  void TearDown() override { platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting); }

  // The outcome of a login: "success" or "failure CODE DETAILS", and what
  // the ui-dismissed block heard first.
  std::string Login(QuendalSocialAuthManager& manager) {
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    auto dismissed = std::make_shared<std::string>();
    manager.login([dismissed](bool got) { *dismissed = got ? "dismissed yes, " : "dismissed no, "; },
                  [promise, dismissed] { promise->set_value(*dismissed + "success"); },
                  [promise, dismissed](const platform::Error& e) {
                    const auto* details = e.UserInfoEntry<std::string>(kQuendalErrorDetailsStringKey);
                    const bool underlying = e.user_info().count("NSUnderlyingErrorKey") > 0;
                    promise->set_value(*dismissed + "failure " + std::to_string(e.code()) +
                                       (details ? " " + *details : "") + (underlying ? " with cause" : ""));
                  });
    return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready ? future.get() : "no answer";
  }
  std::size_t TokenRequests() const {
    std::size_t n = 0;
    for (const auto& r : server_.Requests()) n += r.path == "/ims/token/v1";
    return n;
  }

  folivo::testing::TestServer server_{{"identity_service", true, 200, 120, "tests/support/test_server.py"}};
  platform::dispatch::DispatchQueue queue_{"social test"};
  fs::path folder_;
  std::unique_ptr<platform::secrets::SecretStore> store_;
  std::unique_ptr<QuendalUXAuthManager> identity_;
  std::shared_ptr<ScriptedSocialPackage> package_ = std::make_shared<ScriptedSocialPackage>();
  std::unique_ptr<QuendalFacebookAuthManager> facebook_;
};

TEST_F(SocialSignIn, TheNetworksOutcomesTable) {
  const struct {
    const char* name;
    bool cancelled;
    const char* token;       // none when null
    long network_error;      // the network's own error code; 0 for none
    const char* outcome;
    std::size_t token_requests;
  } rows[] = {
      {"cancelled", true, nullptr, 0, "dismissed no, failure 1 Facebook login canceled.", 0},
      {"failed", false, nullptr, 7, "dismissed no, failure 11 with cause", 0},
      {"a token the service refuses", false, "forged", 0, "dismissed yes, failure 1", 1},
      {"the network's token", false, "social-network-token", 0, "dismissed yes, success", 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    package_->calls.clear();
    package_->result = {row.cancelled, row.token ? std::optional<std::string>(row.token) : std::nullopt, std::nullopt};
    package_->error = row.network_error ? std::optional(platform::Error("SocialNetwork", row.network_error))
                                        : std::nullopt;
    const std::string outcome = Login(*facebook_);
    // The refused token's code is the identity service's own.
    if (row.token_requests == 1)
      EXPECT_EQ(outcome.rfind("dismissed yes, failure", 0), 0u) << outcome;
    else
      EXPECT_EQ(outcome, row.outcome);
    EXPECT_EQ(TokenRequests(), row.token_requests);
    // Logged out of the network first; the two permissions at least.
    EXPECT_EQ(package_->calls, (std::vector<std::string>{"logOut", "logIn public_profile email"}));
  }
  EXPECT_TRUE(identity_->isAuthenticated());
  // The identity service's sign-out logs out of the network too.
  package_->calls.clear();
  std::promise<void> out;
  identity_->logout([&out] { out.set_value(); }, [&out](const platform::Error&) { out.set_value(); });
  ASSERT_EQ(out.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(package_->calls, (std::vector<std::string>{"logOut"}));
}

TEST_F(SocialSignIn, PermissionsProvidersAndNotSetUp) {
  facebook_->setFacebookAuthenticationParametersWithScopes({});
  EXPECT_EQ(facebook_->fbScopes(), (std::vector<std::string>{"public_profile", "email"}));
  facebook_->setFacebookAuthenticationParametersWithScopes({"user_friends"});
  EXPECT_EQ(facebook_->fbScopes(), (std::vector<std::string>{"public_profile", "email", "user_friends"}));

  // The service enables both; a provider it does not list answers no.
  for (const auto& [provider, enabled] : {std::pair<std::string, bool>{"facebook", true}, {"google", true},
                                          {"twitter", false}}) {
    QuendalSocialAuthManager manager(provider, *identity_, package_, &queue_);
    std::promise<bool> answer;
    manager.isLoginEnabled([&answer](bool on) { answer.set_value(on); }, [&answer](const auto&) { answer.set_value(false); });
    auto got = answer.get_future();
    ASSERT_EQ(got.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(got.get(), enabled) << provider;
  }

  // Without a client id, or without a package, nothing is opened or sent.
  QuendalGoogleAuthManager google(*identity_, package_, &queue_);
  package_->calls.clear();
  EXPECT_EQ(Login(google), "failure 13");
  google.setClientID("google-app");
  google.setLoginPackage(nullptr);
  EXPECT_EQ(Login(google), "failure 13");
  EXPECT_TRUE(package_->calls.empty());
  EXPECT_EQ(TokenRequests(), 0u);
}

}  // namespace
}  // namespace pods
