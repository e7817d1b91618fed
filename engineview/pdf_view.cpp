/*
 * Turns scroll, zoom and document events into a layout of pages, the views placed for it and the
 * paint requests behind them. Two units meet throughout: content points, as the scroll view counts
 * them, and layout pixels, at the scale the current layout was made for; a point length times
 * scale / zoom gives pixels. A layout pass rebuilds the layout around a focus point, then the
 * galley view places a page view for each cell in sight, and each page view fills itself with tile
 * images. When a gesture ends, the layout is first moved back to the content origin, then draw
 * requests go out. Views are made from the current offset, but requests from the offset where a
 * fling will rest.
 */
#include "engineview/pdf_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/foundation/base/engine_heap.h"
#include "engine/raster/matrix_operations.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/button.h"

namespace mvk::gui {
namespace {

using platform::ui::Point;
using platform::ui::Rect;

// Darker than any page, as the galley's background.
const platform::ui::Color kGalleyBackground = platform::ui::Color::Gray(1.0 / 3);

// The comparisons are negated so that a box with a NaN edge counts as empty too.
bool empty(const mvk::box& b) { return !(b.x0 < b.x1) || !(b.y0 < b.y1); }

// Runs fn on the main loop for the view, if it still exists then.
template <class V>
void post_for(const std::weak_ptr<V>& weak, void (*fn)(V&)) {
  // Only the weak pointer travels with the task. Locking it inside the task keeps the view alive
  // while fn runs, and a view gone by then makes the task do nothing.
  platform::dispatch::MainLoop::Main().Post(
      [weak, fn] {
        if (auto v = weak.lock()) fn(*v);
      },
      "page view update");
}

}  // namespace

// The scroll view keeps its delegate weakly: the view owns this one.
class MVKPDFView::delegate final : public platform::ui::ScrollView::Delegate {
 public:
  explicit delegate(MVKPDFView& view) : m_view(view) {}
  platform::ui::View* ViewForZooming(platform::ui::ScrollView&) override {
    // The container is what the scroll view scales during a zoom. The galley view is not scaled by
    // it: LayoutSubviews sizes that one from the zoom.
    return m_view.m_galley_container.get();
  }
  void WillEndDragging(platform::ui::ScrollView&, Point velocity, Point* target) override {
    m_view.scrollViewWillEndDragging(velocity, *target);
  }
  void DidEndDragging(platform::ui::ScrollView&, bool will_decelerate) override {
    m_view.scrollViewDidEndDragging(will_decelerate);
  }
  void DidEndDecelerating(platform::ui::ScrollView&) override {
    m_view.scrollViewDidEndDecelerating();
  }
  void DidEndZooming(platform::ui::ScrollView&, platform::ui::View*, double) override {
    m_view.scrollViewDidEndEvent();
  }
  void DidEndScrollingAnimation(platform::ui::ScrollView&) override {
    m_view.scrollViewDidEndEvent();
  }
  void DidScrollToTop(platform::ui::ScrollView&) override { m_view.scrollViewDidEndEvent(); }

 private:
  MVKPDFView& m_view;
};

// ---- PageView

PageView::PageView(MVKPDFView& owner, std::shared_ptr<pdf::pdf_tile_cache> cache)
    : m_owner(owner), m_tile_cache(std::move(cache)) {
  // White shows wherever no tile image covers the page yet.
  set_background_color(platform::ui::Color::White());
}

void PageView::setPage(std::int32_t page) {
  if (page == m_page) return;
  m_page = page;
  m_last_collection.clear();
  m_store = m_tile_cache->get_page_store(page);
  std::weak_ptr<View> weak = weak_from_this();
  // The callback touches no view state itself, it only posts. The layout it leads to looks the
  // store up again, so several signals before one layout do no harm.
  m_listener = m_store->ready()->connect(
      [weak] { post_for<View>(weak, [](View& v) { v.SetNeedsLayout(); }); });
  SetNeedsLayout();
}

// Intersects the owner's bounds with the page's, both in the page view's points, then converts to
// layout pixels. At scale 1.6 and zoom 0.8, k is 2, so a strip 100 points high becomes 200 pixels.
mvk::box PageView::aperture() const {
  const Rect visible = m_owner.ConvertRectTo(m_owner.bounds(), this);
  const Rect& b = bounds();
  Rect overlap;
  if (b.IsEmpty()) {
    overlap = b;
  } else if (visible.IsEmpty()) {
    overlap = visible;
  } else {
    const double x0 = std::max(b.MinX(), visible.MinX()), y0 = std::max(b.MinY(), visible.MinY());
    const double x1 = std::min(b.MaxX(), visible.MaxX()), y1 = std::min(b.MaxY(), visible.MaxY());
    overlap = Rect(x0, y0, x1 - x0, y1 - y0);
  }
  // The differences above are negative when the rectangles do not meet. The negated tests reject
  // that, zero and NaN alike, and the layout must exist before its scale is read.
  if (!(overlap.width() > 0) || !(overlap.height() > 0) || !m_owner.layout()) return {};
  const double k = m_owner.layout()->scale() / m_owner.zoom_scale();
  return {k * overlap.x(), k * overlap.y(), k * (overlap.x() + overlap.width()),
          k * (overlap.y() + overlap.height())};
}

void PageView::LayoutSubviews() {
  // With no layout or no page set there is nothing to measure against, so the images go and the
  // held tiles are let go with them.
  if (!m_owner.layout() || m_page < 0) {
    while (!subviews().empty()) subviews().back()->RemoveFromSuperview();
    m_last_collection.clear();
    m_shown.clear();
    return;
  }
  const double s = m_owner.layout()->scale(), z = m_owner.zoom_scale();
  const mvk::box a = aperture();
  mvk::int_rectangle visible{};
  if (!empty(a))
    visible = mvk::rectangle::enclosing_box(a);
  std::vector<tile_cache::display_tile> shown;
  if (auto store = m_tile_cache->find_page_store(m_page)) {
    if (const std::optional<tile_cache::store_geometry> g = store->geometry()) {
      // The lock is held from reading the first entry until the cover is collected, so the entries
      // cannot change between the two. The result in shown is used after the lock is released.
      std::lock_guard guard(store->tiles().mutex());
      const auto& entries = store->tiles().locked_entries();
      if (!entries.empty()) {
        // The level of the map's first key is the starting level for the cover. The check for no
        // entries must come first, since begin() could not be read then.
        const std::int32_t level = entries.begin()->first.level;
        const tile_cache::tile_zoom zoom = pdf::pdf_detail::compute_tile_zoom_at_level(
            g->width, g->height, g->tile_size, s, s, level);
        store->collect_cover(shown, *g, s, s, visible, level,
                             tile_cache::tile_index_range(zoom, visible), std::nullopt);
      }
    }
  }
  std::vector<std::shared_ptr<tile_cache::tile>> collection;
  collection.reserve(shown.size());
  std::vector<shown_image> images;
  const double k = z / s;
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    if (!it->bitmap) continue;
    it->shown->touch();
    collection.push_back(it->shown);
    images.push_back({it->bitmap, it->cell});
  }
  // Replaced before the early return below, so the tiles held stay current even when the image
  // views need no change.
  m_last_collection = std::move(collection);
  // The factor is compared as well as the images: a zoom without a new layout scale moves and
  // resizes the same tiles.
  if (images == m_shown && k == m_shown_factor) return;
  m_shown = std::move(images);
  m_shown_factor = k;
  while (!subviews().empty()) subviews().back()->RemoveFromSuperview();
  // Last first: the finer tiles, listed first, end on top.
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    if (!it->bitmap) continue;
    const mvk::int_rectangle& c = it->cell;
    const double w = c.x1 - c.x0, h = c.y1 - c.y0;
    auto image = std::make_shared<platform::ui::ImageView>(Rect(), it->bitmap->image());
    // Cells are in layout pixels, and k turns them into points. With k = 0.5, a cell from x 256 to
    // 512 gets width 128 and centre 192, so its left edge lands on 128.
    image->set_bounds(Rect(0, 0, k * w, k * h));
    image->set_center({k * (c.x0 + w / 2), k * (c.y0 + h / 2)});
    image->set_user_interaction_enabled(false);
    AddSubview(std::move(image));
  }
}

void GalleyView::LayoutSubviews() { m_owner.layoutGalleyView(); }

// ---- MVKPDFView

std::shared_ptr<MVKPDFView> MVKPDFView::Create(const Rect& frame, double content_scale_factor) {
  // The children are made after the constructor has returned, because the galley view needs a
  // reference to the finished view.
  auto view = std::make_shared<MVKPDFView>(private_tag{}, frame, content_scale_factor);
  view->m_galley_container = std::make_shared<platform::ui::View>();
  view->m_galley_container->set_background_color(kGalleyBackground);
  view->m_galley_view = std::make_shared<GalleyView>(*view);
  view->m_galley_view->set_background_color(kGalleyBackground);
  // Touches on the pages are the view's own (its taps and its scrolling):
  // the window gives a touch to the view it hits, so nothing inside takes
  // any.
  view->m_galley_container->set_user_interaction_enabled(false);
  view->m_galley_view->set_user_interaction_enabled(false);
  // Added first, the container lies beneath the galley view that carries the pages.
  view->AddSubview(view->m_galley_container);
  view->AddSubview(view->m_galley_view);
  return view;
}

MVKPDFView::MVKPDFView(private_tag, const Rect& frame, double content_scale_factor)
    : ScrollView(frame),
      m_content_scale_factor(content_scale_factor > 0 ? content_scale_factor : 1),
      m_delegate(std::make_shared<delegate>(*this)) {
  set_delegate(m_delegate);
  set_background_color(kGalleyBackground);
  // The minimum must stay above zero, as the conversions between points and pixels divide by the
  // zoom.
  minimum_zoom_scale = 0.1;
  maximum_zoom_scale = 16;
}

// Left to themselves, members would be destroyed in reverse order of declaration: the document
// first, and the cache before the requesters. detach() takes them down in the order it needs.
MVKPDFView::~MVKPDFView() { detach(); }

std::shared_ptr<PageView> MVKPDFView::makePageView() {
  // A page view keeps the cache it is given here, so page views must not outlive a change of
  // document; detach() drops them all.
  return std::make_shared<PageView>(*this, m_tile_cache);
}

// Returns the view to its state without a document, and may run when there is none. The listener
// goes first, so that no further geometry change is posted during the teardown.
void MVKPDFView::detach() {
  m_geometry_listener.disconnect();
  if (m_galley_view)
    while (!m_galley_view->subviews().empty()) m_galley_view->subviews().back()->RemoveFromSuperview();
  // Page views share ownership of the cache, so they are dropped before it is reset. Clearing the
  // visible set keeps the next document's requester from being told to release pages it was never
  // asked for.
  m_page_map.clear();
  m_visible_pages.clear();
  m_galley_layout.reset();
  // The requesters go before the cache: it releases them, their owner, last.
  m_page_view_requester.reset();
  m_thumbnail_requester.reset();
  m_tile_cache.reset();
  m_layout_content_offset.reset();
  m_pdf_doc.reset();
}

void MVKPDFView::setPdfDoc(std::shared_ptr<pdf::document> doc) {
  detach();
  if (!doc) return;
  m_pdf_doc = std::move(doc);
  const double csf = m_content_scale_factor;
  // Set before the first layout, which reads the zoom for its scale: 0.8 with a content scale
  // factor of 2 asks for 1.6 pixels a unit.
  SetZoomScale(kAttachZoom);
  const std::int32_t n = pdf::readable_page_count(*m_pdf_doc);
  m_page_view_requester = std::make_shared<pdf::pdf_tile_cache_page_view_requester>();
  m_thumbnail_requester = std::make_shared<pdf::pdf_tile_cache_thumbnail_requester>();
  m_tile_cache = std::make_shared<pdf::pdf_tile_cache>(
      m_pdf_doc, pdf::pdf_tile_cache::requesters{m_page_view_requester, m_thumbnail_requester},
      cgimage_pool::get());
  const double m = kMarginPoints * csf;
  // One column of n rows starting at page 0. The margins leave out the zoom: 4 points at a content
  // scale factor of 2 are passed as 8. They must be set before the layout below, whose focus reads
  // them.
  m_galley_layout_params = {0, n, {1, n}, m, m, m, m, m, m};
  updateGalleyLayout();
  // The listener holds the view weakly: a view nobody holds goes, attached
  // or not.
  std::weak_ptr<MVKPDFView> weak = std::static_pointer_cast<MVKPDFView>(shared_from_this());
  m_geometry_listener = m_pdf_doc->get_live_page_geometry_map().connect(
      [weak](int, const pdf::page_geometry&) {
        post_for<MVKPDFView>(weak, [](MVKPDFView& v) { v.animateLayout(); });
      });
  // The order matters: the layout is marked as needed, the content size and origin are settled,
  // and then enqueueDrawRequests runs the pending layout before it works out what to request.
  SetNeedsLayout();
  updateContentSizeAndInsets();
  enqueueDrawRequests(true);
}

point<double> MVKPDFView::apertureSizeInPixels() const {
  return {bounds().width() * m_content_scale_factor, bounds().height() * m_content_scale_factor};
}

// Uses the scale of the layout there is, which can lag behind the zoom until the next layout pass.
// At scale 1.6 and zoom 0.8, an origin at y 100 in a view 300 points high gives pixels 200 to 800.
// Without a layout the factor comes down to the content scale factor.
mvk::box MVKPDFView::apertureAtOrigin(Point o) const {
  const double s = m_galley_layout ? m_galley_layout->scale() : viewParams().m_scale;
  const double k = s / zoom_scale();
  return {o.x * k, o.y * k, (o.x + bounds().width()) * k, (o.y + bounds().height()) * k};
}

mvk::box MVKPDFView::aperture() const { return apertureAtOrigin(bounds().origin); }

mvk::box MVKPDFView::predictedAperture() const {
  return m_layout_content_offset ? apertureAtOrigin(*m_layout_content_offset) : aperture();
}

view_params MVKPDFView::viewParams() const { return {zoom_scale() * m_content_scale_factor}; }

// Picks the page point that the next layout must keep still, and where in the aperture it belongs.
// With a layout that is the centre of the view; without one it is the top-left corner of page 0,
// set in by the margins.
page_focus MVKPDFView::makeFocus() const {
  if (m_galley_layout) {
    const mvk::box a = aperture();
    page_focus f = m_galley_layout->focus_at({(a.x0 + a.x1) / 2, (a.y0 + a.y1) / 2});
    // Brings old layout pixels to the current zoom. For a 400 point view at content scale factor
    // 1, zoomed from 0.8 to 1.6, the aperture is 200 old pixels wide; g is 2, and the focus lands
    // at 200, half the view.
    const double g = m_content_scale_factor * zoom_scale() / m_galley_layout->scale();
    f.m_aperture_point = {0.5 * g * (a.x1 - a.x0), 0.5 * g * (a.y1 - a.y0)};
    return f;
  }
  page_focus f;
  f.m_focus_page = 0;
  pdf::page_geometry g = pdf::live_page_geometry_map::kInitialGuess;
  try {
    if (m_pdf_doc && m_pdf_doc->page_count() > 0) g = m_pdf_doc->get_page_geometry(0);
  } catch (const std::exception&) {
    // An unreadable first page keeps the guess.
  }
  // The top-left corner of the page as it is shown (turned).
  morvane::Matrix inverse;
  const morvane::Matrix m = page_pixel_matrix(g, 1);
  // The upper-left corner of the unturned box serves when the matrix cannot be inverted. Otherwise
  // pixel (0, 0) is mapped back, which finds the right corner of a rotated page.
  morvane::Point corner{g.box.x, g.box.y + g.box.height};
  if (morvane::imaging_model::InvertMatrix(inverse, m)) corner = morvane::TransformPoint(inverse, {0, 0});
  f.m_page_point = {corner.x, corner.y};
  f.m_aperture_point = {m_galley_layout_params.m_galley_page_margin_left,
                        m_galley_layout_params.m_galley_page_margin_top};
  return f;
}

// Measures a new layout around the focus, taken from the old layout while that is still in place.
// The old one is replaced only in the last step, so an exception on the way leaves it whole.
void MVKPDFView::updateGalleyLayout() {
  if (!m_pdf_doc) return;
  try {
    const point<double> size = apertureSizeInPixels();
    const view_params params = viewParams();
    const page_focus focus = makeFocus();
    galley_layout next = make_galley_layout(m_pdf_doc->get_live_page_geometry_map().snapshot(),
                                            m_galley_layout_params, size, params, focus);
    if (m_galley_layout) {
      // Moves the new layout so that the focus sits where it was, scaled. Going from 0.8 to 1.6, r
      // is 2, and a focus at (100, 300) moves to (200, 600). The bounds may then start away from
      // zero until updateContentSizeAndInsets shifts them back.
      const point<double> p = m_galley_layout->galley_point(focus.m_focus_page, focus.m_page_point);
      const double r = next.scale() / m_galley_layout->scale();
      next.translate({r * p.m_x, r * p.m_y});
    } else {
      next.translate({-next.bounds().x0, -next.bounds().y0});
    }
    m_galley_layout = std::move(next);
  } catch (const std::exception&) {
    // A singular page matrix or a focus no page can give: the layout there
    // was stays (none before the first).
  }
}

void MVKPDFView::LayoutSubviews() {
  updateGalleyLayout();
  if (!m_galley_layout) return;
  const double a = zoom_scale() / m_galley_layout->scale();
  const mvk::box& b = m_galley_layout->bounds();
  const double w = a * (b.x1 - b.x0), h = a * (b.y1 - b.y0);
  m_galley_view->set_bounds(Rect(0, 0, w, h));
  m_galley_view->set_center({w / 2, h / 2});
  // Asked for explicitly, because the pages may have moved even when the galley's own size is the
  // same as before.
  m_galley_view->SetNeedsLayout();
}

// A placement is relative to its cell, so the cell's column and row offsets are added. The layout
// must exist and p must be one of its pages.
mvk::box MVKPDFView::page_rect_in_galley(std::int32_t p) const {
  const galley_layout& l = *m_galley_layout;
  const point<std::int32_t> c = l.cell_of(p);
  const mvk::box r = l.placement_of(p).m_rect;
  const double dx = l.column_left(c.m_x), dy = l.row_top(c.m_y);
  return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
}

// Places a view for each page whose cell is in sight. Views already showing such a page are moved
// from m_page_map into next, so whatever remains in the old map has scrolled out and is removed.
void MVKPDFView::layoutGalleyView() {
  if (!m_galley_layout || !m_tile_cache) return;
  const galley_layout& l = *m_galley_layout;
  const double m = zoom_scale() / l.scale();
  std::map<std::int32_t, std::shared_ptr<PageView>> next;
  const mvk::int_rectangle cells = l.cells_covering(aperture());
  const std::int32_t columns = l.params().m_grid_size.m_x;
  for (std::int32_t row = cells.y0; row < cells.y1; ++row) {
    for (std::int32_t column = cells.x0; column < cells.x1; ++column) {
      // Computed in 64 bits and range checked before narrowing, since row times columns could
      // overflow 32 bits. In a single column starting at page 0, row 5 is page 5.
      const std::int64_t wide = l.params().m_top_left_page_num + std::int64_t{row} * columns + column;
      if (wide < INT32_MIN || wide > INT32_MAX || !l.exists(static_cast<std::int32_t>(wide)))
        continue;
      const std::int32_t p = static_cast<std::int32_t>(wide);
      std::shared_ptr<PageView> view;
      if (auto it = m_page_map.find(p); it != m_page_map.end()) {
        view = std::move(it->second);
        m_page_map.erase(it);
        // The visible part of a kept page can change while its bounds do not, so its tiles must be
        // chosen again.
        view->SetNeedsLayout();
      } else {
        view = makePageView();
      }
      view->setPage(p);
      const mvk::box r = page_rect_in_galley(p);
      // Rounds the edges rather than the size, so both sides fall on whole layout pixels: 10.4 to
      // 110.6 becomes 10 to 111, 101 pixels wide.
      const double x0 = std::round(r.x0), y0 = std::round(r.y0);
      const double x1 = std::round(r.x1), y1 = std::round(r.y1);
      view->set_bounds(Rect(0, 0, m * (x1 - x0), m * (y1 - y0)));
      view->set_center({m * (x0 + x1) / 2, m * (y0 + y1) / 2});
      if (view->superview() != m_galley_view.get()) m_galley_view->AddSubview(view);
      next.emplace(p, std::move(view));
    }
  }
  for (auto& [page, view] : m_page_map) view->RemoveFromSuperview();
  m_page_map = std::move(next);
  // Tells enqueueDrawRequests that a layout is under way, so that it does not start another from
  // inside this one.
  m_in_galley_layout = true;
  enqueueDrawRequests(true);
  m_in_galley_layout = false;
}

// Moves the layout's bounds back to the origin and shifts the scroll offset by the same distance,
// so the pages stay put on screen. With bounds starting at y -80 and r = 0.5, the layout moves
// down 80 pixels and the offset grows by 40 points.
void MVKPDFView::updateContentSizeAndInsets() {
  if (!m_galley_layout) return;
  galley_layout& l = *m_galley_layout;
  const double s = l.scale();
  const double r = zoom_scale() / s;
  // A copy, because the translation below changes the layout's own bounds. The offset is likewise
  // read before the content size is set, so the shift starts from where the user was.
  const mvk::box b = l.bounds();
  const Point delta{-b.x0 * r, -b.y0 * r};
  l.translate({-b.x0, -b.y0});
  const double w = b.x1 - b.x0, h = b.y1 - b.y0;
  const Point offset = content_offset();
  set_content_size({w * r, h * r});
  // Bounds are given at zoom 1 and the centre in zoomed content points, as the scroll view applies
  // the zoom to this view itself.
  m_galley_container->set_bounds(Rect(0, 0, w / s, h / s));
  m_galley_container->set_center({w * r / 2, h * r / 2});
  if (delta.x != 0 || delta.y != 0) SetContentOffset({offset.x + delta.x, offset.y + delta.y});
  // Starts afresh from the caller's insets, so repeated calls do not add up. Spare room is split
  // to centre the content, with the left and top parts kept whole: 25.5 free points become 12 and
  // 13.5.
  platform::ui::EdgeInsets inset = m_pdf_view_insets;
  const double avail_w = bounds().width() - (inset.left + inset.right);
  if (content_size().width < avail_w) {
    const double free = avail_w - content_size().width;
    inset.left += std::floor(free / 2);
    inset.right += free - std::floor(free / 2);
  }
  const double avail_h = bounds().height() - (inset.top + inset.bottom);
  if (content_size().height < avail_h) {
    const double free = avail_h - content_size().height;
    inset.top += std::floor(free / 2);
    inset.bottom += free - std::floor(free / 2);
  }
  set_content_inset(inset);
}

// Requests the visible part of each page at the predicted resting place, and releases the pages
// requested last time that are no longer there. A pending layout is finished first, so that cells
// and scale are current.
void MVKPDFView::enqueueDrawRequests(bool urgent) {
  if (!m_in_galley_layout) LayoutIfNeeded();
  if (!m_galley_layout || !m_page_view_requester) return;
  const galley_layout& l = *m_galley_layout;
  const mvk::box a = predictedAperture();
  std::set<std::int32_t> visible;
  std::optional<std::int32_t> first;
  const mvk::int_rectangle cells = l.cells_covering(a);
  const std::int32_t columns = l.params().m_grid_size.m_x;
  for (std::int32_t row = cells.y0; row < cells.y1; ++row) {
    for (std::int32_t column = cells.x0; column < cells.x1; ++column) {
      const std::int64_t wide = l.params().m_top_left_page_num + std::int64_t{row} * columns + column;
      if (wide < INT32_MIN || wide > INT32_MAX || !l.exists(static_cast<std::int32_t>(wide)))
        continue;
      const std::int32_t p = static_cast<std::int32_t>(wide);
      const mvk::box r = page_rect_in_galley(p);
      const mvk::box i = pdf::intersect_rect(a, r);
      // A cell can be in sight through its margin alone, with none of its page showing.
      if (empty(i)) continue;
      mvk::int_rectangle pixels;
      try {
        // Relative to the page's own corner: a page from y 404 to 1000 in an aperture from 500 to
        // 1100 asks for rows 96 to 596.
        pixels = pdf::checked_int_rect({i.x0 - r.x0, i.y0 - r.y0, i.x1 - r.x0, i.y1 - r.y0});
      } catch (const std::overflow_error&) {
        continue;  // a page beyond any drawing: not requested
      }
      if (!first) first = p;
      m_page_view_requester->request(p, l.scale(), l.scale(), pixels, !urgent);
      // Taking each requested page out of the old set leaves exactly the pages to release after
      // the loop. A page skipped above stays in it and is released.
      m_visible_pages.erase(p);
      visible.insert(p);
    }
  }
  for (const std::int32_t p : m_visible_pages) m_page_view_requester->release(p, !urgent);
  m_visible_pages = std::move(visible);
  if (urgent && first) m_thumbnail_requester->prefetch(*first, kThumbnailCount);
}

void MVKPDFView::animateLayout() {
  // Without this mark, LayoutIfNeeded inside the animation would find nothing to do.
  SetNeedsLayout();
  Animate(0.2, [this] { LayoutIfNeeded(); });
}

void MVKPDFView::didReceiveMemoryWarning() {
  std::fputs("memory warning!\n", stderr);
  std::fflush(stderr);
  // Neither call goes through a member of the view, so this works with no document attached.
  cgimage_pool::get().purge_to(0);
  mvk::reclaim_memory(0);
}

void MVKPDFView::scrollViewWillEndDragging(Point velocity, Point target) {
  // Without velocity there is no fling to predict, and the end of the drag does the work.
  if (velocity.x == 0 && velocity.y == 0) return;
  // Stored before the requests go out, since predictedAperture reads it. The pages at the resting
  // place can then be drawn while the view is still moving.
  m_layout_content_offset = target;
  updateContentSizeAndInsets();
  enqueueDrawRequests(true);
}

void MVKPDFView::scrollViewDidEndDragging(bool will_decelerate) {
  // The prediction must last through the deceleration, whose own end clears it.
  if (will_decelerate) return;
  m_layout_content_offset.reset();
  updateContentSizeAndInsets();
  enqueueDrawRequests(true);
}

void MVKPDFView::scrollViewDidEndDecelerating() {
  m_layout_content_offset.reset();
  updateContentSizeAndInsets();
  enqueueDrawRequests(true);
}

void MVKPDFView::scrollViewDidEndEvent() {
  updateContentSizeAndInsets();
  enqueueDrawRequests(true);
}

void MVKPDFView::TouchesEnded(const platform::ui::TouchEvent& event) {
  for (const platform::ui::Touch* t : event.ChangedTouches()) {
    if (t->tap_count == 2) {
      SetNeedsLayout();
    } else if (t->tap_count == 3) {
      std::weak_ptr<MVKPDFView> weak = std::static_pointer_cast<MVKPDFView>(shared_from_this());
      // Keeps the horizontal offset and brings the bottom of the content to the bottom of the
      // view: 2000 points of content in a 600 point view scroll to 1400.
      const Point end{content_offset().x, content_size().height - bounds().height()};
      Animate(0.2, [this, end] { SetContentOffset(end); },
              [weak](bool) {
                if (auto v = weak.lock()) v->scrollViewDidEndEvent();
              });
    }
  }
}

}  // namespace mvk::gui
