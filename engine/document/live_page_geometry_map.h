// mvk::pdf::live_page_geometry_map: the size and rotation of every page of a
// document, answerable from any thread. Pages already computed are answered
// at once under a small mutex of the map's own; others are computed from
// the page dictionary under the engine's context lock; pages nobody asked
// for are guessed from the nearest computed page before them. Whenever a
// computed page differs from what the map had guessed for it, listeners are
// told through the broadcaster. Layout code lays out a whole document from
// a snapshot and corrects it as pages are confirmed.
//
// Page edits (rotation, deletion, moves) tell the map through invalidate,
// rekey and reset, so that a confirmed page never keeps a stale size.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "engine/document/page_geometry.h"
#include "engine/foundation/base/broadcaster.h"
#include "engine/foundation/base/run_list.h"

namespace mvk::pdf {

class document;

class live_page_geometry_map {
 public:
  using broadcaster = broadcast_detail::broadcaster_impl<void(int, const page_geometry&)>;
  using confirmed_runs = run_list<std::uint8_t>;
  using geometry_runs = run_list<page_geometry>;

  // Every page unconfirmed and guessed a US Letter page, unrotated.
  static constexpr page_geometry kInitialGuess{{0, 0, 612, 792}, 0};

  explicit live_page_geometry_map(document& owner);
  live_page_geometry_map(const live_page_geometry_map&) = delete;
  live_page_geometry_map& operator=(const live_page_geometry_map&) = delete;

  // The geometry of page p: known pages from the runs, others computed and
  // recorded as confirmed (and broadcast when they differ from the guess).
  // A page that cannot be read, or an index outside the document, throws
  // from the page look-up with the map unchanged.
  page_geometry get(std::int32_t p);

  struct snapshot_type {
    confirmed_runs confirmed;
    geometry_runs geometry;
  };
  snapshot_type snapshot() const;

  // Connects a listener of (page index, geometry).
  broadcaster::listener connect(broadcaster::callable listener);
  const std::shared_ptr<broadcaster>& get_broadcaster() const { return broadcaster_; }

  // Page edits. After the page at p changed (rotated): unconfirmed again.
  void invalidate(std::int32_t p);
  // After pages were deleted or moved: new page k is the page that was at
  // old_positions[k]; pages past the list keep the last page's guess,
  // unconfirmed.
  void rekey(std::span<const std::int32_t> old_positions);
  // Forget everything: back to the initial state.
  void reset();

 private:
  // Under the mutex.
  void record(std::int32_t p, const page_geometry& g);

  document& document_;
  mutable std::mutex mutex_;
  confirmed_runs confirmed_{0};
  geometry_runs geometry_{kInitialGuess};
  std::shared_ptr<broadcaster> broadcaster_ = broadcaster::create();
};

}  // namespace mvk::pdf
