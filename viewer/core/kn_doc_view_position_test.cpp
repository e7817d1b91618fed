// Changes of the view and the stored reading position: the record's bytes,
// mode switches (at the bottom of the column, the same mode and page), going
// to pages, bringing rectangles into view, zooms below the fit, and
// restoring stored positions under the preferred modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

using nqdoc::PageID;

TEST(LastViewedPositions, TheStoredRecordIsThirtyTwoLittleEndianBytes) {
  const KNLastViewedPosition position{7, {300, -2}, 1.5, 2.5f, 6};
  const auto bytes = lastViewedPositionBytes(position);
  std::int32_t page, x, y, mode;
  double zoom;
  float font;
  std::memcpy(&page, bytes.data() + 0, 4);
  std::memcpy(&x, bytes.data() + 4, 4);
  std::memcpy(&y, bytes.data() + 8, 4);
  std::memcpy(&zoom, bytes.data() + 16, 8);
  std::memcpy(&font, bytes.data() + 24, 4);
  std::memcpy(&mode, bytes.data() + 28, 4);
  EXPECT_EQ(page, 7);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, -2);
  EXPECT_EQ(zoom, 1.5);
  EXPECT_EQ(font, 2.5f);
  EXPECT_EQ(mode, 6);
  // The byte order itself: 300 is 2C 01 00 00; 1.5 is 3FF8000000000000.
  EXPECT_EQ(bytes[4], 0x2C);
  EXPECT_EQ(bytes[5], 0x01);
  EXPECT_EQ(bytes[23], 0x3F);
  EXPECT_EQ(bytes[22], 0xF8);
  EXPECT_EQ(bytes[12] | bytes[13] | bytes[14] | bytes[15], 0);
  EXPECT_EQ(lastViewedPositionFromBytes(bytes.data(), bytes.size()), position);
  // Another length is no record.
  EXPECT_EQ(lastViewedPositionFromBytes(bytes.data(), 31), KNLastViewedPosition{});
  // Taken from a view: negative offsets as (0, 0), mode 7 as 4.
  const KNLastViewedPosition taken = lastViewedPositionFrom({{}, -5, 40, 2.0, 0, 7}, 3);
  EXPECT_EQ(taken, (KNLastViewedPosition{3, {0, 0}, 2.0, 0, 4}));
}

class PreferringApp : public folivo::testing::TestApp {
 public:
  PreferringApp() : TestApp(72) {}
  PDFViewMode getPDFViewMode() override { return preferred; }
  void setPDFViewMode(PDFViewMode mode) override { preferred = mode; }
  PDFViewMode preferred = PDFViewMode::Continuous;
};

// Tells what the handlers hear.
class PositionLog : public KNDocViewHandler {
 public:
  explicit PositionLog(std::vector<std::string>& log) : log_(log) {}
  void DidGoToPage(const PageID& page, bool) override {
    log_.push_back("page " + std::to_string(page.m_id));
  }
  void ViewModeChanged(PDFViewMode mode) override {
    log_.push_back("mode " + std::to_string(static_cast<int>(mode)));
  }
  void UpdateZoom(double, nq::IntegralSize, nq::IntegralPoint, bool) override {
    log_.push_back("zoom");
  }

 private:
  std::vector<std::string>& log_;
};

int positionMapAnchor;
PageID positionPage(int index) {
  return PageID{reinterpret_cast<morvane::pdf::document::PageMap*>(&positionMapAnchor), index};
}

class ViewChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    app = new PreferringApp;
    KNApp::Register(app);
  }
  void TearDown() override {
    manager.reset();
    KNApp::Destroy();
  }
  // A view of count pages of one size on a 1000 x 800 screen.
  KNDocViewNavigationState& open(nq::RealSize size, int count) {
    manager = std::make_unique<Stand>();
    KNPagesData data;
    data.sizes = std::make_shared<std::vector<nq::RealSize>>(1, size);
    data.geometries = std::make_shared<std::vector<nq::PageGeometry>>(
        1, nq::PageGeometry{0, 0, size.width, size.height, 0});
    for (int i = 0; i < count; ++i) data.pages.push_back(positionPage(i));
    manager->getNavigationState()->setPagesData(std::move(data));
    manager->addHandler(new PositionLog(log));
    return *manager->getNavigationState();
  }
  std::string heard() {
    std::string out;
    for (const std::string& line : log) out += (out.empty() ? "" : ", ") + line;
    log.clear();
    return out;
  }

  class Stand : public KNDocViewManager {
   public:
    Stand() : KNDocViewManager(nullptr, nullptr, {1000, 800}) {}
  };
  PreferringApp* app = nullptr;
  std::unique_ptr<Stand> manager;
  std::vector<std::string> log;
};

TEST_F(ViewChanges, SwitchingModesAtTheBottomOfTheColumnOpensTheNextPage) {
  // Pages of 1000 x 600 at the fit: five make a column of 3000 + gaps.
  KNDocViewNavigationState& state = open({500, 300}, 5);
  state.restoreLastViewedPosition({});
  EXPECT_EQ(state.getViewMode(), PDFViewMode::Continuous);
  EXPECT_EQ(heard(), "mode 1, zoom");
  const std::int32_t bottom = state.getContentSize().height - 800;
  state.setScrollOffset({0, bottom});
  EXPECT_EQ(state.getCurrentPageID().m_id, 3);
  heard();
  state.setViewMode(PDFViewMode::TwoPages);
  EXPECT_EQ(state.getCurrentPageID().m_id, 4);
  EXPECT_EQ(heard(), "mode 5, page 4, zoom");
  EXPECT_EQ(app->preferred, PDFViewMode::TwoPages);
  // The same mode and page again: nothing at all.
  state.setViewModeInternal(PDFViewMode::TwoPages, positionPage(4));
  EXPECT_EQ(heard(), "");
}

TEST_F(ViewChanges, GoingToPages) {
  KNDocViewNavigationState& state = open({500, 700}, 4);
  app->preferred = PDFViewMode::SinglePage;
  state.restoreLastViewedPosition({});
  heard();
  state.goToPage(positionPage(0), false);  // already current
  EXPECT_EQ(heard(), "zoom");
  state.goToPage(positionPage(2), true);
  EXPECT_EQ(heard(), "page 2, zoom");
  // In the column the horizontal scroll stays and no page is announced.
  state.setViewMode(PDFViewMode::Continuous);
  state.setZoomAndScrollOffset({200, 0}, 3.0);
  heard();
  state.goToPage(positionPage(1), false);
  EXPECT_EQ(state.getScrollOffset().x, 200);
  EXPECT_EQ(state.getScrollOffset().y,
            state.getPageOrigin(positionPage(1), PDFViewMode::Invalid, -1).y);
  EXPECT_EQ(heard(), "zoom");
}

TEST_F(ViewChanges, RectanglesAreBroughtIntoViewAndCentred) {
  KNDocViewNavigationState& state = open({500, 700}, 3);
  state.restoreLastViewedPosition({});  // continuous, zoom 2
  heard();
  // Already fully visible: nothing changes.
  EXPECT_TRUE(state.navigateToRect({100, 600, 200, 650}, positionPage(0)));
  EXPECT_EQ(heard(), "");
  EXPECT_EQ(state.getScrollOffset(), (nq::IntegralPoint{0, 0}));
  // A small rectangle on page 1 ends up centred.
  EXPECT_TRUE(state.navigateToRect({100, 300, 200, 350}, positionPage(1)));
  const nq::RealRect canvas = state.convertPageRectToCanvas({100, 300, 200, 350}, positionPage(1),
                                                            PDFViewMode::Invalid, -1);
  const nq::IntegralPoint offset = state.getScrollOffset();
  EXPECT_EQ(offset.x, 0);  // the column is as wide as the screen
  EXPECT_NEAR(canvas.yMin - offset.y, 800 - (canvas.yMax - offset.y), 1);
  EXPECT_EQ(heard(), "zoom");
}

TEST_F(ViewChanges, TheManagerAnswersGeometryAtTheCurrentModeAndZoom) {
  KNDocViewNavigationState& state = open({500.7, 700.9}, 3);
  state.restoreLastViewedPosition({});  // continuous
  const PageID page = positionPage(1);
  const double zoom = manager->getZoom();
  EXPECT_EQ(manager->getPageDisplayWidth(page), static_cast<std::int32_t>(500.7 * zoom));
  EXPECT_EQ(manager->getPageDisplayHeight(page), static_cast<std::int32_t>(700.9 * zoom));
  EXPECT_EQ(manager->getPageTop(page), manager->getPageBoundsInLayout(page).yMin);
  EXPECT_EQ(manager->getPageIDAtOffset(manager->getPageTop(page)).m_id, 1);
  EXPECT_EQ(manager->getPageID(3), PageID{});
  EXPECT_EQ(manager->getPageIndex(positionPage(2)), 2);
  manager->setScrollOffset({0, 300});
  double x = 0, y = 0, px = 0, py = 0;
  manager->convertPageToScreen(x, y, page, 100, 200);
  manager->convertScreenToPage(px, py, page, x, y);
  EXPECT_NEAR(px, 100, 0.5 / zoom);
  EXPECT_NEAR(py, 200, 0.5 / zoom);
  manager->convertPageToCanvas(px, py, page, 100, 200);
  EXPECT_EQ(py - 300, y);
  EXPECT_DOUBLE_EQ(manager->pixelsToPoints(100, 1), 100);
  EXPECT_DOUBLE_EQ(manager->pixelsToPoints(100, 0), 100 / zoom);
}

TEST_F(ViewChanges, AZoomBelowTheFitEndsAtTheFit) {
  KNDocViewNavigationState& state = open({500, 700}, 3);
  app->preferred = PDFViewMode::SinglePage;
  state.restoreLastViewedPosition({});
  const double fit = state.getZoom();
  state.setZoomAndScrollOffset({0, 0}, fit / 2);
  EXPECT_DOUBLE_EQ(state.getZoom(), fit);
  EXPECT_EQ(state.getFitMode(), kFitPage);
  state.setZoomAndScrollOffset({10, 10}, fit * 2);
  EXPECT_DOUBLE_EQ(state.getZoom(), fit * 2);
  EXPECT_EQ(state.getFitMode(), kFitCustom);
}

TEST_F(ViewChanges, StoredPositionsAreRestoredUnderThePreferredMode) {
  struct Row {
    const char* label;
    PDFViewMode preferred;
    KNLastViewedPosition stored;
    PDFViewMode mode;
    int page;     // current (the top page of the column)
    double zoom;  // 0: the fit zoom
    nq::IntegralPoint offset;
  };
  const Row rows[] = {
      {"single page under a preferred continuous",
       PDFViewMode::Continuous,
       {2, {100, 50}, 3.0, 0, 2},
       PDFViewMode::SinglePage,
       2,
       3.0,
       {100, 50}},
      {"a zoom at or below the fit gives the fit",
       PDFViewMode::Continuous,
       {1, {100, 50}, 0.5, 0, 2},
       PDFViewMode::SinglePage,
       1,
       0,
       {0, 0}},
      {"a page past the end: page 0, the preferred mode",
       PDFViewMode::SinglePage,
       {9, {100, 50}, 2.0, 0, 1},
       PDFViewMode::SinglePage,
       0,
       0,
       {0, 0}},
      {"mode 4 takes the preferred mode; the spread's left page is current",
       PDFViewMode::TwoPagesWithCover,
       {2, {0, 0}, 0, 0, 4},
       PDFViewMode::TwoPagesWithCover,
       1,
       0,
       {0, 0}},
      {"mode 7 is read as 4",
       PDFViewMode::TwoPages,
       {0, {0, 0}, 0, 0, 7},
       PDFViewMode::TwoPages,
       0,
       0,
       {0, 0}},
      {"a preferred mode of 4 opens continuous",
       PDFViewMode::Invalid,
       {},
       PDFViewMode::Continuous,
       0,
       0,
       {0, 0}},
      {"a preferred mode outside 1 to 6",
       static_cast<PDFViewMode>(7),
       {},
       PDFViewMode::Continuous,
       0,
       0,
       {0, 0}},
      {"reflow opens continuous, the preference kept",
       PDFViewMode::Reflow,
       {1, {0, 0}, 0, 2.5f, 3},
       PDFViewMode::Continuous,
       1,
       0,
       {0, 1404}},
      {"negative offsets as (0, 0)",
       PDFViewMode::Continuous,
       {0, {-1, 900}, 3.0, 0, 1},
       PDFViewMode::Continuous,
       0,
       3.0,
       {0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    KNDocViewNavigationState& state = open({500, 700}, 4);
    app->preferred = row.preferred;
    state.restoreLastViewedPosition(row.stored);
    EXPECT_EQ(state.getViewMode(), row.mode);
    EXPECT_EQ(state.getCurrentPageID().m_id, row.page);
    if (row.zoom > 0)
      EXPECT_DOUBLE_EQ(state.getZoom(), row.zoom);
    else
      EXPECT_DOUBLE_EQ(state.getZoom(), state.computeMinimumScale());
    EXPECT_EQ(state.getScrollOffset(), row.offset);
    EXPECT_EQ(app->preferred, row.preferred);
    // The continuous gap: 4 pixels at the column's fit zoom.
    EXPECT_DOUBLE_EQ(state.getPageGap(), 4.0 / state.computeMinimumScaleForContinuousMode());
  }
}

// A window opens at one size and is laid out at another before the user
// sees it: the stored position, restored under the passing size, is the
// one written when the window closes, however often it is opened and
// closed without a scroll (it used to slide up a pixel or more a time).
TEST_F(ViewChanges, AStoredPositionReopenedUnderAPassingScreenSizeIsTheOneWritten) {
  struct Row {
    const char* label;
    PDFViewMode mode;
    nq::RealSize page;
    nq::IntegralSize passing, shown;
    nq::IntegralPoint offset;
  };
  const Row rows[] = {
      {"continuous, wider on the way", PDFViewMode::Continuous, {612, 792}, {1100, 800}, {946, 694}, {0, 727}},
      {"continuous, deep in the column", PDFViewMode::Continuous, {612, 792}, {1100, 800}, {946, 694}, {0, 3267}},
      {"continuous, narrower on the way", PDFViewMode::Continuous, {600, 400}, {700, 900}, {1000, 800}, {0, 1157}},
      {"single page zoomed in", PDFViewMode::SinglePage, {612, 792}, {1100, 800}, {946, 694}, {301, 455}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    app->preferred = row.mode;
    // First read at the shown size: zoomed in a single page, else at the
    // fit; scrolled to the offset.
    KNDocViewNavigationState& first = open(row.page, 20);
    manager->setScreenSize(row.shown);
    first.restoreLastViewedPosition({0, {0, 0}, 0, 0, static_cast<std::int32_t>(row.mode)});
    if (row.mode == PDFViewMode::SinglePage)
      first.setZoomAndScrollOffset(row.offset, first.getZoom() * 2.5);
    else
      first.setScrollOffset(row.offset);
    ASSERT_EQ(first.getScrollOffset(), row.offset);
    const KNNavigationPosition read = manager->getNavigationPosition();
    const KNLastViewedPosition written = lastViewedPositionFrom(read, manager->getPageIndex(read.page));
    for (int cycle = 0; cycle < 3; ++cycle) {
      SCOPED_TRACE(cycle);
      KNDocViewNavigationState& state = open(row.page, 20);
      manager->setScreenSize(row.passing);
      state.restoreLastViewedPosition(written);
      manager->setScreenSize(row.shown);
      const KNNavigationPosition now = manager->getNavigationPosition();
      EXPECT_EQ(lastViewedPositionFrom(now, manager->getPageIndex(now.page)), written);
    }
  }
}

// A page of a long book turned a quarter in the column, then the file
// closed: the position written is shown where it was when the file opens
// again with the page turned (the column's gap was the one worked out
// before the turn, and a page lower down sat pixels lower on reopening, a
// sliver of the page before it at the top), and another close writes the
// same position. Each time the window is laid out at its own size after
// the position was restored under the screen's.
TEST_F(ViewChanges, APositionWrittenAfterAPageIsTurnedIsTheOneShownOnReopening) {
  struct Row {
    const char* label;
    int turned;  // the page turned, its index
    int shown;   // the page gone to, its index
  };
  const Row rows[] = {
      {"the page shown", 19, 19},
      {"a page above it", 3, 19},
      {"a page below it", 30, 19},
  };
  const nq::RealSize upright{612, 792}, sideways{792, 612};
  const nq::IntegralSize shown{946, 694};
  const auto turned = [&](int index) {
    KNPagesData data;
    data.sizes = std::make_shared<std::vector<nq::RealSize>>(352, upright);
    (*data.sizes)[index] = sideways;
    data.geometries = std::make_shared<std::vector<nq::PageGeometry>>(352, nq::PageGeometry{0, 0, 612, 792, 0});
    (*data.geometries)[index].rotation = 90;
    for (int i = 0; i < 352; ++i) data.pages.push_back(positionPage(i));
    return data;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    app->preferred = PDFViewMode::Continuous;
    KNDocViewNavigationState& first = open(upright, 352);
    first.restoreLastViewedPosition({16, {0, 0}, 0, 0, 4});
    manager->setScreenSize(shown);
    first.goToPage(positionPage(row.shown), false);
    // What a turn does to the view: the pages again, then the fit.
    first.changedPagesData(turned(row.turned));
    first.applyDefaultFit();
    ASSERT_EQ(first.getCurrentPageID().m_id, row.shown);
    const std::int32_t into = first.getScrollOffset().y -
                              first.getPageOrigin(positionPage(row.shown), PDFViewMode::Continuous, -1).y;
    const KNNavigationPosition read = manager->getNavigationPosition();
    const KNLastViewedPosition written = lastViewedPositionFrom(read, manager->getPageIndex(read.page));
    ASSERT_EQ(written.pageIndex, row.shown);

    manager = std::make_unique<Stand>();
    KNDocViewNavigationState& again = *manager->getNavigationState();
    again.setPagesData(turned(row.turned));
    again.restoreLastViewedPosition(written);
    manager->setScreenSize(shown);
    EXPECT_EQ(again.getCurrentPageID().m_id, row.shown);
    EXPECT_EQ(again.getScrollOffset().y -
                  again.getPageOrigin(positionPage(row.shown), PDFViewMode::Continuous, -1).y,
              into);
    const KNNavigationPosition now = manager->getNavigationPosition();
    EXPECT_EQ(lastViewedPositionFrom(now, manager->getPageIndex(now.page)), written);
  }
}

}  // namespace
}  // namespace folivo
