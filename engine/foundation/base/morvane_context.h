// The process-wide engine context. Every engine layer reaches it through
// mvk::wrap_global<morvane::MorvaneContext>::get(); object handles carry a
// pointer to it. Layers above the foundation add what they keep
// process-wide (the font layer's caches) as they are built.
#pragma once

#include <cstdint>

#include "engine/foundation/base/engine_schedule.h"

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

 private:
  detail::EngineSchedule schedule_;
  bool failed_ = false;
  std::int64_t value_;
};

// The engine context, created on first use.
MorvaneContext& GetMorvaneContext();

}  // namespace morvane
