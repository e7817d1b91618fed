// The reader's loader controller: the rating candidate counted on the
// tenth plain PDF, the open's analytics names, the top bar while loading
// and the breadcrumb that never names the file.
#include "app/docscreen/pkn_doc_loader_controller_reader.h"

#include <gtest/gtest.h>

#include <map>

#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/docscreen/pkn_doc_preview_controller.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/tools/kn_tool.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/ui/pv_analytics.h"

namespace app {
namespace {

// The app's analytics over a recording client, with consent; the viewer's
// events go to it too.
struct OpenAnalytics {
  // Setup order matters: the shared analytics object is reset and the cohort draw fixed before
  // Make builds a new one over the recording client. The user's consent is saved first because the
  // destructor puts it back.
  OpenAnalytics() {
    KNZFKAnalytics::ResetSharedForTesting();
    KNZFKAnalytics::SetCohortDraw([] { return 1; });
    consented = pods::userOptInStatus.get();
    pods::userOptInStatus.set(true);
    analytics = KNZFKAnalytics::Make(client);
    folivo::PVAnalytics::shared().setAnalytics(analytics);
    // Drops what the setup itself recorded, so a test sees only the events of the opens it makes.
    client->clear();
  }
  // Undoes the constructor's changes to process-wide state. The viewer's analytics is detached
  // first, so it does not go on using an object whose shared state has been reset. Consent returns
  // to its earlier value, even when a test switched it off in between.
  ~OpenAnalytics() {
    folivo::PVAnalytics::shared().setAnalytics(nullptr);
    KNZFKAnalytics::ResetSharedForTesting();
    KNZFKAnalytics::SetCohortDraw(nullptr);
    pods::userOptInStatus.set(consented);
  }
  std::vector<std::string> names() const { return client->names("trackAction"); }
  // The context of the last event of that name, as strings.
  std::map<std::string, std::string> context(const std::string& name) const {
    std::map<std::string, std::string> found;
    for (const auto& call : client->calls()) {
      if (call.operation != "trackAction" || call.name != name) continue;
      // Starting afresh at each match means a later event replaces an earlier one whole. Without
      // this, a key sent only with the first open would still appear in the second's context.
      found.clear();
      // Values that are not strings are left out, so a fact sent as a number would be missing from
      // the map and not show up as text.
      for (const auto& [key, value] : call.data)
        if (const std::string* text = value.string()) found[key] = *text;
    }
    return found;
  }
  std::shared_ptr<pods::RecordingAnalyticsClient> client = std::make_shared<pods::RecordingAnalyticsClient>();
  std::shared_ptr<KNZFKAnalytics> analytics;
  bool consented = false;
};

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "; ";
  return text;
}

// Event facts travel under a common prefix; this builds the full key a test looks up in the
// recorded context.
std::string Info(const std::string& key) { return std::string(KNZFKAnalytics::kEventInfo) + key; }

// Two pages with a document information dictionary.
std::string DescribedPdf(testing::ReaderScene& s, const std::string& name) {
  // Objects are referred to by their place in the list: 1 is the catalog, 2 the page tree, 3 and 4
  // the pages, 5 the information dictionary that the trailer's /Info entry names. Adding an object
  // before the last one means renumbering these references.
  return s.write(name, folivo::testing::WritePdf(
                           {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                            "<< /Creator (Writer 7) /Producer (Press 2.1) /CreationDate (D:20200102030405Z) >>"},
                           "/Info 5 0 R"));
}

TEST(ReaderLoaderController, TheTenthPlainPdfMakesTheUserACandidateOnce) {
  struct Row {
    std::int64_t opened_before;
    std::int64_t status_before;
    bool comment_added;
    std::int64_t status_after;
  };
  // Each row seeds the counter and then counts one open. 8 becomes 9 and stays below the threshold
  // of 10; 9 becomes 10 and reaches it, giving status 1, or 2 with a comment. In the last row 10
  // becomes 11, and a comment added by then does not raise status 1 to 2.
  const Row rows[] = {
      {8, 0, false, 0},  // the ninth
      {9, 0, false, 1},  // the tenth
      {9, 0, true, 2},   // the tenth after a comment
      {10, 1, true, 1},  // the eleventh changes nothing
  };
  platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
  for (const Row& row : rows) {
    // The settings are shared by the whole process, so all three are written for each row;
    // otherwise a row would start from what the previous one left.
    defaults.SetInteger("numberOfPdfDocumentsOpened_analytics", row.opened_before);
    defaults.SetInteger("candidateStatusForAppStoreRating_analytics", row.status_before);
    defaults.SetBool("commentAdded_analytics", row.comment_added);
    PKNDocLoaderControllerReader::countPlainDocumentOpened();
    EXPECT_EQ(defaults.IntegerForKey("numberOfPdfDocumentsOpened_analytics"), row.opened_before + 1);
    EXPECT_EQ(defaults.IntegerForKey("candidateStatusForAppStoreRating_analytics"), row.status_after)
        << row.opened_before << " " << row.comment_added;
  }
}

TEST(ReaderLoaderController, TheOpenIsReportedWithTheDocumentsFactsAndTheTenthOpenWithTheCandidacy) {
  testing::ReaderScene s;
  OpenAnalytics recorded;
  platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
  // One short of the threshold, so the single open below is the tenth and must report the
  // candidacy together with the document's facts.
  defaults.SetInteger("numberOfPdfDocumentsOpened_analytics", 9);
  defaults.SetInteger("candidateStatusForAppStoreRating_analytics", 0);
  defaults.SetBool("commentAdded_analytics", false);
  folivo::KNPrefs::shared().set_nightMode(true);
  const std::string path = DescribedPdf(s, "described.pdf");
  // It came from another app: said with this open, not the next.
  recorded.analytics->setOpenURLSourceApp("org.example.Mail", path);
  s.open(std::make_shared<testing::CountedFileInfo>(path));
  ASSERT_NE(s.shown(), nullptr);
  const auto facts = recorded.context(KNZFKAnalytics::DOCUMENT_OPENED());
  ASSERT_FALSE(facts.empty()) << Joined(recorded.names());
  EXPECT_EQ(facts.at(Info("documentTotalPage")), "2");
  EXPECT_EQ(facts.at(Info("documentType")), "Standard Document");
  EXPECT_EQ(facts.at(Info("documentSecurityType")), "None");
  EXPECT_EQ(facts.at(Info("documentSize")), "0KB - 100KB");
  EXPECT_EQ(facts.at(Info("documentCreator")), "Writer 7");
  EXPECT_EQ(facts.at(Info("documentProducer")), "Press 2.1");
  // Midnight of that day is 1577923200; 3 hours, 4 minutes and 5 seconds add 11045, giving
  // 1577934245.
  EXPECT_EQ(facts.at(Info("documentCreationDate")), "1577934245");  // 2020-01-02 03:04:05 UTC
  EXPECT_EQ(facts.at(Info("documentOpenURLSourceApp")), "org.example.Mail");
  // Reporting the open used up the remembered source app, which is why a later open of the same
  // path could not report it again.
  EXPECT_EQ(recorded.analytics->openURLSourceAppForFilePath(path), std::nullopt);
  const std::vector<std::string> names = recorded.names();
  EXPECT_NE(std::find(names.begin(), names.end(), "Night mode during doc open:On"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "User reached Candidate 1 status"), names.end());
  EXPECT_EQ(defaults.IntegerForKey("candidateStatusForAppStoreRating_analytics"), 1);
  folivo::KNPrefs::shared().set_nightMode(false);
  // The eleventh open: no candidacy again, no source app, no creation
  // date for a file without one.
  s.viewer().closeDocument();
  s.settle();
  // Cleared only after the first document has closed and settled, so events of that close are not
  // taken for events of the second open.
  recorded.client->clear();
  s.open(std::make_shared<testing::CountedFileInfo>(s.pdf("bare.pdf")));
  ASSERT_NE(s.shown(), nullptr);
  const auto bare = recorded.context(KNZFKAnalytics::DOCUMENT_OPENED());
  ASSERT_FALSE(bare.empty());
  EXPECT_EQ(bare.count(Info("documentCreationDate")), 0u);
  EXPECT_EQ(bare.count(Info("documentOpenURLSourceApp")), 0u);
  EXPECT_EQ(bare.at(Info("documentTotalPage")), "1");
  for (const std::string& name : recorded.names()) EXPECT_EQ(name.find("Candidate"), std::string::npos) << name;
  EXPECT_NE(std::find(recorded.names().begin(), recorded.names().end(), "Night mode during doc open:Off"),
            recorded.names().end());
}

TEST(ReaderLoaderController, WithoutConsentTheOpenSendsNothing) {
  testing::ReaderScene s;
  OpenAnalytics recorded;
  // This must come after OpenAnalytics is made, since its constructor turns consent on. Its
  // destructor restores the value from before the test.
  pods::userOptInStatus.set(false);
  recorded.analytics->applicationDidBecomeActive();
  s.open(std::make_shared<testing::CountedFileInfo>(DescribedPdf(s, "private.pdf")));
  // The document has to be on screen for the next check to mean anything: a failed open would also
  // leave the record empty.
  ASSERT_NE(s.shown(), nullptr);
  EXPECT_TRUE(recorded.names().empty()) << Joined(recorded.names());
}

TEST(ReaderLoaderController, TheBreadcrumbSaysAStaffAccountOpenedAFileNeverTheAddress) {
  struct Row {
    const char* domain;
    std::optional<std::string> email;
    bool staff;
  };
  // The setting is compared with the end of the address, ignoring case. The fourth address
  // contains the domain but goes on after it, so it does not count.
  const Row rows[] = {
      {"", "ann@staff.example", false},                 // no domain set: nobody is staff
      {"@staff.example", "ann@staff.example", true},
      {"@staff.example", "Ann@STAFF.example", true},
      {"@staff.example", "ann@staff.example.org", false},
      {"@staff.example", std::nullopt, false},          // signed out
  };
  for (const Row& row : rows) {
    testing::ReaderScene s;
    auto& log = pods::BBBreadcrumbLog::shared();
    log.setEnabled(true);
    // The log is shared and keeps growing from row to row. A marker of its own lets each row look
    // only at what was written after it.
    const std::string marker = "staff row " + std::to_string(&row - rows);
    log.logAsync(true, true, marker);
    platform::settings::UserDefaults::Standard().SetObject(PKNDocLoaderControllerReader::kStaffMailDomainSetting,
                                                           platform::settings::Value(std::string(row.domain)));
    PKNDocLoaderControllerReader::setSignedInEmailForTesting([&row] { return row.email; });
    auto info = std::make_shared<testing::CountedFileInfo>(s.pdf("staff.pdf"));
    // Making the controller is enough to write the breadcrumb; no view is loaded and no document
    // opened.
    auto loader = std::make_shared<PKNDocLoaderControllerReader>(info->pvFile(), 0, -1);
    // Entries are written asynchronously, so the log must be drained before its file is read.
    log.drain();
    const std::string all = folivo::testing::ReadFile(log.currentLogPath());
    ASSERT_NE(all.rfind(marker), std::string::npos);
    const std::string written = all.substr(all.rfind(marker));
    EXPECT_EQ(written.find("staff account") != std::string::npos, row.staff) << row.domain << " " << row.email.value_or("-");
    // Both spellings are looked for because the third row's address begins with a capital letter
    // and the search is case-sensitive.
    EXPECT_EQ(written.find("ann@"), std::string::npos);
    EXPECT_EQ(written.find("Ann@"), std::string::npos);
    // The replacement holds the row by reference, so it is taken out before the loop moves on.
    PKNDocLoaderControllerReader::setSignedInEmailForTesting(nullptr);
  }
  platform::settings::UserDefaults::Standard().SetObject(PKNDocLoaderControllerReader::kStaffMailDomainSetting,
                                                         platform::settings::Value(std::string()));
}

// The password flag makes a difference only for type 1: type 0 gives "None", and type 4 gives
// "UNKNOWN" although a password was requested.
TEST(ReaderLoaderController, SecurityNames) {
  EXPECT_EQ(PKNDocLoaderControllerReader::securityHandlerName(0, false), "None");
  EXPECT_EQ(PKNDocLoaderControllerReader::securityHandlerName(1, true), "Standard : Password Required");
  EXPECT_EQ(PKNDocLoaderControllerReader::securityHandlerName(1, false), "Standard : Password Not Required");
  EXPECT_EQ(PKNDocLoaderControllerReader::securityHandlerName(4, true), "UNKNOWN");
}

TEST(ReaderLoaderController, OpeningCountsThePlainPdfAndTheBarOffersToolsAndBack) {
  testing::ReaderScene s;
  // Starting from zero makes the check after the open exact: a document counted twice would give
  // 2, one not counted 0.
  platform::settings::UserDefaults::Standard().SetInteger("numberOfPdfDocumentsOpened_analytics", 0);
  auto info = std::make_shared<testing::CountedFileInfo>(s.pdf("count.pdf"));
  auto loader = std::make_shared<PKNDocLoaderControllerReader>(info->pvFile(), 0, -1);
  // The constructor took this reference itself; no loader manager exists yet to hold one.
  EXPECT_EQ(info->references, 1);  // until the loader manager holds its own
  loader->view();
  loader->topBarViewController()->updateState();
  EXPECT_TRUE(loader->topBarViewController()->showToolSwitcherButton());
  EXPECT_TRUE(loader->topBarViewController()->showBackButton());
  // Compares addresses: the controller must return the shared viewer tool itself and not an equal
  // copy.
  EXPECT_EQ(&loader->tool(), &KNTool::viewer());
  s.viewer().openDocWithLoaderController(loader);
  s.until([&] { return s.shown() != nullptr; });
  EXPECT_EQ(platform::settings::UserDefaults::Standard().IntegerForKey("numberOfPdfDocumentsOpened_analytics"), 1);
  // The loader left the stack; the document's screen is in its place.
  EXPECT_EQ(s.viewer().view_controllers().size(), 1u);
  // The cast brings both sides to the same base class pointer, so the comparison asks whether they
  // are the same object.
  EXPECT_EQ(s.viewer().top_view_controller(), static_cast<platform::ui::ViewController*>(loader->docViewController().get()));
}

TEST(ReaderLoaderController, AFileThatIsNoPdfGoesToThePreviewWhichEndsItsManagerWhenItLeaves) {
  testing::ReaderScene s;
  // Neither the name nor the contents mark this as a PDF: no .pdf ending and no %PDF- in the text.
  // The manager therefore takes its non-PDF path.
  auto info = std::make_shared<testing::CountedFileInfo>(s.write("notes.txt", "Plain notes"));
  auto loader = std::make_shared<PKNDocLoaderControllerReader>(info->pvFile(), 0, -1);
  s.viewer().openDocWithLoaderController(loader);
  // The hand-over to the preview is posted to the main loop while the manager is being made, so it
  // has to be waited for.
  s.until([&] { return loader->previewController() != nullptr; });
  ASSERT_TRUE(loader->previewController());
  // Held weakly so that the test adds no owner of its own and does not prolong the preview's life.
  std::weak_ptr<PKNDocPreviewController> preview = loader->previewController();
  EXPECT_EQ(s.viewer().top_view_controller(), static_cast<platform::ui::ViewController*>(preview.lock().get()));
  // The alert for a file that is not a PDF appears only when the preview could not take over.
  EXPECT_FALSE(s.alert());
  // A manager joins the live list before it looks at the kind of file, so a text file has one too.
  // It must be the very manager the preview now holds, not a second one.
  ASSERT_EQ(folivo::PKNDocLoaderManagerReader::liveList().size(), 1u);
  EXPECT_EQ(preview.lock()->docLoaderManager(), folivo::PKNDocLoaderManagerReader::liveList().back());
  // Back leaves it, and its manager leaves the live documents (it would
  // come back for the next file's).
  preview.lock()->topBarBack(nullptr);
  s.settle();
  EXPECT_TRUE(s.viewer().view_controllers().empty());
  EXPECT_TRUE(folivo::PKNDocLoaderManagerReader::liveList().empty());
  // Both the controller's and the manager's references have been given back, although the loader
  // and the file's information are still in scope here.
  EXPECT_EQ(info->references, 0);
}

TEST(ReaderLoaderController, TheBreadcrumbOfAnOpenNeverNamesTheFile) {
  testing::ReaderScene s;
  auto& log = pods::BBBreadcrumbLog::shared();
  log.setEnabled(true);
  auto info = std::make_shared<testing::CountedFileInfo>(s.pdf("Secret Salary Review.pdf"));
  auto loader = std::make_shared<PKNDocLoaderControllerReader>(info->pvFile(), 0, -1);
  // Without draining, the file could be read before the entry is in it, and the searches for the
  // name would pass for the wrong reason.
  log.drain();
  const std::string written = folivo::testing::ReadFile(log.currentLogPath());
  // Shows that the open did write its entry, so the absence of the name's words below is not
  // merely an empty log. The whole log is searched, not just the last entry.
  EXPECT_NE(written.find("Document Opened: "), std::string::npos);
  EXPECT_EQ(written.find("Secret"), std::string::npos);
  EXPECT_EQ(written.find("Salary"), std::string::npos);
}

}  // namespace
}  // namespace app
