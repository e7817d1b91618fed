// The text finder over an opened document: where each search starts (past
// the hit on screen, else the current page's start), cancels before and
// during a search, collecting searches over page ranges, and the one
// waiting receiver of the find bar's finder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docapi/nq/location.h"
#include "docapi/nq/renderer.h"
#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_text_finder_ios.h"
#include "viewer/core/testing/opened_document.h"

namespace folivo {
namespace {

// Three Letter pages; "needle" twice on the second, once on the third.
std::string ThreePagesOfText() {
  const std::vector<std::string> lines = {"alpha beta gamma", "one needle two needle", "needle three"};
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(objects.size() + 2) + " 0 R >>");
    const std::string content = "BT /F1 24 Tf 72 " + std::to_string(600 - 100 * i) + " Td (" + lines[i] + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  return folivo::testing::WritePdf(objects);
}

class Receiver : public KNTextFinderSearchDelegate {
 public:
  void onSearchComplete(int result) override { results.push_back(result); }
  std::vector<int> results;
};

class TextFinder : public folivo::testing::OpenedDocumentTest {
 protected:
  void SetUp() override {
    OpenedDocumentTest::SetUp();
    const std::string path = (folder.path() / "three.pdf").string();
    WriteFile(path, ThreePagesOfText());
    ASSERT_TRUE(openFile(path, false));
    manager->setViewMode(PDFViewMode::Continuous);
    finder = std::make_unique<KNTextFinderIOS>(document());
  }
  void TearDown() override {
    finder.reset();
    OpenedDocumentTest::TearDown();
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  nqdoc::PageID page(int index) { return manager->getPageID(index); }
  // Shows the page at the top of the view and publishes the view.
  void showPage(int index) {
    manager->getNavigationState()->goToPage(page(index), false);
    manager->notifyPageChanged(page(index), false);
  }
  // One search as the find bar starts it; the outcomes heard.
  std::vector<int> search(const std::string& text, bool backwards) {
    auto receiver = std::make_shared<Receiver>();
    finder->setSearchDelegate(receiver);
    finder->findText(nq::String(text.c_str()), backwards, false, {}, {}, 0);
    drain();
    return receiver->results;
  }
  // The current hit: its page index and left edge; page -1 for none.
  std::pair<int, double> hit() {
    std::pair<int, double> answer{-1, 0};
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
      nq::SelectionRangeBounds bounds;
      if (!document()->getRendererClient()->getCurrentHighlightRects(&bounds, nullptr)) return;
      answer = {document()->getPageIndex(bounds.pageID), bounds.boundingRect.xMin};
    });
    return answer;
  }

  std::unique_ptr<KNTextFinderIOS> finder;
};

// Helvetica 24: "one " is 1.946 em wide, "one needle two " 7.06.
constexpr double kFirst = 72 + 24 * 1.946, kSecond = 72 + 24 * 7.06;

TEST_F(TextFinder, StepsThroughTheHitsOnScreenAndBack) {
  showPage(1);
  ASSERT_EQ(manager->getCurrentPageIndex(), 1);
  struct Row {
    const char* what;
    bool backwards;
    int page;
    double x;
  };
  const std::vector<Row> rows = {
      {"the first on the page", false, 1, kFirst},
      {"then the second", false, 1, kSecond},
      {"backward to the first", true, 1, kFirst},
      {"forward again", false, 1, kSecond},
      {"the next page's", false, 2, 72},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(search("needle", row.backwards), std::vector<int>{KNTextFinder::kFound});
    const auto [found, x] = hit();
    ASSERT_EQ(found, row.page);
    EXPECT_NEAR(x, row.x, 1.5);
  }
}

TEST_F(TextFinder, AHitScrolledAwayRestartsAtTheCurrentPage) {
  showPage(1);
  ASSERT_EQ(search("needle", false), std::vector<int>{KNTextFinder::kFound});
  ASSERT_EQ(hit().first, 1);
  // Back to the first page, the hit off screen: the search starts over at
  // the first page's start and finds the first needle again, not the one
  // after the hit.
  showPage(0);
  const KNViewContext view = manager->getViewContext();
  for (const auto& [visible, bounds] : view.visiblePages)
    ASSERT_NE(visible, page(1)) << "the second page is still on screen";
  EXPECT_EQ(search("needle", false), std::vector<int>{KNTextFinder::kFound});
  const auto [found, x] = hit();
  EXPECT_EQ(found, 1);
  EXPECT_NEAR(x, kFirst, 1.5);
}

TEST_F(TextFinder, WrapsAroundAndMissesWithoutHit) {
  showPage(2);
  EXPECT_EQ(search("needle", false), std::vector<int>{KNTextFinder::kFound});
  EXPECT_EQ(hit().first, 2);
  // Past the last hit the search goes round to the first.
  EXPECT_EQ(search("needle", false), std::vector<int>{KNTextFinder::kFound});
  EXPECT_EQ(hit().first, 1);
  EXPECT_NEAR(hit().second, kFirst, 1.5);
  // Case is ignored.
  EXPECT_EQ(search("NEEDLE THREE", false), std::vector<int>{KNTextFinder::kFound});
  EXPECT_EQ(hit().first, 2);
  EXPECT_EQ(search("absent", false), std::vector<int>{KNTextFinder::kNotFound});
}

TEST_F(TextFinder, ACancelBeforeTheEngineTakesTheSearchReportsOnceAndSearchesNothing) {
  auto receiver = std::make_shared<Receiver>();
  finder->setSearchDelegate(receiver);
  KNThreadManager::pauseBackgroundThread();
  finder->findText(nq::String("needle"), false, false, {}, {}, 0);
  finder->cancelFind();
  KNThreadManager::resumeBackgroundThread();
  drain();
  EXPECT_EQ(receiver->results, std::vector<int>{KNTextFinder::kCancelled});
  EXPECT_EQ(hit().first, -1);
  // The finder searches again afterwards.
  EXPECT_EQ(search("needle", false), std::vector<int>{KNTextFinder::kFound});
}

TEST_F(TextFinder, ANewReceiverEndsTheWaitingOneWithCancelled) {
  auto first = std::make_shared<Receiver>();
  auto second = std::make_shared<Receiver>();
  KNThreadManager::pauseBackgroundThread();
  finder->setSearchDelegate(first);
  finder->findText(nq::String("needle"), false, false, {}, {}, 0);
  finder->setSearchDelegate(second);
  EXPECT_EQ(first->results, std::vector<int>{KNTextFinder::kCancelled});
  KNThreadManager::resumeBackgroundThread();
  drain();
  EXPECT_EQ(first->results, std::vector<int>{KNTextFinder::kCancelled});
  EXPECT_EQ(second->results, std::vector<int>{KNTextFinder::kFound});
  // The outcome is heard once: a second report reaches nobody.
  finder->onFindComplete(KNTextFinder::kFound);
  EXPECT_EQ(second->results.size(), 1u);
}

TEST_F(TextFinder, AFinderDestroyedWhileASearchWaitsCancelsItsReceiverAndLeavesTheWorkHarmless) {
  auto receiver = std::make_shared<Receiver>();
  KNThreadManager::pauseBackgroundThread();
  finder->setSearchDelegate(receiver);
  finder->findText(nq::String("needle"), false, false, {}, {}, 0);
  finder.reset();
  EXPECT_EQ(receiver->results, std::vector<int>{KNTextFinder::kCancelled});
  KNThreadManager::resumeBackgroundThread();
  drain();
  EXPECT_EQ(receiver->results, std::vector<int>{KNTextFinder::kCancelled});
}

TEST_F(TextFinder, CollectingSearchesGatherTheHitsOfTheirPages) {
  struct Row {
    const char* what;
    nqdoc::PageID first, last;
    int result;
    int count;
  };
  const nqdoc::PageID none;
  const std::vector<Row> rows = {
      {"no bounds: the whole document", none, none, KNTextFinder::kFound, 3},
      {"the second page", page(1), page(1), KNTextFinder::kFound, 2},
      {"from the third page to an invalid end: to the last", page(2), none, KNTextFinder::kFound, 1},
      {"the first page alone", page(0), page(0), KNTextFinder::kNotFound, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto receiver = std::make_shared<Receiver>();
    finder->setSearchDelegate(receiver);
    finder->findText(nq::String("needle"), false, true, row.first, row.last, 100);
    drain();
    EXPECT_EQ(receiver->results, std::vector<int>{row.result});
    ASSERT_NE(finder->hits(), nullptr);
    EXPECT_EQ(finder->hits()->hits.size(), static_cast<std::size_t>(row.count));
    EXPECT_EQ(finder->endPage(), row.last.empty() ? page(2) : row.last);
    if (row.result == KNTextFinder::kFound) {
      EXPECT_EQ(finder->hits()->count, row.count);
      // Three Letter pages at zoom 1 run 3 x 792 pixels at 72 dpi.
      EXPECT_EQ(finder->hits()->laidOutLength, 3 * 792);
      EXPECT_FALSE(finder->hits()->targetExceedsLayout);
    }
  }
}

TEST_F(TextFinder, RemovingTheHitClearsTheRenderersHighlight) {
  EXPECT_EQ(search("three", false), std::vector<int>{KNTextFinder::kFound});
  EXPECT_EQ(hit().first, 2);
  finder->removeTextHighlight();
  drain();
  EXPECT_EQ(hit().first, -1);
}

}  // namespace
}  // namespace folivo
