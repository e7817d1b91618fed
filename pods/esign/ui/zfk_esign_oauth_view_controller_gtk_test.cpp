// The e-sign authorisation screen on WebKitGTK under the tests' own X
// server: the real web view loads the e-sign test server's authorisation
// page, whose redirect the screen catches before it loads; the code is
// exchanged for a session with refresh token and access point.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/main_loop.h"
#include "platform/net/http_client.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/pump.h"
#include "platform/ui-gtk/testing/web_session.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/window.h"
#include "pods/esign/ui/zfk_esign_oauth_view_controller.h"
#include "tests/support/test_server.h"

// GLib's, fontconfig's and WebKit's script engine's caches live as long as
// the process, as in the back end's own tests.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libjavascriptcoregtk-6.0.so\n";
}

#ifdef FOLIVO_WEBKIT_UBSAN_SUPPRESSIONS
extern "C" const char* __ubsan_default_options() { return "suppressions=" FOLIVO_WEBKIT_UBSAN_SUPPRESSIONS; }
#endif

namespace pods {
namespace {

using platform::ui::testing::XServer;

bool ESignGtkOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    platform::ui::gtk::testing::EnsureWebSession();
    g_set_prgname("folivo-esign-oauth-test");
    XServer::Shared().Export();
    return platform::ui::gtk::OpenDisplay(nullptr);
  }();
  return open;
}

struct ESignGtkOutcome : ZFKESignOAuthViewControllerDelegate {
  void eSignOAuthWebLoginSuccess(const std::shared_ptr<ZFKESignOAuthSession>& s, ZFKESignOAuthViewController&) override {
    session = s;
    ++calls;
  }
  void eSignOAuthWebLoginFailure(const platform::Error& e, ZFKESignOAuthViewController&) override {
    error = e;
    ++calls;
  }
  std::shared_ptr<ZFKESignOAuthSession> session;
  std::optional<platform::Error> error;
  int calls = 0;
};

// The program's other tests script their web views: whatever this one
// leaves (a failed expectation returns early), the back end's WebKit host
// and the test authority go in TearDown.
class ESignOAuthGtk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ESignGtkOpen()) GTEST_SKIP() << "no X server (Xvfb needed)";
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, server_.ca_file());
  }
  void TearDown() override {
    if (back_end_) {
      back_end_->window()->set_root_view_controller(nullptr);
      back_end_.reset();
      Pump([] { return false; }, 20);
    }
    platform::ui::WebView::SetHostFactory(nullptr);
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
  }
  bool Pump(const std::function<bool()>& condition, int rounds = -1) {
    return platform::ui::gtk::testing::PumpUntil(condition, [this] { loop_.RunUntilIdle(); }, rounds);
  }
  // What the page and the server had got to, for a failure's message.
  std::string Progress(platform::ui::ViewController& screen) {
    std::string text = "server saw:";
    for (const auto& request : server_.Requests()) text += " " + request.method + " " + request.path;
    for (const auto& view : screen.view()->subviews())
      if (auto* web = dynamic_cast<platform::ui::WebView*>(view.get()))
        text += std::string("; page ") + web->url() + (web->loading() ? " (loading)" : "");
    return text;
  }

  folivo::testing::TestServer server_{{"esign_service", true, 40, 90, "tests/support/test_server.py"}};
  platform::dispatch::MainLoop loop_{platform::dispatch::MakeGLibDriver()};
  platform::dispatch::MainLoop::ScopedMain installed_{loop_};
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> back_end_;
};

TEST_F(ESignOAuthGtk, TheServicesPageSignsInAndItsRedirectIsCaught) {
  static GtkApplication* application = [] {
    GtkApplication* a = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(a), nullptr, nullptr);
    return a;
  }();
  back_end_ = std::make_unique<platform::ui::gtk::GtkBackEnd>(application, platform::ui::Size{640, 480}, "e-sign test");
  ESignHosts hosts;
  hosts.rest["production"] = server_.origin() + "/";
  hosts.oauth["production"] = {server_.origin(), server_.origin() + "/"};
  auto configuration = ZFKESignOAuthConfiguration::configurationForEnvironment(0, "esign-test", "esign-secret", &hosts);
  configuration->redirectURI = "https://signin.folivo.invalid/esign/done";
  configuration->scope = "user_login:self";
  auto outcome = std::make_shared<ESignGtkOutcome>();
  auto screen = std::make_shared<ZFKESignOAuthViewController>(std::make_shared<ZFKESignOAuthAPI>(configuration),
                                                              outcome);
  back_end_->window()->set_root_view_controller(screen);
  back_end_->Present();
  ASSERT_TRUE(Pump([&] { return outcome->calls > 0; })) << "no outcome; " << Progress(*screen);
  EXPECT_EQ(outcome->calls, 1);
  ASSERT_TRUE(outcome->session) << (outcome->error ? outcome->error->domain() + " " + std::to_string(outcome->error->code()) : "");
  EXPECT_TRUE(outcome->session->accessToken && outcome->session->refreshToken);
  EXPECT_EQ(outcome->session->apiAccessPoint, server_.origin() + "/");
  // The page, then one token request; the redirect's host was never asked.
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/public/oauth");
  EXPECT_EQ(requests[1].path, "/oauth/token");
}

}  // namespace
}  // namespace pods
