/*
 * Drives the web sign-in screen against a local identity server and a scripted web page host, on a
 * main loop whose clock the tests move by hand. The fixture wires secret store, auth manager and
 * service object in that order, and a test then opens a screen, reads the address it loaded from
 * the host's call log, and plays the browser by handing navigations or load failures back. Results
 * reach the tests as strings recorded by the delegate, so order and count can be compared. Work
 * that the screen puts on the loop shows up once the test runs or advances it.
 */
#include "pods/ims/ui/zfk_ims_web_login_view_controller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/net/http_client.h"
#include "platform/net/net_error.h"
#include "platform/net/url_components.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/scripted_web_page_host.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/categories.h"
#include "pods/networking/zfk_service_error.h"
#include "tests/support/test_server.h"

namespace pods {
namespace {

namespace fs = std::filesystem;
using folivo::testing::TestServer;
using platform::ui::ScriptedWebPageHost;
using platform::ui::WebNavigationAction;
using platform::ui::WebNavigationType;

// Turns each delegate call into one line of text. The screen holds its delegate weakly, so a test
// has to keep the shared pointer alive as long as it expects outcomes.
class Outcomes : public ZFKIMSWebLoginDelegate {
 public:
  void imsWebLoginSuccess(const std::shared_ptr<ZFKIMSSession>& session, ZFKIMSWebLoginViewController&) override {
    // Success without a session or an access token gets its own text, so a comparison with
    // "success" fails for it.
    events.push_back(session && session->accessToken ? "success" : "success without session");
  }
  void imsWebLoginFailure(const platform::Error& error, ZFKIMSWebLoginViewController&) override {
    // The service's error code comes last and is empty when the error has none, which leaves a
    // trailing space: a cancel ends in "3072 ", a refused sign-in in "1 access_denied".
    events.push_back("failure " + error.domain() + " " + std::to_string(error.code()) + " " +
                     serviceErrorCode(error).value_or(""));
  }
  std::vector<std::string> events;
};

class IdentityWebSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from here with folder_ still empty and the objects below not made. TearDown
    // runs all the same and must cope with that.
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    // Set before any request goes out, so that the client accepts the test server's certificate.
    // The setting is shared by the whole process, which is why TearDown removes it.
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, server_.ca_file());
    const char* data = std::getenv("XDG_DATA_HOME");
    // The process id keeps test processes running side by side out of each other's store.
    folder_ = fs::path(data ? data : fs::temp_directory_path().string()) /
              ("ims-web-" + std::to_string(::getpid()));
    // A folder left behind by an earlier run with the same process id would bring its stored
    // secrets into this test.
    fs::remove_all(folder_);
    store_ = std::make_unique<platform::secrets::SecretStore>(platform::secrets::SecretStore::Options{false, folder_});
    QuendalUXAuthManager::Options options;
    options.store = store_.get();
    manager_ = std::make_unique<QuendalUXAuthManager>(std::move(options));
    manager_->setAuthenticationEndpoint(server_.origin() + "/ims");
    manager_->setAuthenticationParametersWithClientID("folivo-test", "client-secret");
    manager_->setRedirectURL("https://signin.folivo.invalid/done");
    ims_ = std::make_unique<ZFKIMS>(manager_.get());
    platform::ui::Application::Shared().set_key_window(screen_.window());
  }
  void TearDown() override {
    platform::ui::Application::Shared().set_key_window(nullptr);
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
    // An empty path means that SetUp skipped before choosing a folder.
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  std::shared_ptr<ZFKIMSWebLoginViewController> Open() {
    auto screen = std::make_shared<ZFKIMSWebLoginViewController>(
        *ims_, outcomes_, ZFKServicesWebPolicy({server_.origin()}, ""));
    // Asking for the view is what builds the web view and starts the load. Host() dereferences
    // that web view, so it can't be used on a screen before this call.
    screen->view();
    return screen;
  }
  static ScriptedWebPageHost& Host(ZFKIMSWebLoginViewController& screen) {
    return *ScriptedWebPageHost::Of(*screen.webView());
  }
  // The address the screen loaded, and where the service's page sends the browser.
  std::string PageOf(ZFKIMSWebLoginViewController& screen) {
    // Takes the first load in the log, so after a retry this is still the original page. The
    // prefix "load " is five characters long, hence substr(5).
    for (const std::string& call : Host(screen).calls())
      if (call.rfind("load ", 0) == 0) return call.substr(5);
    return "";
  }
  // Fetches the page with the plain HTTP client instead of the web view, so the test gets the
  // redirect's address in hand and decides itself when the screen sees it. Any answer but a 302
  // gives an empty string.
  std::string RedirectOf(const std::string& page) {
    platform::net::HttpRequest request;
    request.url = page;
    const platform::net::HttpResponse answer = platform::net::HttpClient::Send(request);
    return answer.status == 302 ? answer.Header("location") : "";
  }
  template <class F>
  bool RunUntil(F condition) {
    // Up to 3000 rounds of 0.01 s are 30 s on the loop's clock but at least 3 s of real time. The
    // short sleep matters because the server answers in real time, which the manual clock can't
    // hurry.
    for (int i = 0; i < 3000; ++i) {
      main_.loop.AdvanceBy(0.01);
      if (condition()) return true;
      usleep(1000);
    }
    return false;
  }

  platform::ui::testing::ManualMainLoop main_;
  platform::ui::RecordingBackEnd screen_{{800, 600}};
  TestServer server_{{"identity_service", true, 200, 120, "tests/support/test_server.py"}};
  fs::path folder_;
  // Declared in order of dependence: the manager keeps a plain pointer to the store and ims_ one
  // to the manager. Members are destroyed in reverse, so each user goes before what it points to.
  std::unique_ptr<platform::secrets::SecretStore> store_;
  std::unique_ptr<QuendalUXAuthManager> manager_;
  std::unique_ptr<ZFKIMS> ims_;
  std::shared_ptr<Outcomes> outcomes_ = std::make_shared<Outcomes>();
};

TEST_F(IdentityWebSignIn, TheRedirectIsCaughtAndSignsIn) {
  auto screen = Open();
  const std::string page = PageOf(*screen);
  ASSERT_EQ(page.rfind(server_.origin() + "/ims/authorize/v1?", 0), 0u) << page;
  // The first load's spinner goes once the page has loaded.
  main_.loop.RunUntilIdle();
  EXPECT_FALSE(Host(*screen).loading());
  EXPECT_FALSE(screen->spinnerShown());
  const std::string redirect = RedirectOf(page);
  ASSERT_FALSE(redirect.empty());
  // Keeps the leading question mark so it can be appended to other addresses. Those then carry the
  // right state and token, and differ from the redirect in their address alone. In the last one
  // the text before the @ is user information and the host is evil.example.
  const std::string query = redirect.substr(redirect.find('?'));

  // The same scheme but another path or host is loaded as a page, not caught.
  for (const std::string& other : {"https://signin.folivo.invalid/done/x" + query,
                                   "https://signin.folivo.invalid.evil.example/done" + query,
                                   "https://signin.folivo.invalid@evil.example/done" + query})
    EXPECT_TRUE(Host(*screen).Navigate({other, WebNavigationType::kOther})) << other;
  // An outcome could be waiting on the loop, so it is run before checking that none came.
  main_.loop.RunUntilIdle();
  EXPECT_TRUE(outcomes_->events.empty());

  // False means that the screen stopped the navigation and took the address for itself; true lets
  // the page load.
  EXPECT_FALSE(Host(*screen).Navigate({redirect, WebNavigationType::kOther}));
  ASSERT_TRUE(RunUntil([&] { return !outcomes_->events.empty(); }));
  EXPECT_EQ(outcomes_->events, (std::vector<std::string>{"success"}));
  EXPECT_TRUE(ims_->isSignedIn());
  // Caught once only: the same address again is just a page.
  EXPECT_TRUE(Host(*screen).Navigate({redirect, WebNavigationType::kOther}));
}

TEST_F(IdentityWebSignIn, AnErrorInTheRedirectFailsEvenBesideAToken) {
  auto screen = Open();
  // The state has to be the one this page sent, or the redirect would not count as this screen's
  // and the error in it would not be reported.
  const auto state = platform::net::ParseUrl(PageOf(*screen)).QueryValue("state");
  EXPECT_FALSE(Host(*screen).Navigate(
      {"https://signin.folivo.invalid/done?device_token=dt-x&error=access_denied&state=" + state,
       WebNavigationType::kOther}));
  ASSERT_TRUE(RunUntil([&] { return !outcomes_->events.empty(); }));
  EXPECT_EQ(outcomes_->events, (std::vector<std::string>{"failure IMSErrorDomain 1 access_denied"}));
  EXPECT_FALSE(ims_->isSignedIn());
}

TEST_F(IdentityWebSignIn, NewWindowLinksOpenOutsideOnlyFromTheIdentityHost) {
  auto screen = Open();
  // The new-window rule looks at the page being shown, so the load has to finish first.
  main_.loop.RunUntilIdle();
  const std::string link = "https://help.example.org/faq/newwindow";
  // The page shown is the identity host's.
  EXPECT_FALSE(Host(*screen).Navigate({link, WebNavigationType::kLinkActivated}));
  EXPECT_EQ(screen_.opened_urls(), (std::vector<std::string>{link}));
  // Not a scheme the page may use: refused before the new-window check.
  EXPECT_FALSE(Host(*screen).Navigate({"http://help.example.org/newwindow", WebNavigationType::kLinkActivated}));
  EXPECT_FALSE(Host(*screen).Navigate({"file:///etc/newwindow", WebNavigationType::kLinkActivated}));
  EXPECT_FALSE(Host(*screen).Navigate({"zuvareruzivo://retry", WebNavigationType::kLinkActivated}));
  // Still one: none of the three refused links was passed to the system.
  EXPECT_EQ(screen_.opened_urls().size(), 1u);
}

TEST_F(IdentityWebSignIn, CancelReportsTheUserCancelledError) {
  auto screen = Open();
  screen->doCancel();
  // The loop is not run in between, so the cancel must be reported within the call itself.
  ASSERT_EQ(outcomes_->events.size(), 1u);
  EXPECT_EQ(outcomes_->events[0], "failure " + std::string(platform::kCocoaErrorDomain) + " 3072 ");
}

TEST_F(IdentityWebSignIn, PuppetValuesAreFilledInLiterally) {
  auto screen = Open();
  auto& host = Host(*screen);
  // The answer is looked up by the script's text, so this must match the screen's check for the
  // field character for character.
  host.AnswerText("document.getElementById('quendalid_username') ? 'yes' : 'no';", "yes");
  // Characters that could end or break a script literal: a double quote, a backslash, U+2028 as
  // its three UTF-8 bytes, an apostrophe and a closing script tag.
  const std::string name = "a\"b\\c\xE2\x80\xA8'</script>";
  const std::string password = "p\nw\xE2\x80\xA9";
  std::optional<bool> timed_out;
  screen->puppetSignInWithUsername(name, password, [&](bool value) { timed_out = value; });
  ASSERT_TRUE(RunUntil([&] { return timed_out.has_value(); }));
  EXPECT_FALSE(*timed_out);
  const std::string script = ZFKIMSWebLoginViewController::PuppetScript(name, password);
  EXPECT_EQ(host.calls().back(), "evaluate " + script);
  EXPECT_NE(script.find(R"("a\"b\\c\u2028'\u003c/script\u003e")"), std::string::npos) << script;
  EXPECT_NE(script.find(R"("p\nw\u2029")"), std::string::npos) << script;
  // The password's line break may appear only as an escape; a raw one would end the string literal
  // and make the script invalid.
  EXPECT_EQ(script.find('\n'), std::string::npos);
}

TEST_F(IdentityWebSignIn, TheUserNameWaitTimesOutOnTheLoopsClock) {
  auto screen = Open();
  std::optional<bool> timed_out;
  // No answer is scripted for the field check, so the field is never found. At 2.5 s the wait is
  // still on; at 3.5 s the 3 s are used up and the completion gets true.
  screen->waitForUsernameWithTimeout(3, [&](bool value) { timed_out = value; });
  main_.loop.AdvanceBy(2.5);
  EXPECT_FALSE(timed_out.has_value());
  main_.loop.AdvanceBy(1);
  ASSERT_TRUE(timed_out.has_value());
  EXPECT_TRUE(*timed_out);
}

// A page that cannot be fetched (also a port the engine will not load, even
// when the engine reports it after ending the load), or that has not loaded
// (the engine's empty page is none) or never started within the page's
// time-out (on the loop's clock), is the host's being out of reach: the
// app's offline page is asked for, the spinner goes, and a retry loads the
// page again. Without the app's page the flow ends with the network's error.
TEST_F(IdentityWebSignIn, AnUnreachablePageGivesWayToTheOfflinePage) {
  // A provider page keeps the same address on each load, unlike an authorize page with its fresh
  // state, so failures and load counts can be matched on it.
  const std::string url = server_.origin() + "/social/google/authorize?state=s";
  struct Case {
    const char* label;
    platform::Error failure;
    bool hook;
    double after;  // seconds on the loop's clock before it shows
    // The outcome expected when hook is false; rows with the offline page leave it empty, since
    // the flow stays open there.
    std::string event;
    bool after_finish = false;  // the engine ends the load, then reports its failure
    std::string page = "";      // instead of url: a page that never starts (refused before loading)
    bool blank = false;         // the engine ends the load on its empty page, with no failure
    int told = platform::net::kNetCannotConnectToHost;  // the reason the offline page is given
  };
  const platform::Error blocked(platform::ui::kWebKitErrorDomain, 103);  // a port the engine keeps from pages
  constexpr int kTimedOut = platform::net::kNetTimedOut;
  // Rows with after at 0 expect the offline page as soon as the failure arrives. Error 102 does
  // not count as a failure to reach the host, so its rows stay quiet until the time-out and are
  // then told kNetTimedOut, not the engine's code.
  const Case cases[] = {
      {"refused", platform::net::NetErrorObject(platform::net::kNetCannotConnectToHost), true, 0, ""},
      {"an untrusted certificate", platform::net::NetErrorObject(platform::net::kNetServerCertificateUntrusted), true,
       0, "", false, "", false, platform::net::kNetServerCertificateUntrusted},
      {"a port the engine blocks", blocked, true, 0, ""},
      {"blocked after the page's finish", blocked, true, 0, "", true},
      {"never answering", platform::Error(platform::ui::kWebKitErrorDomain, 102), true,
       ZFKIMSWebLoginViewController::kPageTimeoutSeconds, "", false, "", false, kTimedOut},
      {"never answering, no offline page", platform::Error(platform::ui::kWebKitErrorDomain, 102), false,
       ZFKIMSWebLoginViewController::kPageTimeoutSeconds,
       "failure " + std::string(platform::net::kNetErrorDomain) + " " + std::to_string(platform::net::kNetTimedOut) + " "},
      {"blocked, ended on the empty page", platform::Error(platform::ui::kWebKitErrorDomain, 102), true,
       ZFKIMSWebLoginViewController::kPageTimeoutSeconds, "", false, "", true, kTimedOut},
      {"never started", blocked, true, ZFKIMSWebLoginViewController::kPageTimeoutSeconds, "", false,
       "http://127.0.0.1:9/ims/authorize", false, kTimedOut},
  };
  // A host that never answers gives way within ten seconds.
  EXPECT_LE(ZFKIMSWebLoginViewController::kPageTimeoutSeconds, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    outcomes_->events.clear();
    auto screen = std::make_shared<ZFKIMSWebLoginViewController>(*ims_, outcomes_,
                                                                 ZFKServicesWebPolicy({server_.origin()}, ""));
    const std::string page = c.page.empty() ? url : c.page;
    screen->setProviderPage({page, "Sign in", nullptr});
    int shown = 0, told = 0;
    if (c.hook)
      screen->showUnreachable = [&shown, &told](ZFKIMSWebLoginViewController&, int net_error) {
        ++shown;
        told = net_error;
      };
    // Plays the engine's late behaviour for the two kinds of row that need it: the loop first lets
    // the load run its course, then comes the failure or the empty page. It is called again after
    // the retry, as the new load needs the same treatment.
    const auto load = [&] {
      if (!c.after_finish && !c.blank) return;
      main_.loop.RunUntilIdle();
      if (c.blank)
        screen->webView()->HostDidFinish("about:blank");
      else
        screen->webView()->HostDidFail(c.failure, false);
    };
    screen->view();
    // The host exists only once view() has run, and the load's result is delivered by the loop, so
    // a failure registered here is still in time. A row with its own page is not matched by url
    // and gets no failure at all.
    if (!c.after_finish) Host(*screen).FailLoads(url, c.failure, true);
    load();
    main_.loop.RunUntilIdle();
    if (c.after > 0) {
      // With a time-out of 8 s this stops at 7 s, where nothing may have happened yet; the next
      // 1.5 s lead to 8.5 s, just past it.
      main_.loop.AdvanceBy(c.after - 1);
      EXPECT_EQ(shown, 0);
      EXPECT_TRUE(outcomes_->events.empty());
      main_.loop.AdvanceBy(1.5);
    }
    EXPECT_FALSE(screen->spinnerShown());
    if (!c.hook) {
      ASSERT_EQ(outcomes_->events.size(), 1u);
      EXPECT_EQ(outcomes_->events[0], c.event);
      continue;
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(told, c.told);
    EXPECT_TRUE(screen->unreachableShown());
    EXPECT_TRUE(outcomes_->events.empty());
    // Its retry loads the page again, which fails again.
    const auto loads = [&] {
      return std::count(Host(*screen).calls().begin(), Host(*screen).calls().end(), "load " + page);
    };
    EXPECT_EQ(loads(), 1);
    screen->retry();
    EXPECT_EQ(loads(), 2);
    load();
    main_.loop.RunUntilIdle();
    // The retry counts its own time-out from the start, so a timed row needs the full 8 s again,
    // plus a margin of 0.5 s.
    main_.loop.AdvanceBy(c.after + 0.5);
    EXPECT_EQ(shown, 2);
    // The user's cancel ends the flow; no later time-out shows anything.
    screen->doCancel();
    // Nine seconds outlast any time-out the retried load could have left running. The count of two
    // and the single event show that it stays silent after the cancel.
    main_.loop.AdvanceBy(ZFKIMSWebLoginViewController::kPageTimeoutSeconds + 1);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(outcomes_->events.size(), 1u);
  }
}

// Needs no server and so no fixture: the manager has neither endpoint nor client, and there is no
// authorization page to load.
TEST(IdentityWebSignInSetUp, WithoutConfigurationItFailsAndLoadsNothing) {
  platform::ui::testing::ManualMainLoop main;
  QuendalUXAuthManager manager{QuendalUXAuthManager::Options{}};
  ZFKIMS ims(&manager);
  auto outcomes = std::make_shared<Outcomes>();
  auto screen = std::make_shared<ZFKIMSWebLoginViewController>(ims, outcomes, ZFKServicesWebPolicy({}, ""));
  screen->view();
  EXPECT_TRUE(outcomes->events.empty());  // never within the call
  main.loop.RunUntilIdle();
  ASSERT_EQ(outcomes->events.size(), 1u);
  // Compares the beginning alone, leaving the text after the code open.
  EXPECT_EQ(outcomes->events[0].rfind("failure IMSErrorDomain 3", 0), 0u) << outcomes->events[0];
  EXPECT_TRUE(ScriptedWebPageHost::Of(*screen->webView())->calls().empty());
}

}  // namespace
}  // namespace pods
