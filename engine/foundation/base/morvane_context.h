// The process-wide engine context. Every engine layer reaches it through
// mvk::wrap_global<morvane::MorvaneContext>::get(); object handles carry a
// pointer to it. Layers above the foundation add what they keep
// process-wide (the font layer's caches) as they are built.
#pragma once

#include <cstdint>

#include "engine/foundation/base/engine_schedule.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/plane_descriptor.h"

namespace morvane {

class MorvaneContext {
 public:
  explicit MorvaneContext(std::int64_t value = 0) : value_(value) {}
  MorvaneContext(const MorvaneContext&) = delete;
  MorvaneContext& operator=(const MorvaneContext&) = delete;

  // Set when a part of the context could not be initialised; the context
  // stays usable without it.
  bool failed() const { return failed_; }
  std::int64_t value() const { return value_; }

  // The cooperative schedule of engine threads (context_lock.h).
  detail::EngineSchedule& schedule() { return schedule_; }

  // What the compositor's constant planes point at: a descriptor with every
  // step zero (channel count -1, packed) and an origin rectangle that covers
  // the whole integer plane.
  const imaging_model::PlaneDescriptor& constant_plane_descriptor() const {
    return constant_plane_descriptor_;
  }
  const mvk::int_rectangle& origin_rectangle() const { return origin_rectangle_; }

 private:
  detail::EngineSchedule schedule_;
  const imaging_model::PlaneDescriptor constant_plane_descriptor_{-1, 0, 0, 0, 0, 1};
  const mvk::int_rectangle origin_rectangle_{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  bool failed_ = false;
  std::int64_t value_;
};

// The engine context, created on first use.
MorvaneContext& GetMorvaneContext();

}  // namespace morvane
