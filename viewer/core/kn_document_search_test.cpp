// Text search through an open document, as the viewer's find bar drives it
// on the engine thread: hits forward, backward and around the end, the hit
// kept as the renderer's highlight in its colour, the view brought to it on
// the main loop, every hit of a page range collected, and the boxes checked
// against pdftotext's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "docapi/nq/location.h"
#include "docapi/nq/renderer.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/kn_renderer_client.h"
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

// Records the search highlight the view is told of.
class HighlightRecorder : public KNDocViewHandler {
 public:
  void UpdateTextHighlightView(const KNSelectionRangeBounds& bounds, std::int32_t colour) override {
    records.push_back(bounds);
    colours.push_back(colour);
  }
  std::vector<KNSelectionRangeBounds> records;
  std::vector<std::int32_t> colours;
};

class DocumentSearch : public folivo::testing::OpenedDocumentTest {
 protected:
  void SetUp() override {
    OpenedDocumentTest::SetUp();
    path = (folder.path() / "three.pdf").string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string bytes = ThreePagesOfText();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    ASSERT_TRUE(openFile(path, false));
    manager->addHandler(&recorder);
  }
  void TearDown() override {
    if (manager) manager->removeHandler(&recorder);
    OpenedDocumentTest::TearDown();
  }
  void onEngine(std::function<void()> work) {
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), std::move(work));
  }
  nqdoc::Renderer& renderer() { return *document()->getRendererClient()->getRenderer(); }
  nqdoc::PageID page(int index) { return document()->getPageID(index); }

  // Searches on the engine thread from the start of page from_page (or from
  // the current hit's end, or start when backward) up to the start of
  // to_page; the page of the hit, or -1.
  int find(const std::string& text, bool backward, int from_page, int to_page, bool from_hit) {
    int found_page = -1;
    onEngine([&] {
      KNRendererClient& client = *document()->getRendererClient();
      nqdoc::Location* from = nullptr;
      if (from_hit) {
        nqdoc::Location* start = nullptr;
        nqdoc::Location* end = nullptr;
        ASSERT_TRUE(renderer().getHighlight(1, client.currentHighlightIndex(), &start, &end));
        from = backward ? start : end;
        (backward ? end : start)->release();
      } else {
        from = renderer().getLocationForPage(page(from_page));
      }
      nqdoc::Location* to = renderer().getLocationForPage(page(to_page));
      if (document()->FindText(nq::String(text.c_str()), from, to, backward, false, false)) {
        nq::SelectionRangeBounds bounds;
        std::int32_t colour = 0;
        EXPECT_TRUE(client.getCurrentHighlightRects(&bounds, &colour));
        EXPECT_EQ(static_cast<std::uint32_t>(colour), KNRendererClient::kFoundTextColour);
        EXPECT_EQ(std::string(client.getHighlightedText().view()), text);
        found_page = document()->getPageIndex(bounds.pageID);
        hit_box = bounds.boundingRect;
      }
      from->release();
      to->release();
    });
    drain();
    return found_page;
  }

  std::string path;
  HighlightRecorder recorder;
  nq::DocRect hit_box;
};

TEST_F(DocumentSearch, HitsComeForwardBackwardAndAroundTheEnd) {
  struct Row {
    const char* what;
    bool backward;
    int from_page, to_page;
    bool from_hit;
    int page;
    double x;  // the hit's left edge, to tell the two hits of page 2 apart
  };
  // Helvetica 24: "one " is 1.946 em wide, "one needle two " 7.06.
  const double first = 72 + 24 * 1.946, second = 72 + 24 * 7.06;
  const std::vector<Row> rows = {
      {"from page 1", false, 0, 0, false, 1, first},
      {"the next", false, 0, 0, true, 1, second},
      {"the next page", false, 0, 0, true, 2, 72},
      {"past the last hit, nothing before the start", false, 0, 0, true, -1, 0},
      {"backward from page 3's hit", true, 0, 0, true, 1, second},
      {"around the end, starting on page 3", false, 2, 2, false, 2, 72},
      {"then past the end to page 2", false, 2, 2, true, 1, first},
  };
  int state_page = -1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int found = find("needle", row.backward, row.from_page, row.to_page, row.from_hit && state_page >= 0);
    if (row.page < 0) {
      EXPECT_EQ(found, -1);
      // A miss keeps the hit before it: the next search starts there.
      continue;
    }
    ASSERT_EQ(found, row.page);
    EXPECT_NEAR(hit_box.xMin, row.x, 1.5);
    state_page = found;
  }
  EXPECT_EQ(find("absent", false, 0, 0, false), -1);
}

TEST_F(DocumentSearch, AHitIsBroughtIntoViewAndItsHighlightReachesTheView) {
  ASSERT_EQ(find("three", false, 0, 0, false), 2);
  KNDocViewNavigationState& navigation = *manager->getNavigationState();
  // The hit's box lies inside what is on screen.
  const nq::RealPoint a = navigation.convertPageToCanvas({hit_box.xMin, hit_box.yMin}, page(2));
  const nq::RealPoint b = navigation.convertPageToCanvas({hit_box.xMax, hit_box.yMax}, page(2));
  const nq::RealRect box{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
  const nq::IntegralRect visible = navigation.getVisibleRect();
  EXPECT_GE(box.xMin, visible.xMin);
  EXPECT_LE(box.xMax, visible.xMax);
  EXPECT_GE(box.yMin, visible.yMin);
  EXPECT_LE(box.yMax, visible.yMax);
  ASSERT_FALSE(recorder.records.empty());
  EXPECT_EQ(recorder.records.back().page, page(2));
  EXPECT_EQ(static_cast<std::uint32_t>(recorder.colours.back()), KNRendererClient::kFoundTextColour);
  EXPECT_EQ(recorder.records.back().rects.size(), 1u);

  // Removed, the highlight goes from the renderer and the view hears an
  // empty record.
  onEngine([&] {
    document()->RemoveCurrentHighlight();
    EXPECT_EQ(renderer().hasHighlights(1), 0);
    EXPECT_EQ(document()->getRendererClient()->currentHighlightIndex(), -1);
    EXPECT_EQ(std::string(document()->getRendererClient()->getHighlightedText().view()), "");
  });
  drain();
  EXPECT_EQ(recorder.records.back().rects.size(), 0u);
  EXPECT_EQ(recorder.colours.back(), 0);
}

// pdftotext's word boxes of a word: xMin, yMin, xMax, yMax from the page's
// top, in points.
std::vector<std::vector<double>> PdftotextBoxes(const std::string& path, int page, const std::string& word) {
  const auto result = folivo::testing::RunCommand("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                                  std::to_string(page) + " " + folivo::testing::ShellQuote(path) +
                                                  " -");
  std::vector<std::vector<double>> boxes;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    double x0, y0, x1, y1;
    char text[64] = {0};
    if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%63[^<]", &x0, &y0, &x1,
                    &y1, text) == 5 &&
        word == text)
      boxes.push_back({x0, y0, x1, y1});
  }
  return boxes;
}

TEST_F(DocumentSearch, EveryHitOfAPageRangeHasPdftotextsBox) {
  std::vector<nq::SelectionRangeBounds> hits;
  onEngine([&] {
    EXPECT_TRUE(document()->FindTextAndGetRects(nq::String("needle"), page(0), page(2), false, false, false, &hits));
    std::vector<nq::SelectionRangeBounds> none;
    EXPECT_FALSE(document()->FindTextAndGetRects(nq::String("needle"), page(0), page(0), false, false, false, &none));
    EXPECT_TRUE(none.empty());
    // A range the wrong way round searches nothing.
    EXPECT_FALSE(document()->FindTextAndGetRects(nq::String("needle"), page(2), page(0), false, false, false, &none));
  });
  ASSERT_EQ(hits.size(), 3u);
  std::vector<int> pages;
  onEngine([&] {
    for (const auto& hit : hits) pages.push_back(document()->getPageIndex(hit.pageID));
  });
  EXPECT_EQ(pages, (std::vector<int>{1, 1, 2}));
  if (!folivo::testing::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  std::vector<std::vector<double>> peer = PdftotextBoxes(path, 2, "needle");
  for (const auto& box : PdftotextBoxes(path, 3, "needle")) peer.push_back(box);
  ASSERT_EQ(peer.size(), 3u);
  for (std::size_t i = 0; i < hits.size(); ++i) {
    SCOPED_TRACE(i);
    const nq::DocRect& ours = hits[i].boundingRect;
    // Page space has y up; pdftotext measures from the top of the page.
    const double top = 792 - peer[i][3], bottom = 792 - peer[i][1];
    const double ix = std::fmin(ours.xMax, peer[i][2]) - std::fmax(ours.xMin, peer[i][0]);
    const double iy = std::fmin(ours.yMax, bottom) - std::fmax(ours.yMin, top);
    const double inter = ix > 0 && iy > 0 ? ix * iy : 0;
    const double uni = (ours.xMax - ours.xMin) * (ours.yMax - ours.yMin) +
                       (peer[i][2] - peer[i][0]) * (peer[i][3] - peer[i][1]) - inter;
    EXPECT_GE(inter / uni, 0.8) << ours.xMin << " " << ours.yMin << " " << ours.xMax << " " << ours.yMax;
  }
}

}  // namespace
}  // namespace folivo
