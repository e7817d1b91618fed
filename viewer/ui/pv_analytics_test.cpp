// The viewer's events on their way to the app's analytics: the catalogue's
// names; nothing for an empty name or before an analytics object is set
// (or once it is gone); no context for an empty map; the counters as one
// event each, the same twice without a reset; events sent from another
// thread reach the app's analytics on the main loop, in order.
#include "viewer/ui/pv_analytics.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/building-blocks/zfk_analytics.h"

namespace folivo {
namespace {

using platform::settings::Value;

struct AnalyticsScene {
  pods::testing::TestFolders folders;
  platform::ui::testing::ManualMainLoop m;
  std::shared_ptr<pods::RecordingAnalyticsClient> client = std::make_shared<pods::RecordingAnalyticsClient>();
  std::shared_ptr<pods::ZFKAnalytics> app;
  AnalyticsScene() {
    pods::userOptInStatus.set(true);
    app = pods::ZFKAnalytics::Create(client);
    PVAnalytics::shared().setAnalytics(app);
  }
  ~AnalyticsScene() { PVAnalytics::shared().setAnalytics(nullptr); }
  // The events that reached the client: "NAME key=value ..." for the keys
  // the viewer sent (those of its counters and "k").
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& call : client->calls()) {
      // The consent's own events are the app's, not the viewer's.
      if (call.operation != "trackAction" || call.name.starts_with("Analytics Settings:")) continue;
      std::string line = call.name;
      for (const auto& [key, value] : call.data)
        if (key.find("Count") != std::string::npos || key == "k")
          line += " " + key + "=" + (value.string() ? *value.string() : "?");
      out.push_back(line);
    }
    return out;
  }
};

TEST(ViewerAnalytics, TheCatalogueHoldsThe29Names) {
  EXPECT_EQ(std::size(PVAnalytics::kEventNames), 29u);
  EXPECT_EQ(std::set<std::string_view>(std::begin(PVAnalytics::kEventNames), std::end(PVAnalytics::kEventNames)).size(),
            29u);
  EXPECT_EQ(PVAnalytics::UNDO_REDO_NOTHING_TO_UNDO, "Undo/Redo:Nothing to Undo");
  EXPECT_EQ(PVAnalytics::EDIT_PDF_EDITING_TEXT_COMMITTED_WITHOUT_CHANGE, "Edit PDF:Editing:Text Committed:without Change");
  EXPECT_EQ(PVAnalytics::COMMENTS_TEXT_MARKUP_GRABBER_ADJUSTED, "Comments:Text Markup:Grabber Adjusted");
  EXPECT_EQ(PVAnalytics::USER_REACHED_STATUS, "User reached Candidate %d status");
  // The catalogue keeps the table's order.
  EXPECT_EQ(PVAnalytics::kEventNames[0], PVAnalytics::UNDO_REDO_NOTHING_TO_UNDO);
  EXPECT_EQ(PVAnalytics::kEventNames[19], PVAnalytics::REFLOW_MODE_EXIT);
  EXPECT_EQ(PVAnalytics::kEventNames[28], PVAnalytics::USER_REACHED_STATUS);
}

TEST(ViewerAnalytics, EventsAndTheirContextAsTheAppGetsThem) {
  struct Row {
    const char* name;
    KNAnalyticsContext context;
    std::vector<std::string> sent;
    bool context_data;
  };
  const Row rows[] = {
      {"", {}, {}, false},
      {"", {{"k", "v"}}, {}, true},
      {"Opened", {}, {"Opened"}, false},
      {"Opened", {{"k", "v"}}, {"Opened k=v"}, true},
  };
  for (const Row& row : rows) {
    AnalyticsScene s;
    KNAnalyticsIOS analytics;
    analytics.trackEvent(row.name, row.context);
    EXPECT_EQ(s.events(), row.sent) << row.name;
    EXPECT_EQ(KNAnalyticsIOS::contextData(row.context).has_value(), row.context_data) << row.name;
  }
}

TEST(ViewerAnalytics, TheCountersGoOneEventEachInIndexOrderAndStay) {
  struct Row {
    std::vector<std::pair<int, int>> counts;
    int reports;
    std::vector<std::string> sent;
  };
  const Row rows[] = {
      {{}, 1, {}},
      {{{1, 3}, {6, 2}},
       1,
       {"Smart Zoom qnl.event.context.smartZoomCount=3", "Highlight Comment Added qnl.event.context.highlightCommentCount=2"}},
      {{{6, 2}}, 2, {"Highlight Comment Added qnl.event.context.highlightCommentCount=2",
                     "Highlight Comment Added qnl.event.context.highlightCommentCount=2"}},
  };
  for (const Row& row : rows) {
    AnalyticsScene s;
    KNAnalyticsIOS analytics;
    for (const auto& [index, count] : row.counts)
      for (int i = 0; i < count; ++i) analytics.incrementCounter(index);
    for (int i = 0; i < row.reports; ++i) analytics.reportCounters();
    EXPECT_EQ(s.events(), row.sent);
  }
}

TEST(ViewerAnalytics, WithoutTheAppsAnalyticsNothingHappens) {
  pods::testing::TestFolders folders;
  platform::ui::testing::ManualMainLoop m;
  PVAnalytics::shared().setAnalytics(nullptr);
  PVAnalytics::shared().trackEvent(std::string(PVAnalytics::UNDO_REDO_UNDO));
  auto client = std::make_shared<pods::RecordingAnalyticsClient>();
  {
    std::shared_ptr<pods::ZFKAnalytics> app = pods::ZFKAnalytics::Create(client);
    PVAnalytics::shared().setAnalytics(app);
  }
  // Held weakly: once the app lets it go, events go nowhere.
  EXPECT_EQ(PVAnalytics::shared().analytics(), nullptr);
  KNAnalyticsIOS().trackEvent("Gone", {});
  m.loop.RunUntilIdle();
  EXPECT_TRUE(client->names("trackAction").empty());
}

TEST(ViewerAnalytics, EventsFromTheEngineThreadArriveOnTheMainLoopInOrder) {
  AnalyticsScene s;
  KNAnalyticsIOS analytics;
  std::thread engine([&] {
    analytics.trackEvent("PDFViewer:Document Opened", {{"k", "1"}});
    analytics.trackEvent("Second", {});
    analytics.trackEvent("PDFViewer:Document Closed", {{"k", "3"}});
  });
  engine.join();
  // Nothing reached the app's analytics off the main loop.
  EXPECT_TRUE(s.events().empty());
  s.m.loop.RunUntilIdle();
  const std::vector<std::string> expected = {"PDFViewer:Document Opened k=1", "Second", "PDFViewer:Document Closed k=3"};
  EXPECT_EQ(s.events(), expected);
}

}  // namespace
}  // namespace folivo
