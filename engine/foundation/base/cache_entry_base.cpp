/*
 * Sets up an entry's stamp, cost and share of its map, and lets later work raise the cost,
 * measuring the value's size again each time.
 */
#include "engine/foundation/base/cache_entry_base.h"

#include "engine/foundation/base/cache_map_base.h"

namespace mvk::cache_detail {

cache_entry_base::cache_entry_base(std::shared_ptr<cache_map_base> owner, std::uint64_t cost,
                                   bool touch)
    : access_stamp(touch ? next_access_stamp() : 0), cost(cost), owner_(std::move(owner)) {}

cache_entry_base::~cache_entry_base() = default;

void cache_entry_base::add_cost(std::uint64_t ticks) {
  cost.fetch_add(ticks);
  update_size();
}

}  // namespace mvk::cache_detail
