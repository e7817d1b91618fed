// mvk::pdf::pdf_tile_cache: the tiles of one open document's pages, kept in
// a page tile store per page (made on first use, purged by the engine's
// pool when nobody holds it), and filled by one worker thread that serves
// the most urgent idle paint request of its requesters. It does not choose
// what to draw: requesters do. Page views learn of new pixels through each
// store's tile-ready broadcaster.
//
// Lock order: cache mutex, then requester mutex, then request mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "engine/document/document.h"
#include "engine/foundation/base/cache_map.h"
#include "engine/render/page_drawing.h"
#include "engineview/image_pool.h"
#include "engineview/paint_request.h"
#include "engineview/tile_store.h"

namespace mvk::pdf {

class pdf_tile_cache;

// A source of paint requests.
class pdf_tile_cache_requester {
 public:
  virtual ~pdf_tile_cache_requester() = default;
  // The first idle request, or null. Called under the cache mutex.
  virtual std::shared_ptr<paint_request> next_request() = 0;

 protected:
  friend class pdf_tile_cache;
  // Set by the cache it is given to; the cache outlives the requester's use
  // of it (it releases its requesters first when destroyed).
  std::atomic<pdf_tile_cache*> m_owner{nullptr};
};

namespace pdf_detail {

struct page_to_cache_traits {
  using key_type = std::int32_t;
  using value_type = std::unique_ptr<tile_cache::page_tile_store>;
  static std::uint64_t size_of(const value_type&) { return 136; }
};

}  // namespace pdf_detail

// The document's page count, or 0 when its page tree cannot be read (the
// engine's error): such a document shows an empty galley.
std::int32_t readable_page_count(const document& doc);

class pdf_tile_cache : public std::enable_shared_from_this<pdf_tile_cache> {
 public:
  using requesters = std::vector<std::shared_ptr<pdf_tile_cache_requester>>;
  static constexpr std::int32_t kTileSize = 200;

  // Starts the worker (at least one, whatever the processor count reads).
  pdf_tile_cache(std::shared_ptr<document> doc, requesters list, cgimage_pool& images,
                 std::int32_t tile_size = kTileSize);
  ~pdf_tile_cache();
  pdf_tile_cache(const pdf_tile_cache&) = delete;
  pdf_tile_cache& operator=(const pdf_tile_cache&) = delete;

  document& doc() const { return *m_document; }
  std::int32_t tile_size() const { return m_tile_size; }
  cgimage_pool& images() const { return m_images; }

  // From any thread, after a requester added or changed a request.
  void wake_worker();
  // The page's store, made on first use; refreshes its stamp.
  std::shared_ptr<tile_cache::page_tile_store> get_page_store(std::int32_t page);
  // The page's store when it exists; never makes one.
  std::shared_ptr<tile_cache::page_tile_store> find_page_store(std::int32_t page);
  // Jobs run so far (counted when they end, however they end).
  std::uint64_t jobs_done() const { return m_jobs.load(); }
  // True when no request is idle and the worker is waiting: for tests and
  // benchmarks, which wait with wait_until_idle.
  void wait_until_idle();
  // The request the worker serves next: the first offered, unless a later
  // requester offers a strictly higher priority.
  std::shared_ptr<paint_request> pick_request();
  static std::shared_ptr<paint_request> choose(
      const std::vector<std::shared_ptr<paint_request>>& offers);

 private:
  using page_map = cache_detail::cache_map<pdf_detail::page_to_cache_traits>;
  void run_worker();

  std::shared_ptr<document> m_document;
  std::int32_t m_tile_size;
  cgimage_pool& m_images;
  std::shared_ptr<page_map> m_page_map;
  requesters m_requesters;
  boost::mutex m_mutex;
  boost::condition_variable m_condition;  // wakes the worker
  boost::condition_variable m_idle;       // the worker found nothing to do
  std::atomic<bool> m_stop{false};
  bool m_waiting = false;
  std::atomic<std::uint64_t> m_jobs{0};
  std::vector<std::unique_ptr<boost::thread>> m_workers;
};

namespace pdf_detail {

// The job of drawing one request into tiles.
class painter final : public draw_detail::draw_client_base {
 public:
  painter(pdf_tile_cache& cache, std::shared_ptr<paint_request> request,
          const paint_parameters& parameters, std::shared_ptr<tile_cache::page_tile_store> store,
          boost::thread* worker);
  // The plan of the request's tiles, drawn where they were not complete.
  tile_cache::tile_plan paint();

  // The draw client.
  void HandleDisplayEvent(int, int, int) override {}
  void ReportProgress(int count, const mvk::int_rectangle* dirty,
                      morvane::imaging_model::TransparencyGroup& group) override;
  void Finished(int count, morvane::imaging_model::TransparencyGroup& group,
                std::exception_ptr error) override;
  int GetRequiredFieldHighlightColor() override { return -2147483647 - 1; }
  int GetFieldHighlightColor() override { return -2147483647 - 1; }
  std::optional<morvane::pdf::store::Dictionary> GetAppearanceOverride(
      const morvane::pdf::store::Dictionary&) override {
    return std::nullopt;
  }

  // The cells of the plan whose tiles are not complete (bounding range).
  static mvk::int_rectangle unfinished_cells(const tile_cache::tile_plan& plan);

 private:
  void draw(const page_geometry& geometry);
  // The pixels of the whole cells that dirty touches, within the clip.
  mvk::int_rectangle published_region(const mvk::int_rectangle& dirty) const;
  // Whether the group paints into the request's raster itself.
  bool paints_into_raster(const morvane::imaging_model::TransparencyGroup& group) const;
  // Publishes the progress the group holds: read from the raster when the
  // group paints into it; for a page drawn in a group of its own (whose
  // parent is the raster's group), the group composited over paper in a
  // scratch raster. Answers false when it cannot be shown.
  bool publish(std::uint64_t v, const mvk::int_rectangle& dirty,
               morvane::imaging_model::TransparencyGroup& group);
  // Copies the colour plane's pixels (its pixel (0, 0) at origin) of the
  // cells inside region into their tiles at state v, raises the plan's
  // tiles to v and tells the page views.
  void flush(std::uint64_t v, const mvk::int_rectangle& region,
             const morvane::imaging_model::PlaneView& colour, const mvk::int_rectangle& origin);
  void check_pending_change();

  pdf_tile_cache& m_cache;
  tile_cache::tile_plan m_plan;
  std::shared_ptr<paint_request> m_request;
  paint_parameters m_parameters;
  mvk::int_rectangle m_dirty;
  mvk::int_rectangle m_clip;
  std::int64_t m_last_publication = 0;
  std::shared_ptr<tile_cache::page_tile_store> m_store;
  boost::thread* m_worker;
  const morvane::imaging_model::Raster* m_raster = nullptr;
};

// The quarter-turn matrix of a rotation, as annotations that keep their
// orientation are handed it, scaled.
morvane::Matrix reference_matrix(std::int32_t rotation);

}  // namespace pdf_detail
}  // namespace mvk::pdf
