#include "engineview/galley_layout.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace mvk::gui {
namespace {

// A snapshot whose pages have the given boxes (width, height in points),
// the pages after the last keeping the last one's.
geometry_snapshot Pages(const std::vector<mvk::pdf::page_geometry>& pages) {
  geometry_snapshot s;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::int32_t end = p + 1 == pages.size() ? mvk::run_list<int>::kEnd : std::int32_t(p + 1);
    s.geometry.assign(std::int32_t(p), end, pages[p]);
    s.confirmed.assign(std::int32_t(p), std::int32_t(p + 1), 1);
  }
  return s;
}

mvk::pdf::page_geometry Box(double w, double h, int rotation = 0, double x = 0, double y = 0) {
  return {{x, y, w, h}, rotation};
}

galley_layout_params Params(int columns, int rows, int pages, double margin, double gap) {
  return {0, pages, {columns, rows}, margin, margin, margin, margin, gap, gap};
}

// The focus: the top-left corner of the page's box at the aperture point.
page_focus TopLeft(std::int32_t page, const mvk::pdf::page_geometry& g, point<double> at) {
  return {page, {g.box.x, g.box.y + g.box.height}, at};
}

TEST(GalleyLayout, OneColumnIsAsWideAsItsWidestCellAndCentresNarrowerPages) {
  const auto snapshot = Pages({Box(100, 100), Box(200, 100), Box(100, 100)});
  const auto layout = make_galley_layout(snapshot, Params(1, 3, 3, 4, 4), {300, 1000}, {1},
                                         TopLeft(0, Box(100, 100), {4, 4}));
  ASSERT_EQ(layout.cell_range(), (mvk::int_rectangle{0, 0, 1, 3}));
  EXPECT_DOUBLE_EQ(layout.column_widths()[0], 208);
  // 4 + (208 - 4 - 4 - 100) / 2: centred between the margins.
  EXPECT_DOUBLE_EQ(layout.placement_of(0).m_rect.x0, 54);
  EXPECT_DOUBLE_EQ(layout.placement_of(1).m_rect.x0, 4);
  // The focus point stays at the galley origin.
  const point<double> origin = layout.galley_point(0, {0, 100});
  EXPECT_NEAR(origin.m_x, 0, 1e-9);
  EXPECT_NEAR(origin.m_y, 0, 1e-9);
}

TEST(GalleyLayout, EqualPagesAreMeasuredDownToTheApertureAndTheRestEstimated) {
  // 612 x 792 at 0.5: pages of 306 x 396 pixels, margins and gaps of 4.
  const int n = 1000;
  const auto snapshot = Pages({Box(612, 792)});
  const auto layout = make_galley_layout(snapshot, Params(1, n, n, 4, 4), {400, 1000}, {0.5},
                                         TopLeft(0, Box(612, 792), {4, 4}));
  ASSERT_EQ(layout.cell_range(), (mvk::int_rectangle{0, 0, 1, 3}));
  EXPECT_DOUBLE_EQ(layout.region().y0, -4);
  EXPECT_DOUBLE_EQ(layout.region().y1, 1198);
  const int m = 3;
  const double h = 396, v = 4, mb = 4;
  const double average = h + double(m - 1) / m;
  EXPECT_NEAR(layout.bounds().y1 - layout.region().y1, (n - m) * (average + v) + (mb - v / 2), 1e-6);
  EXPECT_DOUBLE_EQ(layout.bounds().y0, -4);
}

TEST(GalleyLayout, AverageSizesRoundUpInFloatingPoint) {
  // 600 pixels of content in one column give 600; 601 in two give 301.
  const auto one = make_galley_layout(Pages({Box(600, 10)}), Params(2, 1, 2, 0, 0), {600, 10}, {1},
                                      TopLeft(0, Box(600, 10), {0, 0}));
  ASSERT_EQ(one.cell_range(), (mvk::int_rectangle{0, 0, 1, 1}));
  EXPECT_DOUBLE_EQ(one.bounds().x1, 1200);
  const auto two = make_galley_layout(Pages({Box(300, 10), Box(301, 10)}), Params(4, 1, 4, 0, 0),
                                      {601, 10}, {1}, TopLeft(0, Box(300, 10), {0, 0}));
  ASSERT_EQ(two.cell_range(), (mvk::int_rectangle{0, 0, 2, 1}));
  EXPECT_DOUBLE_EQ(two.bounds().x1, 601 + 2 * 301);
}

TEST(GalleyLayout, GrowingARowMovesTheRegionAwayFromTheFocus) {
  // Two columns, two rows; page 1 (column 1 of row 0) is 200 taller than
  // the others. The aperture reaches half a page above the focus and half
  // a page to its right, so column 1 is measured after the rows: its tall
  // page grows row 0 by 200.
  struct Case {
    const char* name;
    std::int32_t focus_page;
    double y0, y1;
  };
  for (const Case& c : {Case{"the focus row grows by half up, half down", 0, -100, 200},
                        Case{"a row above the focus grows upward", 2, -300, 100}}) {
    SCOPED_TRACE(c.name);
    const auto snapshot = Pages({Box(100, 100), Box(100, 300), Box(100, 100), Box(100, 100)});
    const auto layout = make_galley_layout(snapshot, Params(2, 2, 4, 0, 0), {150, 100}, {1},
                                           TopLeft(c.focus_page, Box(100, 100), {0, 50}));
    ASSERT_EQ(layout.cell_range().x1, 2);
    EXPECT_DOUBLE_EQ(layout.row_heights()[0], 300);
    EXPECT_DOUBLE_EQ(layout.region().y0, c.y0);
    EXPECT_DOUBLE_EQ(layout.region().y1, c.y1);
    // The focus point stays where it was: at the origin.
    const point<double> focus = layout.galley_point(c.focus_page, {0, 100});
    EXPECT_NEAR(focus.m_x, 0, 1e-9);
    EXPECT_NEAR(focus.m_y, 0, 1e-9);
  }
}

TEST(GalleyLayout, CellsCoveringTakesAPixelOffTheFarEdges) {
  const auto layout = make_galley_layout(Pages({Box(100, 100)}), Params(1, 10, 10, 0, 0),
                                         {100, 250}, {1}, TopLeft(0, Box(100, 100), {0, 0}));
  EXPECT_EQ(layout.cells_covering({0, 0, 100, 100}), (mvk::int_rectangle{0, 0, 1, 1}));
  EXPECT_EQ(layout.cells_covering({0, 0, 100, 101}), (mvk::int_rectangle{0, 0, 1, 2}));
  EXPECT_EQ(layout.cells_covering({0, 150, 100, 300}), (mvk::int_rectangle{0, 1, 1, 3}));
}

TEST(GalleyLayout, CellsWithoutAPageAreEmptyEntries) {
  const auto layout = make_galley_layout(Pages({Box(100, 100)}), Params(2, 2, 3, 0, 0),
                                         {200, 200}, {1}, TopLeft(0, Box(100, 100), {0, 0}));
  ASSERT_EQ(layout.cell_range(), (mvk::int_rectangle{0, 0, 2, 2}));
  ASSERT_EQ(layout.cells().size(), 4u);
  EXPECT_TRUE(layout.cells()[2].has_value());
  EXPECT_FALSE(layout.cells()[3].has_value());
}

TEST(GalleyLayout, EstimatedEdgesAndIndicesInvertEachOtherAwayFromTheOrigin) {
  // The focus in the middle of a long document: estimated cells above and
  // below, and bounds that do not start at 0.
  const int n = 1000;
  const auto snapshot = Pages({Box(612, 792), Box(500, 700), Box(612, 792)});
  const galley_layout_params params{0, n, {1, n}, 4, 6, 4, 8, 4, 3};
  auto layout = make_galley_layout(snapshot, params, {400, 900}, {0.8},
                                   TopLeft(500, Box(612, 792), {20, 30}));
  layout.translate({17.25, 1234.5});
  ASSERT_GT(layout.cell_range().y0, 0);
  ASSERT_LT(layout.cell_range().y1, n);
  for (std::int32_t r = 0; r < n; ++r) {
    ASSERT_EQ(layout.row_at(layout.row_top(r)), r) << r;
    ASSERT_EQ(layout.row_at(layout.row_top(r + 1) - 0.01), r) << r;
  }
  EXPECT_EQ(layout.row_at(layout.bounds().y0 - 50), 0);
  EXPECT_EQ(layout.row_at(layout.bounds().y1 + 50), n - 1);
  EXPECT_EQ(layout.column_at(layout.column_left(0)), 0);
}

TEST(GalleyLayout, FocusAtAndGalleyPointRoundTrip) {
  const auto snapshot = Pages({Box(612, 792), Box(300, 400, 1, 50, 60), Box(612, 792)});
  auto layout = make_galley_layout(snapshot, Params(1, 3, 3, 4, 4), {500, 3000}, {1.5},
                                   TopLeft(0, Box(612, 792), {6, 6}));
  layout.translate({10, 20});
  for (std::int32_t page : {0, 1, 2}) {
    const point<double> g = layout.galley_point(page, {100, 150});
    const page_focus f = layout.focus_at(g);
    EXPECT_EQ(f.m_focus_page, page);
    EXPECT_NEAR(f.m_page_point.m_x, 100, 1e-9);
    EXPECT_NEAR(f.m_page_point.m_y, 150, 1e-9);
  }
  const auto singular = make_galley_layout(snapshot, Params(1, 3, 3, 4, 4), {500, 300}, {0},
                                           TopLeft(0, Box(612, 792), {0, 0}));
  EXPECT_THROW(singular.focus_at({0, 0}), std::domain_error);
}

TEST(GalleyLayout, RotatedPagesAreLaidOutTurned) {
  // A quarter turn: 612 x 792 shows 792 wide, 612 high; the box's
  // bottom-left corner becomes the page's top-left.
  const mvk::pdf::page_geometry turned = Box(612, 792, 1, 10, 20);
  const auto snapshot = Pages({turned});
  const auto placement = place_page(snapshot, Params(1, 1, 1, 0, 0), 1, 0, {0, 0});
  ASSERT_TRUE(placement);
  EXPECT_DOUBLE_EQ(placement->m_rect.x1 - placement->m_rect.x0, 792);
  EXPECT_DOUBLE_EQ(placement->m_rect.y1 - placement->m_rect.y0, 612);
  const morvane::Point corner = morvane::TransformPoint(placement->m_matrix, {10, 20});
  EXPECT_DOUBLE_EQ(corner.x, 0);
  EXPECT_DOUBLE_EQ(corner.y, 0);
  for (int r = 0; r < 4; ++r) {
    const morvane::Matrix m = page_pixel_matrix(Box(100, 50, r, 7, 9), 2);
    const morvane::Rectangle b = mvk::transform_rectangle(m, {7, 9, 100, 50});
    EXPECT_DOUBLE_EQ(b.x, 0) << r;
    EXPECT_DOUBLE_EQ(b.y, 0) << r;
    EXPECT_DOUBLE_EQ(b.width, r % 2 ? 100 : 200) << r;
  }
}

TEST(GalleyLayout, UnusablePageBoxesKeepTheGuessedSize) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const mvk::pdf::page_geometry& g :
       {Box(0, 792), Box(nan, 10), Box(1e300, 1e300), Box(10, 10, 0, 1e200, 0)}) {
    const auto placement = place_page(Pages({g}), Params(1, 1, 1, 0, 0), 1, 0, {0, 0});
    ASSERT_TRUE(placement);
    EXPECT_DOUBLE_EQ(placement->m_rect.x1 - placement->m_rect.x0, 612);
    EXPECT_DOUBLE_EQ(placement->m_rect.y1 - placement->m_rect.y0, 792);
  }
}

TEST(GalleyLayout, ADocumentWithoutPagesIsAnEmptyGalley) {
  const auto layout = make_galley_layout(Pages({Box(612, 792)}), Params(1, 0, 0, 4, 4),
                                         {400, 400}, {1}, {0, {0, 0}, {0, 0}});
  EXPECT_EQ(layout.bounds(), (mvk::box{}));
  const mvk::int_rectangle cells = layout.cells_covering({0, 0, 400, 400});
  EXPECT_TRUE(cells.x0 >= cells.x1 || cells.y0 >= cells.y1);
  EXPECT_TRUE(layout.cells().empty());
}

TEST(GalleyLayout, ContainsFollowsTheEmptyRectangleRules) {
  EXPECT_TRUE(contains({0, 0, 0, 0}, {5, 5, 5, 9}));
  EXPECT_FALSE(contains({0, 0, 0, 10}, {1, 1, 2, 2}));
  EXPECT_TRUE(contains({0, 0, 10, 10}, {0, 0, 10, 10}));
  EXPECT_FALSE(contains({0, 0, 10, 10}, {0, 0, 10.5, 10}));
}

}  // namespace
}  // namespace mvk::gui
