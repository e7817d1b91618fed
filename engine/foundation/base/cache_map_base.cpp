#include "engine/foundation/base/cache_map_base.h"

namespace mvk::cache_detail {

void cache_map_base::add_to_index(memory_pool& pool, cache_entry_base* entry) {
  pool.add_to_index(entry);
}

void cache_map_base::remove_from_index(memory_pool& pool, cache_entry_base* entry) {
  // An entry whose recording failed (memory ran out) still charged its size
  // to the total when it was built; take it back all the same.
  if (!pool.remove_from_index(entry)) pool.total().fetch_sub(entry->byte_size.load());
}

}  // namespace mvk::cache_detail
