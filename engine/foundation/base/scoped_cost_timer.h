// Adds the time of work done on a cached value after it was built (glyphs
// outlined for a font, parts of a display list parsed later) to its cache
// entry's cost, so that the purge keeps costly values longer. The entry is
// held weakly: a timer never keeps a purged entry alive.
#pragma once

#include <chrono>
#include <memory>

#include "engine/foundation/base/cache_entry_base.h"

namespace mvk {

class scoped_cost_timer {
 public:
  explicit scoped_cost_timer(std::weak_ptr<cache_detail::cache_entry_base> entry)
      : entry_(std::move(entry)), start_(std::chrono::steady_clock::now()) {}
  scoped_cost_timer(const scoped_cost_timer&) = delete;
  scoped_cost_timer& operator=(const scoped_cost_timer&) = delete;

  ~scoped_cost_timer() {
    if (auto entry = entry_.lock()) {
      const auto ticks = (std::chrono::steady_clock::now() - start_).count();
      entry->add_cost(static_cast<std::uint64_t>(ticks > 0 ? ticks : 0));
    }
  }

 private:
  std::weak_ptr<cache_detail::cache_entry_base> entry_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace mvk
