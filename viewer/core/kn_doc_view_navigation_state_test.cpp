// The page layout: fit zooms, gutters, page origins, layout sizes, spreads
// and the cover rule, the page at an offset, the most visible page, page
// boxes that cannot be laid out, a document without pages, and the
// conversions between page space, page view and canvas.
#include "viewer/core/kn_doc_view_navigation_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "viewer/core/kn_doc_view_manager.h"

namespace folivo {
namespace {

using nqdoc::PageID;

// Pages of a stand-in page map (only their identity matters here).
int layoutMapAnchor;
// Every id carries the same map pointer, so two ids differ by index alone and layoutPage(2) made
// twice compares equal. The pointer is only an identity: the int behind it is no page map, so it
// must not be read as one.
PageID layoutPage(int index) {
  return PageID{reinterpret_cast<morvane::pdf::document::PageMap*>(&layoutMapAnchor), index};
}

// The number of pages is given apart from the sizes, so a list may be shorter than the document.
// One size with a count of 3 describes three equal pages, and a list of two with a count of 3
// leaves page 2 without a size.
KNPagesData layoutData(std::vector<nq::RealSize> sizes, int count,
                       std::vector<nq::PageGeometry> boxes = {}) {
  KNPagesData data;
  data.sizes = std::make_shared<std::vector<nq::RealSize>>(std::move(sizes));
  // Without boxes given, a single upright letter box at the origin is used, even for a document of
  // no pages. The rotation and offset cases pass their own box.
  if (boxes.empty()) boxes.push_back({0, 0, 612, 792, 0});
  data.geometries = std::make_shared<std::vector<nq::PageGeometry>>(std::move(boxes));
  for (int i = 0; i < count; ++i) data.pages.push_back(layoutPage(i));
  return data;
}

// A navigation state of no document (device scale 1) over given pages.
struct LayoutFixture {
  // The order matters: the fit comes last because it is worked out from the pages, the mode and
  // the current page. A fit applied before the current page is set would measure another spread.
  LayoutFixture(nq::IntegralSize screen, KNPagesData data, PDFViewMode mode, int current = 0)
      : state(nullptr, screen) {
    state.setPagesData(std::move(data));
    state.setViewModeValue(mode);
    // The continuous view gets no current page here. In the other modes the id is set even when
    // the data holds no pages, and the test of the empty document relies on that.
    if (mode != PDFViewMode::Continuous) state.setCurrentPageValue(layoutPage(current));
    state.applyDefaultFit();
  }
  KNDocViewNavigationState state;
};

// One entry for the whole document: the tests pair it with counts of 1, 3 and 4 pages.
const std::vector<nq::RealSize> kUniform = {{500, 700}};
const std::vector<nq::RealSize> kMixed3 = {{500, 700}, {800, 600}, {400, 500}};
// The first three sizes are those of kMixed3. The fourth page is the tallest but not the widest,
// so a column still takes its zoom from page 1: 1000 / 800 = 1.25.
const std::vector<nq::RealSize> kMixed4 = {{500, 700}, {800, 600}, {400, 500}, {600, 900}};

TEST(PageLayout, FitZoomsGuttersOriginsAndLayoutSizes) {
  using M = PDFViewMode;
  struct Row {
    const char* label;
    nq::IntegralSize screen;
    std::vector<nq::RealSize> sizes;
    int count;
    M mode;
    int current;
    // In a spread 6 pixels are kept at each side and 6 between the pages, so two 500-point pages
    // on 1000 pixels give (1000 - 18) / 1000 = 0.982. A single page loses only the 12 at the
    // edges: (800 - 12) / 700.
    double zoom;              // after the default fit
    // The sum is rounded, not each page: on the portrait screen two widths of 705.7 and the 6
    // between them make 1417.4, hence 1417, although each page alone rounds to 706.
    nq::IntegralSize layout;  // of the current page (or the whole column)
    // Half of the space left over, rounded down: (1000 - 563) / 2 = 218.5 gives 218. A layout
    // larger than the screen has a gutter of 0, as the 1417 pixel spread on 800 shows.
    nq::IntegralSize gutters;
    // May differ from the current page, so that the right page of a spread can be checked while
    // the left one is current.
    int page;  // whose origin is checked
    // The right page starts after the left gutter, the left page's rounded width and the 6 pixels
    // between: 6 + 491 + 6 = 503. A shorter page is also moved down by half the difference: 135 +
    // (529 - 453) / 2 = 173.
    nq::IntegralPoint origin;
    // Equal values mean that the page stands alone. The pairs are expected in the continuous and
    // single-page rows too, where no spread is shown.
    int left, right;  // its spread (every mode but 6 pairs as 5)
  };
  // In a column the heights add up at the common zoom: kMixed3 gives (700 + 600 + 500) * 1.25 =
  // 2250, and its last page starts at 1300 * 1.25 = 1625, moved right by (1000 - 500) / 2 = 250.
  const std::vector<Row> rows = {
      // Continuous: the widest page fills the width.
      {"continuous, uniform, odd",
       {1000, 800},
       kUniform,
       3,
       M::Continuous,
       0,
       2.0,
       {1000, 4200},
       {0, 0},
       2,
       {0, 2800},
       2,
       2},
      {"continuous, uniform, even",
       {1000, 800},
       kUniform,
       4,
       M::Continuous,
       0,
       2.0,
       {1000, 5600},
       {0, 0},
       3,
       {0, 4200},
       2,
       3},
      {"continuous, mixed: narrow pages centred under the widest",
       {1000, 800},
       kMixed3,
       3,
       M::Continuous,
       0,
       1.25,
       {1000, 2250},
       {0, 0},
       2,
       {250, 1625},
       2,
       2},
      {"continuous, mixed, even",
       {1000, 800},
       kMixed4,
       4,
       M::Continuous,
       0,
       1.25,
       {1000, 3375},
       {0, 0},
       3,
       {125, 2250},
       2,
       3},
      // Single page: fitted whole, 6 pixels kept on each side.
      {"single page, uniform",
       {1000, 800},
       kUniform,
       3,
       M::SinglePage,
       1,
       788.0 / 700,
       {563, 788},
       {218, 6},
       1,
       {218, 6},
       0,
       1},
      {"single page, mixed, wide page",
       {1000, 800},
       kMixed3,
       3,
       M::SinglePage,
       1,
       988.0 / 800,
       {988, 741},
       {6, 29},
       1,
       {6, 29},
       0,
       1},
      // Two pages: spreads (0,1), (2,3); a lone last page fitted as a full
      // spread when the sizes are uniform.
      {"two pages, uniform, left page",
       {1000, 800},
       kUniform,
       3,
       M::TwoPages,
       0,
       0.982,
       {988, 687},
       {6, 56},
       1,
       {503, 56},
       0,
       1},
      {"two pages, uniform, odd count: the last page alone",
       {1000, 800},
       kUniform,
       3,
       M::TwoPages,
       2,
       0.982,
       {491, 687},
       {254, 56},
       2,
       {254, 56},
       2,
       2},
      {"two pages, uniform, even count, right page",
       {1000, 800},
       kUniform,
       4,
       M::TwoPages,
       2,
       0.982,
       {988, 687},
       {6, 56},
       3,
       {503, 56},
       2,
       3},
      {"two pages, mixed: the shorter page centred beside the taller",
       {1000, 800},
       kMixed3,
       3,
       M::TwoPages,
       0,
       982.0 / 1300,
       {988, 529},
       {6, 135},
       1,
       {390, 173},
       0,
       1},
      {"two pages on a portrait screen: the left page alone fits the width",
       {800, 1000},
       kUniform,
       4,
       M::TwoPages,
       0,
       988.0 / 700,
       {1417, 988},
       {0, 6},
       1,
       {712, 6},
       0,
       1},
      // Two pages with cover: page 0 alone, then (1,2), (3,4).
      {"cover, uniform: the cover gets the spread's zoom",
       {1000, 800},
       kUniform,
       3,
       M::TwoPagesWithCover,
       0,
       0.982,
       {491, 687},
       {254, 56},
       0,
       {254, 56},
       0,
       0},
      {"cover, one size listed for each page: the same rule",
       {1000, 800},
       {{500, 700}, {500, 700}, {500, 700}},
       3,
       M::TwoPagesWithCover,
       0,
       0.982,
       {491, 687},
       {254, 56},
       0,
       {254, 56},
       0,
       0},
      {"cover, uniform, even count: the last page alone",
       {1000, 800},
       kUniform,
       4,
       M::TwoPagesWithCover,
       3,
       0.982,
       {491, 687},
       {254, 56},
       3,
       {254, 56},
       3,
       3},
      {"cover, one page",
       {1000, 800},
       kUniform,
       1,
       M::TwoPagesWithCover,
       0,
       788.0 / 700,
       {563, 788},
       {218, 6},
       0,
       {218, 6},
       0,
       0},
      {"cover, mixed, spread (1,2)",
       {1000, 800},
       kMixed4,
       4,
       M::TwoPagesWithCover,
       1,
       982.0 / 1200,
       {988, 491},
       {6, 154},
       2,
       {667, 195},
       1,
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    LayoutFixture f(row.screen, layoutData(row.sizes, row.count), row.mode, row.current);
    EXPECT_NEAR(f.state.getZoom(), row.zoom, 1e-9);
    EXPECT_EQ(f.state.getLayoutSize(), row.layout);
    EXPECT_EQ(f.state.getGutters(), row.gutters);
    // Invalid and -1 ask for the state's own mode and zoom: the origins expected are those of the
    // row's mode at its fitted zoom.
    EXPECT_EQ(f.state.getPageOrigin(layoutPage(row.page), PDFViewMode::Invalid, -1), row.origin);
    PageID left, right;
    f.state.getSpreadPages(layoutPage(row.page), left, right);
    EXPECT_EQ(left.m_id, row.left);
    EXPECT_EQ(right.m_id, row.right);
    // A fresh fit leaves the view at the start, also where the layout is larger than the screen.
    EXPECT_EQ(f.state.getScrollOffset(), (nq::IntegralPoint{0, 0}));
    // The page's bounds span its rounded display size from its origin.
    const nq::IntegralRect bounds = f.state.getPageBounds(layoutPage(row.page));
    const nq::RealSize size = f.state.getPageDisplaySize(layoutPage(row.page), -1);
    // The width itself is rounded, not the two edges, so a page keeps its pixel size wherever it
    // starts: 500 * 788 / 700 = 562.9 gives 563 from an origin of 218.
    EXPECT_EQ(bounds.xMax - bounds.xMin, roundToPixel(size.width));
    EXPECT_EQ(bounds.yMax - bounds.yMin, roundToPixel(size.height));
  }
}

TEST(PageLayout, TheContinuousColumnAnswersThePageAtAnOffset) {
  struct Row {
    std::vector<nq::RealSize> sizes;
    int count;
    double gap;
    std::int32_t y;
    int page;
  };
  // An offset on a boundary belongs to the page that starts there: 1399 is page 0, 1400 page 1.
  // For kMixed4 at 1.25 the boundaries are 875, 1625 and 2250. Offsets before the column or past
  // its end give the first or last page, and the int32 limits check that the search does not
  // overflow.
  const Row rows[] = {
      {kUniform, 3, 0, -5, 0},   {kUniform, 3, 0, 0, 0},        {kUniform, 3, 0, 1399, 0},
      {kUniform, 3, 0, 1400, 1}, {kUniform, 3, 0, 2800, 2},     {kUniform, 3, 0, 99999, 2},
      {kUniform, 3, 2, 1403, 0}, {kUniform, 3, 2, 1404, 1},     {kMixed4, 4, 0, 874, 0},
      {kMixed4, 4, 0, 875, 1},   {kMixed4, 4, 0, 1625, 2},      {kMixed4, 4, 0, 2249, 2},
      {kMixed4, 4, 0, 2250, 3},  {kMixed4, 4, 0, INT32_MAX, 3}, {kMixed4, 4, 0, INT32_MIN, 0},
  };
  for (const Row& row : rows) {
    KNDocViewNavigationState state(nullptr, {1000, 800});
    state.setPagesData(layoutData(row.sizes, row.count));
    // The gap is in points and grows with the zoom: 2 points at zoom 2 are 4 pixels, so page 1
    // starts at 1404. The pixels of the gap, such as 1403, count as part of the page above.
    state.setPageGap(row.gap);
    state.setViewModeValue(PDFViewMode::Continuous);
    state.applyDefaultFit();
    EXPECT_EQ(state.getPageIDAtOffset(row.y, PDFViewMode::Invalid, -1).m_id, row.page)
        << "y " << row.y << ", " << row.count << " pages, gap " << row.gap;
  }
}

TEST(PageLayout, TheMostVisiblePageIsTheEarlierOfEquals) {
  LayoutFixture f({1000, 800}, layoutData(kUniform, 3), PDFViewMode::Continuous);
  struct Row {
    std::int32_t scroll_y;
    int page;
  };
  // Page 0 spans 0 to 1400 at zoom 2, page 1 1400 to 2800.
  for (const Row row : {Row{0, 0}, Row{1000, 0}, Row{1100, 1}, Row{3400, 2}}) {
    // The view shows 800 pixels from here. At 1000 both pages have 400 pixels and the earlier
    // wins; at 1100 page 0 has 300 left against 500; at 3400, the end of the column, only page 2
    // is seen.
    f.state.setScrollOffsetValue({0, row.scroll_y});
    EXPECT_EQ(f.state.getMostVisiblePageID().m_id, row.page) << row.scroll_y;
  }
  // Another page of a two-page view than the current spread has no
  // visible rectangle.
  LayoutFixture two({1000, 800}, layoutData(kUniform, 4), PDFViewMode::TwoPages, 2);
  EXPECT_EQ(two.state.getVisiblePageRect(layoutPage(1)), (nq::IntegralRect{}));
  // The right page of the spread (2,3): 503 + 491 = 994 and 56 + 687 = 743.
  EXPECT_EQ(two.state.getVisiblePageRect(layoutPage(3)), (nq::IntegralRect{503, 56, 994, 743}));
  // The left page ends at 497 and the right one starts at 503. This query gives the pixels between
  // to the left page, so 502 still answers page 2.
  EXPECT_EQ(two.state.getPageIDAtPoint({502, 100}, PDFViewMode::Invalid, -1).m_id, 2);
  EXPECT_EQ(two.state.getPageIDAtPoint({503, 100}, PDFViewMode::Invalid, -1).m_id, 3);
  // The containing query is strict: 500 lies between the two pages and gives no page, where the
  // query above would still name one.
  EXPECT_EQ(two.state.getPageIDContainingPoint({500, 100}, PDFViewMode::Invalid, -1), PageID{});
  // The far corner counts as inside, so both maximum edges are inclusive here.
  EXPECT_EQ(two.state.getPageIDContainingPoint({994, 743}, PDFViewMode::Invalid, -1).m_id, 3);
}

TEST(PageLayout, ACustomZoomSurvivesARefitUnlessItFellToTheFit) {
  struct Row {
    double zoom;
    // A zoom equal to the fit to four decimals, or below it, ends as a width fit; only a zoom
    // above the fit stays custom.
    int fit_mode_after;
    // The view's largest zoom is 3, so 9.0 comes back as 3.0 and stays custom.
    double zoom_after;
  };
  // The fit is 2.0; zooms are compared to four decimals.
  for (const Row row : {Row{2.00001, kFitWidth, 2.0}, Row{1.5, kFitWidth, 2.0},
                        Row{2.5, kFitCustom, 2.5}, Row{9.0, kFitCustom, 3.0}}) {
    LayoutFixture f({1000, 800}, layoutData(kUniform, 3), PDFViewMode::Continuous);
    // The zoom is set first, then marked as custom. The refit has to see both, since it decides
    // from the two together whether to keep the zoom.
    f.state.setZoomValue(row.zoom);
    f.state.applyFit(kFitCustom);
    f.state.reapplyFit();
    EXPECT_EQ(f.state.getFitMode(), row.fit_mode_after) << row.zoom;
    EXPECT_NEAR(f.state.getZoom(), row.zoom_after, 1e-12) << row.zoom;
  }
}

// A destination's place lands at the view's top left (a /FitR box's
// centre at the view's centre), at the zoom it gives within the view's
// limits: three letter pages in a column 1000 x 800 pixels wide, their fit
// 1000 / 612.
TEST(PageLayout, DestinationsLandTheirPlaceAtTheViewsTopAtTheirZoom) {
  using Fit = KNDestination::Fit;
  // About 1.634. It is also the lowest zoom a destination can get here: the row that asks for 0.5
  // ends at this value.
  const double fit = 1000.0 / 612;
  struct Row {
    const char* label;
    KNDestination destination;
    double zoom;
    // Page space has its origin at the bottom left with y upwards, so 792 is the top edge of a
    // letter page.
    nq::RealPoint place;  // in the page's space
    nq::RealPoint shown;  // where it shows on screen
  };
  // Leaves left, top, zoom and box as KNDestination sets them by default, which is all that the
  // whole-page row needs.
  const auto on = [](int index, Fit kind) {
    KNDestination d;
    d.page = layoutPage(index);
    d.fit = kind;
    return d;
  };
  // An empty optional means the destination leaves that value open. The rows then expect the
  // page's left edge or top, and the fit as zoom.
  const auto with = [](KNDestination d, std::optional<double> left, std::optional<double> top,
                       std::optional<double> zoom, nq::DocRect box = {}) {
    d.left = left;
    d.top = top;
    d.zoom = zoom;
    d.box = box;
    return d;
  };
  // The rectangle is 200 x 100 points and would fit at min(1000 / 200, 800 / 100) = 5, cut to the
  // limit of 3; its centre is (200, 150). The contents' box is 400 wide, so 1000 / 400 = 2.5, and
  // its left edge of 50 goes to the view's left. The places leave a full view below them: 500
  // points at 1.634 are 817 pixels, more than the 800 shown.
  const Row rows[] = {
      {"a top in mid-page", with(on(1, Fit::kPosition), {}, 400, {}), fit, {0, 400}, {0, 0}},
      {"left, top and zoom", with(on(1, Fit::kPosition), 100, 300, 2.5), 2.5, {100, 300}, {0, 0}},
      {"a zoom under the fit", with(on(2, Fit::kPosition), {}, 600, 0.5), fit, {0, 600}, {0, 0}},
      {"no top: the page's", with(on(1, Fit::kPosition), {}, {}, {}), fit, {0, 792}, {0, 0}},
      {"a top past the view's most", with(on(0, Fit::kPosition), 0, 350, 9), 3, {0, 350}, {0, 0}},
      {"the width from a top", with(on(2, Fit::kWidth), {}, 500, {}), fit, {0, 500}, {0, 0}},
      {"the page", on(1, Fit::kPage), fit, {0, 792}, {0, 0}},
      {"a rectangle, centred", with(on(1, Fit::kRect), {}, {}, {}, {100, 100, 300, 200}), 3, {200, 150},
       {500, 400}},
      {"the contents' width", with(on(1, Fit::kWidth), {}, 700, {}, {50, 50, 450, 750}), 2.5, {50, 700},
       {0, 0}},
  };
  for (const Row& row : rows) {
    LayoutFixture f({1000, 800}, layoutData({{612, 792}}, 3), PDFViewMode::Continuous);
    f.state.navigateToDestination(row.destination);
    EXPECT_NEAR(f.state.getZoom(), row.zoom, 1e-9) << row.label;
    const nq::RealPoint shown = f.state.convertPageToScreen(row.place, row.destination.page);
    // Page origins and the scroll offset are whole pixels, so a place may land a little beside the
    // exact point; 1.5 pixels allow for these roundings.
    EXPECT_NEAR(shown.x, row.shown.x, 1.5) << row.label;
    EXPECT_NEAR(shown.y, row.shown.y, 1.5) << row.label;
  }
  // A page the document does not have: the view stays.
  LayoutFixture f({1000, 800}, layoutData({{612, 792}}, 3), PDFViewMode::Continuous);
  // Scrolled away from the start first, so that a jump to the top would be noticed. The
  // destination also asks for zoom 2, and the fit must remain.
  f.state.setScrollOffset({0, 900});
  f.state.navigateToDestination(with(on(7, Fit::kPosition), {}, 100, 2));
  EXPECT_EQ(f.state.getScrollOffset(), (nq::IntegralPoint{0, 900}));
  EXPECT_NEAR(f.state.getZoom(), fit, 1e-9);
}

// In the single-page view the destination's page becomes the page shown,
// its place at the view's top.
TEST(PageLayout, ADestinationInTheSinglePageViewShowsItsPageAtItsPlace) {
  // The view starts on page 0, so the destination has to change the page as well as the zoom and
  // the scroll offset.
  LayoutFixture f({1000, 800}, layoutData({{612, 792}}, 3), PDFViewMode::SinglePage);
  KNDestination d;
  d.page = layoutPage(2);
  d.fit = KNDestination::Fit::kPosition;
  d.top = 500;
  d.zoom = 2;
  f.state.navigateToDestination(d);
  EXPECT_EQ(f.state.getCurrentPageID(), layoutPage(2));
  EXPECT_NEAR(f.state.getZoom(), 2, 1e-9);
  // The destination gives no left, so only the height is checked. At zoom 2 there are 1000 pixels
  // of page below the place, enough to fill the 800 of the view.
  EXPECT_NEAR(f.state.convertPageToScreen({0, 500}, layoutPage(2)).y, 0, 1.5);
}

TEST(PageLayout, PageBoxesWithoutAUsableSizeAreLaidOutAsLetterPages) {
  const double nan = std::numeric_limits<double>::quiet_NaN(),
               inf = std::numeric_limits<double>::infinity();
  // Zero, negative, not-a-number and infinite values, in one or both dimensions. A single unusable
  // dimension replaces the whole size: {100, -1} becomes 612 x 792, not 100 x 792.
  const nq::RealSize broken[] = {{0, 0}, {-5, 100}, {100, -1}, {nan, 100}, {100, inf}, {-inf, nan}};
  for (const nq::RealSize size : broken) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    // The unusable size is tried as the one size shared by both pages, and as the second entry
    // beside a good one, where it is page 1.
    for (const bool uniform : {true, false}) {
      std::vector<nq::RealSize> sizes{size};
      if (!uniform) sizes = {{500, 700}, size};
      LayoutFixture f({612, 800}, layoutData(sizes, 2), PDFViewMode::Continuous);
      const nq::RealSize laid_out = f.state.getPageSize(uniform ? 0 : 1);
      EXPECT_EQ(laid_out.width, 612);
      EXPECT_EQ(laid_out.height, 792);
      // The fit divides by a page's width, so a size of 0 or NaN let through would show up here.
      EXPECT_TRUE(std::isfinite(f.state.getZoom()));
      EXPECT_GT(f.state.getLayoutSize().height, 0);
    }
  }
  // A list of sizes shorter than the pages: the missing ones as letter.
  LayoutFixture f({612, 800}, layoutData({{500, 700}, {300, 400}}, 3), PDFViewMode::Continuous);
  EXPECT_EQ(f.state.getPageSize(2), (nq::RealSize{612, 792}));
}

TEST(PageLayout, ADocumentWithoutPagesHasAnEmptyLayout) {
  for (const PDFViewMode mode : {PDFViewMode::Continuous, PDFViewMode::SinglePage,
                                 PDFViewMode::TwoPages, PDFViewMode::TwoPagesWithCover}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // The fixture still names page 0 as current. The state has to answer with the empty id below,
    // not with the id it was given.
    LayoutFixture f({1000, 800}, layoutData({}, 0), mode);
    EXPECT_EQ(f.state.getLayoutSize(), (nq::IntegralSize{0, 0}));
    EXPECT_EQ(f.state.getCurrentPageID(), PageID{});
    EXPECT_EQ(f.state.getPageIDAtOffset(100, PDFViewMode::Invalid, -1), PageID{});
    EXPECT_EQ(f.state.getPageIDContainingPoint({1, 1}, PDFViewMode::Invalid, -1), PageID{});
    EXPECT_EQ(f.state.getMostVisiblePageID(), PageID{});
    EXPECT_EQ(f.state.getPageSize(0), (nq::RealSize{0, 0}));
    // A page that is not in the document is answered with -2, not -1, so callers should not test
    // for -1 alone.
    EXPECT_EQ(f.state.indexOf(layoutPage(0)), -2);
    EXPECT_TRUE(std::isfinite(f.state.getZoom()));
    EXPECT_TRUE(std::isfinite(f.state.getDoubleTapZoom()));
    // A refit has no page to measure here; it must leave the scroll offset at zero.
    f.state.reapplyFit();
    EXPECT_EQ(f.state.getScrollOffset(), (nq::IntegralPoint{0, 0}));
  }
}

TEST(PageConversions, CornersMapByRotationAndPointsComeBackWithinHalfAPixel) {
  struct Row {
    int rotation;
    nq::RealPoint page;
    nq::RealPoint view;  // at scale 3 (device scale 2, zoom 1.5)
  };
  // Box (10, 20) to (622, 812).
  const Row rows[] = {
      {0, {10, 812}, {0, 0}},         {0, {622, 20}, {1836, 2376}},  {90, {10, 20}, {0, 0}},
      {90, {622, 812}, {2376, 1836}}, {180, {622, 20}, {0, 0}},      {180, {10, 812}, {1836, 2376}},
      {270, {622, 812}, {0, 0}},      {270, {10, 20}, {2376, 1836}},
  };
  for (const Row& row : rows) {
    KNDocViewNavigationState state(nullptr, {1000, 800});
    // The size stays 612 x 792 at every rotation. The turn comes from the box alone: at 90 the
    // view is 2376 x 1836 pixels, the sides exchanged.
    state.setPagesData(layoutData({{612, 792}}, 1, {{10, 20, 622, 812, row.rotation}}));
    const nq::RealPoint view = state.convertPageToPageView(row.page, layoutPage(0), 3.0);
    // Exact equality holds because the corners and the scale are whole numbers: (622 - 10) * 3 =
    // 1836 and (812 - 20) * 3 = 2376.
    EXPECT_EQ(view.x, row.view.x) << row.rotation;
    EXPECT_EQ(view.y, row.view.y) << row.rotation;
  }
  for (const int rotation : {0, 90, 180, 270}) {
    KNDocViewNavigationState state(nullptr, {1000, 800});
    state.setPagesData(layoutData({{612, 792}}, 1, {{10, 20, 622, 812, rotation}}));
    for (const double zoom : {0.37, 1.0, 1.5, 4.5}) {
      // The uneven steps put most points between whole pixels, so the rounding is really
      // exercised.
      for (double x = 10; x <= 622; x += 61.3) {
        for (double y = 20; y <= 812; y += 79.1) {
          const nq::RealPoint view = state.convertPageToPageView({x, y}, layoutPage(0), zoom);
          const nq::RealPoint back = state.convertPageViewToPage(view, layoutPage(0), zoom);
          // View points are rounded to whole pixels, so the way back may miss by half a pixel,
          // which is 0.5 / zoom points: about 1.35 at 0.37 but only 0.11 at 4.5. The small addend
          // covers floating-point error.
          EXPECT_LE(std::abs(back.x - x), 0.5 / zoom + 1e-9) << rotation << " " << zoom;
          EXPECT_LE(std::abs(back.y - y), 0.5 / zoom + 1e-9) << rotation << " " << zoom;
        }
      }
    }
  }
}

TEST(PageConversions, CanvasRectanglesAndLengths) {
  LayoutFixture f({1000, 800}, layoutData({{612, 792}}, 1), PDFViewMode::SinglePage);
  const PageID page = layoutPage(0);
  // Taken from the state, not written out, since the fit of 788 / 792 and the gutters decide them.
  const nq::IntegralRect bounds = f.state.getPageBounds(page);
  // Touching the page along an edge only: nothing.
  EXPECT_EQ(f.state.convertCanvasRectToPageView({bounds.xMax, 0, bounds.xMax + 10, 50}, page,
                                                PDFViewMode::Invalid, true, -1),
            (nq::IntegralRect{}));
  // Overlapping: cut to the page, then in page-view pixels.
  EXPECT_EQ(f.state.convertCanvasRectToPageView(
                {bounds.xMin - 5, bounds.yMin + 10, bounds.xMin + 20, bounds.yMin + 30}, page,
                PDFViewMode::Invalid, true, -1),
            (nq::IntegralRect{0, 10, 20, 30}));
  // A page rectangle to the canvas and back.
  const nq::RealRect canvas =
      f.state.convertPageRectToCanvas({100, 100, 300, 200}, page, PDFViewMode::Invalid, -1);
  const nq::RealRect back =
      f.state.convertCanvasRectToPage(canvas, page, PDFViewMode::Invalid, false, -1);
  // The canvas works in pixels of about one point at this zoom, so a rounded edge may come back up
  // to a point away.
  EXPECT_NEAR(back.xMin, 100, 1);
  EXPECT_NEAR(back.yMax, 200, 1);
  // With true the zoom is left out and only the device scale of 1 counts, so the result is the
  // same before and after the zoom changes. With false the zoom divides: 100 / 2 = 50.
  EXPECT_DOUBLE_EQ(f.state.pixelsToPoints(100, true), 100);
  f.state.setZoomValue(2);
  EXPECT_DOUBLE_EQ(f.state.pixelsToPoints(100, true), 100);
  EXPECT_DOUBLE_EQ(f.state.pixelsToPoints(100, false), 50);
  // 1.25 * 2 = 2.5 rounds up to 3. Halves go away from zero, as the next check shows for the
  // negative side: -2.5 gives -3, while 4.4 gives 4.
  EXPECT_EQ(f.state.pointsToPixelsRounded(1.25, false), 3);
  EXPECT_EQ(f.state.pointToPixels({-1.25, 2.2}), (nq::IntegralPoint{-3, 4}));
}

TEST(ViewManagerCanvas, ScreenConversionsTakeOnlyPositiveScrollComponents) {
  class Stand : public KNDocViewManager {
   public:
    // Built without a document, so the manager has no pages; the conversions below need only the
    // screen size and the scroll offset.
    Stand() : KNDocViewManager(nullptr, nullptr, {1000, 800}) {}
  } manager;
  // The negative x counts as 0 and only the 40 is applied: canvas (100, 100) is shown at (100,
  // 60), and the way back must use the same rule to return to the start.
  manager.getNavigationState()->setScrollOffsetValue({-30, 40});
  EXPECT_EQ(manager.convertCanvasPointToScreen({100, 100}), (nq::IntegralPoint{100, 60}));
  EXPECT_EQ(manager.convertScreenPointToCanvas({100, 60}), (nq::IntegralPoint{100, 100}));
  EXPECT_EQ(manager.convertCanvasRectToScreen({0, 40, 10, 50}), (nq::IntegralRect{0, 0, 10, 10}));
  // The screen covers canvas x from 0 to 1000 and y from 40 to 840, both ends included, so this
  // corner is still on it while 1001 and 39 are not.
  EXPECT_TRUE(manager.isCanvasPointOnScreen({1000, 840}));
  EXPECT_FALSE(manager.isCanvasPointOnScreen({1001, 840}));
  EXPECT_FALSE(manager.isCanvasPointOnScreen({0, 39}));
  nqdoc::PageID hit;
  // Without pages nothing can be hit, and the output id is still empty after the call.
  EXPECT_FALSE(manager.hitTestPage({10, 10}, hit));
  EXPECT_EQ(hit, nqdoc::PageID{});
}

}  // namespace
}  // namespace folivo
