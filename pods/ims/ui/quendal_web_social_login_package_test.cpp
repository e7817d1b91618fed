// A Google sign-in through the web login package against the identity test
// server, which plays the network too: the network's page in the identity
// sign-in screen, its redirect caught in the web view or handed to the app
// from outside, the code exchanged with its verifier, and the network's
// token turned into a signed-in user; a cancel, a declined page, a wrong
// state and a missing set-up.
#include "pods/ims/ui/quendal_web_social_login_package.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/net/http_client.h"
#include "platform/net/url_components.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/scripted_web_page_host.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/test_server.h"

namespace pods {
namespace {

namespace fs = std::filesystem;
using folivo::testing::TestServer;
using platform::ui::ScriptedWebPageHost;
using platform::ui::WebNavigationType;

constexpr char kRedirect[] = "https://signin.folivo.invalid/social/google";

class GoogleWebSignIn : public ::testing::Test {
 public:
  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, server_.ca_file());
    const char* data = std::getenv("XDG_DATA_HOME");
    folder_ = fs::path(data ? data : fs::temp_directory_path().string()) /
              ("social-web-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    store_ = std::make_unique<platform::secrets::SecretStore>(platform::secrets::SecretStore::Options{false, folder_});
    QuendalUXAuthManager::Options options;
    options.store = store_.get();
    identity_ = std::make_unique<QuendalUXAuthManager>(std::move(options));
    identity_->setAuthenticationEndpoint(server_.origin() + "/ims");
    identity_->setAuthenticationParametersWithClientID("folivo-test", "client-secret");
    ims_ = std::make_unique<ZFKIMS>(identity_.get());
    google_ = std::make_unique<QuendalGoogleAuthManager>(*identity_, nullptr);
    google_->setClientID("social-test");
    package_ = std::make_shared<QuendalWebSocialLoginPackage>(*ims_, Options());
    google_->setLoginPackage(package_);
    platform::ui::Application::Shared().set_key_window(screen_.window());
    screen_.window()->set_root_view_controller(root_);
    screen_.window()->LayoutIfNeeded();
  }
  void TearDown() override {
    platform::ui::Application::Shared().set_key_window(nullptr);
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  QuendalWebSocialLoginPackage::Options Options() {
    QuendalWebSocialLoginPackage::Options options;
    options.provider_id = kQuendalAuthGoogleProviderID;
    options.title = "Sign in with Google";
    options.hosts = {server_.origin() + "/social/google/authorize", server_.origin() + "/social/google/token"};
    options.client_id = "social-test";
    options.redirect_uri = kRedirect;
    options.present = [this](const std::shared_ptr<platform::ui::NavigationController>& navigation) {
      presented_.push_back(navigation);
      if (show_) root_->Present(navigation, false);
    };
    return options;
  }
  // Starts a login; the outcome lands in outcome_.
  std::shared_ptr<ZFKIMSWebLoginViewController> Start() {
    google_->loginWithGoogle([this] { outcome_ = "success"; },
                             [this](const platform::Error& e) {
                               outcome_ = "failure " + e.domain() + " " + std::to_string(e.code());
                             });
    auto screen = package_->screen();
    if (screen) screen->view();
    return screen;
  }
  static ScriptedWebPageHost& Host(ZFKIMSWebLoginViewController& screen) {
    return *ScriptedWebPageHost::Of(*screen.webView());
  }
  static std::string PageOf(ZFKIMSWebLoginViewController& screen) {
    for (const std::string& call : Host(screen).calls())
      if (call.rfind("load ", 0) == 0) return call.substr(5);
    return "";
  }
  // Where the network's page sends the browser.
  static std::string RedirectOf(const std::string& page) {
    platform::net::HttpRequest request;
    request.url = page;
    const platform::net::HttpResponse answer = platform::net::HttpClient::Send(request);
    return answer.status == 302 ? answer.Header("location") : "";
  }
  bool RunUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000; ++i) {
      main_.loop.AdvanceBy(0.01);
      if (condition()) return true;
      usleep(1000);
    }
    return false;
  }
  void Control(const std::string& body) {
    platform::net::HttpRequest control;
    control.method = "POST";
    control.url = server_.origin() + "/ims/control/v1";
    control.body = body;
    ASSERT_EQ(platform::net::HttpClient::Send(control).status, 200);
  }

  platform::ui::testing::ManualMainLoop main_;
  platform::ui::RecordingBackEnd screen_{{800, 600}};
  TestServer server_{{"identity_service", true, 200, 120, "tests/support/test_server.py"}};
  fs::path folder_;
  std::unique_ptr<platform::secrets::SecretStore> store_;
  std::unique_ptr<QuendalUXAuthManager> identity_;
  std::unique_ptr<ZFKIMS> ims_;
  std::unique_ptr<QuendalGoogleAuthManager> google_;
  std::shared_ptr<QuendalWebSocialLoginPackage> package_;
  std::vector<std::shared_ptr<platform::ui::NavigationController>> presented_;
  std::string outcome_;
  std::shared_ptr<platform::ui::ViewController> root_ = std::make_shared<platform::ui::ViewController>();
  bool show_ = true;
};

TEST_F(GoogleWebSignIn, TheNetworksPageRunsInTheSignInScreenAndSignsIn) {
  auto screen = Start();
  ASSERT_TRUE(screen);
  ASSERT_EQ(presented_.size(), 1u);
  EXPECT_EQ(screen->title(), "Sign in with Google");
  const std::string page = PageOf(*screen);
  ASSERT_EQ(page.rfind(server_.origin() + "/social/google/authorize?", 0), 0u) << page;
  const platform::net::UrlComponents asked = platform::net::ParseUrl(page);
  EXPECT_EQ(asked.QueryValue("client_id"), "social-test");
  EXPECT_EQ(asked.QueryValue("redirect_uri"), kRedirect);
  EXPECT_EQ(asked.QueryValue("response_type"), "code");
  EXPECT_EQ(asked.QueryValue("code_challenge_method"), "S256");
  EXPECT_GE(asked.QueryValue("state").size(), 16u);

  const std::string redirect = RedirectOf(page);
  ASSERT_EQ(redirect.rfind(std::string(kRedirect) + "?", 0), 0u) << redirect;
  // Another path or host with the same query is a page, not the redirect.
  const std::string query = redirect.substr(redirect.find('?'));
  for (const std::string& other : {std::string(kRedirect) + "/x" + query,
                                   "https://signin.folivo.invalid.evil.example/social/google" + query})
    EXPECT_FALSE(package_->screen()->takeRedirect(other)) << other;
  EXPECT_FALSE(Host(*screen).Navigate({redirect, WebNavigationType::kOther}));
  ASSERT_TRUE(RunUntil([&] { return !outcome_.empty(); }));
  EXPECT_EQ(outcome_, "success");
  EXPECT_TRUE(identity_->isAuthenticated());
  EXPECT_FALSE(package_->screen());
  // The code went back with its verifier, and the network's token reached
  // the identity service.
  bool exchanged = false, signed_in = false;
  for (const auto& request : server_.Requests()) {
    if (request.path == "/social/google/token")
      exchanged = request.body.find("code_verifier=") != std::string::npos;
    if (request.path == "/ims/token/v1")
      signed_in = request.body.find("provider_token=social-network-token") != std::string::npos;
  }
  EXPECT_TRUE(exchanged);
  EXPECT_TRUE(signed_in);
}

TEST_F(GoogleWebSignIn, ARedirectHandedToTheAppReachesTheWaitingScreen) {
  auto screen = Start();
  ASSERT_TRUE(screen);
  const std::string redirect = RedirectOf(PageOf(*screen));
  ASSERT_FALSE(redirect.empty());
  // The other network's handler and a wrong state leave the sign-in waiting.
  EXPECT_FALSE(QuendalFacebookAuthManager::handleOpenURL(redirect));
  const std::string forged = std::string(kRedirect) + "?code=sc-forged&state=other";
  EXPECT_TRUE(QuendalGoogleAuthManager::handleURL(forged, std::nullopt));
  main_.loop.RunUntilIdle();
  EXPECT_EQ(outcome_, "");
  EXPECT_FALSE(QuendalGoogleAuthManager::handleURL("https://example.org/A.pdf", std::nullopt));
  EXPECT_TRUE(QuendalGoogleAuthManager::handleURL(redirect, std::string("org.example.Browser")));
  ASSERT_TRUE(RunUntil([&] { return !outcome_.empty(); }));
  EXPECT_EQ(outcome_, "success");
  // Nobody waits any more.
  EXPECT_FALSE(QuendalGoogleAuthManager::handleURL(redirect, std::nullopt));
}

TEST_F(GoogleWebSignIn, CancelDeclineAndFailuresEndWithoutTheIdentityService) {
  struct Case {
    const char* label;
    std::function<void(GoogleWebSignIn&, ZFKIMSWebLoginViewController&)> act;
    std::string outcome;
  };
  const std::string cancelled = "failure QuendalAuthErrorDomain 1";
  const std::string failed = "failure QuendalAuthErrorDomain 11";
  const std::vector<Case> cases = {
      {"Cancel", [](GoogleWebSignIn&, ZFKIMSWebLoginViewController& screen) { screen.doCancel(); }, cancelled},
      {"the page declined",
       [](GoogleWebSignIn& test, ZFKIMSWebLoginViewController& screen) {
         test.Control(R"({"social_decline": true})");
         EXPECT_FALSE(Host(screen).Navigate({RedirectOf(PageOf(screen)), WebNavigationType::kOther}));
         test.Control(R"({"social_decline": false})");
       },
       cancelled},
      {"a code the network does not know",
       [](GoogleWebSignIn&, ZFKIMSWebLoginViewController& screen) {
         const std::string state = platform::net::ParseUrl(PageOf(screen)).QueryValue("state");
         EXPECT_FALSE(
             Host(screen).Navigate({std::string(kRedirect) + "?code=sc-unknown&state=" + state,
                                    WebNavigationType::kOther}));
       },
       failed},
      {"a redirect without a code",
       [](GoogleWebSignIn&, ZFKIMSWebLoginViewController& screen) {
         const std::string state = platform::net::ParseUrl(PageOf(screen)).QueryValue("state");
         EXPECT_FALSE(Host(screen).Navigate({std::string(kRedirect) + "?state=" + state, WebNavigationType::kOther}));
       },
       failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    outcome_.clear();
    auto screen = Start();
    ASSERT_TRUE(screen);
    c.act(*this, *screen);
    ASSERT_TRUE(RunUntil([&] { return !outcome_.empty(); }));
    EXPECT_EQ(outcome_, c.outcome);
    EXPECT_FALSE(package_->screen());
  }
  EXPECT_FALSE(identity_->isAuthenticated());
  for (const auto& request : server_.Requests()) EXPECT_NE(request.path, "/ims/token/v1");
}

TEST_F(GoogleWebSignIn, ASheetNothingCouldShowEndsTheLogin) {
  show_ = false;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(RunUntil([&] { return !outcome_.empty(); }));
  EXPECT_EQ(outcome_, "failure QuendalAuthErrorDomain 11");
  EXPECT_FALSE(package_->screen());
}

TEST_F(GoogleWebSignIn, WithoutTheNetworksAddressesNothingOpens) {
  QuendalWebSocialLoginPackage::Options options = Options();
  options.hosts = {};
  package_ = std::make_shared<QuendalWebSocialLoginPackage>(*ims_, options);
  google_->setLoginPackage(package_);
  EXPECT_FALSE(Start());
  ASSERT_TRUE(RunUntil([&] { return !outcome_.empty(); }));
  EXPECT_EQ(outcome_, "failure QuendalAuthErrorDomain 11");
  EXPECT_TRUE(presented_.empty());
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
}  // namespace pods
