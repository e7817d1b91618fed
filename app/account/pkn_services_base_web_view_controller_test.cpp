// The services' sign-in pages against the identity test server (its
// providers) with the sign-in screens faked: cancellations, failures and
// their alerts, retries, the cloud page's HTML, the offline page and the
// social sign-in that is not set up.
#include "app/account/pkn_services_base_web_view_controller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/account/kn_services_sign_in_screens.h"
#include "app/account/pkn_lanthor_web_view_controller.h"
#include "app/account/pkn_services_network_error_web_view_controller.h"
#include "app/tools/kn_localized_urls.h"
#include "platform/net/http_client.h"
#include "platform/net/net_error.h"
#include "platform/net/reachability.h"
#include "platform/net/trusted_authorities.h"
#include "platform/net/url_components.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/scripted_web_page_host.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/categories.h"
#include "pods/ims/ui/zfk_ims_web_login_view_controller.h"
#include "services/cloud/sv_services.h"
#include "tests/support/test_server.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using folivo::testing::TestServer;

// Drives the services' pages and sign-in screens from tap to outcome, with a hand-turned main loop
// and a recording window in place of a real screen. The fixture stacks a secret store, an identity
// manager aimed at the test server and the services' auth manager, then hooks that last one and an
// event recorder into the pages. A test presents a page, triggers a sign-in, link or failure,
// turns the loop, and reads back alerts, page loads, events and callbacks. FakeScreens stands
// where the real screens would: it notes each request and answers within the call, so the answer
// must be set before the sign-in starts.
class FakeScreens : public folivo::SVSignInScreens {
 public:
  // Requests in the order they came, so a test can check both what was asked and that nothing more
  // was.
  std::vector<std::string> asked;
  // The answer for the next sign-in, read when the request arrives. Empty means signed in; an
  // error is passed on as it is.
  std::optional<platform::Error> result;
  void presentSignIn(bool sign_up, folivo::SVCompletion completion) override {
    asked.push_back(sign_up ? "sign up" : "sign in");
    completion(result);
  }
  // Neither callback is ever run here, so a flow that reached this would stay pending; it only
  // leaves its mark in the list.
  void presentCloudWebPage(folivo::SVSuccess, folivo::SVSuccess) override { asked.push_back("cloud page"); }
  void presentSocialSignIn(const std::string& provider, folivo::SVCompletion completion) override {
    asked.push_back(provider);
    completion(result);
  }
};

class ServicesPages : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp at this point, but the test framework still runs TearDown, which must
    // therefore cope with members that were not yet built.
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    auto& defaults = platform::settings::UserDefaults::Standard();
    defaults.SetObject(platform::net::kCAFileSetting, server_.ca_file());
    // The host whose pages may drive the app in these tests, and from which the cloud page's
    // address is made. Without this setting that page shows the store's sheet instead.
    defaults.SetObject(KNLocalizedURLSContants::webHostSetting, platform::settings::Value("https://www.example.org"));
    const char* data = std::getenv("XDG_DATA_HOME");
    // The process id keeps test processes that run side by side out of each other's store.
    folder_ = fs::path(data ? data : fs::temp_directory_path().string()) / ("pages-" + std::to_string(::getpid()));
    store_ = std::make_unique<platform::secrets::SecretStore>(platform::secrets::SecretStore::Options{false, folder_});
    pods::QuendalUXAuthManager::Options options;
    options.store = store_.get();
    // The manager holds a plain pointer to the store, so the store is made first and, by the order
    // of the members, destroyed later.
    identity_ = std::make_unique<pods::QuendalUXAuthManager>(std::move(options));
    identity_->setAuthenticationEndpoint(server_.origin() + "/ims");
    identity_->setAuthenticationParametersWithClientID("folivo-test", "client-secret");
    // The lambda reads the flag anew at each call, so a test can take the network away halfway by
    // setting it to false.
    auth_ = std::make_unique<folivo::SVServicesAuthManager>(*identity_, *store_, [this] { return reachable_; });
    auth_->setSignInScreens(screens_);
    // A process-wide hook with a plain pointer to this fixture's manager: it has to be cleared
    // before the manager is destroyed.
    KNServicesWebPages::setAuthManagerForTesting(auth_.get());
    KNServicesWebPages::setAnalyticsForTesting([this](const std::string& event) { events_.push_back(event); });
    // The real sign-in screens are given no controller to present from, yet what they show is
    // found above root_, the root of this key window.
    ui::Application::Shared().set_key_window(screen_.window());
    screen_.window()->set_root_view_controller(root_);
    screen_.window()->LayoutIfNeeded();
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the pages lose their pointer to auth_,
    // and the recorder that captured this fixture, while both still exist.
    KNServicesWebPages::setAuthManagerForTesting(nullptr);
    KNServicesWebPages::setAnalyticsForTesting(nullptr);
    PKNLanthorWebViewController::setFetcherForTesting(nullptr);
    // Gives up the forced network state, which would otherwise carry over into the next test of
    // the process.
    platform::net::Reachability::Shared().SetForTesting(std::nullopt);
    ui::Application::Shared().set_key_window(nullptr);
    auto& defaults = platform::settings::UserDefaults::Standard();
    defaults.RemoveObject(platform::net::kCAFileSetting);
    defaults.RemoveObject(KNLocalizedURLSContants::webHostSetting);
    // The path is empty when SetUp skipped before choosing it.
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // The page in its stack, presented as its presenter would.
  template <class Page>
  std::shared_ptr<ui::NavigationController> Present(const std::shared_ptr<Page>& page) {
    // The page is the root of its own stack, so when it cancels itself the whole stack goes and
    // root_ has nothing presented.
    auto navigation = std::make_shared<ui::NavigationController>(page);
    root_->Present(navigation, false);
    Settle();
    return navigation;
  }
  // Moves the loop on by 2.5 seconds in five steps, so work queued by one step can run in a later
  // one. No real time is waited for, so use RunUntil where the test server has to answer.
  void Settle() {
    for (int i = 0; i < 5; ++i) main_.loop.AdvanceBy(0.5);
    screen_.window()->LayoutIfNeeded();
  }
  // For outcomes that need the real test server. Each turn moves the loop by 0.01 seconds and
  // sleeps a real millisecond, so 3000 turns give up after 30 seconds of loop time but only some 3
  // seconds or more of real time. The condition is first tested after one turn, and false means it
  // never held, so callers assert the result.
  template <class F>
  bool RunUntil(F condition) {
    for (int i = 0; i < 3000; ++i) {
      main_.loop.AdvanceBy(0.01);
      if (condition()) return true;
      usleep(1000);
    }
    return false;
  }
  // Walks up the chain of presented controllers from the root and returns the alert nearest to it,
  // or null. The pointer is borrowed: fetch it again after an action or a dismissal.
  ui::AlertController* Alert() {
    for (ui::ViewController* shown = root_.get(); shown; shown = shown->presented_view_controller())
      if (auto* alert = dynamic_cast<ui::AlertController*>(shown)) return alert;
    return nullptr;
  }
  // The page host records other calls too; only those starting with "load" are kept, in order.
  // Both forms match: "load" with an address, and "load data" with a type and a base address.
  static std::vector<std::string> Loads(ui::WebView& web) {
    std::vector<std::string> loads;
    for (const std::string& call : ui::ScriptedWebPageHost::Of(web)->calls())
      if (call.rfind("load", 0) == 0) loads.push_back(call);
    return loads;
  }
  // The record a page leaves when it shows the offline page: HTML handed over as data under the
  // offline page's own address.
  std::string OfflineLoad() const { return "load data text/html " + KNServicesWebPages::offlinePageUrl(); }

  // Declared first and so destroyed last: the loop outlasts the window, the controllers and the
  // managers below.
  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  TestServer server_{{"identity_service", true, 300, 120, "tests/support/test_server.py"}};
  fs::path folder_;
  std::unique_ptr<platform::secrets::SecretStore> store_;
  std::unique_ptr<pods::QuendalUXAuthManager> identity_;
  std::unique_ptr<folivo::SVServicesAuthManager> auth_;
  std::shared_ptr<FakeScreens> screens_ = std::make_shared<FakeScreens>();
  std::vector<std::string> events_;
  // What the auth manager is told about the network. It is apart from the shared Reachability
  // object, which the pages observe for changes.
  bool reachable_ = true;
};

// A cancel may arrive as the identity library's own error or as the network domain's code -999.
// Both must run the cancel callback and take the page away, with no alert.
TEST_F(ServicesPages, CancellationsOfEitherKindEndTheFlowQuietly) {
  ASSERT_FALSE(KNServicesWebPages::offlinePageUrl().empty());
  for (const platform::Error& cancel : {pods::ErrorForUserCancelled(),
                                        platform::Error(platform::net::kNetErrorDomain, -999)}) {
    int cancelled = 0, completed = 0;
    auto page = std::make_shared<PKNServicesBaseWebViewController>(
        [&](PKNServicesBaseWebViewController&) { ++completed; }, [&] { ++cancelled; });
    Present(page);
    screens_->result = cancel;
    // Drops what was logged while the page appeared, so the exact comparison below sees the cancel
    // event alone.
    events_.clear();
    page->signInWithGoogle();
    ASSERT_TRUE(RunUntil([&] { return cancelled > 0; })) << cancel.domain();
    Settle();
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(Alert(), nullptr) << cancel.domain();
    // The page dismissed its own stack; the test never calls Dismiss.
    EXPECT_EQ(root_->presented_view_controller(), nullptr);
    EXPECT_EQ(events_, (std::vector<std::string>{"Service Marketing Page Canceled:Zefira"}));
  }
}

// Any other error keeps the flow open: an alert with the code, the offline page behind it, and no
// call of the cancel callback.
TEST_F(ServicesPages, OtherFailuresShowTheOfflinePageAndTheCodeOnlyOfARealFailure) {
  struct Case {
    platform::Error error;
    const char* message;
  };
  const Case cases[] = {
      // Code 3072 of another domain is no cancellation.
      {platform::Error("SomeDomain", 3072), "Could not sign in with Google (error 3072)."},
      {platform::Error(platform::net::kNetErrorDomain, -1009), "Could not sign in with Google (error -1009)."},
  };
  for (const Case& c : cases) {
    int cancelled = 0;
    // The null completion is never needed, as no case here signs in.
    auto page = std::make_shared<PKNServicesBaseWebViewController>(nullptr, [&] { ++cancelled; });
    auto navigation = Present(page);
    screens_->result = c.error;
    page->signInWithGoogle();
    ASSERT_TRUE(RunUntil([&] { return Alert() != nullptr; })) << c.message;
    EXPECT_EQ(Alert()->message(), c.message);
    EXPECT_EQ(Loads(*page->webView()).back(), OfflineLoad());
    EXPECT_EQ(cancelled, 0);
    // Both the alert and the page must be gone before the next case, or Alert() would find the old
    // alert and root_ would still be presenting.
    Alert()->TriggerAction("OK");
    Settle();
    root_->Dismiss(false);
    Settle();
  }
}

// The page's Sign In on a computer the services are not set up on says so,
// with the configuration's words; it is never taken for the network's
// failure (no offline page), and the page stays.
TEST_F(ServicesPages, ASignInNotSetUpSaysSoAndNeverShowsTheOfflinePage) {
  // An empty client id and secret are what "not set up" means here; the server and the network
  // stay available, so the refusal cannot come from them.
  identity_->setAuthenticationParametersWithClientID("", "");
  int cancelled = 0;
  auto page = std::make_shared<PKNServicesBaseWebViewController>(nullptr, [&] { ++cancelled; });
  auto navigation = Present(page);
  // The number of loads, not the last one, is compared later: an equal count proves that no page
  // of any kind was loaded in between.
  const std::size_t loads = Loads(*page->webView()).size();
  page->signInWithQuendal();
  ASSERT_TRUE(RunUntil([&] { return Alert() != nullptr; }));
  EXPECT_EQ(Alert()->title(), "Unable to Sign In");
  EXPECT_EQ(Alert()->message(), "Cloud services are not set up on this computer");
  EXPECT_EQ(Loads(*page->webView()).size(), loads);
  EXPECT_EQ(cancelled, 0);
  // The refusal comes before any sign-in screen is asked for.
  EXPECT_TRUE(screens_->asked.empty());
  Alert()->TriggerAction("OK");
  Settle();
  root_->Dismiss(false);
  Settle();
}

TEST_F(ServicesPages, ASignInCompletesThroughTheCompletion) {
  int completed = 0;
  auto page = std::make_shared<PKNServicesBaseWebViewController>(
      [&](PKNServicesBaseWebViewController&) { ++completed; }, nullptr);
  Present(page);
  page->webView()->delegate = page.get();  // as a subclass makes it
  // No error, so the fake reports a successful sign-in.
  screens_->result = std::nullopt;
  // The page's link, from a page of the services' web site.
  page->webView()->LoadHtml("<a href='zuvareruzivo://ltgetstarted'>", "https://www.example.org/go/x");
  // Lets the load finish, so that the page counts as one of the services' host when its link is
  // followed.
  Settle();
  // False means the web view itself does not go to the link; the app has taken it as a request to
  // sign in.
  EXPECT_FALSE(ui::ScriptedWebPageHost::Of(*page->webView())->Navigate(
      {"zuvareruzivo://ltgetstarted", ui::WebNavigationType::kLinkActivated}));
  ASSERT_TRUE(RunUntil([&] { return completed > 0; }));
  EXPECT_EQ(screens_->asked, (std::vector<std::string>{"sign in"}));
  // The order is checked as well: the success is logged ahead of the tap.
  EXPECT_EQ(events_, (std::vector<std::string>{"Service Marketing Page Login Success:Zefira",
                                               "Service Marketing Page Sign In Tapped:Zefira"}));
  // Another host's page is not loaded here; a frame inside the page
  // does not drive the app.
  page->webView()->LoadHtml("<a href='zuvareruzivo://ltsignup'>", "https://other.example/");
  Settle();
  // The address is still that of the first page, so the load from the other host was refused
  // outright.
  EXPECT_EQ(page->webView()->url(), "https://www.example.org/go/x");
  ui::WebNavigationAction inner{"zuvareruzivo://ltsignup", ui::WebNavigationType::kLinkActivated};
  // The page is on the right host and the link is a known one, so the frame alone is the reason
  // for the refusal.
  inner.main_frame = false;
  EXPECT_FALSE(ui::ScriptedWebPageHost::Of(*page->webView())->Navigate(inner));
  Settle();
  // Still only the first request: neither the refused page nor the inner frame led to a sign-up.
  EXPECT_EQ(screens_->asked.size(), 1u);
}

// Only a change to a reachable network may set off the retry, which for this page is a sign-in.
// The fetcher fails at once, so no real page is involved.
TEST_F(ServicesPages, AnyWayBackToTheNetworkRetries) {
  auto page = std::make_shared<PKNLanthorWebViewController>(nullptr, nullptr);
  PKNLanthorWebViewController::setFetcherForTesting(
      [](const std::string&, std::function<void(std::optional<std::string>)> done) { done(std::nullopt); });
  Present(page);
  EXPECT_TRUE(page->observingReachability());
  // The retry ends as a cancel, so it closes the flow instead of going on to another page.
  screens_->result = pods::ErrorForUserCancelled();
  page->reachabilityChanged(false);
  Settle();
  EXPECT_TRUE(screens_->asked.empty());
  // Reachable, metered or not (the desktop does not tell them apart): retry.
  platform::net::Reachability::Shared().SetForTesting(false);
  // The network is first forced off and then on, so that there is a change for the page's observer
  // to hear of.
  platform::net::Reachability::Shared().SetForTesting(true);
  ASSERT_TRUE(RunUntil([&] { return !screens_->asked.empty(); }));
  EXPECT_EQ(screens_->asked, (std::vector<std::string>{"sign in"}));
}

TEST_F(ServicesPages, TheCloudPageRevealsTheEnabledProvidersAndLoadsWithItsOwnAddress) {
  // The three elements start out hidden by the class "hide": the container and one link for each
  // provider. Showing one means removing that class and nothing else.
  const std::string html = "<div class=\"sign-in-with hide\"></div><a class=\"facebook-sign-in hide\"></a>"
                           "<a class=\"google-sign-in hide\"></a>";
  std::vector<std::string> fetched;
  PKNLanthorWebViewController::setFetcherForTesting(
      [&](const std::string& url, std::function<void(std::optional<std::string>)> done) {
        fetched.push_back(url);
        done(html);
      });
  auto page = std::make_shared<PKNLanthorWebViewController>(nullptr, nullptr);
  Present(page);
  // The HTML comes from the fake fetcher, but the enabled providers are asked of the test server,
  // so this needs RunUntil.
  ASSERT_TRUE(RunUntil([&] { return Loads(*page->webView()).size() == 1; }));
  const std::string address = "https://www.example.org/go/zf_getstarted_v2_en";
  EXPECT_EQ(fetched, (std::vector<std::string>{address}));
  // The edited HTML is loaded under the address it was fetched from, not under a blank one, so the
  // page still belongs to the services' host.
  EXPECT_EQ(Loads(*page->webView())[0], "load data text/html " + address);
  EXPECT_EQ(ui::ScriptedWebPageHost::Of(*page->webView())->loaded_data(),
            "<div class=\"sign-in-with\"></div><a class=\"facebook-sign-in\"></a><a class=\"google-sign-in\"></a>");
  EXPECT_EQ(page->webView()->accessibility_identifier(), "ZefiraMarketingWebView");

  // The edits alone.
  EXPECT_EQ(PKNLanthorWebViewController::revealedHTML(html, false, true, false),
            "<div class=\"sign-in-with\"></div><a class=\"facebook-sign-in hide\"></a><a class=\"google-sign-in\"></a>");
  // With the first flag set nothing is revealed, even with both providers enabled. With no
  // provider enabled the container stays hidden too, so no empty heading shows. In the mixed call
  // above, the second flag reveals the Google link and the third would reveal the other.
  EXPECT_EQ(PKNLanthorWebViewController::revealedHTML(html, true, true, true), html);
  EXPECT_EQ(PKNLanthorWebViewController::revealedHTML(html, false, false, false), html);
}

// The page needs two answers, its HTML and the list of providers, and the lack of either one leads
// to the offline page.
TEST_F(ServicesPages, AFailedFetchOrProviderRequestShowsTheOfflinePage) {
  PKNLanthorWebViewController::setFetcherForTesting(
      [](const std::string&, std::function<void(std::optional<std::string>)> done) { done(std::nullopt); });
  auto page = std::make_shared<PKNLanthorWebViewController>(nullptr, nullptr);
  Present(page);
  ASSERT_TRUE(RunUntil([&] { return !Loads(*page->webView()).empty(); }));
  EXPECT_EQ(Loads(*page->webView()).back(), OfflineLoad());

  // The providers cannot be asked: the server is gone.
  PKNLanthorWebViewController::setFetcherForTesting(
      [](const std::string&, std::function<void(std::optional<std::string>)> done) { done("<p>page</p>"); });
  // The fetcher now succeeds, so the stopped server can only fail the request for the providers.
  server_.Stop();
  auto second = std::make_shared<PKNLanthorWebViewController>(nullptr, nullptr);
  // The first page has to go before root_ can present the second.
  root_->Dismiss(false);
  Settle();
  Present(second);
  ASSERT_TRUE(RunUntil([&] { return !Loads(*second->webView()).empty(); }));
  EXPECT_EQ(Loads(*second->webView()).back(), OfflineLoad());

}

// Without the web site's get-started page, the store's sheet offers Sign
// In where the identity service and the store are set up (its button signs
// in as My Account's does), and else says what services.json lacks, in the
// page and as its name to a screen reader, offering no Sign In.
TEST_F(ServicesPages, WithoutTheGetStartedPageTheStoresSheetOffersSignInOrSaysWhatIsMissing) {
  auto& defaults = platform::settings::UserDefaults::Standard();
  // With no web host there is no get-started page to fetch, which is what brings up the store's
  // sheet.
  defaults.RemoveObject(KNLocalizedURLSContants::webHostSetting);
  const struct {
    const char* label;
    std::string identity;      // the identity endpoint
    bool store_host;           // the store's host is set
    // Expected both in the page and as its accessibility label. Its first words also tell whether
    // a button is due: only the last row starts with "Sign in".
    std::string message;
  } rows[] = {
      {"no identity host", "", true, "Zefira is not set up on this computer: services.json names no identity host."},
      {"no file host", server_.origin() + "/ims", false,
       "Zefira is not set up on this computer: services.json names no file host."},
      {"set up", server_.origin() + "/ims", true, "Sign in to Zefira to see your files there."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // The settings are put in place before the page is made, as the sheet is checked right after
    // it is presented.
    identity_->setAuthenticationEndpoint(row.identity);
    if (row.store_host)
      defaults.SetObject(folivo::SVServices::kLanthorServerNameKey, platform::settings::Value(server_.origin()));
    else
      defaults.RemoveObject(folivo::SVServices::kLanthorServerNameKey);
    auto page = std::make_shared<PKNLanthorWebViewController>(nullptr, nullptr);
    Present(page);
    EXPECT_EQ(Loads(*page->webView()).back(), "load data text/html about:blank");
    // Only a part is matched, since the sentence stands inside the sheet's own HTML.
    EXPECT_NE(ui::ScriptedWebPageHost::Of(*page->webView())->loaded_data().find(row.message), std::string::npos)
        << ui::ScriptedWebPageHost::Of(*page->webView())->loaded_data();
    EXPECT_EQ(page->webView()->accessibility_label(), row.message);
    std::shared_ptr<ui::BarButtonItem> sign_in;
    for (const auto& item : page->navigation_item().right_items)
      if (item->title() == "Sign In") sign_in = item;
    // A prefix test: rfind from position 0 gives 0 only if the message starts with these words.
    // The button must be there exactly then.
    EXPECT_EQ(sign_in != nullptr, row.message.rfind("Sign in", 0) == 0);
    if (sign_in) {
      // The fake's list lasts for the whole test, so it is emptied to show that this one tap makes
      // one request.
      screens_->asked.clear();
      sign_in->Trigger();
      Settle();
      EXPECT_EQ(screens_->asked, (std::vector<std::string>{"sign in"}));
    }
    root_->Dismiss(false);
    Settle();
  }
  // TearDown does not remove this setting, and the last row leaves it set.
  defaults.RemoveObject(folivo::SVServices::kLanthorServerNameKey);
}

// Some failures mean only that a navigation was stopped, and the page on show must stay. The
// page's own failure handler is called directly with each error, so no real load has to fail.
TEST_F(ServicesPages, AFailedLoadShowsTheOfflinePageButNotTheEnginesOwnRefusals) {
  auto page = std::make_shared<PKNServicesBaseWebViewController>(nullptr, nullptr);
  Present(page);
  page->webView()->delegate = page.get();
  const std::size_t before = Loads(*page->webView()).size();
  page->DidFailNavigation(*page->webView(), platform::Error(ui::kWebKitErrorDomain, 102), false);
  page->DidFailNavigation(*page->webView(), platform::Error(platform::net::kNetErrorDomain, -999), false);
  // Neither the web engine's code 102 nor the network domain's -999 replaced the page.
  EXPECT_EQ(Loads(*page->webView()).size(), before);
  // A refused connection while the load had not yet been committed is a real failure, so the
  // offline page comes.
  page->DidFailNavigation(*page->webView(), platform::Error(platform::net::kNetErrorDomain, -1004), true);
  EXPECT_EQ(Loads(*page->webView()).back(), OfflineLoad());
  // Its retry link is honoured from the offline page.
  Settle();
  // The base class does nothing on retry, so the check is only that the link is taken by the app
  // and not followed.
  EXPECT_FALSE(ui::ScriptedWebPageHost::Of(*page->webView())->Navigate(
      {"zuvareruzivo://retry", ui::WebNavigationType::kLinkActivated}));
}

// The sign-in page that cannot be had gives way to the offline page, which
// names the identity host and why, also as the page's name to a screen
// reader: a host that never answers (the page's time-out), and a
// certificate no authority vouches for while the authority file named at
// start was refused (that file and why). Retry names the page again.
TEST_F(ServicesPages, TheSignInPageThatCannotBeHadNamesItsHostAndWhy) {
  // Declared before the screens, which hold a reference to it, and so destroyed after them.
  const auto ims = std::make_unique<pods::ZFKIMS>(identity_.get());
  auto screens = std::make_shared<KNServicesSignInScreens>(*ims);
  const platform::net::UrlComponents origin = platform::net::ParseUrl(server_.origin());
  // The message names the host with its port, as the test server listens on a port of its own.
  const std::string host = origin.host + ":" + origin.port;
  const fs::path open = fs::temp_directory_path() / ("open-authorities-" + std::to_string(::getpid()) + ".pem");
  std::ofstream(open) << "-----BEGIN CERTIFICATE-----\n";
  // The result is the reason for a refusal, empty when the file is accepted. The setting holds for
  // the whole process, so it is undone at the end.
  const std::string refused = platform::net::SetInstalledCAFile(open.string());
  // A precondition: the second message blames a folder that others can write to, so the test
  // proves nothing where the temporary folder is private.
  ASSERT_FALSE(refused.empty()) << "the temporary folder is not open to others";
  struct Case {
    const char* label;
    platform::Error failure;  // the engine's own refusal: no failure, the page never answers
    // The folder is the file's path up to its last slash: for a file directly in /tmp the sentence
    // ends with "others can write to /tmp."
    std::string message;
  } cases[] = {
      {"never answering", platform::Error(ui::kWebKitErrorDomain, 102),
       "The identity service " + host + " cannot be reached."},
      {"an untrusted certificate", platform::net::NetErrorObject(platform::net::kNetServerCertificateUntrusted),
       "The identity service " + host +
           " is not trusted: its certificate is signed by no authority this computer trusts. The authority file " +
           open.string() + " is not used: others can write to " + open.string().substr(0, open.string().rfind('/')) +
           "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The screens present by themselves and hand back nothing, so the loop below looks for the
    // login page on top of each presented navigation stack.
    screens->presentSignIn(false, nullptr);
    pods::ZFKIMSWebLoginViewController* page = nullptr;
    for (ui::ViewController* shown = root_.get(); shown && !page; shown = shown->presented_view_controller())
      if (auto* navigation = dynamic_cast<ui::NavigationController*>(shown))
        page = dynamic_cast<pods::ZFKIMSWebLoginViewController*>(navigation->top_view_controller());
    ASSERT_NE(page, nullptr);
    // The load under way fails so once the loop runs.
    ui::ScriptedWebPageHost::Of(*page->webView())->FailLoads(page->webView()->url(), c.failure, true);
    EXPECT_EQ(page->webView()->accessibility_label(), pods::ZFKIMSWebLoginViewController::kPageLabel);
    // Half a second past the page's own time limit. The first case needs the limit to pass; in the
    // second the load has failed by then.
    main_.loop.AdvanceBy(pods::ZFKIMSWebLoginViewController::kPageTimeoutSeconds + 0.5);
    ASSERT_TRUE(page->unreachableShown());
    EXPECT_EQ(Loads(*page->webView()).back(), OfflineLoad());
    const std::string html = ui::ScriptedWebPageHost::Of(*page->webView())->loaded_data();
    EXPECT_NE(html.find(c.message), std::string::npos) << html;
    EXPECT_NE(html.find("Click to retry"), std::string::npos);
    // The reason replaces the page's usual name, so a screen reader gets the same sentence as the
    // screen shows.
    EXPECT_EQ(page->webView()->accessibility_label(), c.message);
    page->retry();
    // Retry brings the usual name back at once, before the new load has had any answer.
    EXPECT_EQ(page->webView()->accessibility_label(), pods::ZFKIMSWebLoginViewController::kPageLabel);
    // Closes the page, so the search in the next case finds the new one.
    page->doCancel();
    Settle();
  }
  // Puts the process back to having no extra authority file, before the file itself is removed.
  platform::net::SetInstalledCAFile("");
  fs::remove(open);
}

TEST_F(ServicesPages, TheOfflinePageLeavesOnceTheNetworkIsBack) {
  // The offline page is pushed above this controller, so there is something to return to when it
  // is popped.
  auto first = std::make_shared<ui::ViewController>();
  auto navigation = std::make_shared<ui::NavigationController>(first);
  root_->Present(navigation, false);
  Settle();
  int available = 0;
  auto offline = PKNServicesNetworkErrorWebViewController::pushErrorPageOntoNavigationController(
      *navigation, "Export", [&] { ++available; });
  Settle();
  EXPECT_TRUE(offline->observingReachability());
  const std::string html = ui::ScriptedWebPageHost::Of(*offline->webView())->loaded_data();
  EXPECT_NE(html.find("A network error occurred."), std::string::npos);
  EXPECT_NE(html.find("Click to retry"), std::string::npos);
  // The placeholder in the page's template has been replaced by the error sentence.
  EXPECT_EQ(html.find("$ERROR_STRING$"), std::string::npos);
  // Retry without the network: the page stays.
  reachable_ = false;
  EXPECT_FALSE(ui::ScriptedWebPageHost::Of(*offline->webView())->Navigate(
      {"zuvareruzivo://retry", ui::WebNavigationType::kLinkActivated}));
  Settle();
  // The link is taken, but the auth manager still reports no network, so nothing is popped and the
  // pusher hears nothing.
  EXPECT_EQ(navigation->top_view_controller(), offline.get());
  EXPECT_EQ(available, 0);
  // The network back (any kind): popped without animation, the pusher told once.
  offline->reachabilityChanged(true);
  Settle();
  EXPECT_EQ(navigation->top_view_controller(), first.get());
  EXPECT_EQ(available, 1);
  // The observation ends with the page, so a later change of the network cannot run the callback a
  // second time.
  EXPECT_FALSE(offline->observingReachability());
}

TEST_F(ServicesPages, ASocialSignInWithoutItsClientIdSaysSoAndOpensNothing) {
  // The screens keep a reference to the identity client: it lives as long.
  const auto ims = std::make_unique<pods::ZFKIMS>(identity_.get());
  auto screens = std::make_shared<KNServicesSignInScreens>(*ims);
  // Two levels: the outer one tells whether the completion ran at all, the inner one is the error
  // it brought. An empty outer value is thus not taken for a success.
  std::optional<std::optional<platform::Error>> result;
  screens->presentSocialSignIn("facebook", [&](const std::optional<platform::Error>& error) { result = error; });
  Settle();
  ASSERT_NE(Alert(), nullptr);
  EXPECT_EQ(Alert()->message(), "Sign-in with Facebook is not set up on this computer");
  // No address was handed to the system, so no outside browser was opened.
  EXPECT_TRUE(screen_.opened_urls().empty());
  ASSERT_TRUE(result && *result);
  EXPECT_TRUE(KNServicesSignInScreens::isNotSetUp(**result));
  Alert()->TriggerAction("OK");
  Settle();

  // Through a page: the message only, no second alert and no offline page.
  auth_->setSignInScreens(screens);
  auto page = std::make_shared<PKNServicesBaseWebViewController>(nullptr, nullptr);
  Present(page);
  const std::size_t loads = Loads(*page->webView()).size();
  page->signInWithFacebook();
  ASSERT_TRUE(RunUntil([&] { return Alert() != nullptr; }));
  Settle();
  EXPECT_EQ(Alert()->message(), "Sign-in with Facebook is not set up on this computer");
  EXPECT_TRUE(Alert()->TriggerAction("OK"));
  Settle();
  // The screens have already told the user. Were the page to report the error as well, a second
  // alert would be up by now.
  EXPECT_EQ(Alert(), nullptr);
  EXPECT_EQ(Loads(*page->webView()).size(), loads);
}

TEST_F(ServicesPages, AGoogleSignInShowsTheNetworksPageOnlyWhenItIsSetUp) {
  // The screens keep a reference to the identity client: it lives as long.
  const auto ims = std::make_unique<pods::ZFKIMS>(identity_.get());
  auto screens = std::make_shared<KNServicesSignInScreens>(*ims);
  auto& defaults = platform::settings::UserDefaults::Standard();
  const fs::path config = fs::path(std::getenv("XDG_CONFIG_HOME")) / "folivo";
  fs::create_directories(config);
  struct Case {
    const char* label;
    const char* client_id;
    bool addresses;
    // True only in the last row: the client id and the addresses are both needed, and either one
    // missing gives the same message.
    bool opens;
  };
  const std::vector<Case> cases = {{"no client id", "", true, false},
                                   {"no addresses in the services configuration", "social-test", false, false},
                                   {"both", "social-test", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    defaults.SetObject(KNServicesSignInScreens::kGoogleClientIDSetting, platform::settings::Value(c.client_id));
    // A file written for an earlier row must not count for this one.
    fs::remove(config / "services.json");
    // The stream is a temporary, closed at the end of its statement, so the file is complete
    // before the screens read it.
    if (c.addresses)
      std::ofstream(config / "services.json") << R"({"social": {"google": {"authorize": ")" << server_.origin()
                                              << R"(/social/google/authorize", "token": ")" << server_.origin()
                                              << R"(/social/google/token"}}})";
    std::optional<std::optional<platform::Error>> result;
    screens->presentSocialSignIn("google", [&](const std::optional<platform::Error>& error) { result = error; });
    Settle();
    if (!c.opens) {
      ASSERT_NE(Alert(), nullptr);
      EXPECT_EQ(Alert()->message(), "Sign-in with Google is not set up on this computer");
      ASSERT_TRUE(result && *result);
      EXPECT_TRUE(KNServicesSignInScreens::isNotSetUp(**result));
      Alert()->TriggerAction("OK");
      Settle();
      // Once the alert is answered no sheet is left, so the next row starts from an empty root_.
      EXPECT_EQ(root_->presented_view_controller(), nullptr);
      continue;
    }
    // The network's page in the identity sign-in screen, in a sheet.
    auto* navigation = dynamic_cast<ui::NavigationController*>(root_->presented_view_controller());
    ASSERT_NE(navigation, nullptr);
    auto* login = dynamic_cast<pods::ZFKIMSWebLoginViewController*>(navigation->top_view_controller());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->title(), "Sign in with Google");
    const std::vector<std::string> loads = Loads(*login->webView());
    ASSERT_EQ(loads.size(), 1u);
    // Only the start of the address is compared; the trailing ampersand shows that more parameters
    // follow, which are not checked here.
    EXPECT_EQ(loads[0].rfind("load " + server_.origin() + "/social/google/authorize?client_id=social-test&", 0), 0u)
        << loads[0];
    EXPECT_EQ(login->catcher().redirect_uri(), "https://signin.folivo.invalid/social/google");
    // The sheet is open and the outcome still pending: the completion must not run before the user
    // has finished or cancelled.
    EXPECT_FALSE(result.has_value());
    // Cancel: the sheet goes, then the sign-in ends as cancelled.
    login->doCancel();
    Settle();
    EXPECT_EQ(root_->presented_view_controller(), nullptr);
    ASSERT_TRUE(result && *result);
    // Closing the sheet is reported in the identity library's own cancel form, one of the two that
    // a page ends quietly on.
    EXPECT_EQ((*result)->domain(), pods::kQuendalAuthErrorDomain);
    EXPECT_EQ((*result)->code(), pods::kQuendalAuthErrorCodeCancelled);
  }
  // This file and the client id lie outside what TearDown removes.
  fs::remove(config / "services.json");
  defaults.RemoveObject(KNServicesSignInScreens::kGoogleClientIDSetting);
  EXPECT_TRUE(screen_.opened_urls().empty());
}

}  // namespace
}  // namespace app
