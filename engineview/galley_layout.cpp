/*
 * Lays document pages out on a grid, measuring the cells around a focus page until they cover the
 * aperture and estimating the remaining cells from the average measured size. make_galley_layout()
 * seeds a builder with the focus cell, adds columns and rows around it, then derives the bounds of
 * the whole galley. Positions are relative to the focus point, which lies at the origin until
 * translate() moves the layout. Lookups go from cell to position through edge() and back through
 * index_at(); the two share one model of cell sizes and have to be changed together. Axis 0 means
 * x and columns, axis 1 means y and rows.
 */
#include "engineview/galley_layout.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/raster/matrix_operations.h"

namespace mvk::gui {
namespace {

// The largest page side a layout takes, in page units (about 5.8 km).
constexpr double kLargestPageSide = 16777216.0;

// Outer sides of the grid take the galley page margins. Inner sides share the interpage gap, half
// to each neighbour.
struct margins {
  double left, top, right, bottom;
};

// The margins of the cell at (column i, row j).
margins cell_margins(const galley_layout_params& p, std::int32_t i, std::int32_t j) {
  const double g = p.m_interpage_margin_horizontal, v = p.m_interpage_margin_vertical;
  // The far side takes g - g / 2 rather than g / 2, so that the two halves at a boundary are
  // written to add up to the whole gap.
  return {i == 0 ? p.m_galley_page_margin_left : g / 2,
          j == 0 ? p.m_galley_page_margin_top : v / 2,
          i == p.m_grid_size.m_x - 1 ? p.m_galley_page_margin_right : g - g / 2,
          j == p.m_grid_size.m_y - 1 ? p.m_galley_page_margin_bottom : v - v / 2};
}

// Pages fill the grid row by row. With top left page 2 and 3 columns, page 6 gives k = 4, so
// column 1, row 1. A page before the top left one gives a negative k and no valid cell, so callers
// check the range where it matters.
point<std::int32_t> grid_cell(const galley_layout_params& p, std::int32_t page) {
  const std::int32_t k = page - p.m_top_left_page_num;
  // Keeps the division defined for a grid without columns.
  const std::int32_t n = std::max(p.m_grid_size.m_x, 1);
  return {k % n, k / n};
}

double coord(const mvk::box& b, int axis, bool high) {
  return axis == 0 ? (high ? b.x1 : b.x0) : (high ? b.y1 : b.y0);
}
double& coord(mvk::box& b, int axis, bool high) {
  return axis == 0 ? (high ? b.x1 : b.x0) : (high ? b.y1 : b.y0);
}
// Returns a reference into r, so a caller can move an end of the range in place; add_line() relies
// on this.
std::int32_t& range_end(mvk::int_rectangle& r, int axis, bool high) {
  return axis == 0 ? (high ? r.x1 : r.x0) : (high ? r.y1 : r.y0);
}
std::int32_t range_end(const mvk::int_rectangle& r, int axis, bool high) {
  return axis == 0 ? (high ? r.x1 : r.x0) : (high ? r.y1 : r.y0);
}

// The margins of one axis: near (left or top), far (right or bottom) and
// the gap between cells.
struct axis_margins {
  double near, far, gap;
};
axis_margins margins_of(const galley_layout_params& p, int axis) {
  if (axis == 0)
    return {p.m_galley_page_margin_left, p.m_galley_page_margin_right,
            p.m_interpage_margin_horizontal};
  return {p.m_galley_page_margin_top, p.m_galley_page_margin_bottom, p.m_interpage_margin_vertical};
}
std::int32_t count_of(const galley_layout_params& p, int axis) {
  return axis == 0 ? p.m_grid_size.m_x : p.m_grid_size.m_y;
}

}  // namespace

// Gives a geometry that the matrix and size arithmetic can use, whatever the snapshot holds. A bad
// box is replaced as a whole, while the page's own rotation is kept.
mvk::pdf::page_geometry usable_geometry(const geometry_snapshot& snapshot, std::int32_t page) {
  mvk::pdf::page_geometry g = mvk::pdf::live_page_geometry_map::kInitialGuess;
  if (page >= 0 && page < mvk::run_list<int>::kEnd) g = snapshot.geometry.at(page);
  const morvane::Rectangle& b = g.box;
  // The comparisons are written so that NaN fails them: a NaN width is not greater than 0. An
  // infinite width fails the upper limit.
  const bool usable = std::isfinite(b.x) && std::isfinite(b.y) && b.width > 0 && b.height > 0 &&
                      b.width <= kLargestPageSide && b.height <= kLargestPageSide &&
                      std::fabs(b.x) <= kLargestPageSide && std::fabs(b.y) <= kLargestPageSide;
  if (!usable) g.box = mvk::pdf::live_page_geometry_map::kInitialGuess.box;
  // Reduces the rotation to quarter turns 0 to 3; -1 becomes 3.
  g.rotation &= 3;
  return g;
}

// Maps the page box, whose y runs up, to a rectangle with its top left corner at (0, 0) and y
// running down. Odd rotations swap the sides: a 600 by 800 box at the origin with s = 0.5 and
// rotation 1 sends its corner (600, 800) to (400, 300).
morvane::Matrix page_pixel_matrix(const mvk::pdf::page_geometry& geometry, double s) {
  const morvane::Rectangle& b = geometry.box;
  switch (geometry.rotation & 3) {
    case 1: return {0, s, s, 0, -s * b.y, -s * b.x};
    case 2: return {-s, 0, 0, s, s * (b.x + b.width), -s * b.y};
    case 3: return {0, -s, -s, 0, s * (b.y + b.height), s * (b.x + b.width)};
    default: return {s, 0, 0, -s, -s * b.x, s * (b.y + b.height)};
  }
}

bool contains(const mvk::box& outer, const mvk::box& inner) {
  // An empty inner box lies in everything, even in an empty outer one, so this test has to come
  // before the next.
  if (inner.x0 >= inner.x1 || inner.y0 >= inner.y1) return true;
  if (outer.x0 >= outer.x1 || outer.y0 >= outer.y1) return false;
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
         inner.y1 <= outer.y1;
}

// Centres the page in what the margins leave of the cell, using only the size of page_rect, not
// its position. With margins 10 and 4, a page 100 wide and a cell 134 wide, the slack is 20 and x0
// is 10 + 20 / 2 = 20.
mvk::box position_in_cell(const galley_layout_params& params, std::int32_t page,
                          const mvk::box& page_rect, point<double> cell_size) {
  const point<std::int32_t> cell = grid_cell(params, page);
  const margins m = cell_margins(params, cell.m_x, cell.m_y);
  const double w = page_rect.x1 - page_rect.x0, h = page_rect.y1 - page_rect.y0;
  const double x0 = m.left + ((cell_size.m_x - m.right) - m.left - w) / 2;
  const double y0 = m.top + ((cell_size.m_y - m.bottom) - m.top - h) / 2;
  return {x0, y0, x0 + w, y0 + h};
}

// The smallest cell that holds the page and its margins; position_in_cell() then finds no slack to
// share out.
point<double> cell_size_for(const galley_layout_params& params, const mvk::box& page_rect,
                            std::int32_t page) {
  const point<std::int32_t> cell = grid_cell(params, page);
  const margins m = cell_margins(params, cell.m_x, cell.m_y);
  return {page_rect.x1 - page_rect.x0 + m.left + m.right,
          page_rect.y1 - page_rect.y0 + m.top + m.bottom};
}

// Returns the page's matrix and its rectangle relative to its cell, or nothing when the page is
// outside the grid or the document. Callers that don't know the cell size yet pass {0, 0}; the
// rectangle then has the right size but no meaningful position.
std::optional<page_placement> place_page(const geometry_snapshot& snapshot,
                                         const galley_layout_params& params, double scale,
                                         std::int32_t page, point<double> cell_size) {
  const std::int32_t tl = params.m_top_left_page_num;
  // The product is taken in 64 bits, since columns times rows can exceed 32 bits.
  const std::int64_t grid_end =
      tl + std::int64_t{params.m_grid_size.m_x} * params.m_grid_size.m_y;
  // The top left page number may be negative, which leaves the leading cells blank: with -1, the
  // first cell has no page and page 0 is in the second.
  if (page < std::max(tl, 0) || page >= std::min<std::int64_t>(grid_end, params.m_num_pages))
    return std::nullopt;
  const mvk::pdf::page_geometry g = usable_geometry(snapshot, page);
  page_placement placement;
  placement.m_matrix = page_pixel_matrix(g, scale);
  const morvane::Rectangle r = mvk::transform_rectangle(placement.m_matrix, g.box);
  placement.m_rect = position_in_cell(params, page, {r.x, r.y, r.x + r.width, r.y + r.height},
                                      cell_size);
  return placement;
}

galley_layout::galley_layout(geometry_snapshot snapshot, const galley_layout_params& params,
                             double scale)
    : m_page_geometry(std::move(snapshot)), m_params(params), m_scale(scale) {}

bool galley_layout::in_grid(std::int32_t page) const {
  const std::int64_t tl = m_params.m_top_left_page_num;
  return page >= tl &&
         page < tl + std::int64_t{m_params.m_grid_size.m_x} * m_params.m_grid_size.m_y;
}

bool galley_layout::exists(std::int32_t page) const {
  return in_grid(page) && page >= 0 && page < m_params.m_num_pages;
}

point<std::int32_t> galley_layout::cell_of(std::int32_t page) const {
  return grid_cell(m_params, page);
}

// Position of the near edge of a column or row; index count gives the galley's far edge, and
// indices beyond either end snap to it. Measured cells sum their sizes from the region's start,
// and estimated cells divide the space between region and bounds evenly.
double galley_layout::edge(int axis, std::int32_t column) const {
  const std::int32_t count = count_of(m_params, axis);
  const axis_margins m = margins_of(m_params, axis);
  const std::int32_t first = range_end(m_cell_range, axis, false);
  const std::int32_t end = range_end(m_cell_range, axis, true);
  const double b0 = coord(m_bounds, axis, false), b1 = coord(m_bounds, axis, true);
  const double r0 = coord(m_region, axis, false), r1 = coord(m_region, axis, true);
  const std::int32_t n = std::clamp(column, 0, std::max(count, 0));
  if (n < first) {
    if (n == 0) return b0;
    // Cell 0 is larger than its estimated neighbours by near - gap / 2, so that part is set aside
    // before dividing. With b0 = -340, near 30, gap 20, r0 = -20 and first = 3, d is -320 and the
    // step 100, giving edges -340, -220, -120 and then r0.
    const double d = b0 + (m.near - m.gap / 2);
    return d + n * (r0 - d) / first;
  }
  if (n < end) {
    const std::deque<double>& sizes = axis == 0 ? m_column_widths : m_row_heights;
    double v = r0;
    for (std::int32_t k = first; k < n; ++k) v += sizes[k - first];
    return v;
  }
  if (n >= count) return b1;
  // The last cell's extra far - gap / 2 is left out of the step, and returning b1 for n == count
  // puts it back into that cell.
  return r1 + (n - end) * ((b1 - r1) - (m.far - m.gap / 2)) / (count - end);
}

std::int32_t galley_layout::index_at(int axis, double v) const {
  const std::int32_t count = count_of(m_params, axis);
  if (count <= 0) return 0;
  const std::int32_t first = range_end(m_cell_range, axis, false);
  const std::int32_t end = range_end(m_cell_range, axis, true);
  const double b0 = coord(m_bounds, axis, false), b1 = coord(m_bounds, axis, true);
  const double r0 = coord(m_region, axis, false), r1 = coord(m_region, axis, true);
  // Positions outside the galley count as the first or last cell. b0 is applied last, so it wins
  // when the galley is less than one unit long.
  v = std::max(std::min(v, b1 - 1), b0);
  // Estimated cells: the inverse of edge(), mended by a step either way so
  // that index_at(edge(n)) == n whatever the rounding.
  auto settle = [&](std::int32_t n, std::int32_t lo, std::int32_t hi) {
    n = std::clamp(n, lo, hi);
    while (n < hi && edge(axis, n + 1) <= v) ++n;
    while (n > lo && edge(axis, n) > v) --n;
    return n;
  };
  if (v < r0 && first > 0) {
    const axis_margins m = margins_of(m_params, axis);
    const double d = b0 + (m.near - m.gap / 2);
    const double step = (r0 - d) / first;
    // Within the extra margin of cell 0 the guess is zero or negative, and the clamp below makes
    // it 0. A step that isn't positive would spoil the division, so the search then starts at 0
    // and settle() walks to the cell.
    const double guess = step > 0 ? std::trunc((v - d) / step) : 0;
    // Clamped while still a double, because converting an out-of-range double to an integer is
    // undefined.
    return settle(static_cast<std::int32_t>(std::clamp(guess, 0.0, double(first - 1))), 0,
                  first - 1);
  }
  if (v >= r1 && end < count) {
    const axis_margins m = margins_of(m_params, axis);
    const double step = ((b1 - r1) - (m.far - m.gap / 2)) / (count - end);
    const double guess = step > 0 ? std::trunc((v - r1) / step) : 0;
    return settle(end + static_cast<std::int32_t>(std::clamp(guess, 0.0, double(count - end - 1))),
                  end, count - 1);
  }
  // Measured cells: edges summed as edge() sums them, so that a value on
  // an edge falls in the cell that starts there.
  const std::deque<double>& sizes = axis == 0 ? m_column_widths : m_row_heights;
  std::int32_t n = first;
  double next = r0;
  // The last size is never added, so a position at or past the region's end stays in the last
  // measured cell.
  for (std::size_t k = 0; k + 1 < sizes.size(); ++k) {
    next += sizes[k];
    if (next > v) break;
    ++n;
  }
  return std::clamp(n, 0, count - 1);
}

double galley_layout::column_left(std::int32_t column) const { return edge(0, column); }
double galley_layout::row_top(std::int32_t row) const { return edge(1, row); }
std::int32_t galley_layout::column_at(double x) const { return index_at(0, x); }
std::int32_t galley_layout::row_at(double y) const { return index_at(1, y); }

mvk::box galley_layout::cell_rect(point<std::int32_t> cell) const {
  return {column_left(cell.m_x), row_top(cell.m_y), column_left(cell.m_x + 1),
          row_top(cell.m_y + 1)};
}

// The result is half open. One unit is taken off the far sides so that a rectangle ending on a
// cell edge leaves out the next cell: with columns 100 wide from 0, x from 0 to 200 gives columns
// 0 to 2, the end excluded.
mvk::int_rectangle galley_layout::cells_covering(const mvk::box& r) const {
  if (m_params.m_grid_size.m_x <= 0 || m_params.m_grid_size.m_y <= 0) return {};
  return {column_at(r.x0), row_at(r.y0), column_at(r.x1 - 1) + 1, row_at(r.y1 - 1) + 1};
}

// Uses the stored placement for a measured cell. Otherwise the page is placed afresh, centred in
// the estimated cell size.
page_placement galley_layout::placement_of(std::int32_t page) const {
  const point<std::int32_t> c = cell_of(page);
  const mvk::int_rectangle& k = m_cell_range;
  if (k.x0 < k.x1 && k.y0 < k.y1 && c.m_x >= k.x0 && c.m_x < k.x1 && c.m_y >= k.y0 &&
      c.m_y < k.y1) {
    // Row-major index, matching the order in which make_galley_layout() fills m_cells.
    const std::size_t i = static_cast<std::size_t>(c.m_y - k.y0) * (k.x1 - k.x0) + (c.m_x - k.x0);
    if (m_cells[i]) return *m_cells[i];
  }
  const mvk::box cell = cell_rect(c);
  const std::optional<page_placement> placed = place_page(
      m_page_geometry, m_params, m_scale, page, {cell.x1 - cell.x0, cell.y1 - cell.y0});
  // No page here: an empty rectangle with an upright matrix at the layout's scale, so callers
  // still get a matrix they can apply.
  return placed ? *placed : page_placement{{0, 0, 0, 0}, {m_scale, 0, 0, -m_scale, 0, 0}};
}

// Finds the page under a galley point and the point in that page's own coordinates, undoing the
// steps of galley_point(): take off the cell corner, then the page's offset in the cell, then
// invert the matrix.
page_focus galley_layout::focus_at(point<double> p) const {
  const std::int32_t i = column_at(p.m_x), j = row_at(p.m_y);
  const std::int64_t wanted =
      m_params.m_top_left_page_num + i + std::int64_t{m_params.m_grid_size.m_x} * j;
  // Blank cells before or after the document resolve to its first or last page. The inner max
  // keeps the clamp's upper limit from falling below 0 in an empty document.
  const std::int32_t page = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(wanted, 0, std::max(m_params.m_num_pages - 1, 0)));
  const page_placement placement = placement_of(page);
  const double dx = p.m_x - column_left(i) - placement.m_rect.x0;
  const double dy = p.m_y - row_top(j) - placement.m_rect.y0;
  morvane::Matrix inverse;
  // A scale of 0 makes every matrix entry zero, and then there is no page point to return.
  if (!morvane::imaging_model::InvertMatrix(inverse, placement.m_matrix))
    throw std::domain_error("can't invert matrix");
  const morvane::Point q = morvane::TransformPoint(inverse, {dx, dy});
  return {page, {q.x, q.y}, {}};
}

point<double> galley_layout::galley_point(std::int32_t page, point<double> q) const {
  const point<std::int32_t> c = cell_of(page);
  const page_placement placement =
      placement_of(std::clamp(page, 0, std::max(m_params.m_num_pages - 1, 0)));
  const morvane::Matrix& m = placement.m_matrix;
  return {m.a * q.m_x + m.c * q.m_y + m.e + placement.m_rect.x0 + column_left(c.m_x),
          m.b * q.m_x + m.d * q.m_y + m.f + placement.m_rect.y0 + row_top(c.m_y)};
}

// Bounds and region have to move together, as edge() and index_at() measure from both. Cell sizes
// and placements are relative to their cells and stay as they are.
void galley_layout::translate(point<double> d) {
  m_bounds = {m_bounds.x0 + d.m_x, m_bounds.y0 + d.m_y, m_bounds.x1 + d.m_x, m_bounds.y1 + d.m_y};
  m_region = {m_region.x0 + d.m_x, m_region.y0 + d.m_y, m_region.x1 + d.m_x, m_region.y1 + d.m_y};
}

namespace {

// The measuring of a layout: the cell range grows a line (column or row)
// at a time at either end, the region growing with it away from the focus.
class galley_builder {
 public:
  galley_builder(const geometry_snapshot& snapshot, const galley_layout_params& params,
                 double scale, point<std::int32_t> focus_cell)
      : snapshot_(snapshot), params_(params), scale_(scale), focus_{focus_cell.m_x, focus_cell.m_y} {}

  std::deque<double> sizes[2];
  // cells[row][column] over the measured range.
  std::deque<std::deque<std::optional<page_placement>>> cells;
  mvk::int_rectangle range;
  mvk::box region;

  // Adds the line before the first (front) or after the last of an axis.
  void add_line(int axis, bool front) {
    const int other = 1 - axis;
    std::int32_t& first = range_end(range, axis, false);
    std::int32_t& end = range_end(range, axis, true);
    // k is the grid index of the new line; the range already includes it from here on.
    const std::int32_t k = front ? --first : end++;
    // The size starts at 0 and grows to the largest cell in the line, so a line without any page
    // takes no space.
    if (front) sizes[axis].push_front(0); else sizes[axis].push_back(0);
    double& size = front ? sizes[axis].front() : sizes[axis].back();
    std::deque<std::optional<page_placement>> new_row;
    const std::int32_t other_first = range_end(range, other, false);
    const std::int32_t other_end = range_end(range, other, true);
    for (std::int32_t m = other_first; m < other_end; ++m) {
      const std::int32_t column = axis == 0 ? k : m, row = axis == 0 ? m : k;
      const std::int64_t page = params_.m_top_left_page_num +
                                std::int64_t{row} * params_.m_grid_size.m_x + column;
      std::optional<page_placement> placed;
      // The page number is computed in 64 bits and checked before it is narrowed.
      if (page >= 0 && page <= INT32_MAX)
        placed = place_page(snapshot_, params_, scale_, static_cast<std::int32_t>(page), {0, 0});
      if (placed) {
        const point<double> c =
            cell_size_for(params_, placed->m_rect, static_cast<std::int32_t>(page));
        const double along = axis == 0 ? c.m_x : c.m_y, across = axis == 0 ? c.m_y : c.m_x;
        size = std::max(size, along);
        double& line = sizes[other][m - other_first];
        // A new cell can also be larger across than the existing line it joins, which then grows
        // and pushes the region outwards on the side away from the focus.
        if (across > line) {
          const double delta = across - line;
          line = across;
          if (m < focus_[other]) {
            coord(region, other, false) -= delta;
          } else if (m > focus_[other]) {
            coord(region, other, true) += delta;
          } else {
            // The focus line grows on both sides. If it goes from 100 to 120, its near edge moves
            // out by 10, and centring the page in the wider cell moves it in by 10, so the focus
            // point stays at the origin.
            coord(region, other, false) -= delta / 2;
            coord(region, other, true) += delta - delta / 2;
          }
        }
      }
      if (axis == 0) {
        auto& row_cells = cells[m - other_first];
        if (front) row_cells.push_front(std::move(placed)); else row_cells.push_back(std::move(placed));
      } else {
        new_row.push_back(std::move(placed));
      }
    }
    if (axis == 1) {
      if (front) cells.push_front(std::move(new_row)); else cells.push_back(std::move(new_row));
    }
    // Done after the loop, because the line's size is final only once all its cells have been
    // seen.
    if (front) coord(region, axis, false) -= size; else coord(region, axis, true) += size;
  }

 private:
  const geometry_snapshot& snapshot_;
  const galley_layout_params& params_;
  double scale_;
  std::int32_t focus_[2];
};

}  // namespace

// Builds the layout at the view's scale, with the focus page point at the origin. When the focus
// page isn't in both the grid and the document, nothing is measured.
galley_layout make_galley_layout(geometry_snapshot snapshot, const galley_layout_params& params,
                                 point<double> aperture_size, view_params view,
                                 const page_focus& focus) {
  const double s = view.m_scale;
  galley_layout layout(std::move(snapshot), params, s);
  const std::int32_t f = focus.m_focus_page;
  if (!layout.exists(f) || params.m_grid_size.m_x <= 0 || params.m_grid_size.m_y <= 0)
    return layout;  // an empty galley
  // The aperture relative to the focus point, in the same coordinates as the region, so the two
  // can be compared directly.
  const mvk::box aperture{-focus.m_aperture_point.m_x, -focus.m_aperture_point.m_y,
                          aperture_size.m_x - focus.m_aperture_point.m_x,
                          aperture_size.m_y - focus.m_aperture_point.m_y};
  const point<std::int32_t> fc = layout.cell_of(f);
  // Takes the layout's own snapshot, since the parameter was moved from above.
  galley_builder b(layout.m_page_geometry, params, s, fc);
  b.range = {fc.m_x, fc.m_y, fc.m_x + 1, fc.m_y + 1};
  // Never empty here: exists() has checked the same grid and document limits as place_page().
  page_placement p0 = *place_page(layout.m_page_geometry, params, s, f, {0, 0});
  const point<double> c0 = cell_size_for(params, p0.m_rect, f);
  b.sizes[0] = {c0.m_x};
  b.sizes[1] = {c0.m_y};
  p0.m_rect = position_in_cell(params, f, p0.m_rect, c0);
  const morvane::Point u =
      morvane::TransformPoint(p0.m_matrix, {focus.m_page_point.m_x, focus.m_page_point.m_y});
  // Places the focus cell so that cell corner + page offset + u comes to (0, 0).
  b.region = {-u.x - p0.m_rect.x0, -u.y - p0.m_rect.y0, -u.x - p0.m_rect.x0 + c0.m_x,
              -u.y - p0.m_rect.y0 + c0.m_y};
  b.cells.push_back({p0});

  const std::int32_t counts[2] = {params.m_grid_size.m_x, params.m_grid_size.m_y};
  // Ends when the region covers the aperture, or when a whole pass adds nothing because the grid
  // has run out. Lines of size 0 don't bring the region closer, so a side without pages is
  // followed to the end of the grid.
  for (;;) {
    bool added = false;
    // Left, up, right, down.
    for (const auto& [axis, front] : {std::pair{0, true}, {1, true}, {0, false}, {1, false}}) {
      for (;;) {
        const bool more =
            front ? range_end(b.range, axis, false) > 0 &&
                        coord(b.region, axis, false) > coord(aperture, axis, false)
                  : range_end(b.range, axis, true) < counts[axis] &&
                        coord(b.region, axis, true) < coord(aperture, axis, true);
        if (!more) break;
        b.add_line(axis, front);
        added = true;
      }
    }
    if (!added || contains(b.region, aperture)) break;
  }

  // Averages of the measured cells, then the bounds as if every other cell
  // had the average size.
  mvk::box bounds;
  for (int axis = 0; axis < 2; ++axis) {
    const axis_margins m = margins_of(params, axis);
    const std::int32_t first = range_end(b.range, axis, false);
    const std::int32_t end = range_end(b.range, axis, true);
    const std::int32_t n = end - first;
    // Each measured cell holds one gap, as two halves; outermost cells also hold the excess of the
    // galley margin over half a gap. Taking these off leaves the page sizes alone.
    double content = coord(b.region, axis, true) - coord(b.region, axis, false) - m.gap * n;
    if (first == 0) content -= m.near - m.gap / 2;
    if (end == counts[axis]) content -= m.far - m.gap / 2;
    // The n - 1 raises the average by just under one unit. With content 200, n = 2 and gap 20, the
    // pitch is 201 / 2 + 20 = 120.5. n is at least 1, as the range starts with the focus cell.
    const double pitch = (content + n - 1) / n + m.gap;
    double lo = coord(b.region, axis, false) - first * pitch;
    // Moves the bound out by the excess margin of cell 0, which edge() takes off again, so its
    // step comes back to this pitch. With region start -20, first = 3, pitch 120.5 and near 30, lo
    // is -381.5, then -401.5.
    if (first > 0) lo += m.gap / 2 - m.near;
    double hi = coord(b.region, axis, true) + (counts[axis] - end) * pitch;
    if (end < counts[axis]) hi += m.far - m.gap / 2;
    coord(bounds, axis, false) = lo;
    coord(bounds, axis, true) = hi;
  }

  layout.m_bounds = bounds;
  layout.m_cell_range = b.range;
  layout.m_region = b.region;
  layout.m_column_widths = std::move(b.sizes[0]);
  layout.m_row_heights = std::move(b.sizes[1]);
  const std::int32_t ncols = b.range.x1 - b.range.x0;
  layout.m_cells.reserve(static_cast<std::size_t>(ncols) * (b.range.y1 - b.range.y0));
  for (std::size_t j = 0; j < b.cells.size(); ++j) {
    for (std::size_t i = 0; i < b.cells[j].size(); ++i) {
      std::optional<page_placement>& cell = b.cells[j][i];
      if (cell) {
        const std::int32_t page = params.m_top_left_page_num +
                                  (b.range.y0 + static_cast<std::int32_t>(j)) * params.m_grid_size.m_x +
                                  b.range.x0 + static_cast<std::int32_t>(i);
        // Pages are centred only now, because a column or row may have widened after its earlier
        // cells were placed. The sizes are read from the layout, as the builder's were moved out.
        cell->m_rect = position_in_cell(params, page, cell->m_rect,
                                        {layout.m_column_widths[i], layout.m_row_heights[j]});
      }
      // Cells without a page are stored too, so that the row-major index in placement_of() holds.
      layout.m_cells.push_back(std::move(cell));
    }
  }
  return layout;
}

}  // namespace mvk::gui
