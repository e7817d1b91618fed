#include "engine/foundation/base/library.h"

#include <atomic>

#include "engine/foundation/base/resource_pool.h"
#include "engine/foundation/base/wrap_global.h"

namespace mvk {
namespace {
std::atomic<int> g_library_users{0};
}

void library_initialise() {
  wrap_global_base::set_initialising(true);
  wrap_global<memory_pool>::get();
  wrap_global_base::create_all();
  wrap_global_base::set_initialising(false);
}

void library_acquire() {
  if (g_library_users.fetch_add(1) == 0) library_initialise();
}

void library_release() {
  if (g_library_users.fetch_sub(1) == 1) wrap_global_base::destroy_all();
}

}  // namespace mvk
