/*
 * Checks the app's analytics object from the outside: the text table, the helpers that turn
 * numbers into range names, the consent gate, the data added to events and the policy prompt.
 * Events go in through the shared object or its static entry points and come out as calls stored
 * by a recording client, which the tests read back by operation name. Consent, cohort and policy
 * state live in persistent settings, and the shared object outlives a test. So state that must be
 * in place from the start is stored before Make, and the shared object is reset between tests.
 */
#include "app/analytics/kn_zfk_analytics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "pods/building-blocks/test_folders.h"
#include "viewer/core/kn_prefs.h"

namespace app {
namespace {

namespace ui = platform::ui;
using platform::settings::Dictionary;
using platform::settings::Value;

// An account whose answers a test changes through its public fields while the analytics object
// holds it. The identifier is given out only while signed_in is true; the business source does not
// depend on sign-in and is absent until a test sets it.
class FakeAccount final : public KNAnalyticsAccount {
 public:
  bool isSignedIn() const override { return signed_in; }
  std::optional<std::string> quendalID() const override { return signed_in ? identity : std::nullopt; }
  std::optional<std::string> businessSource() const override { return business; }
  bool signed_in = false;
  std::optional<std::string> identity = "4F1E2D3C@QuendalID";
  std::optional<std::string> business;
};

class AppAnalytics : public ::testing::Test {
 protected:
  // The old shared object is dropped first, so that the next Make builds one with this test's
  // client. The fixed draw makes the cohort predictable: any object that has to draw gets 42. The
  // window gets a root controller before the loop runs, so a test that shows an alert starts from
  // a settled screen.
  void SetUp() override {
    KNZFKAnalytics::ResetSharedForTesting();
    KNZFKAnalytics::SetAccount(account_);
    KNZFKAnalytics::SetCohortDraw([] { return 42; });
    ui::Application::Shared().set_key_window(screen_.window());
    screen_.window()->set_root_view_controller(std::make_shared<ui::ViewController>());
    m_.loop.RunUntilIdle();
  }
  // The application's key window, the account and the draw are process-wide, while screen_ and
  // account_ end with the fixture. All of them are cleared here so that nothing of this test
  // reaches the next one.
  void TearDown() override {
    ui::Application::Shared().set_key_window(nullptr);
    KNZFKAnalytics::ResetSharedForTesting();
    KNZFKAnalytics::SetAccount(nullptr);
    KNZFKAnalytics::SetCohortDraw(nullptr);
  }
  // Gives back the existing object when one is live, so calling it twice in a test does not start
  // afresh. A test that needs a new object calls ResetSharedForTesting first.
  std::shared_ptr<KNZFKAnalytics> Make() { return KNZFKAnalytics::Make(client_); }
  // The actions the client was asked to send, in order.
  std::vector<std::string> Sent() const { return client_->names("trackAction"); }
  // Searches backwards for the newest trackAction, skipping other operations such as the lifecycle
  // call. The result refers into calls_, which each call replaces: a reference kept from an
  // earlier call must not be read after the next one. If nothing was sent, the empty static
  // dictionary comes back and a lookup with at() throws.
  const Dictionary& LastSent() {
    calls_ = client_->calls();
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
      if (it->operation == "trackAction") return it->data;
    static const Dictionary none;
    return none;
  }
  // Finds the first alert among the presented controllers; other kinds fail the cast and are
  // passed over. Null means no prompt is up, which several tests check for.
  ui::AlertController* Alert() {
    for (auto* shown : screen_.presented())
      if (auto* alert = dynamic_cast<ui::AlertController*>(shown)) return alert;
    return nullptr;
  }
  // Titles in the order the alert holds them. With no alert the list is empty, so it compares
  // equal to a row that expects no prompt.
  std::vector<std::string> AlertButtons() {
    std::vector<std::string> titles;
    if (ui::AlertController* alert = Alert())
      for (const ui::AlertAction& action : alert->actions()) titles.push_back(action.title);
    return titles;
  }

  // Declared first, so it is constructed before the other members and destroyed after them.
  pods::testing::TestFolders folders_;
  ui::testing::ManualMainLoop m_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<FakeAccount> account_ = std::make_shared<FakeAccount>();
  std::shared_ptr<pods::RecordingAnalyticsClient> client_ = std::make_shared<pods::RecordingAnalyticsClient>();
  // Owns the data that LastSent hands out by reference.
  std::vector<pods::RecordingAnalyticsClient::Call> calls_;
};

TEST(AppAnalyticsNames, TheCatalogueHoldsEveryTextOnce) {
  const auto& rows = KNZFKAnalytics::catalogue();
  // The exact row count of the names table. Adding or removing a row there means changing this
  // number too.
  ASSERT_EQ(rows.size(), 259u);
  std::set<std::string_view> names;
  // It is the names that must be unique, not the texts: "Dropbox", for one, is the text of both
  // DOCUMENT_SOURCE_DROPBOX and DOCUMENT_SOURCE_TYPE_DROPBOX. A failed insert prints the repeated
  // name.
  for (const auto& [name, text] : rows) EXPECT_TRUE(names.insert(name).second) << name;
  // Picked for what could be damaged on the way: unfilled $ tokens, an apostrophe, a leading "> ",
  // blanks around a colon and a name in mixed case.
  const std::pair<std::string_view, std::string_view> samples[] = {
      {"TOOLS_MY_DOCUMENTS_TAPPED", "Tools:My Documents Tapped"},
      {"MY_DOCUMENTS_SOURCE_SELECTED_CONNECTOR", "My Documents:Source Selected:$NAME$"},
      {"MY_DOCUMENTS_LOCAL_RENAME_SINGLE", "My Documents:Local:Rename:Single"},
      {"HELP_WHATS_NEW_TAPPED", "Help:What's New Tapped"},
      {"DROPBOX_ACCOUNT_LINK_STATUS_MULTIPLE_P_MULTIPLE_B", "> 1 Personal and/or > 1 Business"},
      {"SHARE_BUTTON_TAPPED_FILE_SOURCE_TYPE_PDF", "Share:Button Tapped:$FILE_SOURCE_TYPE$:PDF"},
      {"DOCUMENT_SECURITY_TYPE_STANDARD_NO_PASSWORD", "Standard : Password Not Required"},
      {"searchAdAttributionVersion", "Version3.1"},
      {"IOS_DATA_PROTECTION_OFF", "OFF"},
  };
  for (const auto& [name, text] : samples) {
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.first == name; });
    ASSERT_NE(it, rows.end()) << name;
    EXPECT_EQ(it->second, text) << name;
  }
  // The first and last rows of the table, which pin that the catalogue keeps the table's order.
  EXPECT_EQ(rows.front().first, "TOOLS_MY_DOCUMENTS_TAPPED");
  EXPECT_EQ(rows.back().first, "IOS_DATA_PROTECTION_OFF");
  // The methods answer the table's texts.
  EXPECT_STREQ(KNZFKAnalytics::MY_DOCUMENTS_SOURCE_SELECTED_LOCAL(), "My Documents:Source Selected:Local");
  EXPECT_STREQ(KNZFKAnalytics::TOOLS_SCAN_TAPPED(), KNZFKAnalytics::TOOLS_COMMENT_TAPPED());
  // Two outbox texts that differ in capitals, "OUTBOX" as a document source and "Outbox" in the
  // event name. They must not be merged.
  EXPECT_STREQ(KNZFKAnalytics::DOCUMENT_SOURCE_OUTBOX(), "OUTBOX");
  EXPECT_STREQ(KNZFKAnalytics::MY_DOCUMENTS_SOURCE_SELECTED_OUTBOX(), "My Documents:Source Selected:Outbox");
  EXPECT_STREQ(KNZFKAnalytics::DROPBOX_FUNNEL_IPM_TYPE_FTE_PANE(), "FTE Pane 3");
  const std::string faq = KNZFKAnalytics::APP_USAGE_FAQ_URL_STRING();
  // Only the scheme and the path are pinned; the host may change without failing the test.
  EXPECT_TRUE(faq.starts_with("https://"));
  EXPECT_TRUE(faq.ends_with("/special/misc/mobile_app_usage_faq.html"));
}

TEST(AppAnalyticsNames, BucketsAndViewModeNames) {
  // Upper limits are inclusive and a KB is 1024 bytes: 102400 is 100 * 1024 and stays in the first
  // range, while 102401 already falls in the one labelled from 101KB. Likewise 1048576 closes
  // "501KB - 1MB" and one byte more opens "1MB - 5MB".
  const std::pair<std::uint64_t, const char*> sizes[] = {
      {0, "0KB - 100KB"},          {102400, "0KB - 100KB"},        {102401, "101KB - 500KB"},
      {512000, "101KB - 500KB"},   {512001, "501KB - 1MB"},        {1048576, "501KB - 1MB"},
      {1048577, "1MB - 5MB"},      {5242880, "1MB - 5MB"},         {5242881, "5MB - 10MB"},
      {52428800, "10MB - 50MB"},   {104857600, "50MB - 100MB"},    {524288000, "100MB - 500MB"},
      {524288001, "Greater than 500MB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(KNZFKAnalytics::getFileSizeRangeStrForAnalytics(bytes), text) << bytes;
  // The input is in seconds, the labels in milliseconds, again with inclusive upper limits. So 0.2
  // is still "0ms - 200ms", but 0.2001, that is 200.1 ms, goes to the range labelled from 201ms.
  const std::pair<double, const char*> times[] = {
      {0, "0ms - 200ms"},        {0.2, "0ms - 200ms"},         {0.2001, "201ms - 500ms"}, {0.5, "201ms - 500ms"},
      {2, "501ms - 2000ms"},     {5, "2001ms - 5000ms"},       {20, "5001ms - 20000ms"},  {20.001, ">20000ms"},
  };
  for (const auto& [seconds, text] : times) EXPECT_EQ(KNZFKAnalytics::getTimeRangeStrForSigSyncAnalytics(seconds), text) << seconds;
  // Mode 4 has a text of its own, while numbers outside 1 to 6, negative ones included, give
  // "None".
  const std::pair<int, const char*> modes[] = {{1, "Continuous"}, {2, "Single Page"}, {3, "Reflow"},
                                               {4, "Invalid View Mode"}, {5, "Two Pages"},
                                               {6, "Two Pages With Cover"}, {0, "None"}, {7, "None"}, {-1, "None"}};
  for (const auto& [mode, text] : modes) EXPECT_EQ(KNZFKAnalytics::analyticsViewModeName(mode), text) << mode;
}

TEST_F(AppAnalytics, NothingIsSentWithoutConsent) {
  auto analytics = Make();
  analytics->trackEvent(KNZFKAnalytics::MY_DOCUMENTS_LOCAL_RENAME_SINGLE());
  // The static route has to meet the same consent gate as a call on the object.
  KNZFKAnalytics::Track(KNZFKAnalytics::MY_DOCUMENTS_SOURCE_SELECTED_LOCAL());
  analytics->trackViewerModeDurationStartInViewMode(1, 10);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(client_->names("trackTimedActionStart").empty());
  EXPECT_TRUE(client_->names("collectLifecycleData").empty());
  EXPECT_EQ(client_->privacyStatus(), pods::AnalyticsClient::kOptOut);
}

TEST_F(AppAnalytics, EventsCarryTheCommonContextData) {
  // The old tracking setting was never stored here, so the migration that Make runs leaves this
  // consent as it is.
  pods::userOptInStatus.set(true);
  candidateStatusForAppStoreRating_analytics.set(2);
  susiSource.set("Google");
  auto analytics = Make();
  EXPECT_EQ(KNZFKAnalytics::shared(), analytics);
  EXPECT_EQ(KNZFKAnalytics::Make(client_), analytics);
  // Through the pods' type too, as the viewer's events come.
  std::shared_ptr<pods::ZFKAnalytics> base = analytics;
  // The caller's source clashes with a common key and loses: "Google" is sent. The page number
  // clashes with nothing and goes out unchanged.
  base->trackEvent("Tools:Viewer Tapped",
                   Dictionary{{"qnl.user.attribute.susisource", "caller's"}, {"qnl.event.eventInfo.page", "3"}});
  ASSERT_EQ(Sent(), std::vector<std::string>{"Tools:Viewer Tapped"});
  const Dictionary& data = LastSent();
  EXPECT_EQ(data.at("qnl.user.attribute.susisource"), Value("Google"));
  EXPECT_EQ(data.at("qnl.user.profile.attributes.candidateStatus"), Value("Candidate 2"));
  EXPECT_EQ(data.at("qnl.event.eventInfo.trevixzf.cohortGroup"), Value("42"));
  EXPECT_EQ(data.at("qnl.event.eventInfo.page"), Value("3"));
  EXPECT_EQ(data.at("qnl.user.attribute.authenticationstatus"), Value("Signed Out"));
  EXPECT_EQ(data.at("qnl.client.attribute.buildvariant"), Value("Production"));
  EXPECT_EQ(data.at("qnl.event.context.eventname"), Value("Tools:Viewer Tapped"));
  EXPECT_EQ(data.count("qnl.user.profile.attributes.businessSource"), 0u);
  EXPECT_EQ(data.count("qnl.user.attribute.quendalguid"), 0u);
  // The cohort drawn once is kept.
  EXPECT_EQ(platform::settings::UserDefaults::Standard().IntegerForKey("tvanalytics.cohortGroup"), 42);
  // A new draw would give 7. The answer stays "42" because a cohort, once stored, is not drawn
  // again; otherwise a user would move between groups.
  KNZFKAnalytics::SetCohortDraw([] { return 7; });
  EXPECT_EQ(analytics->cohortGroup(), "42");

  // Signed in, with the policy seen: the identity and business source come.
  account_->signed_in = true;
  account_->business = "enterprise";
  identifiablePolicyUpdateViewed.set(true);
  // Status 2 went out above as "Candidate 2". With 3 the key is left out altogether, not sent with
  // another text.
  candidateStatusForAppStoreRating_analytics.set(3);
  KNZFKAnalytics::Track("Help:Handbook Tapped");
  // This refills calls_, so the reference named data above must not be used from here on.
  const Dictionary& signed_in = LastSent();
  EXPECT_EQ(signed_in.at("qnl.user.attribute.quendalguid"), Value("4F1E2D3C@QuendalID"));
  EXPECT_EQ(signed_in.at("qnl.user.profile.attributes.businessSource"), Value("enterprise"));
  EXPECT_EQ(signed_in.at("qnl.user.attribute.authenticationstatus"), Value("Signed In"));
  EXPECT_EQ(signed_in.count("qnl.user.profile.attributes.candidateStatus"), 0u);
}

TEST_F(AppAnalytics, TheOldConsentMovesOnlyWhenTheUserSetIt) {
  struct Row {
    std::optional<bool> allow_tracking;  // stored by the viewer, or never
    bool consent;
  };
  // The first row differs from the third only in whether the old setting was ever stored. Both end
  // without consent, and the row with a stored true is the one that turns it on.
  for (const Row& row : {Row{std::nullopt, false}, Row{true, true}, Row{false, false}}) {
    // Each row needs settings in which neither the consent nor the migration mark has been stored,
    // so it gets folders of its own. The reset then lets Make build a new object and run the
    // migration again.
    pods::testing::TestFolders folders;
    KNZFKAnalytics::ResetSharedForTesting();
    if (row.allow_tracking) folivo::KNPrefs::shared().set_allowTracking(*row.allow_tracking);
    // A client per row, because the lifecycle calls are counted: one with consent, none without. A
    // shared client would add up the rows.
    auto client = std::make_shared<pods::RecordingAnalyticsClient>();
    auto analytics = KNZFKAnalytics::Make(client);
    EXPECT_EQ(pods::userOptInStatus.get(), row.consent) << row.allow_tracking.value_or(2);
    EXPECT_EQ(previousUserOptInStatus.get(), row.consent);
    // The mark is set even when there was nothing to move, so a value stored later in the old
    // setting is not picked up.
    EXPECT_TRUE(ZFKAnalaytics3OptInStatusMigrated.get());
    EXPECT_EQ(client->names("collectLifecycleData").size(), row.consent ? 1u : 0u);
    // Once only: a later change of the old setting is not copied again.
    folivo::KNPrefs::shared().set_allowTracking(!row.consent);
    KNZFKAnalytics::migrateOptInStatus();
    EXPECT_EQ(pods::userOptInStatus.get(), row.consent);
    // Lets go of the shared object while this row's folders still exist.
    KNZFKAnalytics::ResetSharedForTesting();
  }
}

TEST_F(AppAnalytics, TheStartDataAndTheSignInSource) {
  pods::userOptInStatus.set(true);
  account_->signed_in = true;
  folivo::KNPrefs::shared().set_twoFingerScrollCount(3);
  folivo::KNPrefs::shared().set_oneFingerScrollCount(12);
  auto analytics = Make();
  // Nobody stored a source. Make fills it in for a signed-in user, and early enough for the
  // lifecycle data below to carry it.
  EXPECT_EQ(susiSource.get(), "Quendal");
  const auto calls = client_->calls();
  const auto start = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.operation == "collectLifecycleData"; });
  ASSERT_NE(start, calls.end());
  // The counts 3 and 12 stored above appear in a fixed order, and the one that was not stored is
  // written as 0 rather than left out.
  EXPECT_EQ(start->data.at("qnl.event.eventInfo.trevixzf.gestureCounts"), Value("2FS:3,2FZ:0,1FS:12"));
  EXPECT_EQ(start->data.at("qnl.user.attribute.susisource"), Value("Quendal"));
  analytics->trackSUSIChanged("Facebook");
  EXPECT_EQ(susiSource.get(), "Facebook");
}

TEST_F(AppAnalytics, TheEventMethods) {
  pods::userOptInStatus.set(true);
  auto analytics = Make();
  analytics->trackUploadFromLocation("File Browser", "dropbox", std::nullopt);
  analytics->trackUploadFromLocation("Viewer PDF", "lanthor", std::nullopt);
  // The service picks the event's prefix: "dropbox" gives "Dropbox:" and "lanthor" gives
  // "Zefira:". "local" matches neither and sends nothing, as the full list below shows.
  analytics->trackUploadFromLocation("Viewer PDF", "local", std::nullopt);
  analytics->trackMarketingPageEvent("Service Marketing Page Shown", "Dravo", std::nullopt);
  analytics->trackNightModeDuringDocOpen(true);
  // No workflow is stored yet, so this call leaves no event. The same method sends once the
  // workflow is set, with the workflow's text added after a colon.
  analytics->trackDropboxAccountLinkEvent("Dropbox:Account Link Started", std::nullopt, std::nullopt, std::nullopt);
  analyticsDropboxWorkflow.set("from Dropbox");
  analytics->trackDropboxAccountLinkEvent("Dropbox:Account Link Success", std::nullopt, "1 Personal, 0 Business",
                                          std::nullopt);
  EXPECT_EQ(LastSent().at("qnl.user.profile.attributes.dropboxAccountLinkStatus"), Value("1 Personal, 0 Business"));
  EXPECT_EQ(LastSent().at("qnl.event.eventInfo.dropboxAccountLinkAction"), Value("Dropbox:Account Link Success:from Dropbox"));
  analytics->trackDropboxFunnelIPMEvent("Dropbox:Funnel IPM Shown", std::nullopt, std::nullopt);
  analytics->trackDropboxSaveEvent("Dropbox:Save Back to Dropbox:Background:Success", 1048577);
  EXPECT_EQ(LastSent().at("qnl.event.eventInfo.documentSize"), Value("1MB - 5MB"));
  analytics->trackSignatureSyncPerformance("Signature Sync:Sync Complete:Before User Attempt:New Data", 0.2001,
                                           "Vector Signature");
  EXPECT_EQ(LastSent().at("qnl.event.eventInfo.trevixzf.signatureSyncElapsedTime"), Value("201ms - 500ms"));
  analytics->trackShareViaNativeActivity("PDF", "File", "mail", std::nullopt);
  EXPECT_EQ(LastSent().at("qnl.event.eventInfo.shareViaNativeActivity"), Value("PDF File mail"));
  analytics->trackDataProtectionAtFinishLaunching(true, false);
  EXPECT_EQ(LastSent().at("qnl.event.context.ios_data_protection"), Value("atLaunch,ON,atActivate,OFF"));
  analytics->trackCloseDocumentWithDocumentSourceType("Local", "3");
  // A record without a "Version3.1" entry is dropped: the list below holds a single search-ad
  // event, from the next call. There, keys the record lacks, such as the ad group, are left out
  // instead of sent empty.
  analytics->trackSearchAdAttributionDetails(Dictionary{{"Version2", Dictionary{}}}, 1);
  analytics->trackSearchAdAttributionDetails(
      Dictionary{{"Version3.1", Dictionary{{"iad-keyword", "pdf"}, {"iad-click-date", "2026-12-01"}}}}, 4);
  EXPECT_EQ(LastSent().at("qnl.event.eventInfo.searchAdAttribution.keyword"), Value("pdf"));
  EXPECT_EQ(LastSent().at("qnl.event.eventInfo.searchAdAttribution.launchCount"), Value("4"));
  EXPECT_EQ(LastSent().count("qnl.event.eventInfo.searchAdAttribution.adGroupID"), 0u);
  KNZFKAnalytics::OpenDocumentFacts facts;
  facts.totalPages = "12";
  // An empty text counts as no text, so the creator key must be missing from the event while the
  // producer is sent.
  facts.creator = "";
  facts.producer = "qpdf";
  facts.creationDate = 1700000000;
  analytics->trackOpenDocumentEvent(facts, std::nullopt);
  EXPECT_EQ(LastSent().at("qnl.event.eventInfo.documentTotalPage"), Value("12"));
  EXPECT_EQ(LastSent().at("qnl.event.eventInfo.documentCreationDate"), Value("1700000000"));
  EXPECT_EQ(LastSent().at("qnl.event.eventInfo.documentProducer"), Value("qpdf"));
  EXPECT_EQ(LastSent().count("qnl.event.eventInfo.documentCreator"), 0u);
  // The complete list in order, so an event too many fails as surely as a missing one. The sixteen
  // calls above give thirteen entries: the "local" upload, the link event without a workflow and
  // the "Version2" record send nothing.
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "Dropbox:Upload Button Tapped from File Browser",
                        "Zefira:Upload Button Tapped from Viewer PDF",
                        "Service Marketing Page Shown:Dravo",
                        "Night mode during doc open:On",
                        "Dropbox:Account Link Success:from Dropbox",
                        "Dropbox:Funnel IPM Shown:",
                        "Dropbox:Save Back to Dropbox:Background:Success",
                        "Signature Sync:Sync Complete:Before User Attempt:New Data",
                        "Share via Native Activity",
                        "iOS Data Protection",
                        "Back to File Browser on Document Closure",
                        "Search Ad Attribution",
                        "Document Opened",
                    }));
  // Two start calls may leave just one started session, which the end call then closes. A second
  // start would make the timed actions unbalanced.
  analytics->trackViewerModeDurationStartInViewMode(2, 0);
  analytics->trackViewerModeDurationStartInViewMode(2, 9);
  analytics->trackViewerModeDurationEnd();
  EXPECT_EQ(client_->names("trackTimedActionStart"), std::vector<std::string>{"Viewer Mode Session"});
  EXPECT_EQ(client_->names("trackTimedActionEnd"), std::vector<std::string>{"Viewer Mode Session"});

  analytics->setOpenURLSourceApp("org.gnome.Nautilus", "/tmp/a.pdf");
  // An empty path must not disturb the entry stored before it. Passing no app, further down,
  // removes the entry for that path.
  analytics->setOpenURLSourceApp("org.gnome.Nautilus", "");
  EXPECT_EQ(analytics->openURLSourceAppForFilePath("/tmp/a.pdf"), "org.gnome.Nautilus");
  analytics->setOpenURLSourceApp(std::nullopt, "/tmp/a.pdf");
  EXPECT_EQ(analytics->openURLSourceAppForFilePath("/tmp/a.pdf"), std::nullopt);
}

TEST_F(AppAnalytics, TheIdentitySyncWaitsForConsentAndThePolicy) {
  account_->signed_in = true;
  auto analytics = Make();
  // The first attempt has neither consent nor the viewed policy, the second has consent alone.
  // Both must leave no trace, although the account is signed in throughout.
  analytics->syncQuendalGUIDToBRVID();
  pods::userOptInStatus.set(true);
  analytics->syncQuendalGUIDToBRVID();
  EXPECT_TRUE(client_->names("visitorSyncIdentifier").empty());
  identifiablePolicyUpdateViewed.set(true);
  analytics->syncQuendalGUIDToBRVID();
  const auto calls = client_->calls();
  ASSERT_EQ(client_->names("visitorSyncIdentifier"), std::vector<std::string>{"Quendal GUID"});
  // Reads the newest recorded call of any kind, so the sync must be the last thing the client was
  // asked to do.
  EXPECT_EQ(calls.back().data.at("id"), Value("4F1E2D3C@QuendalID"));
  EXPECT_EQ(calls.back().data.at("state"), Value(1));
}

TEST_F(AppAnalytics, TheBreadcrumbHoldsDataOnlyWithConsent) {
  pods::BBBreadcrumbLog& log = pods::BBBreadcrumbLog::shared();
  std::filesystem::create_directories(std::filesystem::path(log.currentLogPath()).parent_path());
  // Empties the file so that lines of earlier runs cannot match. The write position is then set to
  // 0 to agree with the empty file.
  std::ofstream(log.currentLogPath(), std::ios::trunc).flush();
  log.drain();
  log.setNextWritePosition(0);
  log.setPreferredLogSize(1 << 20);
  log.setEnabled(true);
  auto analytics = Make();
  analytics->trackEvent("Help:Handbook Tapped", Dictionary{{"qnl.event.eventInfo.secret", "the file name.pdf"}});
  pods::userOptInStatus.set(true);
  analytics->trackEvent("Help:What's New Tapped", Dictionary{{"qnl.event.eventInfo.page", "3"}});
  // The log is drained before the file is read, so that both events are in it. The log is shared
  // by the whole process, so it is then switched off and given its usual size again for later
  // tests.
  log.drain();
  log.setEnabled(false);
  log.setPreferredLogSize(pods::BBBreadcrumbLogConstants::defaultLogSize);
  std::ifstream in(log.currentLogPath());
  std::stringstream text;
  text << in.rdbuf();
  const std::string lines = text.str();
  // The line break directly after the event name proves that no data follows it. With consent, the
  // name is followed by a blank and an opening brace instead.
  EXPECT_NE(lines.find(": KNZFKAnalytics: Help:Handbook Tapped\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("the file name"), std::string::npos) << lines;
  EXPECT_NE(lines.find(": KNZFKAnalytics: Help:What's New Tapped {"), std::string::npos) << lines;
  EXPECT_NE(lines.find(R"("qnl.event.eventInfo.page":"3")"), std::string::npos) << lines;
}

TEST_F(AppAnalytics, ThePolicyPromptByCohortAndSignIn) {
  pods::userOptInStatus.set(true);
  folivo::KNPrefs::shared().set_didFirstLaunchScenario(true);
  struct Row {
    std::int64_t cohort;
    bool signed_in;
    std::vector<std::string> buttons;  // none: no prompt
  };
  // The first two rows sit on either side of the cohort limit: 50 still gets the Settings button,
  // 51 does not. The third repeats cohort 50 signed out, so the missing prompt is due to sign-in
  // alone.
  const std::vector<Row> rows = {
      {50, true, {KNString::IDS_LEARN_MORE_BUTTON_STR(), KNString::IDS_SETTINGS_STR(), KNString::IDS_OK_STR()}},
      {51, true, {KNString::IDS_LEARN_MORE_BUTTON_STR(), KNString::IDS_OK_STR()}},
      {50, false, {}},
  };
  for (const Row& row : rows) {
    // Stored before Make, so the new object finds this cohort and does not use the fixture's draw
    // of 42.
    platform::settings::UserDefaults::Standard().SetInteger("tvanalytics.cohortGroup", row.cohort);
    account_->signed_in = row.signed_in;
    KNZFKAnalytics::ResetSharedForTesting();
    // The client serves all rows; without this the events of the row before would still be in
    // Sent.
    client_->clear();
    auto analytics = Make();
    int completions = 0;
    analytics->presentPolicyUpdateWithCompletion([&completions] { ++completions; });
    screen_.Wait(1);
    EXPECT_EQ(AlertButtons(), row.buttons) << row.cohort << row.signed_in;
    if (row.buttons.empty()) {
      // The completion has to run even when no prompt appears, or a caller waiting for it would
      // hang.
      EXPECT_EQ(completions, 1);
      EXPECT_TRUE(Sent().empty());
      continue;
    }
    // While the prompt is up the completion is held back; it comes after a button is tapped.
    EXPECT_EQ(completions, 0);
    ASSERT_NE(Alert(), nullptr);
    EXPECT_EQ(Alert()->title(), KNString::IDS_POLICY_UPDATE_STR());
    EXPECT_EQ(Sent(), std::vector<std::string>{"Privacy Policy Update:Phase 1:Prompt Shown"});
    ASSERT_TRUE(Alert()->TriggerAction(KNString::IDS_OK_STR()));
    screen_.Wait(1);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(identifiablePolicyUpdateViewed.get());
    EXPECT_EQ(Sent().back(), "Privacy Policy Update:Phase 1:OK Button Tapped");
    // Seen once: never again.
    analytics->presentPolicyUpdateWithCompletion([&completions] { ++completions; });
    screen_.Wait(1);
    EXPECT_EQ(Alert(), nullptr);
    EXPECT_EQ(completions, 2);
    // The OK button stored this as true. Left so, the next row would get no prompt whatever its
    // cohort or sign-in.
    identifiablePolicyUpdateViewed.set(false);
  }
}

TEST_F(AppAnalytics, TheSettingsButtonFlipsTheConsentAndAsksAgain) {
  pods::userOptInStatus.set(true);
  folivo::KNPrefs::shared().set_didFirstLaunchScenario(true);
  // Cohort 10 is within the group whose prompt has a Settings button, which this test has to tap.
  platform::settings::UserDefaults::Standard().SetInteger("tvanalytics.cohortGroup", 10);
  account_->signed_in = true;
  auto analytics = Make();
  analytics->presentPolicyUpdate();
  screen_.Wait(1);
  ASSERT_TRUE(Alert() && Alert()->TriggerAction(KNString::IDS_SETTINGS_STR()));
  screen_.Wait(1);
  EXPECT_EQ(Sent().back(), "Privacy Policy Update:Phase 1:Settings Button Tapped");
  ASSERT_NE(Alert(), nullptr);
  EXPECT_EQ(Alert()->title(), KNString::IDS_SETTINGS_STR());
  // Consent is on at this point, so the choice offered is to stop sharing. Tapping it must reach
  // both the stored consent and the client's privacy status.
  ASSERT_TRUE(Alert()->TriggerAction(KNString::IDS_STOP_SHARING_USAGE_DATA_STR()));
  screen_.Wait(1);
  EXPECT_FALSE(pods::userOptInStatus.get());
  EXPECT_EQ(client_->privacyStatus(), pods::AnalyticsClient::kOptOut);
  // The prompt is back.
  ASSERT_NE(Alert(), nullptr);
  EXPECT_EQ(Alert()->title(), KNString::IDS_POLICY_UPDATE_STR());
}

TEST_F(AppAnalytics, AConsentChangedElsewhereAppliesOnActivation) {
  auto analytics = Make();
  EXPECT_FALSE(analytics->userOptInStatusCache());
  // Written by another process: straight into the store, no announcement.
  platform::settings::UserDefaults::Standard().SetBool("userOptInStatus", true);
  platform::dispatch::NotificationCenter::Default().Post(ui::kDidBecomeActiveNotification, nullptr);
  // The activation is handled through the main loop, so the loop has to run before the cached
  // consent is compared with the store.
  m_.loop.RunUntilIdle();
  EXPECT_TRUE(analytics->userOptInStatusCache());
  EXPECT_TRUE(previousUserOptInStatus.get());
  // This event's text is not a row of the names table, so the catalogue test does not cover it.
  EXPECT_EQ(Sent(), std::vector<std::string>{"Analytics Settings:Opt-out to Opt-in"});
  // A change made here is applied once, not again at the next activation.
  pods::userOptInStatus.set(false);
  platform::dispatch::NotificationCenter::Default().Post(ui::kDidBecomeActiveNotification, nullptr);
  m_.loop.RunUntilIdle();
  EXPECT_FALSE(analytics->userOptInStatusCache());
  // Still the one event from the opt-in: neither switching consent off here nor the activation
  // after it adds another.
  EXPECT_EQ(Sent().size(), 1u);
}

}  // namespace
}  // namespace app
