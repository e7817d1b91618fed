// The page tile store: the rendered tiles of one page, a quadtree of zoom
// levels. At level L a tile covers T / 2^L page points a side (T the tile
// size) and remembers the exact scale it was drawn at, so one cell may hold
// tiles of several nearby scales. Tiles live in a cache map whose entries
// are charged to two budgets, the image pool (the bitmap's bytes) and the
// engine's pool (the entry itself), and either purges a tile that nobody
// else holds. A held tile (a page view's shown tiles, a paint request's
// plan) pins its entry.
//
// Lock order: tile map, then tile. The store's own mutex guards only its
// geometry.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/foundation/base/broadcaster.h"
#include "engine/foundation/base/cache_map_base.h"
#include "engine/foundation/base/geometry.h"
#include "engineview/image_pool.h"

namespace mvk::tile_cache {

using pdf::pdf_detail::tile_zoom;

// Progress of a tile: 0 nothing drawn, k the drawing had played k entries,
// complete when the drawing ended.
inline constexpr std::uint64_t kComplete = ~std::uint64_t{0};

struct tile_key {
  std::int32_t level = 0;
  std::int32_t column = 0;
  std::int32_t row = 0;
  double sx = 0;
  double sy = 0;
  bool operator==(const tile_key&) const = default;
  // Level, row, column, vertical scale, horizontal scale: the keys of one
  // cell are neighbours, by scale, and the first key has the coarsest level.
  bool operator<(const tile_key& o) const {
    if (level != o.level) return level < o.level;
    if (row != o.row) return row < o.row;
    if (column != o.column) return column < o.column;
    if (sy != o.sy) return sy < o.sy;
    return sx < o.sx;
  }
};

// A tile's pixels, charged to the pool while they live.
class tracked_bitmap {
 public:
  // Reserves the bytes first: std::bad_alloc when the pool has no room.
  tracked_bitmap(platform::ui::Image image, cgimage_pool& pool, std::uint64_t bytes);
  ~tracked_bitmap();
  tracked_bitmap(const tracked_bitmap&) = delete;
  tracked_bitmap& operator=(const tracked_bitmap&) = delete;
  const platform::ui::Image& image() const { return m_image; }
  std::uint64_t bytes() const { return m_bytes; }

 private:
  platform::ui::Image m_image;
  cgimage_pool& m_factory;
  std::uint64_t m_bytes;
};

// A tile's bitmap of w × h pixels of four bytes (byte 0 ignored, then red,
// green, blue): 4 × w × h bytes charged.
std::shared_ptr<tracked_bitmap> make_tracked_bitmap(cgimage_pool& pool, gui::point<int> size,
                                                    const std::uint8_t* pixels,
                                                    std::size_t bytes_per_row);

class tile_entry;
class tile_map;

class tile {
 public:
  struct contents {
    std::uint64_t state = 0;
    std::shared_ptr<tracked_bitmap> bitmap;
  };
  contents read() const;
  // Replaces the bitmap when v is above the state; the drawing time since
  // the last store is added to the entry's cost either way.
  void store_bitmap(std::uint64_t v, std::shared_ptr<tracked_bitmap> bitmap);
  void raise_state(std::uint64_t v);
  // A fresh access stamp on the tile's entry.
  void touch();

 private:
  friend class tile_entry;
  friend class tile_map;
  tile_entry* m_entry = nullptr;  // the entry holding this tile
  mutable std::mutex m_mutex;
  std::uint64_t m_state = 0;
  std::shared_ptr<tracked_bitmap> m_bitmap;
  std::chrono::steady_clock::time_point m_last_update = std::chrono::steady_clock::now();
};

// The cache entry of a tile, charged to both pools.
class tile_entry final : public cache_detail::cache_entry_base {
 public:
  tile_entry(std::shared_ptr<tile_map> owner, std::uint64_t cost);
  ~tile_entry() override;
  std::shared_ptr<cache_detail::cache_entry_base> try_evict() override;
  void update_size() override;
  tile& value() { return m_tile; }

  // Bytes charged to the image pool (the engine pool's are byte_size).
  std::atomic<std::uint64_t> m_image_bytes{0};

 private:
  friend class tile_map;
  tile_map& map() const;
  bool m_in_map = false;  // both under the map's mutex
  tile_key m_key;
  tile m_tile;
};

// Tiles by key. Purges reach entries through the pools; a look-up that
// misses makes an empty tile.
class tile_map final : public cache_detail::cache_map_base,
                       public std::enable_shared_from_this<tile_map> {
 public:
  struct private_tag {};
  tile_map(private_tag, cgimage_pool& images, memory_pool& engine);
  static std::shared_ptr<tile_map> create(cgimage_pool& images,
                                          memory_pool& engine = default_resource_pool());
  ~tile_map() override;

  // The tile of key, made empty when missing; touch refreshes its stamp.
  // The pointer shares the entry: while held, the tile cannot be purged.
  std::shared_ptr<tile> get(const tile_key& key, bool touch);
  // Drops the map's references; tiles still held live on outside it.
  void clear();
  std::size_t size();

  // For readers that walk the tiles (the display selection): the map's
  // mutex and its entries, valid while the mutex is held.
  std::mutex& mutex() { return mutex_; }
  using entries = std::map<tile_key, std::shared_ptr<tile_entry>>;
  const entries& locked_entries() const { return m_entries; }
  static std::shared_ptr<tile> share(const std::shared_ptr<tile_entry>& entry) {
    return std::shared_ptr<tile>(entry, &entry->value());
  }
  cgimage_pool& images() const { return m_images; }

 private:
  friend class tile_entry;
  cgimage_pool& m_images;
  entries m_entries;
};

// The page's size in points and the tile size, as the first drawing found.
struct store_geometry {
  double width = 0;
  double height = 0;
  std::int32_t tile_size = 0;
  bool operator==(const store_geometry&) const = default;
};

// The tiles of one drawing: row-major over the cell range at its level.
struct tile_plan {
  double sx = 0, sy = 0;
  tile_zoom zoom;
  std::int32_t level = 0;
  mvk::int_rectangle cells;
  std::vector<std::shared_ptr<tile>> tiles;
};

// One tile to show, with the cell it covers in page pixels at its level.
struct display_tile {
  tile_key key;
  std::shared_ptr<tile> shown;
  std::uint64_t state = 0;
  std::shared_ptr<tracked_bitmap> bitmap;
  double distance = 0;
  mvk::int_rectangle cell;
};

// The cells of a pixel rectangle (clipped to the page), ends exclusive.
mvk::int_rectangle tile_index_range(const tile_zoom& zoom, const mvk::int_rectangle& pixels);
// The pixels of a cell range, clamped to the page.
mvk::int_rectangle cell_pixel_rect(const tile_zoom& zoom, const mvk::int_rectangle& cells);
// 0 for equal scales; lower for finer tiles than for coarser ones.
double scale_distance(double vx, double vy, double tx, double ty);
std::int32_t level_of(double sx, double sy);

class page_tile_store {
 public:
  using ready_broadcaster = broadcast_detail::broadcaster_impl<void()>;

  page_tile_store(std::int32_t tile_size, cgimage_pool& images,
                  memory_pool& engine = default_resource_pool());
  ~page_tile_store();
  page_tile_store(const page_tile_store&) = delete;
  page_tile_store& operator=(const page_tile_store&) = delete;

  std::int32_t tile_size() const { return m_tile_size; }
  std::optional<store_geometry> geometry() const;
  void record_geometry(double width, double height, std::int32_t tile_size);
  // The zoom of a scale on the recorded geometry (none before it exists).
  std::optional<tile_zoom> zoom_of(double sx, double sy) const;

  // The tiles of a pixel rectangle at a scale, made where missing (no
  // stamps refreshed). Throws the engine's overflow error when the cells
  // cannot be counted, std::logic_error without a geometry.
  tile_plan collect_tiles(double sx, double sy, const mvk::int_rectangle& pixels);

  // The best tile drawn for a cell at any scale: the highest state, then
  // the nearest scale, then the finer. Under the tile map's mutex.
  std::optional<display_tile> best_tile_for_cell(std::int32_t level, std::int32_t column,
                                                 std::int32_t row, double vx, double vy) const;
  // Appends the tiles that cover the visible pixels at level `level` over
  // the cells (finer tiles first, the coarser under them after) and
  // answers whether every cell was covered. Under the tile map's mutex.
  bool collect_cover(std::vector<display_tile>& out, const store_geometry& geometry, double vx,
                     double vy, const mvk::int_rectangle& visible, std::int32_t level,
                     const mvk::int_rectangle& cells,
                     const std::optional<display_tile>& fallback) const;

  tile_map& tiles() const { return *m_tiles; }
  const std::shared_ptr<ready_broadcaster>& ready() const { return m_ready; }
  void notify() { m_ready->broadcast(); }

 private:
  std::shared_ptr<tile_map> m_tiles;
  std::int32_t m_tile_size;
  mutable std::mutex m_mutex;
  std::optional<store_geometry> m_geometry;
  std::shared_ptr<ready_broadcaster> m_ready = ready_broadcaster::create();
};

}  // namespace mvk::tile_cache
