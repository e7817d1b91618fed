#include "engineview/tile_store.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "engine/foundation/base/checked_arithmetic.h"

namespace mvk::tile_cache {
namespace {

// Bytes the engine pool is charged for a tile entry, with and without a
// bitmap.
constexpr std::uint64_t kEntryBytesWithBitmap = 104;
constexpr std::uint64_t kEntryBytes = 96;

std::uint64_t elapsed_ticks(std::chrono::steady_clock::time_point since,
                            std::chrono::steady_clock::time_point now) {
  const auto ticks = (now - since).count();
  return ticks > 0 ? static_cast<std::uint64_t>(ticks) : 0;
}

std::int32_t clamp_edge(double v, std::int32_t size) {
  if (!(v > 0)) return 0;
  return v >= size ? size : static_cast<std::int32_t>(v);
}

}  // namespace

tracked_bitmap::tracked_bitmap(platform::ui::Image image, cgimage_pool& pool, std::uint64_t bytes)
    : m_factory(pool), m_bytes(bytes) {
  if (!pool.make_room(bytes)) throw std::bad_alloc();
  m_image = std::move(image);
  pool.bytes_in_use().fetch_add(bytes);
}

tracked_bitmap::~tracked_bitmap() { m_factory.bytes_in_use().fetch_sub(m_bytes); }

std::shared_ptr<tracked_bitmap> make_tracked_bitmap(cgimage_pool& pool, gui::point<int> size,
                                                    const std::uint8_t* pixels,
                                                    std::size_t bytes_per_row) {
  const std::uint64_t bytes = 4ull * std::uint64_t(std::max(size.m_x, 0)) *
                              std::uint64_t(std::max(size.m_y, 0));
  return std::make_shared<tracked_bitmap>(pool.make_image(size, pixels, bytes_per_row), pool,
                                          bytes);
}

tile::contents tile::read() const {
  std::lock_guard guard(m_mutex);
  return {m_state, m_bitmap};
}

void tile::store_bitmap(std::uint64_t v, std::shared_ptr<tracked_bitmap> bitmap) {
  std::shared_ptr<tracked_bitmap> replaced;  // released outside the mutex
  {
    std::lock_guard guard(m_mutex);
    if (m_state < v) {
      m_state = v;
      replaced = std::exchange(m_bitmap, std::move(bitmap));
    }
  }
  const auto now = std::chrono::steady_clock::now();
  m_entry->add_cost(elapsed_ticks(m_last_update, now));
  m_entry->update_size();
  m_last_update = now;
}

void tile::raise_state(std::uint64_t v) {
  std::lock_guard guard(m_mutex);
  m_state = std::max(m_state, v);
}

void tile::touch() { m_entry->access_stamp.store(next_access_stamp()); }

tile_entry::tile_entry(std::shared_ptr<tile_map> owner, std::uint64_t cost)
    : cache_entry_base(std::move(owner), cost, false) {
  m_tile.m_entry = this;
  update_size();
}

tile_map& tile_entry::map() const { return static_cast<tile_map&>(*owner()); }

tile_entry::~tile_entry() {
  map().images().resources().remove_from_index(this);
  cache_detail::cache_map_base::remove_from_index(map().pool(), this);
}

std::shared_ptr<cache_detail::cache_entry_base> tile_entry::try_evict() {
  tile_map& owner_map = map();
  std::lock_guard guard(owner_map.mutex_);
  if (!m_in_map) return nullptr;
  auto it = owner_map.m_entries.find(m_key);
  if (it == owner_map.m_entries.end() || it->second.get() != this || it->second.use_count() != 1)
    return nullptr;
  std::shared_ptr<tile_entry> victim = std::move(it->second);
  victim->m_in_map = false;
  owner_map.m_entries.erase(it);
  return victim;
}

void tile_entry::update_size() {
  const tile::contents c = m_tile.read();
  const std::uint64_t image = c.bitmap ? c.bitmap->bytes() : 0;
  const std::uint64_t entry = c.bitmap ? kEntryBytesWithBitmap : kEntryBytes;
  const std::uint64_t old_image = m_image_bytes.exchange(image);
  map().images().resources().total().fetch_add(image - old_image);
  const std::uint64_t old_entry = byte_size.exchange(entry);
  map().pool().total().fetch_add(entry - old_entry);
}

tile_map::tile_map(private_tag, cgimage_pool& images, memory_pool& engine)
    : cache_map_base(engine), m_images(images) {}

std::shared_ptr<tile_map> tile_map::create(cgimage_pool& images, memory_pool& engine) {
  return std::make_shared<tile_map>(private_tag{}, images, engine);
}

tile_map::~tile_map() = default;

std::shared_ptr<tile> tile_map::get(const tile_key& key, bool touch) {
  {
    std::lock_guard guard(mutex_);
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
      if (touch) it->second->access_stamp.store(next_access_stamp());
      return share(it->second);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  auto fresh = std::make_shared<tile_entry>(shared_from_this(), 0);
  fresh->cost.store(elapsed_ticks(start, std::chrono::steady_clock::now()));
  if (touch) fresh->access_stamp.store(next_access_stamp());
  cache_detail::cache_map_base::add_to_index(pool(), fresh.get());
  m_images.resources().add_to_index(fresh.get(), &fresh->m_image_bytes);
  std::shared_ptr<tile_entry> result;
  {
    std::lock_guard guard(mutex_);
    auto [it, inserted] = m_entries.try_emplace(key, fresh);
    if (inserted) {
      fresh->m_in_map = true;
      fresh->m_key = key;
    } else if (touch) {
      it->second->access_stamp.store(next_access_stamp());
    }
    result = it->second;
  }
  return share(result);  // a losing fresh entry goes here, outside the lock
}

void tile_map::clear() {
  entries taken;
  {
    std::lock_guard guard(mutex_);
    for (auto& [key, entry] : m_entries) entry->m_in_map = false;
    taken.swap(m_entries);
  }
}

std::size_t tile_map::size() {
  std::lock_guard guard(mutex_);
  return m_entries.size();
}

mvk::int_rectangle tile_index_range(const tile_zoom& zoom, const mvk::int_rectangle& r) {
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return {};
  const std::int32_t x0 = std::max(r.x0, 0), y0 = std::max(r.y0, 0);
  const std::int32_t x1 = std::min(r.x1, zoom.pixel_width), y1 = std::min(r.y1, zoom.pixel_height);
  // Not normalised: a start past the page's last pixel but inside its last
  // cell still gives that cell.
  if (zoom.pixel_width <= 0 || zoom.pixel_height <= 0 || !(zoom.scale_x > 0) ||
      !(zoom.scale_y > 0))
    return {};
  const double e = DBL_EPSILON;
  auto index = [](double v) {
    return static_cast<std::int32_t>(std::clamp(std::floor(v), -2147483648.0, 2147483647.0));
  };
  return {index(((x0 + 1.0) - x0 * e) / zoom.scale_x), index(((y0 + 1.0) - y0 * e) / zoom.scale_y),
          index((x1 - (x1 - 1.0) * e) / zoom.scale_x) + 1,
          index((y1 - (y1 - 1.0) * e) / zoom.scale_y) + 1};
}

mvk::int_rectangle cell_pixel_rect(const tile_zoom& zoom, const mvk::int_rectangle& c) {
  if (c.x0 >= c.x1 || c.y0 >= c.y1) return {};
  return {clamp_edge(std::floor(c.x0 * zoom.scale_x), zoom.pixel_width),
          clamp_edge(std::floor(c.y0 * zoom.scale_y), zoom.pixel_height),
          clamp_edge(std::floor(c.x1 * zoom.scale_x), zoom.pixel_width),
          clamp_edge(std::floor(c.y1 * zoom.scale_y), zoom.pixel_height)};
}

double scale_distance(double vx, double vy, double tx, double ty) {
  const double v = vx * vx + vy * vy, t = tx * tx + ty * ty;
  return v <= t ? 1 - std::sqrt(v / t) : 1 - t / v;
}

std::int32_t level_of(double sx, double sy) {
  return pdf::pdf_detail::compute_tile_zoom(1, 1, 1, sx, sy).level;
}

page_tile_store::page_tile_store(std::int32_t tile_size, cgimage_pool& images,
                                 memory_pool& engine)
    : m_tiles(tile_map::create(images, engine)), m_tile_size(tile_size) {}

page_tile_store::~page_tile_store() { m_tiles->clear(); }

std::optional<store_geometry> page_tile_store::geometry() const {
  std::lock_guard guard(m_mutex);
  return m_geometry;
}

void page_tile_store::record_geometry(double width, double height, std::int32_t tile_size) {
  std::lock_guard guard(m_mutex);
  if (!m_geometry) m_geometry = store_geometry{width, height, tile_size};
}

std::optional<tile_zoom> page_tile_store::zoom_of(double sx, double sy) const {
  std::lock_guard guard(m_mutex);
  if (!m_geometry) return std::nullopt;
  return pdf::pdf_detail::compute_tile_zoom(m_geometry->width, m_geometry->height,
                                            m_geometry->tile_size, sx, sy);
}

tile_plan page_tile_store::collect_tiles(double sx, double sy, const mvk::int_rectangle& pixels) {
  const std::optional<tile_zoom> zoom = zoom_of(sx, sy);
  if (!zoom) throw std::logic_error("tile plan without a page geometry");
  tile_plan plan;
  plan.sx = sx;
  plan.sy = sy;
  plan.zoom = *zoom;
  plan.level = zoom->level;
  plan.cells = tile_index_range(*zoom, pixels);
  const mvk::int_rectangle& k = plan.cells;
  if (k.x0 >= k.x1 || k.y0 >= k.y1) return plan;
  plan.tiles.reserve(static_cast<std::size_t>(
      morvane::MultiplyIntOrThrow(k.x1 - k.x0, k.y1 - k.y0)));
  for (std::int32_t row = k.y0; row < k.y1; ++row)
    for (std::int32_t column = k.x0; column < k.x1; ++column)
      plan.tiles.push_back(m_tiles->get({plan.level, column, row, sx, sy}, false));
  return plan;
}

std::optional<display_tile> page_tile_store::best_tile_for_cell(std::int32_t level,
                                                                std::int32_t column,
                                                                std::int32_t row, double vx,
                                                                double vy) const {
  const tile_map::entries& entries = m_tiles->locked_entries();
  std::optional<display_tile> taken;
  const tile_key from{level, column, row, DBL_MIN, DBL_MIN};
  for (auto it = entries.lower_bound(from); it != entries.end(); ++it) {
    const tile_key& key = it->first;
    if (key.level != level || key.row != row || key.column != column) break;
    const tile::contents c = it->second->value().read();
    if (c.state == 0 || !c.bitmap) continue;  // raised by a publication, no pixels yet
    const double distance = scale_distance(vx, vy, key.sx, key.sy);
    if (!taken || c.state > taken->state ||
        (c.state == taken->state && distance <= taken->distance)) {
      taken = display_tile{key, tile_map::share(it->second), c.state, c.bitmap, distance, {}};
    }
    if (taken->state == kComplete && key.sx == vx && key.sy == vy) break;
  }
  return taken;
}

bool page_tile_store::collect_cover(std::vector<display_tile>& out, const store_geometry& g,
                                    double vx, double vy, const mvk::int_rectangle& visible,
                                    std::int32_t level, const mvk::int_rectangle& cells,
                                    const std::optional<display_tile>& fallback) const {
  const std::int32_t d = level_of(vx, vy);
  if (level >= d + 4) return false;
  const tile_zoom zoom =
      pdf::pdf_detail::compute_tile_zoom_at_level(g.width, g.height, g.tile_size, vx, vy, level);
  mvk::int_rectangle k = tile_index_range(zoom, visible);
  if (!(k.x0 >= k.x1 || k.y0 >= k.y1) && !(cells.x0 >= cells.x1 || cells.y0 >= cells.y1))
    k = {std::max(k.x0, cells.x0), std::max(k.y0, cells.y0), std::min(k.x1, cells.x1),
         std::min(k.y1, cells.y1)};
  bool covered = true;
  for (std::int32_t row = k.y0; row < k.y1; ++row) {
    for (std::int32_t column = k.x0; column < k.x1; ++column) {
      const mvk::int_rectangle cell = cell_pixel_rect(zoom, {column, row, column + 1, row + 1});
      std::optional<display_tile> candidate = best_tile_for_cell(level, column, row, vx, vy);
      std::optional<display_tile> own;
      if (candidate && (!fallback || candidate->state > fallback->state ||
                        (candidate->state == fallback->state &&
                         candidate->distance < fallback->distance)))
        own = candidate;
      bool children = false;
      if (level < d + 2 && (!candidate || level <= d || candidate->state != kComplete)) {
        children = collect_cover(out, g, vx, vy, visible, level + 1,
                                 {2 * column, 2 * row, 2 * column + 2, 2 * row + 2},
                                 own ? own : fallback);
      }
      if (children) continue;
      if (own) {
        own->shown->touch();
        own->cell = cell;
        out.push_back(std::move(*own));
      } else {
        covered = false;
      }
    }
  }
  return covered;
}

}  // namespace mvk::tile_cache
