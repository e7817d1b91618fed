// The find mode on a document screen over the recording back end: searches
// through the field, the result buttons and the keys, what is locked while
// a search runs, the delayed overlay, the no-match alert, leaving and
// re-entering the mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/alert_controller.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/ui/pv_string.h"
#include "viewer/ui/testing/find_screen.h"

namespace folivo {
namespace {

// Two Letter pages: "needle" twice on the first, once on the second.
std::string NeedlePages() {
  const std::vector<std::string> lines = {"one needle two needle", "needle three"};
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(objects.size() + 2) + " 0 R >>");
    const std::string content = "BT /F1 24 Tf 72 700 Td (" + lines[i] + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  return folivo::testing::WritePdf(objects);
}

// Helvetica 24: "one " is 1.946 em wide, "one needle two " 7.06.
constexpr double kFirst = 72 + 24 * 1.946, kSecond = 72 + 24 * 7.06;

class FindMode : public ::testing::Test {
 protected:
  void SetUp() override {
    s.openFind(s.write("needles.pdf", NeedlePages()));
    ASSERT_TRUE(s.find);
  }
  void TearDown() override { s.closeFind(); }
  KNDocumentModeFind& enter() { return s.find->enterFind(); }
  // The hit's overlay: its page index and the left edge of its first
  // rectangle in page space; page -1 for none.
  std::pair<int, double> shown() {
    KNTextHighlightView* view = s.find->finderManager().highlight->highlightView().get();
    if (!view || !view->superview() || view->highlightRangeBounds().rects.empty()) return {-1, 0};
    return {s.manager().getNavigationState()->indexOf(view->highlightRangeBounds().page),
            view->highlightRangeBounds().rects.front().xMin};
  }
  std::vector<std::string> alertTitles() {
    std::vector<std::string> titles;
    for (platform::ui::ViewController* c : s.screen.presented())
      if (auto* alert = dynamic_cast<platform::ui::AlertController*>(c)) titles.push_back(alert->title());
    return titles;
  }
  static bool shownOverlay(KNDocumentModeFind& mode) {
    return mode.progressController()->view()->superview() != nullptr;
  }
  void type(KNDocumentModeFind& mode, const std::string& text) { mode.searchBar()->set_text(text); }

  folivo::testing::FindDocScreen s;
};

TEST_F(FindMode, StepsForwardAndBackThroughTheHitsOnThePage) {
  KNDocumentModeFind& mode = enter();
  type(mode, "needle");
  struct Row {
    const char* what;
    void (KNDocumentModeFind::*action)();
    int page;
    double x;
  };
  const std::vector<Row> rows = {
      {"search: the first", &KNDocumentModeFind::search, 0, kFirst},
      {"next: the second", &KNDocumentModeFind::nextHit, 0, kSecond},
      {"previous: the first again", &KNDocumentModeFind::previousHit, 0, kFirst},
      {"next twice: the next page", &KNDocumentModeFind::nextHit, 0, kSecond},
      {"", &KNDocumentModeFind::nextHit, 1, 72},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    (mode.*row.action)();
    s.settle();
    const auto [page, x] = shown();
    ASSERT_EQ(page, row.page);
    EXPECT_NEAR(x, row.x, 1.5);
  }
  EXPECT_TRUE(alertTitles().empty());
}

TEST_F(FindMode, ButtonsStayDisabledUntilTheFirstResultAndWhileASearchRuns) {
  KNDocumentModeFind& mode = enter();
  EXPECT_TRUE(s.find->scrubber_hidden);
  EXPECT_TRUE(mode.searchBar()->IsFirstResponder());
  EXPECT_FALSE(mode.prevButton()->enabled());
  EXPECT_FALSE(mode.nextButton()->enabled());
  const auto items = mode.toolBarItems();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[1], mode.prevButton());
  EXPECT_EQ(items[2]->width, 100);
  EXPECT_EQ(items[3], mode.nextButton());
  EXPECT_EQ(mode.prevButton()->accessibility_label(), viewerString("IDS_SEARCH_PREVIOUS_ACCESSIBILITY_LABEL"));

  type(mode, "needle");
  KNThreadManager::pauseBackgroundThread();
  mode.search();
  EXPECT_FALSE(mode.searchBar()->user_interaction_enabled());
  EXPECT_FALSE(mode.nextButton()->enabled());
  // Next while the search runs does nothing: one search, the first hit.
  mode.nextHit();
  mode.previousHit();
  // The overlay waits its delay, then shows.
  ASSERT_TRUE(mode.progressController());
  s.m.loop.RunUntilIdle();
  EXPECT_FALSE(shownOverlay(mode)) << "shown before its delay";
  s.m.clock->Advance(0.05);
  s.m.loop.RunUntilIdle();
  EXPECT_FALSE(shownOverlay(mode));
  s.m.clock->Advance(0.06);
  s.m.loop.RunUntilIdle();
  EXPECT_TRUE(shownOverlay(mode));
  KNThreadManager::resumeBackgroundThread();
  s.settle();
  EXPECT_FALSE(mode.progressController());
  EXPECT_TRUE(mode.searchBar()->user_interaction_enabled());
  EXPECT_TRUE(mode.prevButton()->enabled());
  EXPECT_TRUE(mode.nextButton()->enabled());
  const auto [page, x] = shown();
  EXPECT_EQ(page, 0);
  EXPECT_NEAR(x, kFirst, 1.5);
}

TEST_F(FindMode, SpacesOnlyShowTheNoMatchAlertAsTypedAndSearchNothing) {
  KNDocumentModeFind& mode = enter();
  type(mode, "   ");
  mode.search();
  // Nothing was posted: no overlay, nothing locked.
  EXPECT_FALSE(mode.progressController());
  EXPECT_TRUE(mode.searchBar()->user_interaction_enabled());
  s.settle();
  EXPECT_EQ(shown().first, -1);
  EXPECT_EQ(alertTitles(),
            std::vector<std::string>{formatWithArgument(viewerString("IDS_FIND_NO_MATCH_FOUND_STR"), "   ")});
  EXPECT_EQ(alertTitles().front(), "No matches found for \u201c   \u201d");
}

TEST_F(FindMode, AMissShowsTheAlertWithTheTextAsTyped) {
  KNDocumentModeFind& mode = enter();
  type(mode, " absent ");
  mode.search();
  s.settle();
  EXPECT_EQ(alertTitles(),
            std::vector<std::string>{formatWithArgument(viewerString("IDS_FIND_NO_MATCH_FOUND_STR"), " absent ")});
  EXPECT_TRUE(mode.nextButton()->enabled());
}

TEST_F(FindMode, LeavingWhileASearchWaitsCancelsItQuietlyAndRemovesTheHit) {
  KNDocumentModeFind& mode = enter();
  type(mode, "needle");
  mode.search();
  s.settle();
  ASSERT_EQ(shown().first, 0);
  KNThreadManager::pauseBackgroundThread();
  mode.nextHit();
  std::shared_ptr<KNDocumentModeFind> held = s.find->mode;
  // Escape is the mode's cancel.
  EXPECT_TRUE(mode.handleKey("Escape"));
  KNThreadManager::resumeBackgroundThread();
  s.settle();
  EXPECT_EQ(s.find->cancels, 1);
  EXPECT_FALSE(s.find->scrubber_hidden);
  EXPECT_FALSE(held->progressController());
  EXPECT_TRUE(held->searchBar()->user_interaction_enabled());
  EXPECT_EQ(shown().first, -1);
  EXPECT_TRUE(alertTitles().empty());
  // The next find mode starts with the last text.
  KNDocumentModeFind& again = enter();
  EXPECT_EQ(again.searchBar()->text(), "needle");
}

TEST_F(FindMode, KeysSearchForwardAndBackward) {
  KNDocumentModeFind& mode = enter();
  s.screen.window()->HandleText("needle");
  EXPECT_EQ(mode.searchBar()->text(), "needle");
  struct Row {
    const char* key;
    int page;
    double x;
  };
  // Return in the field searches and the field keeps the focus: Return
  // again goes on to the next hit. The keys the window leaves reach the
  // mode through the screen.
  ASSERT_TRUE(s.screen.window()->HandleKey("Return"));
  s.settle();
  EXPECT_EQ(shown().first, 0);
  EXPECT_NEAR(shown().second, kFirst, 1.5);
  EXPECT_TRUE(mode.searchBar()->IsFirstResponder());
  ASSERT_TRUE(s.screen.window()->HandleKey("Return"));
  s.settle();
  EXPECT_EQ(shown().first, 0);
  EXPECT_NEAR(shown().second, kSecond, 1.5);
  const std::vector<Row> rows = {{"Shift+F3", 0, kFirst}, {"F3", 0, kSecond}, {"F3", 1, 72}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_TRUE(mode.handleKey(row.key));
    s.settle();
    EXPECT_EQ(shown().first, row.page);
    EXPECT_NEAR(shown().second, row.x, 1.5);
  }
  // Shift+Return in the field goes backward.
  ASSERT_TRUE(s.screen.window()->HandleKey("Shift+Return"));
  s.settle();
  EXPECT_EQ(shown().first, 0);
  EXPECT_NEAR(shown().second, kSecond, 1.5);
  EXPECT_FALSE(mode.handleKey("a"));
}

}  // namespace
}  // namespace folivo
