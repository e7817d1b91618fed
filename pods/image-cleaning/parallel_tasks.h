// Runs the tasks of one kernel call on the engine's thread pool and the
// calling thread together. Tasks are claimed from a per-call counter; the
// caller claims them too and then waits only for the tasks other threads
// have claimed and are running, so a call made from a pool task cannot
// deadlock (it never waits for the pool as a whole). Helpers scheduled on
// the pool that start after the last task was claimed do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Brightwash {

// At most this many pool workers help one call (default: no limit); 0 runs
// every task on the calling thread. For measurements on one thread.
void SetParallelHelperLimit(std::size_t limit);

// body(task) → 0 or a failure code.
using ParallelTaskBody = std::int32_t (*)(void* context, std::uint32_t task);

// Runs body for every task in [0, count); returns 0 when all returned 0,
// else the code of one that failed. A task that throws fails with
// kPipelineTaskFailed.
std::int32_t RunParallelTasks(std::uint32_t count, ParallelTaskBody body, void* context);

// The same for a callable: f(task) → 0 or a failure code.
template <class F>
std::int32_t ParallelFor(std::uint32_t count, F&& f) {
  return RunParallelTasks(
      count,
      [](void* context, std::uint32_t task) -> std::int32_t {
        return (*static_cast<std::remove_reference_t<F>*>(context))(task);
      },
      &f);
}

}  // namespace Brightwash
