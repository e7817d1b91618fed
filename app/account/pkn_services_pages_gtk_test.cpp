// The services' pages on WebKitGTK under the tests' own X server, against
// the identity test server (which plays the web site too): a service call
// failing for want of a sign-in shows the cloud's get-started page with
// the social sign-in the service enables, whose Google button signs in
// through the network's own page (the test server plays Google) in the
// identity sign-in sheet; with the server stopped a help
// page shows the offline page, and once the server is back its retry
// link loads the page.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/account/kn_services_sign_in_screens.h"
#include "app/account/kn_services_web_pages.h"
#include "app/account/pkn_base_web_view_controller.h"
#include "app/tools/kn_localized_urls.h"
#include "platform/dispatch/main_loop.h"
#include "platform/image/image_encoders.h"
#include "platform/net/http_client.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/pump.h"
#include "platform/ui-gtk/testing/web_session.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "pods/networking/services_configuration.h"
#include "services/cloud/kn_ims.h"
#include "services/cloud/sv_services_constants.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"

// GLib's, fontconfig's and WebKit's script engine's caches live as long as
// the process, as in the back end's own tests.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libjavascriptcoregtk-6.0.so\n";
}

// WebKit's script engine meets the sanitizer build's shared_ptr as the
// forms' engine does: the script library this program links already names
// platform/javascript/ubsan.supp as the sanitizer's suppressions.

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::ui::testing::XServer;

bool PagesGtkOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    platform::ui::gtk::testing::EnsureWebSession();
    g_set_prgname("folivo-services-pages-test");
    XServer::Shared().Export();
    return platform::ui::gtk::OpenDisplay(nullptr);
  }();
  return open;
}

class ServicesPagesGtk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PagesGtkOpen()) GTEST_SKIP() << "no X server (Xvfb needed)";
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    auto& defaults = platform::settings::UserDefaults::Standard();
    defaults.SetObject(platform::net::kCAFileSetting, server_.ca_file());
    defaults.SetObject(KNLocalizedURLSContants::webHostSetting, platform::settings::Value(server_.origin()));
    folder_ = fs::path(std::getenv("XDG_DATA_HOME")) / ("pages-gtk-" + std::to_string(::getpid()));
    store_ = std::make_unique<platform::secrets::SecretStore>(platform::secrets::SecretStore::Options{false, folder_});
    pods::QuendalUXAuthManager::Options options;
    options.store = store_.get();
    identity_ = std::make_unique<pods::QuendalUXAuthManager>(std::move(options));
    identity_->setAuthenticationEndpoint(server_.origin() + "/ims");
    identity_->setAuthenticationParametersWithClientID("folivo-test", "client-secret");
    auth_ = std::make_unique<folivo::SVServicesAuthManager>(*identity_, *store_, [] { return true; });
    auth_->setSignInScreens(std::make_shared<KNServicesSignInScreens>(folivo::KNIMS::shared()));
    KNServicesWebPages::setAuthManagerForTesting(auth_.get());
    KNServicesWebPages::setAnalyticsForTesting([](const std::string&) {});
    static GtkApplication* application = [] {
      GtkApplication* a = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
      g_application_register(G_APPLICATION(a), nullptr, nullptr);
      return a;
    }();
    back_end_ = std::make_unique<platform::ui::gtk::GtkBackEnd>(application, platform::ui::Size{800, 600},
                                                                "services pages test");
    back_end_->window()->set_root_view_controller(root_);
    platform::ui::Application::Shared().set_key_window(back_end_->window());
    back_end_->Present();
  }
  void TearDown() override {
    if (back_end_) {
      platform::ui::Application::Shared().set_key_window(nullptr);
      back_end_->window()->set_root_view_controller(nullptr);
      root_.reset();
      back_end_.reset();
      Pump([] { return false; }, 200);
      // The back end made WebKit the host of every view; the other tests
      // of this program script theirs.
      platform::ui::WebView::SetHostFactory(nullptr);
    }
    KNServicesWebPages::setAuthManagerForTesting(nullptr);
    KNServicesWebPages::setAnalyticsForTesting(nullptr);
    auto& defaults = platform::settings::UserDefaults::Standard();
    defaults.RemoveObject(platform::net::kCAFileSetting);
    defaults.RemoveObject(KNLocalizedURLSContants::webHostSetting);
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  bool Pump(const std::function<bool()>& condition, int rounds = -1) {
    return platform::ui::gtk::testing::PumpUntil(condition, [this] { loop_.RunUntilIdle(); }, rounds);
  }
  // What the script gives on the page; "" until it answers.
  std::string Evaluate(platform::ui::WebView& web, const std::string& script) {
    std::optional<platform::ui::WebScriptResult> result;
    web.EvaluateScript(script, [&](const platform::ui::WebScriptResult& r) { result = r; });
    Pump([&] { return result.has_value(); }, 2000);
    return result && result->ok ? result->text : "";
  }
  // Polls the page until the script gives wanted.
  bool PageSays(platform::ui::WebView& web, const std::string& script, const std::string& wanted) {
    for (int i = 0; i < 200; ++i) {
      if (Evaluate(web, script) == wanted) return true;
      Pump([] { return false; }, 10);
    }
    return false;
  }
  // The screen, when FOLIVO_GTK_SHOTS asks for it (to look at).
  void Shot(const std::string& name) {
    if (!std::getenv("FOLIVO_GTK_SHOTS")) return;
    for (int i = 0; i < 20; ++i) Pump([] { return false; }, 3);
    const platform::Image shown = platform::ui::testing::ScreenTopLeft(800, 600);
    if (shown.empty()) return;
    const auto png = platform::EncodePng(shown.width(), shown.height(), platform::PixelLayout::kRgba,
                                         shown.rgba().data());
    std::ofstream(::testing::TempDir() + "services-pages-" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  static platform::ui::WebView* WebViewOf(platform::ui::ViewController* controller) {
    auto* navigation = dynamic_cast<platform::ui::NavigationController*>(controller);
    platform::ui::ViewController* top = navigation ? navigation->top_view_controller() : controller;
    if (!top) return nullptr;
    std::function<platform::ui::WebView*(platform::ui::View*)> find = [&](platform::ui::View* v) -> platform::ui::WebView* {
      if (auto* web = dynamic_cast<platform::ui::WebView*>(v)) return web;
      for (const auto& child : v->subviews())
        if (auto* web = find(child.get())) return web;
      return nullptr;
    };
    return find(top->view());
  }

  folivo::testing::TestServer server_{{"identity_service", true, 100, 120, "tests/support/test_server.py"}};
  platform::dispatch::MainLoop loop_{platform::dispatch::MakeGLibDriver()};
  platform::dispatch::MainLoop::ScopedMain installed_{loop_};
  fs::path folder_;
  std::unique_ptr<platform::secrets::SecretStore> store_;
  std::unique_ptr<pods::QuendalUXAuthManager> identity_;
  std::unique_ptr<folivo::SVServicesAuthManager> auth_;
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> back_end_;
  std::shared_ptr<platform::ui::ViewController> root_ = std::make_shared<platform::ui::ViewController>();
};

TEST_F(ServicesPagesGtk, AnAuthenticationFailureShowsTheGetStartedPageWithTheEnabledSocialSignIn) {
  int completed = 0, failed = 0;
  auth_->handleAuthFailure(folivo::ServicesNetworkError(folivo::SVServicesConstants::servicesErrorCode_authenticationFailure),
                           0, [&] { ++completed; }, [&] { ++failed; });
  ASSERT_TRUE(Pump([&] { return root_->presented_view_controller() != nullptr; }));
  platform::ui::WebView* web = WebViewOf(root_->presented_view_controller());
  ASSERT_NE(web, nullptr);
  // Both providers are enabled and nobody is signed in: every block shows.
  EXPECT_TRUE(PageSays(*web, "document.title + ':' + document.getElementsByClassName('hide').length + ':' + "
                             "document.getElementsByClassName('google-sign-in').length",
                       "Get started:0:1"));
  EXPECT_EQ(completed + failed, 0);
}

TEST_F(ServicesPagesGtk, TheGetStartedPagesGoogleButtonSignsInThroughTheNetworksPage) {
  // Google's sign-in is set up: the app's client id, and its addresses in
  // the services configuration (the test server plays Google). The
  // server's authority is the second of two in the configuration's file,
  // installed as at start: the web views trust every one of them, as the
  // native requests do.
  folivo::testing::TestServer first({"", true, 1, 30, "tests/support/test_server.py"});
  if (!first.skip_reason().empty()) GTEST_SKIP() << first.skip_reason();
  const std::string authorities = folivo::testing::OwnerOnlyJoin({first.ca_file(), server_.ca_file()});
  if (const std::string open = platform::net::WhyAuthorityFileIsOpen(authorities); !open.empty())
    GTEST_SKIP() << "the build folder lies where " << open;
  auto& defaults = platform::settings::UserDefaults::Standard();
  defaults.RemoveObject(platform::net::kCAFileSetting);
  defaults.SetObject(KNServicesSignInScreens::kGoogleClientIDSetting, platform::settings::Value("social-test"));
  const fs::path config = fs::path(std::getenv("XDG_CONFIG_HOME")) / "folivo";
  fs::create_directories(config);
  std::ofstream(config / "services.json") << R"({"ca_file": ")" << authorities << R"(", )"
                                          << R"("social": {"google": {"authorize": ")" << server_.origin()
                                          << R"(/social/google/authorize", "token": ")" << server_.origin()
                                          << R"(/social/google/token"}}})";
  std::string refused;
  pods::InstallServicesConfiguration(&refused);
  ASSERT_EQ(refused, "");
  // The app's identity component signs the network's user in.
  pods::QuendalUXAuthManager& shared = pods::QuendalUXAuthManager::sharedManager();
  const std::string host = shared.imsHost();
  shared.setAuthenticationEndpoint(server_.origin() + "/ims");
  shared.setAuthenticationParametersWithClientID("folivo-test", "client-secret");
  shared.setRedirectURL("https://signin.folivo.invalid/done");

  int completed = 0, failed = 0;
  auth_->handleAuthFailure(folivo::ServicesNetworkError(folivo::SVServicesConstants::servicesErrorCode_authenticationFailure),
                           0, [&] { ++completed; }, [&] { ++failed; });
  ASSERT_TRUE(Pump([&] { return root_->presented_view_controller() != nullptr; }));
  platform::ui::WebView* web = WebViewOf(root_->presented_view_controller());
  ASSERT_NE(web, nullptr);
  ASSERT_TRUE(PageSays(*web, "document.getElementsByClassName('google-sign-in').length + ':' + "
                             "document.getElementsByClassName('hide').length",
                       "1:0"));
  Shot("get-started");
  // The page's presentation over (its sheet's animation) before the button is used.
  Pump([] { return false; }, 200);
  // The Google button, as the page's link.
  EXPECT_EQ(Evaluate(*web, "document.querySelector('.google-sign-in').click(); 'clicked'"), "clicked");
  // The network's page, its redirect caught, the code exchanged and the
  // network's token taken by the identity service; then the page goes.
  const bool ended = Pump([&] { return completed + failed > 0; }, 8000);
  std::string asked;
  for (const auto& request : server_.Requests()) asked += request.path + "\n";
  ASSERT_TRUE(ended) << asked;
  Shot("google-signed-in");
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(failed, 0);
  EXPECT_TRUE(shared.isAuthenticated());
  bool authorized = false, exchanged = false, social = false;
  for (const auto& request : server_.Requests()) {
    authorized = authorized || request.path == "/social/google/authorize";
    exchanged = exchanged || request.path == "/social/google/token";
    social = social || (request.path == "/ims/token/v1" &&
                        request.body.find("grant_type=social_token") != std::string::npos);
  }
  EXPECT_TRUE(authorized);
  EXPECT_TRUE(exchanged);
  EXPECT_TRUE(social);
  EXPECT_TRUE(Pump([&] { return root_->presented_view_controller() == nullptr; }, 6000));

  // Signed out again; the settings as they were.
  bool out = false;
  shared.logout([&] { out = true; }, [&](const platform::Error&) { out = true; });
  Pump([&] { return out; }, 6000);
  shared.setAuthenticationEndpoint(host);
  defaults.RemoveObject(KNServicesSignInScreens::kGoogleClientIDSetting);
  fs::remove(config / "services.json");
  platform::net::SetInstalledCAFile("");
}

TEST_F(ServicesPagesGtk, TheServerStoppedGivesTheOfflinePageRestartedTheRetryLoadsIt) {
  const std::string address = server_.origin() + "/help/Handbook";
  server_.Stop();
  auto page = std::make_shared<PKNBaseWebViewController>(address, "Handbook");
  auto navigation = std::make_shared<platform::ui::NavigationController>(page);
  root_->Present(navigation, false);
  platform::ui::WebView* web = page->webView();
  ASSERT_NE(web, nullptr);
  EXPECT_TRUE(PageSays(*web, "document.getElementById('retry') ? 'offline' : 'no'", "offline"));
  ASSERT_TRUE(server_.Restart());
  EXPECT_EQ(Evaluate(*web, "document.getElementById('retry').click(); 'clicked'"), "clicked");
  EXPECT_TRUE(PageSays(*web, "document.title", "Handbook"));
  EXPECT_EQ(page->currentURL(), address);
}

}  // namespace
}  // namespace app
