#include "engineview/pdf_tile_cache.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <boost/thread/exceptions.hpp>

#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/raster.h"
#include "engine/raster/transparency_group.h"
#include "engine/render/page_group.h"
#include "engineview/galley_layout.h"

namespace mvk::pdf {
namespace {

std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One worker per cache: urgency comes from priorities and from abandoning
// obsolete drawings, not from drawing in parallel. Never none, whatever the
// processor count reads.
std::size_t worker_count() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 1);
}

bool empty(const mvk::int_rectangle& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

}  // namespace

pdf_tile_cache::pdf_tile_cache(std::shared_ptr<document> doc, requesters list,
                               cgimage_pool& images, std::int32_t tile_size)
    : m_document(std::move(doc)),
      m_tile_size(tile_size),
      m_images(images),
      m_requesters(std::move(list)) {
  m_page_map = page_map::create([this](const std::int32_t&) {
    return std::make_unique<tile_cache::page_tile_store>(m_tile_size, m_images);
  });
  for (const auto& r : m_requesters) r->m_owner.store(this);
  const std::size_t n = worker_count();
  boost::lock_guard<boost::mutex> guard(m_mutex);
  m_workers.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    m_workers.push_back(std::make_unique<boost::thread>([this] { run_worker(); }));
}

pdf_tile_cache::~pdf_tile_cache() {
  boost::this_thread::disable_interruption no_interruption;
  {
    boost::lock_guard<boost::mutex> guard(m_mutex);
    m_stop.store(true);
    for (auto& w : m_workers) w->interrupt();
    m_condition.notify_all();
  }
  for (auto& w : m_workers) w->join();
  for (const auto& r : m_requesters) r->m_owner.store(nullptr);
  m_requesters.clear();
  m_workers.clear();
  m_page_map->clear();
}

void pdf_tile_cache::wake_worker() {
  boost::lock_guard<boost::mutex> guard(m_mutex);
  m_condition.notify_one();
}

std::shared_ptr<tile_cache::page_tile_store> pdf_tile_cache::get_page_store(std::int32_t page) {
  const page_map::value_ref ref = m_page_map->get(page);
  return std::shared_ptr<tile_cache::page_tile_store>(ref, ref->get());
}

std::shared_ptr<tile_cache::page_tile_store> pdf_tile_cache::find_page_store(std::int32_t page) {
  const page_map::entry_ref entry = m_page_map->find(page, true);
  if (!entry) return nullptr;
  return std::shared_ptr<tile_cache::page_tile_store>(entry, entry->value().get());
}

std::shared_ptr<paint_request> pdf_tile_cache::choose(
    const std::vector<std::shared_ptr<paint_request>>& offers) {
  std::shared_ptr<paint_request> picked;
  for (const auto& next : offers)
    if (next && (!picked || next->priority() > picked->priority())) picked = next;
  return picked;
}

std::shared_ptr<paint_request> pdf_tile_cache::pick_request() {
  std::vector<std::shared_ptr<paint_request>> offers;
  offers.reserve(m_requesters.size());
  for (const auto& r : m_requesters) offers.push_back(r->next_request());
  return choose(offers);
}

void pdf_tile_cache::wait_until_idle() {
  boost::unique_lock<boost::mutex> lock(m_mutex);
  while (!(m_waiting && !pick_request())) m_idle.wait(lock);
}

void pdf_tile_cache::run_worker() {
  boost::thread* self = nullptr;
  {
    // The constructor registers every worker under the mutex.
    boost::lock_guard<boost::mutex> guard(m_mutex);
    for (auto& w : m_workers)
      if (w->get_id() == boost::this_thread::get_id()) self = w.get();
  }
  while (!m_stop.load()) {
    std::shared_ptr<paint_request> request;
    try {
      boost::unique_lock<boost::mutex> lock(m_mutex);
      while (!m_stop.load() && !(request = pick_request())) {
        m_waiting = true;
        m_idle.notify_all();
        m_condition.wait(lock);
      }
      m_waiting = false;
    } catch (const boost::thread_interrupted&) {
      continue;  // a stop, or an interruption meant for a finished job
    }
    if (!request) continue;
    paint_parameters parameters;
    {
      std::lock_guard guard(request->mutex());
      if (!request->claim(self)) continue;
      parameters = request->parameters();
    }
    try {
      pdf_detail::painter job(*this, request, parameters, get_page_store(parameters.page), self);
      tile_cache::tile_plan plan = job.paint();
      std::lock_guard guard(request->mutex());
      request->finish(self, std::move(plan));
    } catch (const boost::thread_interrupted&) {
      // Abandoned (whoever interrupted gave the request back) or stopping.
    } catch (...) {
      std::lock_guard guard(request->mutex());
      request->fail(self);
    }
    ++m_jobs;
    // An interruption that came for the job just ended must not reach the
    // next one: after finish or fail nobody interrupts for this job again.
    try {
      boost::this_thread::interruption_point();
    } catch (const boost::thread_interrupted&) {
    }
  }
}

std::int32_t readable_page_count(const document& doc) {
  try {
    return std::max(doc.page_count(), 0);
  } catch (const std::exception&) {
    return 0;
  }
}

namespace pdf_detail {

morvane::Matrix reference_matrix(std::int32_t rotation) {
  constexpr double k = 4.444;
  static constexpr int kCodes[4] = {0, 3, 2, 1};
  switch (rotation >= 0 && rotation <= 3 ? kCodes[rotation] : 0) {
    case 3: return {0, -k, k, 0, 0, 0};
    case 2: return {-k, 0, 0, -k, 0, 0};
    case 1: return {0, k, -k, 0, 0, 0};
    default: return {k, 0, 0, k, 0, 0};
  }
}

painter::painter(pdf_tile_cache& cache, std::shared_ptr<paint_request> request,
                 const paint_parameters& parameters,
                 std::shared_ptr<tile_cache::page_tile_store> store, boost::thread* worker)
    : m_cache(cache),
      m_request(std::move(request)),
      m_parameters(parameters),
      m_store(std::move(store)),
      m_worker(worker) {}

mvk::int_rectangle painter::unfinished_cells(const tile_cache::tile_plan& plan) {
  mvk::int_rectangle unfinished{0, 0, 0, 0};
  std::size_t i = 0;
  for (std::int32_t row = plan.cells.y0; row < plan.cells.y1; ++row) {
    for (std::int32_t column = plan.cells.x0; column < plan.cells.x1; ++column, ++i) {
      if (plan.tiles[i]->read().state == tile_cache::kComplete) continue;
      unfinished = mvk::rectangle::unite(unfinished, {column, row, column + 1, row + 1});
    }
  }
  return unfinished;
}

tile_cache::tile_plan painter::paint() {
  const page_geometry geometry = m_cache.doc().get_page_geometry(m_parameters.page);
  const bool turned = geometry.rotation % 2 != 0;
  m_store->record_geometry(turned ? geometry.box.height : geometry.box.width,
                           turned ? geometry.box.width : geometry.box.height,
                           m_cache.tile_size());
  m_plan = m_store->collect_tiles(m_parameters.sx, m_parameters.sy, m_parameters.rect);
  const mvk::int_rectangle unfinished = unfinished_cells(m_plan);
  if (empty(unfinished)) return std::move(m_plan);
  m_clip = tile_cache::cell_pixel_rect(m_plan.zoom, unfinished);
  m_dirty = m_clip;
  m_last_publication = monotonic_ns();
  if (!empty(m_clip)) draw(geometry);
  return std::move(m_plan);
}

void painter::draw(const page_geometry& geometry) {
  morvane::ContextLock lock;
  mvk::transient_heap_scope scope;
  const morvane::imaging_model::Raster* raster = morvane::imaging_model::MakeRaster(
      scope.heap(), lock.context(), scope.heap(), m_clip,
      morvane::imaging_model::GroupRasterLayout(3, false));
  m_raster = raster;
  // Page space to the request's pixels: the box's (turned) top-left corner
  // at the origin, y down.
  morvane::Matrix m2 = gui::page_pixel_matrix(geometry, m_parameters.sx);
  if (m_parameters.sy != m_parameters.sx) {
    const double k = m_parameters.sy / m_parameters.sx;
    m2.b *= k;
    m2.d *= k;
    m2.f *= k;
  }
  morvane::pdf::render::DrawPageToRaster(raster->painterViews(), m_cache.doc(),
                                         m_parameters.page, reference_matrix(geometry.rotation),
                                         m2, m_clip, *this);
}

void painter::ReportProgress(int count, const mvk::int_rectangle* dirty,
                             morvane::imaging_model::TransparencyGroup& group) {
  if (dirty && !empty(*dirty))
    m_dirty = mvk::rectangle::unite(m_dirty, mvk::rectangle::intersect(*dirty, m_clip));
  const std::int64_t now = monotonic_ns();
  if (now - m_last_publication < m_parameters.progress_interval_ns) return;
  if (!publish(static_cast<std::uint64_t>(std::max(count, 1)), m_dirty, group)) return;
  m_last_publication = now;
  m_dirty = {0, 0, 0, 0};
  check_pending_change();
}

void painter::Finished(int, morvane::imaging_model::TransparencyGroup&, std::exception_ptr) {
  // The whole drawn area, not only what changed since the last report: a
  // page drawn in a group of its own reaches the destination at its end.
  flush(tile_cache::kComplete, m_clip, *m_raster->colour(), m_clip);
}

mvk::int_rectangle painter::published_region(const mvk::int_rectangle& dirty) const {
  const tile_cache::tile_zoom& zoom = m_plan.zoom;
  return mvk::rectangle::intersect(
      tile_cache::cell_pixel_rect(zoom, tile_cache::tile_index_range(zoom, dirty)), m_clip);
}

bool painter::paints_into_raster(const morvane::imaging_model::TransparencyGroup& group) const {
  const morvane::imaging_model::PlaneView* const* views = m_raster->painterViews();
  return std::equal(views, views + 3, group.views());
}

bool painter::publish(std::uint64_t v, const mvk::int_rectangle& dirty,
                      morvane::imaging_model::TransparencyGroup& group) {
  namespace im = morvane::imaging_model;
  const mvk::int_rectangle region = published_region(dirty);
  if (paints_into_raster(group)) {
    flush(v, region, *m_raster->colour(), m_clip);
    return true;
  }
  // The raster stays paper until the page group is composited into it at
  // the end. Never composite into the raster before that: the final
  // composite would apply the group a second time where its alpha is
  // below 1. The group goes over paper in a scratch raster instead.
  const auto* parent = dynamic_cast<const im::TransparencyGroup*>(&group.parent());
  if (!parent || !paints_into_raster(*parent)) return false;
  if (empty(region)) {
    flush(v, region, *m_raster->colour(), m_clip);
    return true;
  }
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  morvane::MorvaneContext& context = group.context();
  const im::RasterLayout layout = im::GroupRasterLayout(3, false);
  const im::Raster* scratch = im::MakeRaster(heap, context, heap, region, layout);
  im::PageBackdrop paper(context, heap, parent->colorSpace());
  const im::PaintArea area{region, region.x0, region.x1};
  im::SimpleTransparencyGroup over(context, heap, area, scratch->painterViews(),
                                   parent->colorSpace(), layout, paper, true, false);
  over.CompositeGroup(area, nullptr, nullptr, nullptr, group, nullptr);
  flush(v, region, *scratch->colour(), region);
  return true;
}

void painter::check_pending_change() {
  bool abandon = false;
  {
    std::lock_guard guard(m_request->mutex());
    abandon = m_request->apply_pending_change(m_worker);
  }
  if (abandon) throw boost::thread_interrupted();
}

void painter::flush(std::uint64_t v, const mvk::int_rectangle& region,
                    const morvane::imaging_model::PlaneView& colour,
                    const mvk::int_rectangle& origin) {
  const tile_cache::tile_zoom& zoom = m_plan.zoom;
  const morvane::imaging_model::PlaneDescriptor& d = *colour.descriptor;
  const std::uint8_t* data = colour.data;
  std::vector<std::uint8_t> buffer;
  std::size_t i = 0;
  for (std::int32_t row = m_plan.cells.y0; row < m_plan.cells.y1; ++row) {
    for (std::int32_t column = m_plan.cells.x0; column < m_plan.cells.x1; ++column, ++i) {
      tile_cache::tile& t = *m_plan.tiles[i];
      const mvk::int_rectangle cell =
          tile_cache::cell_pixel_rect(zoom, {column, row, column + 1, row + 1});
      const mvk::int_rectangle part = mvk::rectangle::intersect(cell, region);
      if (empty(part) || part != cell) {
        t.raise_state(v);
        continue;
      }
      const int w = cell.x1 - cell.x0, h = cell.y1 - cell.y0;
      buffer.assign(4u * w * h, 0);
      for (int y = 0; y < h; ++y) {
        std::uint8_t* out = buffer.data() + 4u * w * y;
        const std::int64_t row_offset =
            d.firstOffset + std::int64_t{cell.y0 - origin.y0 + y} * d.yStep;
        for (int x = 0; x < w; ++x, out += 4) {
          const std::uint8_t* in =
              data + row_offset + std::int64_t{cell.x0 - origin.x0 + x} * d.xStep;
          out[1] = in[0];
          out[2] = in[d.channelStep];
          out[3] = in[2 * d.channelStep];
        }
        morvane::ConsumeTimeSlice(2000);
      }
      t.store_bitmap(v, tile_cache::make_tracked_bitmap(m_cache.images(), {w, h}, buffer.data(),
                                                        4u * w));
    }
  }
  for (const auto& t : m_plan.tiles) t->raise_state(v);
  m_store->notify();
}

}  // namespace pdf_detail
}  // namespace mvk::pdf
