// The e-sign authorisation screen on the recording back end against the
// e-sign test server: the right state signs in through one token request,
// the redirect is never loaded; an error redirect, a wrong state, pages
// carrying the redirect URI and clear-text pages; and a client without an
// id, which sends nothing and says so.
#include "pods/esign/ui/zfk_esign_oauth_view_controller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/scripted_web_page_host.h"
#include "platform/ui/ui_test_support.h"
#include "pods/networking/zfk_service_error.h"
#include "tests/support/test_server.h"

namespace pods {
namespace {

using folivo::testing::TestServer;
using platform::ui::ScriptedWebPageHost;
using platform::ui::WebNavigationType;

// The .invalid domain is reserved and never resolves, so a redirect that was loaded by mistake
// could reach no real host.
constexpr char kESignScreenRedirect[] = "https://signin.folivo.invalid/esign/done";

// Turns each delegate call into one line of text, so that a single comparison checks the kind, the
// number and the order of calls. A failure reads "failure 2 access_denied", with "-" in the last
// place when the error carries no service code.
struct ESignScreenOutcomes : ZFKESignOAuthViewControllerDelegate {
  void eSignOAuthWebLoginSuccess(const std::shared_ptr<ZFKESignOAuthSession>& session,
                                 ZFKESignOAuthViewController&) override {
    events.push_back(session && session->accessToken && session->refreshToken ? "success" : "success without tokens");
    last_session = session;
  }
  void eSignOAuthWebLoginFailure(const platform::Error& error, ZFKESignOAuthViewController&) override {
    events.push_back("failure " + std::to_string(error.code()) + " " + serviceErrorCode(error).value_or("-"));
    last_error = error;
  }
  std::vector<std::string> events;
  std::shared_ptr<ZFKESignOAuthSession> last_session;
  std::optional<platform::Error> last_error;
};

// Runs the screen on a scripted web page host against a local test server. The host renders
// nothing, so a test fetches the authorisation page itself through RedirectOf and hands the
// redirect to the screen with Navigate.
class ESignScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    // The client has to accept the test server's certificate. The setting is process-wide, so
    // TearDown removes it; TearDown also runs after a skip, when removing is harmless.
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, server_.ca_file());
    platform::ui::Application::Shared().set_key_window(screen_.window());
    // Open asks for environment 0, which uses the production entries; pointing them at the test
    // server keeps the page and the token request local.
    hosts_.rest["production"] = server_.origin() + "/";
    hosts_.oauth["production"] = {server_.origin(), server_.origin() + "/"};
  }
  void TearDown() override {
    platform::ui::Application::Shared().set_key_window(nullptr);
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
  }
  std::shared_ptr<ZFKESignOAuthViewController> Open(const std::string& client_id = "esign-test") {
    auto configuration = ZFKESignOAuthConfiguration::configurationForEnvironment(0, client_id, "esign-secret", &hosts_);
    configuration->redirectURI = kESignScreenRedirect;
    configuration->scope = "user_login:self";
    // The screen holds its delegate weakly, so the fixture's outcomes_ is what keeps it alive
    // until the answer comes.
    auto screen = std::make_shared<ZFKESignOAuthViewController>(std::make_shared<ZFKESignOAuthAPI>(configuration),
                                                                outcomes_);
    // Asking for the view loads it, which runs LoadView and ViewDidLoad and so starts the page.
    // Host needs this to have happened, since the web view is null before.
    screen->view();
    return screen;
  }
  static ScriptedWebPageHost& Host(ZFKESignOAuthViewController& screen) {
    return *ScriptedWebPageHost::Of(*screen.webView());
  }
  // Where the service's page sends the browser.
  std::string RedirectOf(ZFKESignOAuthViewController& screen) {
    for (const std::string& call : Host(screen).calls())
      if (call.rfind("load https://", 0) == 0) {
        // The log line is "load " and then the address; substr(5) drops those five characters.
        // Only the first https load is followed, and an answer other than 302 gives an empty
        // string, which the callers reject.
        platform::net::HttpRequest request;
        request.url = call.substr(5);
        const platform::net::HttpResponse answer = platform::net::HttpClient::Send(request);
        return answer.status == 302 ? answer.Header("location") : "";
      }
    return "";
  }
  template <class F>
  bool RunUntil(F condition) {
    // Moves the loop's clock and real time together, because the token answer comes from a real
    // server. The limit is 3000 rounds: 30 seconds on the loop's clock and at least 3 real seconds
    // of sleep.
    for (int i = 0; i < 3000; ++i) {
      main_.loop.AdvanceBy(0.01);
      if (condition()) return true;
      usleep(1000);
    }
    return false;
  }
  std::size_t TokenRequests() const {
    const auto requests = server_.Requests();
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/oauth/token"; }));
  }

  // Members are destroyed in reverse order, so the loop, declared first, outlives the screen, the
  // server and the outcomes.
  platform::ui::testing::ManualMainLoop main_;
  platform::ui::RecordingBackEnd screen_{{800, 600}};
  TestServer server_{{"esign_service", true, 200, 120, "tests/support/test_server.py"}};
  ESignHosts hosts_;
  std::shared_ptr<ESignScreenOutcomes> outcomes_ = std::make_shared<ESignScreenOutcomes>();
};

TEST_F(ESignScreen, TheRightStateSignsInThroughOneTokenRequest) {
  auto screen = Open();
  const std::string redirect = RedirectOf(*screen);
  // rfind from position 0 is a prefix test; the added "?" makes sure that the path ends exactly
  // where the redirect URI does.
  ASSERT_EQ(redirect.rfind(std::string(kESignScreenRedirect) + "?", 0), 0u) << redirect;
  EXPECT_EQ(screen->catcher().redirect_uri(), kESignScreenRedirect);
  // The redirect is caught and never loaded.
  EXPECT_FALSE(Host(*screen).Navigate({redirect, WebNavigationType::kOther}));
  // Catching the redirect only starts the token request; the success arrives through the loop
  // later.
  ASSERT_TRUE(RunUntil([&] { return !outcomes_->events.empty(); }));
  EXPECT_EQ(outcomes_->events, (std::vector<std::string>{"success"}));
  EXPECT_EQ(outcomes_->last_session->apiAccessPoint, server_.origin() + "/");
  EXPECT_EQ(TokenRequests(), 1u);
  for (const std::string& call : Host(*screen).calls()) {
    EXPECT_NE(call, "load " + redirect);
  }
}

TEST_F(ESignScreen, RedirectsAndPagesTable) {
  // One screen serves the whole table, so the rows also show that a failed redirect leaves it able
  // to catch the next one with the same state.
  auto screen = Open();
  const std::string redirect = RedirectOf(*screen);
  ASSERT_FALSE(redirect.empty());
  const std::string state = screen->catcher().state();
  ASSERT_FALSE(state.empty());
  // Each row gives an address, whether it may load and the event it must cause. The first row has
  // no state at all, yet the service's error is still reported; a wrong state fails with the same
  // code 2 but "-", as the service sent no error code.
  const struct {
    std::string url;
    bool loaded;
    std::string event;  // "" when none
  } rows[] = {
      {std::string(kESignScreenRedirect) + "?error=access_denied&error_description=No+thanks", false,
       "failure 2 access_denied"},
      {std::string(kESignScreenRedirect) + "?code=c&state=wrong", false, "failure 2 -"},
      // The last of a repeated name counts: the wrong state last.
      {std::string(kESignScreenRedirect) + "?code=c&state=" + state + "&state=wrong", false, "failure 2 -"},
      // A page that merely carries the redirect URI loads; so do the
      // service's other pages; clear text does not.
      {"https://evil.example/?next=" + std::string(kESignScreenRedirect) + "?code=c&state=" + state, true, ""},
      {std::string(kESignScreenRedirect) + "/more?code=c&state=" + state, true, ""},
      {server_.origin() + "/public/login", true, ""},
      {"http://signin.folivo.invalid/esign/done?code=c&state=" + state, false, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    outcomes_->events.clear();
    // Navigate returns whether the screen let the page load.
    EXPECT_EQ(Host(*screen).Navigate({row.url, WebNavigationType::kLinkActivated}), row.loaded);
    if (!row.event.empty()) {
      ASSERT_TRUE(RunUntil([&] { return !outcomes_->events.empty(); }));
    }
    // Runs whatever is still queued, so that a second event, or one from a row that expects none,
    // shows up in the comparison.
    main_.loop.RunUntilIdle();
    EXPECT_EQ(outcomes_->events, row.event.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{row.event});
  }
  // The refusal's texts and the whole query travel with the error.
  outcomes_->events.clear();
  Host(*screen).Navigate({std::string(kESignScreenRedirect) + "?error=access_denied&error_description=No+thanks",
                          WebNavigationType::kOther});
  ASSERT_TRUE(RunUntil([&] { return !outcomes_->events.empty(); }));
  // The plus sign in the query is decoded as a space: "No+thanks" becomes "No thanks".
  EXPECT_EQ(serviceErrorMessage(*outcomes_->last_error), "No thanks");
  ASSERT_TRUE(serviceErrorPayload(*outcomes_->last_error));
  EXPECT_EQ(serviceErrorPayload(*outcomes_->last_error)->dict()->at("error"),
            platform::settings::Value("access_denied"));
  // No caught redirect in this test had both a code and the right state in last place, so no code
  // may have been exchanged.
  EXPECT_EQ(TokenRequests(), 0u);
}

TEST_F(ESignScreen, WithoutAClientIDNothingIsSentAndThePageSaysSo) {
  auto screen = Open("");
  // The failure is posted to the main loop, so it is not there yet when Open returns.
  EXPECT_TRUE(RunUntil([&] { return !outcomes_->events.empty(); }));
  EXPECT_EQ(outcomes_->events, (std::vector<std::string>{"failure 3 -"}));
  EXPECT_NE(Host(*screen).loaded_data().find("E-sign is not set up on this computer"), std::string::npos);
  // Covers the authorisation page as well as the token request: without an id the screen shows its
  // own HTML and contacts nobody.
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
}  // namespace pods
