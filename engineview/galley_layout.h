// mvk::gui::galley_layout: a document's pages in a grid of cells, each page
// centred in its cell between margins, a column as wide as its widest cell
// and a row as high as its highest. Only the cells around a focus point
// that cover the visible area (the aperture) are measured; the rest of the
// galley is estimated from their average size, so a layout of a thousand
// pages costs what its visible cells cost.
//
// Lengths are galley pixels: page units times the layout's scale. A fresh
// layout has the focus point at its origin; the view translates it.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "engine/document/live_page_geometry_map.h"
#include "engine/foundation/base/geometry.h"

namespace mvk::gui {

template <class T>
struct point {
  T m_x{};
  T m_y{};
  bool operator==(const point&) const = default;
};

struct galley_layout_params {
  std::int32_t m_top_left_page_num = 0;
  std::int32_t m_num_pages = 0;
  point<std::int32_t> m_grid_size;  // columns, rows
  double m_galley_page_margin_left = 0;
  double m_galley_page_margin_top = 0;
  double m_galley_page_margin_right = 0;
  double m_galley_page_margin_bottom = 0;
  double m_interpage_margin_horizontal = 0;
  double m_interpage_margin_vertical = 0;
};

// A page in its cell: its rectangle relative to the cell's top-left corner,
// and the matrix from its user space to its page pixels (origin at the
// turned page's top-left corner, y down).
struct page_placement {
  mvk::box m_rect;
  morvane::Matrix m_matrix;
};

struct view_params {
  double m_scale = 1;
};

// The page point that must appear at an aperture position (pixels from the
// aperture's top-left corner).
struct page_focus {
  std::int32_t m_focus_page = 0;
  point<double> m_page_point;
  point<double> m_aperture_point;
};

using geometry_snapshot = mvk::pdf::live_page_geometry_map::snapshot_type;

// The page's geometry in the snapshot. A box no layout can use (not
// finite, not positive, or beyond 2^24 units) is replaced by the map's
// initial guess, so that a hostile file never makes a singular page matrix
// or a cell beyond the 32-bit range.
mvk::pdf::page_geometry usable_geometry(const geometry_snapshot& snapshot, std::int32_t page);

// The matrix from page space to page pixels at scale s, the page turned by
// its quarter turns (clockwise, as /Rotate turns it).
morvane::Matrix page_pixel_matrix(const mvk::pdf::page_geometry& geometry, double s);

// True when inner is empty; false when outer is empty; else whether inner
// lies within outer, borders included.
bool contains(const mvk::box& outer, const mvk::box& inner);

std::optional<page_placement> place_page(const geometry_snapshot& snapshot,
                                         const galley_layout_params& params, double scale,
                                         std::int32_t page, point<double> cell_size);
mvk::box position_in_cell(const galley_layout_params& params, std::int32_t page,
                          const mvk::box& page_rect, point<double> cell_size);
point<double> cell_size_for(const galley_layout_params& params, const mvk::box& page_rect,
                            std::int32_t page);

class galley_layout {
 public:
  galley_layout(geometry_snapshot snapshot, const galley_layout_params& params, double scale);

  double column_left(std::int32_t column) const;
  double row_top(std::int32_t row) const;
  std::int32_t column_at(double x) const;
  std::int32_t row_at(double y) const;
  mvk::box cell_rect(point<std::int32_t> cell) const;
  // Ends exclusive; one pixel is taken off the far edges.
  mvk::int_rectangle cells_covering(const mvk::box& rect) const;
  // A page in the grid.
  page_placement placement_of(std::int32_t page) const;
  // The page under a galley point and the point on it in page space.
  // Throws std::domain_error "can't invert matrix" for a singular matrix.
  page_focus focus_at(point<double> galley_point) const;
  point<double> galley_point(std::int32_t page, point<double> page_point) const;
  void translate(point<double> d);

  // Whether the page lies in the grid; whether it exists (in the grid and
  // in the document).
  bool in_grid(std::int32_t page) const;
  bool exists(std::int32_t page) const;
  point<std::int32_t> cell_of(std::int32_t page) const;

  const galley_layout_params& params() const { return m_params; }
  double scale() const { return m_scale; }
  const mvk::box& bounds() const { return m_bounds; }
  const mvk::int_rectangle& cell_range() const { return m_cell_range; }
  const mvk::box& region() const { return m_region; }
  const std::deque<double>& column_widths() const { return m_column_widths; }
  const std::deque<double>& row_heights() const { return m_row_heights; }
  const std::vector<std::optional<page_placement>>& cells() const { return m_cells; }

 private:
  friend galley_layout make_galley_layout(geometry_snapshot, const galley_layout_params&,
                                          point<double>, view_params, const page_focus&);
  // One axis of the grid: 0 columns (x), 1 rows (y).
  double edge(int axis, std::int32_t n) const;
  std::int32_t index_at(int axis, double v) const;

  geometry_snapshot m_page_geometry;
  galley_layout_params m_params;
  double m_scale = 1;
  mvk::box m_bounds;
  mvk::int_rectangle m_cell_range;
  mvk::box m_region;
  std::deque<double> m_column_widths;
  std::deque<double> m_row_heights;
  std::vector<std::optional<page_placement>> m_cells;
};

// A layout around the focus, measured until it covers the aperture (size
// in pixels). A focus page outside the grid (a document without pages)
// gives an empty galley: no cells, bounds of zero size at the origin.
galley_layout make_galley_layout(geometry_snapshot snapshot, const galley_layout_params& params,
                                 point<double> aperture_size, view_params view,
                                 const page_focus& focus);

}  // namespace mvk::gui
