/*
 * Splits a pass over a bitmap's rows into jobs, runs them and reduces their results to one status.
 * Workers hold pointers into a job list owned by RunThreaded, which therefore joins them before it
 * reads any result or lets the list go. Exceptions are turned into statuses inside each worker.
 * Two atomics count thread starts and let a test make a chosen one fail.
 */
#include "pods/image-cleaning/threaded_bitmap_operation.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace threaded_detail {

std::atomic<std::uint32_t> thread_starts{0};
std::atomic<std::uint32_t> fail_thread_start_at{0};

// Runs one job, turning anything it throws into a status.
void RunJob(CThreadedBitmapOperation* operation, BitmapJob* job) {
  // An exception leaving a std::thread's function would end the process, so nothing may escape
  // from here.
  try {
    job->result = operation->ThreadProc(job);
  } catch (const std::bad_alloc&) {
    job->result = kStatusNoMemory;
  } catch (...) {
    job->result = kStatusNoData;
  }
}

std::thread StartThread(CThreadedBitmapOperation* operation, BitmapJob* job) {
  const std::uint32_t fail_at = fail_thread_start_at.load(std::memory_order_relaxed);
  // fetch_add returns the old count, so the + 1 numbers the starts from 1 and leaves 0 free to
  // mean no failure.
  const std::uint32_t n = thread_starts.fetch_add(1, std::memory_order_relaxed) + 1;
  if (fail_at != 0 && n == fail_at)
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  return std::thread(RunJob, operation, job);
}

}  // namespace threaded_detail

CThreadedBitmapOperation::~CThreadedBitmapOperation() = default;

std::int32_t CThreadedBitmapOperation::CheckJob(BitmapJob* job) {
  if (job == nullptr) return kStatusInvalidArgument;
  // An empty band is recorded in the job as well, since RunThreaded reads job.result and not the
  // return value.
  if (job->firstRow >= job->endRow) return Finish(job, kStatusInvalidArgument);
  return kStatusOk;
}

std::int32_t CThreadedBitmapOperation::Finish(BitmapJob* job, std::int32_t status) {
  job->result = status;
  return status;
}

std::uint32_t OnlineProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure, which becomes 0; RunThreaded then reports kStatusNoData without
  // running a job.
  return n > 0 ? static_cast<std::uint32_t>(std::min<long>(n, UINT32_MAX)) : 0;
}

bool CThreadedBitmapOperation::RunThreaded(const BitmapJobRequest& request, std::int32_t* status) {
  std::int32_t result = kStatusNoData;
  std::uint32_t n = request.threadCount != 0 ? request.threadCount : OnlineProcessorCount();
  if (n != 0) {
    mThreadsUsed = 1;
    const std::uint32_t height = request.bitmap != nullptr ? request.bitmap->ValidHeight() : 0;
    // More jobs than rows would only add empty bands.
    n = std::max<std::uint32_t>(1, std::min(n, height));
    try {
      std::vector<BitmapJob> jobs(n);
      // The remainder goes to the last band: 10 rows over 4 jobs give 0-2, 2-4, 4-6 and 6-10.
      const std::uint32_t rows = height / n;
      for (std::uint32_t i = 0; i < n; ++i) {
        BitmapJob& job = jobs[i];
        job.kind = request.kind;
        job.args = request.args;
        job.firstRow = i * rows;
        job.endRow = i + 1 == n ? height : (i + 1) * rows;
        job.index = i;
        job.count = n;
        job.result = kStatusNoData;
      }
      if (n == 1) {
        threaded_detail::RunJob(this, &jobs[0]);
        result = jobs[0].result;
      } else {
        std::vector<std::thread> threads;
        // Reserving first means push_back cannot reallocate and throw while holding a running
        // thread, whose destruction unjoined would end the process.
        threads.reserve(n);
        bool started_all = true;
        for (BitmapJob& job : jobs) {
          try {
            threads.push_back(threaded_detail::StartThread(this, &job));
          } catch (...) {
            started_all = false;
            break;
          }
        }
        for (std::thread& thread : threads) thread.join();
        result = kStatusOk;
        // A missing band makes the whole pass incomplete, so this outranks the results of the jobs
        // that did run.
        if (!started_all) {
          result = kStatusNoData;
        } else {
          for (const BitmapJob& job : jobs) {
            if (job.result != kStatusOk) {
              result = job.result;
              break;
            }
          }
        }
      }
    } catch (...) {
      result = kStatusNoData;  // the job list could not be built
    }
  }
  if (status != nullptr) *status = result;
  return result == kStatusOk;
}

void TileAlignedBand(std::uint32_t height, std::uint32_t count, std::uint32_t index,
                     std::uint32_t step, std::uint32_t* first_row, std::uint32_t* end_row) {
  *first_row = *end_row = 0;
  if (count == 0 || index >= count) return;
  if (step == 0) step = 1;
  // 64-bit sums keep height + count from wrapping. For 100 rows, 3 jobs and step 16, 34 rounds up
  // to 48, giving 0-48, 48-96 and 96-100. For 20 rows the extent is 16, and the third band is the
  // empty 20-20.
  std::uint64_t extent = (std::uint64_t{height} + count - 1) / count;
  extent = (extent + step - 1) / step * step;
  const std::uint64_t first = std::min<std::uint64_t>(extent * index, height);
  const std::uint64_t end =
      index + 1 == count ? height : std::min<std::uint64_t>(extent * (index + 1), height);
  *first_row = static_cast<std::uint32_t>(first);
  *end_row = static_cast<std::uint32_t>(std::max(first, end));
}

namespace testing {

void FailThreadStartAt(std::uint32_t k) {
  // Resetting the count makes k relative to this call.
  threaded_detail::thread_starts.store(0, std::memory_order_relaxed);
  threaded_detail::fail_thread_start_at.store(k, std::memory_order_relaxed);
}

}  // namespace testing
}  // namespace Brightwash
