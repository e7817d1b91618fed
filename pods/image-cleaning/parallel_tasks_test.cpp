/*
 * Checks ParallelFor against the shared pool: each task runs once, a failing or throwing task
 * decides the result without cutting the rest short, and a helper limit of 0 keeps the work on the
 * caller. Counters are atomic because tasks may run on several threads at once.
 */
#include "pods/image-cleaning/parallel_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pods/image-cleaning/pipelines.h"

namespace Brightwash {
namespace {

TEST(ParallelFor, RunsEveryTaskOnce) {
  // A count of 0 never calls the body, and 1 runs on the caller with no helper.
  for (std::uint32_t count : {0u, 1u, 2u, 7u, 1000u}) {
    std::vector<std::atomic<int>> runs(count);
    EXPECT_EQ(ParallelFor(count,
                          [&](std::uint32_t task) {
                            ++runs[task];
                            return 0;
                          }),
              0);
    for (std::uint32_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << count << ": " << i;
  }
}

TEST(ParallelFor, AFailingOrThrowingTaskFailsTheCallAfterAllRan) {
  std::atomic<int> runs{0};
  EXPECT_EQ(ParallelFor(50,
                        [&](std::uint32_t task) {
                          ++runs;
                          // Only task 17 fails, so the result is -9 whatever order the threads run
                          // in.
                          return task == 17 ? -9 : 0;
                        }),
            -9);
  EXPECT_EQ(runs.load(), 50);
  runs = 0;
  EXPECT_EQ(ParallelFor(50,
                        [&](std::uint32_t task) -> std::int32_t {
                          ++runs;
                          if (task == 3) throw std::runtime_error("task");
                          return 0;
                        }),
            kPipelineTaskFailed);
  EXPECT_EQ(runs.load(), 50);
}

TEST(ParallelFor, WithoutHelpersTheCallerRunsEverything) {
  SetParallelHelperLimit(0);
  const auto caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0};
  EXPECT_EQ(ParallelFor(64,
                        [&](std::uint32_t) {
                          if (std::this_thread::get_id() != caller) ++elsewhere;
                          return 0;
                        }),
            0);
  // The limit is shared by the whole process, so it goes back to unlimited for later tests.
  SetParallelHelperLimit(SIZE_MAX);
  EXPECT_EQ(elsewhere.load(), 0);
}

}  // namespace
}  // namespace Brightwash
