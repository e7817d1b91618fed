/*
 * Splits a call into numbered tasks that the calling thread and pool helpers draw from one shared
 * counter. RunParallelTasks fills a Call before scheduling anything, queues helpers that run
 * ClaimAndRun, joins in itself, then sleeps until the finished count reaches the task count. A
 * failure is recorded but stops nothing, so the remaining tasks still run.
 */
#include "pods/image-cleaning/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/foundation/base/thread_pool.h"
#include "pods/image-cleaning/pipelines.h"

namespace Brightwash {
namespace parallel_detail {

// Shared by the caller and its helpers; a helper that starts late keeps it
// alive and finds nothing left to claim.
std::atomic<std::size_t> helper_limit{SIZE_MAX};

struct Call {
  std::uint32_t count = 0;
  ParallelTaskBody body = nullptr;
  void* context = nullptr;
  std::atomic<std::uint32_t> next{0};
  std::atomic<std::uint32_t> done{0};
  std::atomic<std::int32_t> failure{0};
};

void ClaimAndRun(Call& call) {
  for (;;) {
    // Relaxed is enough, as the increment alone makes each number unique. A thread leaves by
    // overshooting, so next can end above count.
    const std::uint32_t task = call.next.fetch_add(1, std::memory_order_relaxed);
    if (task >= call.count) return;
    std::int32_t result;
    try {
      result = call.body(call.context, task);
    } catch (...) {
      result = kPipelineTaskFailed;
    }
    if (result != 0) {
      std::int32_t expected = 0;
      // The exchange succeeds only while failure is 0, so the first code recorded is kept.
      call.failure.compare_exchange_strong(expected, result, std::memory_order_relaxed);
    }
    // Release passes the task's writes and its failure code to the caller's acquire load; only the
    // last finisher wakes it.
    if (call.done.fetch_add(1, std::memory_order_acq_rel) + 1 == call.count) call.done.notify_all();
  }
}

}  // namespace parallel_detail

void SetParallelHelperLimit(std::size_t limit) {
  parallel_detail::helper_limit.store(limit, std::memory_order_relaxed);
}

std::int32_t RunParallelTasks(std::uint32_t count, ParallelTaskBody body, void* context) {
  using parallel_detail::Call;
  if (count == 0) return 0;
  std::shared_ptr<Call> call;
  try {
    call = std::make_shared<Call>();
  } catch (...) {
    return kPipelineTaskFailed;
  }
  call->count = count;
  call->body = body;
  call->context = context;
  if (count > 1) {
    mvk::thread_pool& pool = morvane::GetGlobalThreadPool();
    // The caller works too, hence count - 1.
    const std::size_t helpers =
        std::min({std::size_t{count - 1}, pool.size(),
                  parallel_detail::helper_limit.load(std::memory_order_relaxed)});
    for (std::size_t i = 0; i < helpers; ++i) {
      try {
        pool.schedule([call] { parallel_detail::ClaimAndRun(*call); });
      } catch (...) {
        break;  // fewer helpers; the caller runs what is left
      }
    }
  }
  parallel_detail::ClaimAndRun(*call);
  for (std::uint32_t done = call->done.load(std::memory_order_acquire); done != count;
       done = call->done.load(std::memory_order_acquire))
    call->done.wait(done, std::memory_order_acquire);
  return call->failure.load(std::memory_order_relaxed);
}

}  // namespace Brightwash
