// The My Account screen on the recording back end: its states as
// snapshots, the sign-in panel's frames, the Dropbox settings.
#include "app/account/pkn_services_account_view_controller.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "services/workflows/kn_dropbox_accounts.h"
#include "app/account/kn_services_web_pages.h"
#include "app/account/kn_social_button.h"
#include "app/account/pkn_services_account_dropbox_cell_view.h"
#include "app/account/pkn_services_dropbox_settings_view_controller.h"
#include "app/dropbox/kn_dropbox_utils.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"
#include "pods/ims/quendal_ux_auth_manager.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

// Runs the My Account screen on a recording window, with fake Dropbox accounts and a sign-in
// manager that has no client id, and checks what the screen shows and where it leads. The fixture
// installs the fakes and the window before a test body runs and takes them out afterwards. Make
// builds a screen whose answers about sign-in, storage and device come from the test. Some tests
// then read describe() or the panel's frames directly, while others put the screen in a navigation
// stack so that it appears, pushes and pops. An unlink reaches a shown screen through the linkage
// notice.
class FakeDropbox final : public folivo::KNDropboxAccounts {
 public:
  // The order here is the order of the table's rows: with {"a", "b"}, row 1 is account "b".
  std::vector<std::string> ids;
  // Still empty after a cancelled prompt, which is how a test tells it from a confirmed one.
  std::vector<std::string> unlinked;
  std::vector<std::string> accountIds() const override { return ids; }
  std::string sourceNameForAccountId(const std::string& id) const override { return "Dropbox " + id; }
  std::string emailAddressForAccountId(const std::string& id) const override {
    return id == "nomail" ? "" : id + "@example.org";
  }
  // As the Dropbox source does: the account goes, then the linkage notice.
  void unlinkAccountId(const std::string& id) override {
    unlinked.push_back(id);
    // The id goes before the notice is posted, because an observer that reads accountIds() while
    // handling the notice would otherwise rebuild the old rows. An id that is not linked changes
    // nothing here, but is still recorded and announced.
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    platform::dispatch::NotificationCenter::Default().Post(KNDropboxUtils::notificationDropboxLinkageChanged());
  }
};

// The names on the Dropbox rows the table shows now.
std::vector<std::string> ShownDropboxRows(PKNServicesAccountViewController& account) {
  std::vector<std::string> names;
  // Reads the cells the table holds, not the account list, so a table that missed a reload gives
  // its old names away. Headers, footers and other kinds of row fail the cast and are skipped.
  for (ui::ListCell* cell : account.tableView().VisibleCells())
    if (auto* row = dynamic_cast<PKNServicesAccountDropboxCellView*>(cell))
      names.push_back(row->dropboxSourceNameLabel().text());
  return names;
}

// A sign-in manager that talks to nobody: no client id, so nobody signs in.
struct OfflineServices {
  OfflineServices() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // Falls back to the temporary directory when XDG_DATA_HOME is unset. The path is the same for
    // each fixture under one environment, so it is not a fresh folder for every test.
    folder = fs::path(data ? data : fs::temp_directory_path().string()) / "account-secrets";
    store = std::make_unique<platform::secrets::SecretStore>(platform::secrets::SecretStore::Options{false, folder});
    pods::QuendalUXAuthManager::Options options;
    options.store = store.get();
    identity = std::make_unique<pods::QuendalUXAuthManager>(std::move(options));
    auth = std::make_unique<folivo::SVServicesAuthManager>(*identity, *store, [] { return true; });
    KNServicesWebPages::setAuthManagerForTesting(auth.get());
  }
  // The body runs before the members are destroyed, so the web pages let go of the manager while
  // it still exists.
  ~OfflineServices() { KNServicesWebPages::setAuthManagerForTesting(nullptr); }
  fs::path folder;
  // Declaration order matters from here: identity is given a pointer to store, and auth is given
  // references to both. Members are destroyed in reverse, so auth goes first and store last.
  std::unique_ptr<platform::secrets::SecretStore> store;
  std::unique_ptr<pods::QuendalUXAuthManager> identity;
  std::unique_ptr<folivo::SVServicesAuthManager> auth;
};

// Holds what a screen needs around it: main loop, window, sign-in services and Dropbox accounts.
// The members are complete before the constructor body installs them, and the destructor body
// uninstalls them before they are destroyed, so no test inherits another's accounts or key window.
class AccountScreen : public ::testing::Test {
 protected:
  AccountScreen() {
    folivo::KNDropboxAccounts::install(dropbox_);
    ui::Application::Shared().set_key_window(screen_.window());
  }
  ~AccountScreen() override {
    folivo::KNDropboxAccounts::install(nullptr);
    ui::Application::Shared().set_key_window(nullptr);
  }

  // Makes a screen with its view loaded, a table of the given width and traits of the given size
  // class. The tablet flag and the size class are separate arguments because the screen uses them
  // for different things. The traits set here hold for a screen outside a window; one placed in
  // the window takes the window's.
  std::shared_ptr<PKNServicesAccountViewController> Make(bool signed_in, bool storage, bool tablet, bool regular,
                                                         double width = 540) {
    auto account = std::make_shared<PKNServicesAccountViewController>();
    account->signedIn = [signed_in] { return signed_in; };
    account->storageOn = [storage] { return storage; };
    // Reads the fixture's member at each call, unlike the closures around it, which keep a copy of
    // the argument.
    account->dropboxRegistered = [this] { return dropbox_registered_; };
    account->isTablet = [tablet] { return tablet; };
    // Loads the view only after the four closures are set, so that what is read during loading
    // already comes from the test.
    account->view();
    account->tableView().set_frame({0, 0, width, 600});
    ui::TraitCollection traits;
    traits.horizontal = regular ? ui::SizeClass::kRegular : ui::SizeClass::kCompact;
    traits.vertical = regular ? ui::SizeClass::kRegular : ui::SizeClass::kCompact;
    traits.idiom = tablet ? ui::Idiom::kPad : ui::Idiom::kPhone;
    account->UpdateTraits(traits);
    return account;
  }

  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  OfflineServices services_;
  std::shared_ptr<FakeDropbox> dropbox_ = std::make_shared<FakeDropbox>();
  bool dropbox_registered_ = true;
};

// Pins the whole table for combinations of state. Signed in with storage off and no accounts gives
// an empty table, so the account and sign-out rows need storage as well as a user. While signed
// out with storage on, sections 2 and 3 keep their 24-point headers though they have no rows.
TEST_F(AccountScreen, StatesAsSnapshots) {
  struct Case {
    bool signed_in, storage;
    int accounts;
    bool tablet, regular;
    const char* snapshot;
  };
  // The last two cases set tablet and size class against each other. The compact tablet gets a
  // header view and row separators, and the regular phone gets a title header and the 238-point
  // panel. So the Dropbox header follows the device, and the panel follows the size class.
  const Case cases[] = {
      {false, true, 0, false, false,
       "header 1 24\nfooter panel 189 compact one-line\nheader 2 24\nheader 3 24\n"},
      {false, true, 0, true, true,
       "header 1 24\nfooter panel 238 regular one-line\nheader 2 24\nheader 3 24\n"},
      {true, true, 0, false, false,
       "header 2 24\nrow servicesUserIDCell 40 \"Quendal ID \" no-highlight\nheader 3 24\n"
       "row defaultStyleCellIdentifier 40 \"Sign Out\"\n"},
      {true, false, 0, true, true, ""},
      {false, false, 1, false, false,
       "header 0 48 title \"Other Storage\"\nrow DropboxCellIdentifier 40 \"Dropbox a\"\n"},
      {true, true, 2, true, false,
       "header 0 48 view\nrow DropboxCellIdentifier 40 \"Dropbox a\" separator\n"
       "row DropboxCellIdentifier 40 \"Dropbox b\" separator\nheader 2 24\n"
       "row servicesUserIDCell 40 \"Quendal ID \" no-highlight\nheader 3 24\n"
       "row defaultStyleCellIdentifier 40 \"Sign Out\"\n"},
      {false, true, 2, false, true,
       "header 0 48 title \"Other Storage\"\nrow DropboxCellIdentifier 40 \"Dropbox a\"\n"
       "row DropboxCellIdentifier 40 \"Dropbox b\"\nheader 1 24\nfooter panel 238 regular one-line\n"
       "header 2 24\nheader 3 24\n"},
  };
  for (const Case& c : cases) {
    dropbox_->ids.clear();
    // Names the accounts by letter: a count of 2 gives "a" and "b". The list is cleared first
    // because all cases share one fake.
    for (int i = 0; i < c.accounts; ++i) dropbox_->ids.push_back(std::string(1, static_cast<char>('a' + i)));
    auto account = Make(c.signed_in, c.storage, c.tablet, c.regular);
    EXPECT_EQ(account->describe(), c.snapshot)
        << "signed in " << c.signed_in << ", storage " << c.storage << ", accounts " << c.accounts << ", tablet "
        << c.tablet << ", regular " << c.regular;
  }
  // Accounts linked but the Dropbox source not registered: no section.
  dropbox_->ids = {"a"};
  dropbox_registered_ = false;
  EXPECT_EQ(Make(true, false, false, false)->describe(), "");
}

// Uses a state in which all four sections are empty. The height is a tiny positive number rather
// than 0, and it is compared exactly, so a plain 0 would fail here.
TEST_F(AccountScreen, HeadersAndFootersThatTakeNoRoomAreNearZero) {
  auto account = Make(true, false, false, false);
  for (int section = 0; section < 4; ++section) {
    EXPECT_EQ(account->heightForHeaderInSection(section), 0.000000001) << section;
    EXPECT_EQ(account->heightForFooterInSection(section), 0.000000001) << section;
  }
  // The sign-in panel is section 1's footer, and a signed-in user gets no view for it.
  EXPECT_EQ(account->viewForFooterInSection(1), nullptr);
}

TEST_F(AccountScreen, ThePanelIsLaidOutFromItsMetrics) {
  // Both heights are sums of the panel's constants. Compact: 24 + 44 + 2.5 + 44 + 8.5 + 18 + 6 +
  // 30 + 12 = 189. Regular: 24 + 52 + 4.5 + 44 + 33.5 + 18 + 6 + 44 + 12 = 238. Changing one
  // spacing or button height must change the total with it.
  EXPECT_EQ(PKNServicesAccountViewController::signInFooterSizeCompact(), 189);
  EXPECT_EQ(PKNServicesAccountViewController::signInFooterSizeRegular(), 238);
  // Regular: the long sign-up title, 52 high and at least 328 wide; both
  // social buttons of equal width, 8 apart, centred as a pair.
  auto regular = Make(false, true, true, true, 700);
  regular->isFacebookEnabled = regular->isGoogleEnabled = true;
  const PKNServicesSignInPanelLayout wide = regular->signInPanelLayout(700);
  EXPECT_EQ(wide.metrics.size(), 17u);
  EXPECT_EQ(wide.height, 238);
  EXPECT_EQ(wide.frames.at("signup").height(), 52);
  EXPECT_GE(wide.frames.at("signup").width(), 328);
  const ui::Rect facebook = wide.frames.at("facebook"), google = wide.frames.at("google");
  EXPECT_EQ(facebook.width(), google.width());
  EXPECT_GE(facebook.width(), 176);
  EXPECT_EQ(google.x() - facebook.MaxX(), 8);
  // Equal margins left and right mean the pair is centred. At the least widths the pair takes 176
  // + 8 + 176 = 360, so Facebook starts at 170 and Google ends at 530, 170 short of 700.
  EXPECT_NEAR(facebook.x(), 700 - google.MaxX(), 1e-9);
  EXPECT_EQ(facebook.height(), 44);
  EXPECT_FALSE(wide.two_lines);
  // The sign-in line's text and button side by side, the pair centred.
  EXPECT_NEAR(wide.frames.at("label").x(), 700 - wide.frames.at("signin").MaxX(), 1e-9);

  // Compact, only Google: one button at least 116 wide, centred.
  auto compact = Make(false, true, false, false, 320);
  compact->isGoogleEnabled = true;
  const PKNServicesSignInPanelLayout narrow = compact->signInPanelLayout(320);
  EXPECT_EQ(narrow.height, 189);
  EXPECT_EQ(narrow.frames.count("facebook"), 0u);
  EXPECT_GE(narrow.frames.at("google").width(), 116);
  // Half of 320. A button of the least width, 116, would run from 102 to 218.
  EXPECT_NEAR(narrow.frames.at("google").MidX(), 160, 1e-9);
  EXPECT_EQ(narrow.frames.at("google").height(), 30);
  // No provider: no social row, the same height.
  compact->isGoogleEnabled = false;
  EXPECT_EQ(compact->signInPanelLayout(320).frames.count("orSignInWith"), 0u);
  EXPECT_EQ(compact->signInPanelLayout(320).height, 189);
}

// Narrows the panel from 400 to 60 points in steps of 2 and records each change of font size or
// line count. The two flags differ: two_lines says that the button has moved below the text,
// label_lines that the text itself wraps.
TEST_F(AccountScreen, TheSignInLineFitsFrom17To14PointsThenWraps) {
  auto account = Make(false, true, false, false);
  account->isFacebookEnabled = true;
  // Find the widths at which each size first fits, measuring as the panel does.
  double previous_size = 0;
  std::vector<double> sizes;
  std::vector<int> lines;
  double wrapped_height = 0;
  for (double width = 400; width >= 60; width -= 2) {
    const PKNServicesSignInPanelLayout layout = account->signInPanelLayout(width);
    // The first pass always records, since no layout has size 0, and the check for an empty list
    // keeps lines.back() from being called before there is an entry. The button moving below the
    // text at 17 points adds no entry, as neither size nor line count changes.
    if (layout.label_font_size != previous_size || (!sizes.empty() && layout.label_lines != lines.back())) {
      sizes.push_back(layout.label_font_size);
      lines.push_back(layout.label_lines);
      previous_size = layout.label_font_size;
    }
    if (layout.two_lines) {
      // The panel grows with the sign-in line instead of clipping the social row.
      const ui::Rect signin = layout.frames.at("signin");
      // 8.5 is the compact gap between the sign-in line and the social row. The 1e-9 allows for
      // rounding in the sums.
      EXPECT_LE(signin.MaxY() + 8.5, layout.frames.at("orSignInWith").y() + 1e-9) << width;
      EXPECT_NEAR(layout.height, layout.frames.at("facebook").MaxY() + 12 + 24, 1e-9) << width;
      // The compact height is a floor: a taller sign-in line adds to it, and a shorter one never
      // takes from it.
      EXPECT_GE(layout.height, 189) << width;
    }
    // Overwritten at each wrapped width, so the narrowest one is what remains for the check at the
    // end.
    if (layout.label_lines == 2) wrapped_height = layout.metrics.at("signInLabelHeight");
  }
  // 17 (side by side, then above the button), 15, 14, then 17 on two lines.
  ASSERT_GE(sizes.size(), 4u);
  EXPECT_EQ(sizes[0], 17);
  EXPECT_EQ(sizes[1], 15);
  EXPECT_EQ(sizes[2], 14);
  EXPECT_EQ(sizes[3], 17);
  EXPECT_EQ(lines[3], 2);
  EXPECT_GT(wrapped_height, 17);
}

TEST(KNSocialButtonTest, TitleInsetCentresImageAndTitleTogether) {
  // (11 + 176 - 80 - 22) / 2.0 is 42.5. Dividing by 2 instead would be integer division and give
  // 42.
  EXPECT_EQ(KNSocialButton::titleLeftInset(11, 176, 80, 22), (11 + 176 - 80 - 22) / 2.0);
}

TEST_F(AccountScreen, DropboxRowsOpenTheirSettingsAndDisconnect) {
  dropbox_->ids = {"a", "b"};
  auto account = Make(false, false, false, false);
  auto navigation = std::make_shared<ui::NavigationController>(account);
  screen_.window()->set_root_view_controller(navigation);
  screen_.window()->LayoutIfNeeded();
  account->didSelectRowAtIndexPath(PKNServicesAccountViewController::kDropboxSection, 1);
  screen_.Wait(1);
  // A plain pointer into the navigation stack, which owns the screen. It must not be followed once
  // the screen has been popped.
  auto* settings = dynamic_cast<PKNServicesDropboxSettingsViewController*>(navigation->top_view_controller());
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->dropboxAccountId, "b");
  // A row past the accounts does nothing.
  account->didSelectRowAtIndexPath(PKNServicesAccountViewController::kDropboxSection, 5);

  // Cancelled: still linked, still shown.
  settings->isTablet = [] { return false; };
  // The device decides the prompt's form when it is shown: an action sheet off a tablet, an alert
  // on one. That is why isTablet is set before each call.
  auto prompt = settings->showDisconnectPrompt();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->style(), ui::AlertController::Style::kActionSheet);
  screen_.Wait(1);
  EXPECT_TRUE(prompt->TriggerAction("Cancel"));
  screen_.Wait(1);
  EXPECT_TRUE(dropbox_->unlinked.empty());
  // Covers the cancelled prompt and the selection of row 5 above: either one pushing or popping a
  // screen would change the top.
  EXPECT_EQ(navigation->top_view_controller(), settings);
  // Confirmed: unlinked, and the screen goes.
  settings->isTablet = [] { return true; };
  prompt = settings->showDisconnectPrompt();
  EXPECT_EQ(prompt->style(), ui::AlertController::Style::kAlert);
  screen_.Wait(1);
  EXPECT_TRUE(prompt->TriggerAction("Disconnect from This Computer"));
  screen_.Wait(1);
  EXPECT_EQ(dropbox_->unlinked, (std::vector<std::string>{"b"}));
  EXPECT_EQ(navigation->top_view_controller(), account.get());
  EXPECT_EQ(account->describe(), "header 0 48 title \"Other Storage\"\nrow DropboxCellIdentifier 40 \"Dropbox a\"\n");
}

// Checks the cells on show after both ways an account can go: from its own settings screen, and
// from elsewhere.
TEST_F(AccountScreen, TheRowsFollowAnUnlinkAtOnce) {
  dropbox_->ids = {"a", "b"};
  auto account = Make(false, false, false, false);
  auto navigation = std::make_shared<ui::NavigationController>(account);
  screen_.window()->set_root_view_controller(navigation);
  screen_.Wait(1);
  EXPECT_EQ(ShownDropboxRows(*account), (std::vector<std::string>{"Dropbox a", "Dropbox b"}));
  // Unlinked from its settings screen and back: the row is gone on return.
  account->didSelectRowAtIndexPath(PKNServicesAccountViewController::kDropboxSection, 1);
  screen_.Wait(1);
  auto* settings = dynamic_cast<PKNServicesDropboxSettingsViewController*>(navigation->top_view_controller());
  ASSERT_NE(settings, nullptr);
  settings->isTablet = [] { return true; };
  auto prompt = settings->showDisconnectPrompt();
  ASSERT_NE(prompt, nullptr);
  screen_.Wait(1);
  EXPECT_TRUE(prompt->TriggerAction("Disconnect from This Computer"));
  screen_.Wait(1);
  EXPECT_EQ(navigation->top_view_controller(), account.get());
  EXPECT_EQ(ShownDropboxRows(*account), (std::vector<std::string>{"Dropbox a"}));
  // Unlinked elsewhere while the screen shows: the same.
  dropbox_->unlinkAccountId("a");
  screen_.Wait(1);
  EXPECT_TRUE(ShownDropboxRows(*account).empty());
}

// The settings screen is pushed with no dropboxAccountId set and must take itself off the stack.
// The account screen lies beneath it so that there is something to return to.
TEST_F(AccountScreen, DropboxSettingsWithoutAnAccountLeave) {
  auto account = Make(false, false, false, false);
  auto navigation = std::make_shared<ui::NavigationController>(account);
  screen_.window()->set_root_view_controller(navigation);
  auto settings = std::make_shared<PKNServicesDropboxSettingsViewController>();
  navigation->Push(settings, false);
  screen_.Wait(1);
  EXPECT_EQ(navigation->top_view_controller(), account.get());
}

TEST_F(AccountScreen, AFailedProviderRequestTakesTheOverlayDownAndValidates) {
  // Nobody set up: the provider request fails at once.
  auto account = Make(false, true, false, false);
  auto navigation = std::make_shared<ui::NavigationController>(account);
  screen_.window()->set_root_view_controller(navigation);
  // Both start as true so that finding them false afterwards proves that the failed request reset
  // them.
  account->isFacebookEnabled = account->isGoogleEnabled = true;
  screen_.window()->LayoutIfNeeded();
  screen_.Wait(1);
  EXPECT_TRUE(account->viewAppearedOnce);
  // No controller left means the overlay is down. The table must scroll again too, or the screen
  // would stay stuck after a failure.
  EXPECT_EQ(account->progressController(), nullptr);
  EXPECT_FALSE(account->isFacebookEnabled);
  EXPECT_FALSE(account->isGoogleEnabled);
  EXPECT_TRUE(account->tableView().scroll_enabled);
  // The window's size classes: the regular panel, without a social row.
  EXPECT_EQ(account->describe(), "header 1 24\nfooter panel 238 regular one-line\nheader 2 24\nheader 3 24\n");
}

// The screen is only told that somebody is signed in; the services behind it have no user. Signing
// out still ends in the success event.
TEST_F(AccountScreen, SignOutIsConfirmedAndTracked) {
  std::vector<std::string> events;
  KNServicesWebPages::setAnalyticsForTesting([&](const std::string& event) { events.push_back(event); });
  auto account = Make(true, true, false, false);
  auto navigation = std::make_shared<ui::NavigationController>(account);
  screen_.window()->set_root_view_controller(navigation);
  screen_.Wait(1);
  auto alert = account->showSignOutConfirmation();
  screen_.Wait(1);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "Sign Out");
  ASSERT_EQ(alert->actions().size(), 2u);
  EXPECT_EQ(alert->actions()[0].style, ui::AlertAction::Style::kCancel);
  EXPECT_TRUE(alert->TriggerAction("Cancel"));
  screen_.Wait(1);
  // Events are counted only from the confirming action, so showing the alert and cancelling it
  // must leave the list empty.
  EXPECT_TRUE(events.empty());
  alert = account->showSignOutConfirmation();
  screen_.Wait(1);
  EXPECT_TRUE(alert->TriggerAction("Sign Out"));
  screen_.Wait(1);
  // Order counts: the tap is recorded before the logout it starts.
  EXPECT_EQ(events, (std::vector<std::string>{"SUSI:Sign-Out Button Tapped", "Authentication:Logout Success"}));
  KNServicesWebPages::setAnalyticsForTesting(nullptr);
}

}  // namespace
}  // namespace app
