// The sibling app's marketing page: which navigations it follows (the
// page, https pages of its host), the install link opening the product
// address setting, or saying the app is not available without one.
#include "app/account/kn_pennet_marketing_view_controller.h"

#include <gtest/gtest.h>

#include "platform/settings/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/testing.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Drives the marketing screen in two ways. The first test builds controllers without showing them
// and asks allowsNavigationTo() about single URLs, for a page with a host and for a local file.
// The second puts a screen in a recorded window, lets the main loop build it, and hands
// ShouldStartNavigation() the install link, once without and once with the product address in the
// settings. Both times the navigation is refused; what differs is the effect, an alert or an
// opened URL.
TEST(PennetMarketingPage, FollowsOnlyThePageAndHttpsPagesOfItsHost) {
  KNPennetMarketingViewController screen(std::string("https://pennet.example.org/index_en.html"));
  struct Case {
    const char* url;
    bool allowed;
  };
  // The refused rows are near misses: one differs from the page's address in scheme, one in port,
  // one by a user name, and one merely begins with the page's host, so a prefix comparison would
  // let it through.
  for (const Case& c : std::vector<Case>{{"https://pennet.example.org/index_en.html", true},
                                         {"https://pennet.example.org/features.html", true},
                                         {"http://pennet.example.org/features.html", false},
                                         {"https://pennet.example.org:8443/x", false},
                                         {"https://user@pennet.example.org/x", false},
                                         {"https://evil.example.org/", false},
                                         {"https://pennet.example.org.evil.example/", false},
                                         {"file:///etc/passwd", false},
                                         {"javascript:alert(1)", false},
                                         {"continue://install", false}}) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(screen.allowsNavigationTo(c.url), c.allowed);
  }
  // A local page has no host: only itself.
  KNPennetMarketingViewController local(std::string("file:///usr/share/folivo/Pennet/index_en.html"));
  // Without a host to compare, the same address is the one way in; a neighbour in the same folder
  // is refused.
  EXPECT_TRUE(local.allowsNavigationTo("file:///usr/share/folivo/Pennet/index_en.html"));
  EXPECT_FALSE(local.allowsNavigationTo("file:///usr/share/folivo/Pennet/other.html"));
  EXPECT_FALSE(local.allowsNavigationTo("https://pennet.example.org/"));
}

TEST(PennetMarketingPage, TheInstallLinkOpensTheProductPageSetting) {
  // The loop moves when the test advances it, so presenting and dismissing happen at known points.
  ui::testing::ManualMainLoop main;
  ui::RecordingBackEnd back_end({1024, 768});
  ui::Application::Shared().set_key_window(back_end.window());
  auto screen = std::make_shared<KNPennetMarketingViewController>(std::string("https://pennet.example.org/"));
  back_end.window()->set_root_view_controller(screen);
  main.loop.AdvanceBy(1);
  // An assertion rather than an expectation, because the next line dereferences the view.
  ASSERT_TRUE(screen->webView());
  EXPECT_EQ(screen->webView()->accessibility_identifier(), "PennetMarketingWebView");
  auto& defaults = platform::settings::UserDefaults::Standard();
  ui::WebNavigationAction install;
  install.url = "continue://install";

  // Without a product address: refused, and the page says so.
  defaults.RemoveObject(kPennetProductPageSetting);
  EXPECT_FALSE(screen->ShouldStartNavigation(*screen->webView(), install));
  main.loop.AdvanceBy(1);
  EXPECT_NE(dynamic_cast<ui::AlertController*>(screen->presented_view_controller()), nullptr);
  EXPECT_TRUE(back_end.opened_urls().empty());
  // The alert is taken down before the second half, which starts again from a screen presenting
  // nothing.
  screen->Dismiss(false);
  main.loop.AdvanceBy(1);

  defaults.SetObject(kPennetProductPageSetting, platform::settings::Value("https://store.example.org/pennet"));
  EXPECT_FALSE(screen->ShouldStartNavigation(*screen->webView(), install));
  // Comparing the whole list also proves that the earlier refusal opened nothing and that this one
  // opened the address once.
  EXPECT_EQ(back_end.opened_urls(), std::vector<std::string>{"https://store.example.org/pennet"});
  // The settings and the application object are shared by the process, so both are put back for
  // the tests that follow.
  defaults.RemoveObject(kPennetProductPageSetting);
  ui::Application::Shared().set_key_window(nullptr);
}

}  // namespace
}  // namespace app
