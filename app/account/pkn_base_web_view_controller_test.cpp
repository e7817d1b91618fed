// The simple web page and the account container on the recording back end.
#include "app/account/pkn_base_web_view_controller.h"

#include <gtest/gtest.h>

#include "app/account/pkn_services_account_container_view_controller.h"
#include "platform/net/net_error.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/scripted_web_page_host.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"

namespace app {
namespace {

namespace ui = platform::ui;
using ui::WebNavigationType;

struct SimplePage : ::testing::Test {
  SimplePage() { ui::Application::Shared().set_key_window(screen.window()); }
  // Clears the key window while the screen that owns it still exists, as members are destroyed
  // after this body.
  ~SimplePage() override { ui::Application::Shared().set_key_window(nullptr); }
  void Settle() {
    for (int i = 0; i < 4; ++i) main.loop.AdvanceBy(0.5);
  }
  // The page must have loaded its view first, since webView() is null until then.
  ui::ScriptedWebPageHost& Host(PKNBaseWebViewController& page) { return *ui::ScriptedWebPageHost::Of(*page.webView()); }
  ui::testing::ManualMainLoop main;
  ui::RecordingBackEnd screen{{800, 600}};
};

TEST_F(SimplePage, FollowsTheUsersLinksAndRetriesTheLastOne) {
  auto page = std::make_shared<PKNBaseWebViewController>("https://help.example.org/handbook", "Handbook");
  // Asking for the view is what runs LoadView and ViewDidLoad, and so starts the first load.
  page->view();
  Settle();
  auto& host = Host(*page);
  EXPECT_EQ(host.calls().front(), "load https://help.example.org/handbook");
  EXPECT_EQ(page->currentURL(), "https://help.example.org/handbook");
  // A link on the page's own host is followed and remembered; a redirect is not remembered.
  EXPECT_TRUE(host.Navigate({"https://help.example.org/chapter2", WebNavigationType::kLinkActivated}));
  // Allowed like the link before it, but of type kOther, so it must not replace the remembered
  // address. The about:blank link that follows is allowed and left out by its prefix.
  EXPECT_TRUE(host.Navigate({"https://help.example.org/chapter2b", WebNavigationType::kOther}));
  EXPECT_TRUE(host.Navigate({"about:blank", WebNavigationType::kLinkActivated}));
  Settle();
  EXPECT_EQ(page->currentURL(), "https://help.example.org/chapter2");
  // Another host's page opens outside; clear text not at all.
  EXPECT_FALSE(host.Navigate({"https://elsewhere.example/x", WebNavigationType::kLinkActivated}));
  EXPECT_FALSE(host.Navigate({"http://help.example.org/x", WebNavigationType::kLinkActivated}));
  // A single entry after two refusals: the clear text address was neither followed nor handed
  // outside.
  EXPECT_EQ(screen.opened_urls(), (std::vector<std::string>{"https://elsewhere.example/x"}));
  // A cancelled load changes nothing; another failure shows the offline page.
  const std::size_t calls = host.calls().size();
  // Called on the delegate directly with the cancelled code, which takes the early return before
  // any page is loaded.
  page->DidFailNavigation(*page->webView(), platform::Error(platform::net::kNetErrorDomain, -999), false);
  EXPECT_EQ(host.calls().size(), calls);
  // The last argument differs from the call above, but the page ignores it; the error code alone
  // decides.
  page->DidFailNavigation(*page->webView(), platform::Error(platform::net::kNetErrorDomain, -1009), true);
  EXPECT_FALSE(page->activityIndicatorView().is_animating());
  // Exactly one more call means the offline page was loaded once and nothing else was tried.
  ASSERT_EQ(host.calls().size(), calls + 1);
  EXPECT_EQ(host.calls().back(), "load data text/html " + KNServicesWebPages::offlinePageUrl());
  Settle();
  // Its retry link reloads the last page the user chose.
  const std::size_t before_retry = host.calls().size();
  EXPECT_FALSE(host.Navigate({"zuvareruzivo://retry", WebNavigationType::kLinkActivated}));
  const std::vector<std::string> after(host.calls().begin() + static_cast<long>(before_retry), host.calls().end());
  // The load is recorded before the refusal because the page starts it inside
  // ShouldStartNavigation, before returning false. It is chapter2, neither the first address nor
  // the redirect's chapter2b.
  EXPECT_EQ(after, (std::vector<std::string>{"load https://help.example.org/chapter2",
                                             "navigate zuvareruzivo://retry refused"}));
}

// No address and a clear text one must end alike, since the constructor reduces the second to the
// first.
TEST_F(SimplePage, AnAddressTheSettingsDoNotGiveIsNotAvailable) {
  for (const std::optional<std::string>& address :
       {std::optional<std::string>(), std::optional<std::string>("http://help.example.org/")}) {
    auto page = std::make_shared<PKNBaseWebViewController>(address, "Privacy");
    page->view();
    Settle();
    // The first call being a data load shows that the refused address was never requested, not
    // even before the notice appeared.
    EXPECT_EQ(Host(*page).calls().front(), "load data text/html about:blank");
    EXPECT_NE(Host(*page).loaded_data().find("This page is not available on this computer."), std::string::npos);
  }
}

TEST_F(SimplePage, TheAccountContainersDoneClosesTheWholeStack) {
  auto root = std::make_shared<ui::ViewController>();
  screen.window()->set_root_view_controller(root);
  auto container = std::make_shared<PKNServicesAccountContainerViewController>();
  // The container is the stack's root, so Done cannot merely pop it; the whole stack has to be
  // dismissed from the presenting controller.
  auto stack = std::make_shared<ui::NavigationController>(container);
  root->Present(stack, false);
  Settle();
  EXPECT_EQ(container->title(), "My Account");
  ASSERT_EQ(container->navigation_item().right_items.size(), 1u);
  EXPECT_EQ(container->navigation_item().right_items[0]->title(), "Done");
  // Triggers the button's own action instead of calling the container, so the wiring of the button
  // is tested too.
  container->navigation_item().right_items[0]->Trigger();
  Settle();
  EXPECT_EQ(root->presented_view_controller(), nullptr);
}

}  // namespace
}  // namespace app
