// A paint request: one pixel rectangle of one page at one scale, wanted as
// tiles. Requesters make and retarget requests; the tile cache's worker
// claims one at a time and draws it. A request that is retargeted or
// released while it is drawn is given back at once (the drawing is
// interrupted and stores nothing); one retargeted with defer is changed at
// the drawing's next progress publication instead.
//
// Every member function but the constructor is called with the request's
// mutex held.
#pragma once

#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <variant>

#include <boost/thread/thread.hpp>

#include "engine/foundation/base/geometry.h"
#include "engineview/tile_store.h"

namespace mvk::pdf {

struct paint_parameters {
  std::int32_t page = 0;
  double sx = 1, sy = 1;
  // The wanted pixels, end exclusive, from the turned page's top-left.
  mvk::int_rectangle rect;
  // Least time between progress publications; never for the largest value.
  std::int64_t progress_interval_ns = std::numeric_limits<std::int64_t>::max();
  bool operator==(const paint_parameters&) const = default;
};

inline constexpr int kPageViewPriority = 50;
inline constexpr int kThumbnailPriority = 20;

class paint_request {
 public:
  paint_request(const paint_parameters& parameters, int priority)
      : m_parameters(parameters), m_priority(priority) {}
  paint_request(const paint_request&) = delete;
  paint_request& operator=(const paint_request&) = delete;

  std::mutex& mutex() { return m_mutex; }
  const paint_parameters& parameters() const { return m_parameters; }
  int priority() const { return m_priority; }
  // Neither drawn, nor done, nor given up on.
  bool is_idle() const { return !m_drawer && !m_result && !m_failed && !m_dropped; }
  bool is_drawn_by(const boost::thread* worker) const { return m_drawer && m_drawer == worker; }
  bool being_drawn() const { return m_drawer != nullptr; }
  const std::optional<tile_cache::tile_plan>& result() const { return m_result; }
  bool failed() const { return m_failed; }
  // Dropped by a deferred release: its requester removes it.
  bool dropped() const { return m_dropped; }

  // New parameters. An area inside the current one at the same scale
  // changes nothing. Otherwise without a drawer, or without defer, the
  // request is idle again with them (a drawing in progress is interrupted
  // at once: by throwing when the drawer is the caller); with defer and a
  // drawer they wait for the drawing's next progress publication.
  void retarget(const paint_parameters& parameters, bool defer);
  // A deferred release: a drawn request is dropped at the next progress
  // publication; one not drawn at once.
  void mark_drop();
  // An immediate release: the drawing, if any, is interrupted.
  void abandon();

  // The worker's side.
  bool claim(boost::thread* worker);
  // Stores the plan when the worker is still the drawer.
  void finish(boost::thread* worker, tile_cache::tile_plan plan);
  // A job that failed: given back for one more try, then left failed until
  // it is retargeted.
  void fail(boost::thread* worker);
  // At a progress publication of the drawer: applies a pending change and
  // answers whether the drawing must be abandoned (the drawer is cleared).
  bool apply_pending_change(const boost::thread* worker);

 private:
  void interrupt_drawer();

  std::mutex m_mutex;
  paint_parameters m_parameters;
  // New parameters, or a drop.
  std::variant<std::monostate, paint_parameters, int> m_pending;
  int m_priority;
  boost::thread* m_drawer = nullptr;
  std::optional<tile_cache::tile_plan> m_result;
  int m_failures = 0;
  bool m_failed = false;
  bool m_dropped = false;
};

}  // namespace mvk::pdf
