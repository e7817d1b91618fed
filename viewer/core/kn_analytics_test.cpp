// The facts a document's usage reports carry, captured when it opens, and
// the open event's context made of them.
#include "viewer/core/kn_analytics.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/dispatch/main_loop.h"
#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

namespace fs = std::filesystem;

// The least a PVFile needs for this test: a path on disk, writable and not an attachment.
class AnalyticsFile : public PVFile {
 public:
  explicit AnalyticsFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return true; }

 private:
  std::string path_;
};

// Takes a real file through the whole way: written to disk, opened on the background thread,
// captured, then formatted. The expected values follow from the objects written below.
TEST(DocumentAnalytics, TheOpenFactsAreCapturedAndFormatted) {
  KNApp::Register(new folivo::testing::TestApp);
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  // The test thread acts as the main thread while this object lives, so the loop has to be run by
  // hand below.
  platform::dispatch::MainLoop::ScopedMain main{loop};
  char name[] = "/tmp/folivo-analytics-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const fs::path path = fs::path(name) / "facts.pdf";
  // Each object is there for a fact: MarkInfo makes the document tagged, two Kids give the page
  // count, and the Info dictionary gives creator, producer and date. There is no outline and no
  // form, hence no bookmarks and "Standard Document".
  std::ofstream(path, std::ios::binary) << folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /Version /1.9 >>",
       "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
       "<< /Creator (Writer) /Producer (Maker 1.0) /CreationDate (D:20240229123456Z) >>"},
      "/Info 5 0 R");
  // A raw pointer that the test does not delete itself; it goes to the open runnable here and to
  // the delete runnable at the end.
  auto* document = new KNDocument(std::make_shared<AnalyticsFile>(path.string()), nullptr);
  KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<KNOpenDocumentRunnable>(document));
  // The load status is read only after the background work has ended and the main loop has nothing
  // left to run.
  loop.RunUntilIdle();
  ASSERT_EQ(document->getLoadStatus(), KNDocument::kOpened);
  const KNDocumentAnalyticsData& data = document->getAnalyticsData();
  EXPECT_FALSE(data.hasBookmarks);
  EXPECT_TRUE(data.isTagged);
  // The permission table's answer (the document API's own permissions
  // are its empty answers until the permission work lands).
  bool modifiable = false;
  // The call waits for the function to finish, so it can write to the local variable by reference.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] { modifiable = document->isModifiable(); });
  EXPECT_EQ(data.isModifiable, modifiable);
  EXPECT_EQ(data.fileSize, fs::file_size(path));
  EXPECT_EQ(data.pageCount, 2);
  EXPECT_EQ(data.securityType, 0);
  // The header's version, not the catalog's.
  EXPECT_EQ(data.pdfVersion, (KNPDFVersion{1, 7}));
  const KNAnalyticsContext context = documentOpenContextData(data);
  // Spelled out again because kPrefix has internal linkage in the other source. It also means a
  // changed prefix fails here.
  const std::string p = "qnl.event.context.pdfviewer.";
  const KNAnalyticsContext expected = {
      {p + "creator", "Writer"},
      {p + "producer", "Maker 1.0"},
      {p + "creation_date", "2024-02-29T12:34:56Z"},
      {p + "pdf_version", "1.7"},
      {p + "security_type", "None"},
      {p + "document_type", "Standard Document"},
      {p + "file_size", std::to_string(fs::file_size(path) / 1000)},
      {p + "page_count", "2"},
      {p + "has_bookmarks", "False"},
      {p + "is_tagged", "True"},
      {p + "is_modifiable", modifiable ? "True" : "False"},
  };
  // Whole maps are compared, so an extra key fails as well as a wrong value. The opening view mode
  // is absent because trackDocumentOpen adds it, not the context function.
  EXPECT_EQ(context, expected);
  // The document is closed before the delete runnable gets it, and both come before
  // KNApp::Destroy.
  document->setState(DocumentState::Closed);
  KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<KNDeleteDocumentRunnable>(document));
  KNApp::Destroy();
  fs::remove_all(name);
}

TEST(DocumentAnalytics, TextsOfTheContextValues) {
  struct TypeRow {
    bool dynamic_xfa, xfa, acroform, portfolio;
    const char* text;
  };
  // In the first four rows the flags after the deciding one are true as well, so the rows check
  // the order of the tests and not just the texts.
  for (const TypeRow& row : std::vector<TypeRow>{{true, true, true, true, "Dynamic XFA Form Document"},
                                                 {false, true, true, true, "Static XFA Form Document"},
                                                 {false, false, true, true, "Acroform Document"},
                                                 {false, false, false, true, "Portfolio"},
                                                 {false, false, false, false, "Standard Document"}})
    EXPECT_EQ(std::string(analyticsDocumentType(row.dynamic_xfa, row.xfa, row.acroform, row.portfolio)), row.text);
  EXPECT_STREQ(analyticsSecurityType(0), "None");
  EXPECT_STREQ(analyticsSecurityType(1), "Standard");
  // 4 is the value securityType holds until the document is opened.
  EXPECT_STREQ(analyticsSecurityType(4), "Unknown");
  EXPECT_EQ(analyticsDate(0), "1970-01-01T00:00:00Z");
  // The last day of February in a leap year that is also a century, where a wrong leap rule would
  // show.
  EXPECT_EQ(analyticsDate(951782400), "2000-02-29T00:00:00Z");
  struct SizeRow {
    std::uint64_t bytes;
    const char* text;
  };
  // The sizes lie on both sides of a step: 999 and 1000 differ, 1000 and 1999 do not, which proves
  // cutting and not rounding.
  for (const SizeRow& row : std::vector<SizeRow>{{999, "0"}, {1000, "1"}, {1999, "1"}, {123456789, "123456"}}) {
    KNDocumentAnalyticsData data;
    data.fileSize = row.bytes;
    const KNAnalyticsContext context = documentOpenContextData(data);
    EXPECT_EQ(context.at("qnl.event.context.pdfviewer.file_size"), row.text);
    // Unknown facts leave their keys out; the security type of a document
    // not yet opened is "Unknown".
    EXPECT_EQ(context.count("qnl.event.context.pdfviewer.creator"), 0u);
    EXPECT_EQ(context.count("qnl.event.context.pdfviewer.creation_date"), 0u);
    EXPECT_EQ(context.count("qnl.event.context.pdfviewer.pdf_version"), 0u);
    EXPECT_EQ(context.at("qnl.event.context.pdfviewer.security_type"), "Unknown");
    // Seven keys are written whatever is known: security type, document type, file size, page
    // count and the three True or False facts.
    EXPECT_EQ(context.size(), 7u);
  }
}

// Keeps each event as one line of text in place of sending it, so a test can compare a whole
// report at once.
class RecordingAnalytics : public KNAnalytics {
 public:
  void trackEvent(const std::string& name, const KNAnalyticsContext& context) override {
    std::string line = name;
    // The context is a std::map, so keys come out sorted and the line does not depend on the order
    // they were put in.
    for (const auto& [key, value] : context) line += " " + key + "=" + value;
    events.push_back(line);
  }
  std::vector<std::string> events;
};

TEST(DocumentAnalytics, CountersAreReportedWhenNotZeroAndKeepTheirValues) {
  RecordingAnalytics analytics;
  // Counter 6 is raised before counter 2, yet 2 is expected first: the report follows the index,
  // not the order of the actions.
  for (int i = 0; i < 3; ++i) analytics.incrementCounter(6);
  analytics.incrementCounter(2);
  analytics.incrementCounter(11);  // no such counter
  analytics.incrementCounter(-1);
  analytics.reportCounters();
  const std::vector<std::string> expected = {
      "Sticky Note Comment Added qnl.event.context.stickyNoteCommentCount=1",
      "Highlight Comment Added qnl.event.context.highlightCommentCount=3"};
  EXPECT_EQ(analytics.events, expected);
  // Still 3 after the report, since only resetCounters clears the counters.
  EXPECT_EQ(analytics.counter(6), 3);
  analytics.resetCounters();
  analytics.events.clear();
  analytics.reportCounters();
  EXPECT_TRUE(analytics.events.empty());
  // The last and the first row of the table, which shows a shift of the rows at either end.
  EXPECT_STREQ(KNAnalytics::counterEventName(10), "Form Field Image Appearance Generated");
  EXPECT_STREQ(KNAnalytics::counterContextKey(0), "qnl.event.context.formsFilledCount");
}

}  // namespace
}  // namespace folivo

namespace folivo {
namespace {

// The zoom a mode opens at is where it started; only a later, larger one
// (to four decimals) marks the mode zoomed in.
TEST(DocumentAnalytics, ViewModesAreZoomedInOnlyWhenTheUserZoomsIn) {
  struct Row {
    std::vector<std::pair<int, std::vector<double>>> modes;  // a mode, then the zooms reported in it
    const char* text;
  };
  // The rows cover one mode that zooms and a next one that does not, zooming out, a change too
  // small for four decimals and one just large enough. Then come a mode with no zoom at all beside
  // one that zooms out and partly back, and a NaN that is skipped.
  const std::vector<Row> rows = {
      {{{1, {1.0}}}, "C:False"},
      {{{1, {1.0, 2.0}}, {2, {2.0}}}, "C:True,S:False"},
      {{{1, {0.5, 0.25}}}, "C:False"},
      {{{2, {1.0, 1.00004}}}, "S:False"},
      {{{2, {1.0, 1.0001}}}, "S:True"},
      {{{4, {}}, {6, {1.0, 0.5, 0.75}}}, "Unknown:False,2C:True"},
      {{{5, {1.0, std::nan(""), 1.0}}}, "2:False"},
  };
  for (const Row& row : rows) {
    KNDocumentAnalyticsData data;
    // Must leave no trace: if the 3 were remembered, it could be taken for the start of the first
    // mode.
    data.markViewModeUsageZoom(3);  // no record yet: nothing
    for (const auto& [mode, zooms] : row.modes) {
      data.appendViewModeUsage(mode);
      // The zooms go to the newest record only. In the second row the 2.0 heard by mode 2 is its
      // start, although mode 1 had already reached 2.0.
      for (double zoom : zooms) data.markViewModeUsageZoom(zoom);
    }
    // The index function is needed for the signature only: there are no page samples, so it is not
    // called.
    const KNAnalyticsContext context = documentCloseContextData(data, 1, [](const nqdoc::PageID&) { return 0; });
    EXPECT_EQ(context.at("qnl.event.context.pdfviewer.zoomed_in_viewmode"), row.text);
  }
  // An empty record still gives three keys, while the statistics and the list of modes are left
  // out.
  const KNAnalyticsContext none = documentCloseContextData({}, 3, [](const nqdoc::PageID&) { return 0; });
  EXPECT_EQ(none, (KNAnalyticsContext{{"qnl.event.context.pdfviewer.session_close_reading_mode", "R"},
                                      {"qnl.event.context.pdfviewer.is_scan_font_resources", "False"},
                                      {"qnl.event.context.pdfviewer.has_comments", "False"}}));
  // 4 and 0 stand for the numbers without a code; the other five each have their own.
  for (const auto& [mode, code] : std::vector<std::pair<int, const char*>>{
           {1, "C"}, {2, "S"}, {3, "R"}, {4, "Unknown"}, {5, "2"}, {6, "2C"}, {0, "Unknown"}})
    EXPECT_STREQ(analyticsViewModeCode(mode), code);
}

}  // namespace
}  // namespace folivo
