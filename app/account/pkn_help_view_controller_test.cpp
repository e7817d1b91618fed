// The help screen on the recording back end: its rows and their texts,
// the rating row shown only for users who use the app much and with a
// page to rate on (and its displayed event once), each row's event and
// address (pages pushed in the app, outside pages opened outside), a row
// whose page needs a host that is not configured not offered, and Close.
#include "app/account/pkn_help_view_controller.h"

#include <gtest/gtest.h>

#include "app/account/pkn_base_web_view_controller.h"
#include "app/analytics/kn_zfk_analytics.h"
#include "app/analytics/testing/recorded_analytics.h"
#include "app/files/kn_document_viewer.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_localized_urls.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Runs the help screen against a recording back end and a hand-driven loop, so rows, events and
// opened addresses can be compared as plain values. SetUp puts a root controller in the window and
// swaps the shared address lookup for a fixed one. Show presents a new Help from that root, and
// the tests then press rows through the controller it returns. The lookup, the rating status and
// the key window live outside the fixture, so TearDown puts them back. A test that shows Help
// again first dismisses it and advances the loop, because the root must be free to present.
class Help : public ::testing::Test {
 protected:
  void SetUp() override {
    root_->view()->set_frame({0, 0, 1024, 768});
    back_end_.window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_.window());
    auto& urls = KNLocalizedURLs::shared();
    // Kept before the overwrite below, because the lookup belongs to a shared object that outlives
    // the test.
    saved_setting_ = urls.setting;
    // Answers three names and gives none for the rest. The forum, terms and rating addresses do
    // not come from here: the tests write them into settings_.
    urls.setting = [](const char* name) -> std::optional<std::string> {
      // Made a string so that the comparisons go by content and not by pointer.
      const std::string key = name;
      if (key == KNLocalizedURLSContants::webHostSetting) return "https://help.example.org";
      if (key == KNLocalizedURLSContants::handbookNameSetting) return "handbook";
      if (key == KNLocalizedURLSContants::productShortNameSetting) return "reader";
      return std::nullopt;
    };
  }
  void TearDown() override {
    KNLocalizedURLs::shared().setting = saved_setting_;
    // 0 is a status without the rating row (the first case of RowsAndTheRatingRow), so a test that
    // set 2 leaves nothing behind for the next.
    candidateStatusForAppStoreRating_analytics.set(0);
    // The window comes from back_end_, which is destroyed with the fixture soon after this.
    ui::Application::Shared().set_key_window(nullptr);
  }
  // Presents without animation, lets the loop run what was posted, then forces a layout, so the
  // screen has settled when the test looks at it. The help screen is the bottom of its
  // navigation's stack, hence front(). Each call replaces navigation_.
  std::shared_ptr<PKNHelpViewController> Show() {
    navigation_ = PKNHelpViewController::helpNavigationController();
    root_->Present(navigation_, false);
    main_.loop.AdvanceBy(1);
    back_end_.window()->LayoutIfNeeded();
    return std::static_pointer_cast<PKNHelpViewController>(navigation_->view_controllers().front());
  }
  // Gives "(none)" both when the top screen is no web page and when the page has no address, so a
  // push that did not happen shows as a readable mismatch.
  std::string TopURL() {
    auto* page = dynamic_cast<PKNBaseWebViewController*>(navigation_->top_view_controller());
    return page && page->initialURL() ? *page->initialURL() : "(none)";
  }

  platform::settings::UserDefaults settings_{{}};
  // Declared after settings_ and so destroyed before it: the settings it refers to must outlive
  // it.
  platform::settings::UserDefaults::ScopedStandard own_settings_{settings_};
  // Declared ahead of the back end and the controllers, so the loop is still there while they are
  // destroyed.
  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd back_end_{{1024, 768}};
  testing::RecordedAnalytics analytics_;
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  std::shared_ptr<ui::NavigationController> navigation_;
  std::function<std::optional<std::string>(const char*)> saved_setting_;
};

// The texts come from a static method and need no screen. The rating row needs a fresh Help for
// each case, with the status and the address set before Show.
TEST_F(Help, RowsAndTheRatingRow) {
  const std::vector<std::pair<ui::IndexPath, std::string>> texts = {
      {{0, 0}, KNString::IDS_HANDBOOK_STR()}, {{0, 1}, KNString::IDS_WHATS_NEW_FOLDER()},
      {{0, 2}, KNString::IDS_GETTING_STARTED_STR()},
      {{1, 0}, KNString::IDS_TERMS_OF_USE_STR()}, {{2, 0}, KNString::IDS_PRIVACY_STR()},
      {{3, 0}, KNString::IDS_FORUM_STR()}, {{3, 1}, KNString::IDS_APPSTORE_RATING_STR()},
      {{3, 2}, KNString::IDS_SHARE_FEEDBACK_IOS_DESC()}};
  for (const auto& [path, text] : texts) EXPECT_EQ(PKNHelpViewController::textForRow(path), text);

  struct Case {
    long candidate;
    const char* review;
    bool shown;
  };
  // Statuses 0 and 1 hide the row even with an address, and status 2 hides it without one. Only
  // the last case meets both conditions, so neither is enough alone.
  for (const Case& c : {Case{0, "https://rate.example.org/app", false}, Case{1, "https://rate.example.org/app", false},
                        Case{2, "", false}, Case{2, "https://rate.example.org/app", true}}) {
    SCOPED_TRACE(c.candidate);
    // Cleared before Show, because the row's displayed event is reported while Help comes up.
    analytics_.clear();
    candidateStatusForAppStoreRating_analytics.set(c.candidate);
    settings_.SetObject(PKNHelpViewController::appStoreReviewURLSetting, platform::settings::Value(std::string(c.review)));
    auto help = Show();
    EXPECT_EQ(help->title(), KNString::IDS_HELP_COMMAND_LABEL());
    ASSERT_EQ(help->navigation_item().right_items.size(), 1u);
    EXPECT_EQ(help->navigation_item().right_items[0]->title(), KNString::IDS_CLOSE_STR());
    EXPECT_EQ(help->hideAppStoreRatingOption(), !c.shown);
    // A hidden rating row keeps its index and gets no height, so the footer stays at {3, 2} in
    // every case.
    EXPECT_EQ(help->heightForRowAtIndexPath({3, 1}) > 0, c.shown);
    EXPECT_EQ(help->heightForRowAtIndexPath({3, 2}), PKNHelpViewController::helpTableViewFooterHeight);
    // Comparing the whole list also shows that the event comes once and that showing Help reports
    // nothing else.
    EXPECT_EQ(analytics_.events(),
              c.shown ? std::vector<std::string>{KNZFKAnalytics::HELP_APP_STORE_RATING_DISPLAYED()} : std::vector<std::string>{});
    help->dismiss();
    // The dismissal finishes on the loop. Without this the root would still be presenting when the
    // next case calls Show.
    main_.loop.AdvanceBy(1);
    EXPECT_EQ(root_->presented_view_controller(), nullptr);
  }
}

TEST_F(Help, EachRowsEventAndAddress) {
  settings_.SetObject(PKNHelpViewController::supportForumURLSetting, platform::settings::Value(std::string("https://forum.example.org/reader")));
  settings_.SetObject(PKNHelpViewController::termsOfUseURLSetting, platform::settings::Value(std::string("https://legal.example.org/terms")));
  settings_.SetObject(PKNHelpViewController::appStoreReviewURLSetting, platform::settings::Value(std::string("https://rate.example.org/app")));
  // Together with the address above, this makes the rating row available to press. Both are set
  // before Show.
  candidateStatusForAppStoreRating_analytics.set(2);
  auto help = Show();
  // Drops the rating row's displayed event, so the list compared below holds taps alone.
  analytics_.clear();
  // An empty event means that the row reports nothing, as for the terms.
  struct Step {
    ui::IndexPath row;
    std::string event;
    std::string pushed;  // the page's address, or "" when the row opens outside
  };
  // The handbook and privacy addresses are taken from the same shared lookup that SetUp filled, so
  // the test repeats no path-building rule. Getting Started has its own test, since it closes
  // Help.
  const std::vector<Step> steps = {
      {{0, 0}, KNZFKAnalytics::HELP_HANDBOOK_TAPPED(), KNLocalizedURLs::shared().URL_HANDBOOK().value_or("(none)")},
      {{1, 0}, "", "https://legal.example.org/terms"},
      {{2, 0}, KNZFKAnalytics::HELP_PRIVACY_POLICY_TAPPED(),
       KNLocalizedURLs::shared().URL_PRIVACY_POLICY().value_or("(none)")},
      {{3, 0}, KNZFKAnalytics::HELP_ONLINE_SUPPORT_FORUM_TAPPED(), ""},
      {{3, 1}, KNZFKAnalytics::HELP_APP_STORE_RATING_TAPPED(), ""},
  };
  // The recorder is not cleared between steps, so this list grows with it: one event after the
  // handbook, still one after the terms, then two, three and four.
  std::vector<std::string> expected_events;
  for (const Step& step : steps) {
    SCOPED_TRACE(PKNHelpViewController::textForRow(step.row));
    help->DidSelectItem(help->tableView(), step.row);
    main_.loop.AdvanceBy(1);
    if (!step.event.empty()) expected_events.push_back(step.event);
    EXPECT_EQ(analytics_.events(), expected_events);
    if (!step.pushed.empty()) {
      EXPECT_EQ(TopURL(), step.pushed);
      // Back to Help, so that the next step's TopURL cannot read this step's page.
      navigation_->Pop(false);
      main_.loop.AdvanceBy(1);
    }
  }
  // Exactly two addresses in the order pressed, which also shows that the handbook, terms and
  // privacy rows opened nothing outside.
  EXPECT_EQ(back_end_.opened_urls(),
            (std::vector<std::string>{"https://forum.example.org/reader", "https://rate.example.org/app"}));
  // The footer row does nothing.
  help->DidSelectItem(help->tableView(), {3, 2});
  EXPECT_EQ(analytics_.events().size(), expected_events.size());
  // Every pushed page was popped above, so one controller means the footer press pushed none.
  EXPECT_EQ(navigation_->view_controllers().size(), 1u);
}

// Getting Started closes Help, then opens the document among the app's
// resources in the viewer, carrying its identifier.
TEST_F(Help, GettingStartedOpensTheResourcesDocumentOnceHelpIsGone) {
  const auto recorder = std::make_shared<KNDocumentViewerRecorder>();
  // The viewer is installed for the whole process. The former one is kept to be put back at the
  // end.
  const auto before = KNDocumentViewer::install(recorder);
  auto help = Show();
  const PKNFileInfoPtr info = PKNHelpViewController::gettingStartedFileInfo();
  // An assertion that stops the test, because info is dereferenced from here on.
  ASSERT_TRUE(info) << "the resources have no getting-started document";
  EXPECT_EQ(info->name(), "GettingStarted.pdf");
  EXPECT_EQ(info->accessibilityIdentifier(), "GettingStartedPDF");
  help->DidSelectItem(help->tableView(), {0, 2});
  // One advance covers both steps: Help's dismissal and the opening that waits for it.
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(root_->presented_view_controller(), nullptr);
  EXPECT_EQ(recorder->requests(), std::vector<std::string>{"open " + info->path() + " 0"});
  KNDocumentViewer::install(before);
}

// A row whose page needs a host that is not configured is not offered:
// without the help site's host, Handbook, What's New and Privacy; without
// their addresses, Terms of Use and the forum. A press where it would be
// opens nothing.
TEST_F(Help, ARowWhosePageNeedsAHostNotConfiguredIsNotOffered) {
  // What's New is a page of the app's resources: offered where they hold it.
  EXPECT_EQ(Show()->offersRow({0, 1}), KNLocalizedURLs::shared().URL_WHATS_NEW().has_value());
  // Dismissed through the navigation, because the help controller above was only a temporary.
  navigation_->Dismiss(false);
  main_.loop.AdvanceBy(1);
  const std::vector<ui::IndexPath> rows = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  // A copy of SetUp's lookup, which the cases with a site put back after a case without one.
  const auto site = KNLocalizedURLs::shared().setting;
  struct Case {
    bool site, addresses;
  };
  // Each source is taken away on its own, so a row that depended on the wrong one would be caught.
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(std::string(c.site ? "site" : "no site") + (c.addresses ? ", addresses" : ", no addresses"));
    KNLocalizedURLs::shared().setting = c.site ? site : [](const char*) -> std::optional<std::string> { return std::nullopt; };
    const std::string forum = c.addresses ? "https://forum.example.org/reader" : "";
    const std::string terms = c.addresses ? "https://legal.example.org/terms" : "";
    // Both settings are written in every case, because settings_ still holds the previous case's
    // values.
    settings_.SetObject(PKNHelpViewController::supportForumURLSetting, platform::settings::Value(forum));
    settings_.SetObject(PKNHelpViewController::termsOfUseURLSetting, platform::settings::Value(terms));
    auto help = Show();
    analytics_.clear();
    for (const ui::IndexPath& row : rows) {
      SCOPED_TRACE(PKNHelpViewController::textForRow(row));
      // Sections 0 and 2 depend on the site, 1 and 3 on their own addresses. With no site but with
      // addresses, {0, 0} and {2, 0} are not offered while {1, 0} and {3, 0} are.
      const bool offered = row.section == 0 || row.section == 2 ? c.site : c.addresses;
      // The offer, the row's height and the cell's hidden flag are separate answers and must agree
      // for each row.
      EXPECT_EQ(help->offersRow(row), offered);
      EXPECT_EQ(help->heightForRowAtIndexPath(row) > 0, offered);
      EXPECT_EQ(help->CellForItem(help->tableView(), row)->hidden(), !offered);
      // Offered rows are not pressed, so the events, the opened addresses and the stack must stay
      // untouched to the end of the case.
      if (offered) continue;
      // A press where it would be opens nothing.
      help->DidSelectItem(help->tableView(), row);
      main_.loop.AdvanceBy(1);
      EXPECT_EQ(navigation_->view_controllers().size(), 1u);
    }
    EXPECT_TRUE(analytics_.events().empty());
    EXPECT_TRUE(back_end_.opened_urls().empty());
    help->dismiss();
    main_.loop.AdvanceBy(1);
  }
}

// Takes two other schemes, javascript and plain http. The getters must give none for both, and
// pressing the forum row must open nothing.
TEST_F(Help, AnAddressThatIsNotHttpsIsNoAddress) {
  settings_.SetObject(PKNHelpViewController::supportForumURLSetting, platform::settings::Value(std::string("javascript:alert(1)")));
  settings_.SetObject(PKNHelpViewController::termsOfUseURLSetting, platform::settings::Value(std::string("http://legal.example.org/terms")));
  EXPECT_FALSE(PKNHelpViewController::supportForumURL());
  EXPECT_FALSE(PKNHelpViewController::termsOfUseURLString());
  auto help = Show();
  help->DidSelectItem(help->tableView(), {3, 0});
  EXPECT_TRUE(back_end_.opened_urls().empty());
}

}  // namespace
}  // namespace app
