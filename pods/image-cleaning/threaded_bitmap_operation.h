// CThreadedBitmapOperation: the mixin that lets a bitmap run a pass over its
// rows on several threads. A request names the bitmap whose rows are split,
// a job kind and the kind's argument record; RunThreaded cuts the rows into
// equal bands, one job a band, runs one thread a job (the only job inline),
// joins them all and folds their statuses into one. The bitmap kinds that
// derive from it implement ThreadProc, the dispatch of one job by its kind.
#pragma once

#include <cstdint>

#include "pods/image-cleaning/base_bitmap.h"

namespace Brightwash {

struct BitmapJobRequest {
  CBaseBitmap* bitmap = nullptr;  // whose rows are split
  std::int32_t kind = 0;
  void* args = nullptr;  // the kind's argument record; the caller's
  // Jobs to run; 0 means one a processor online. Never more jobs than rows.
  std::uint32_t threadCount = 0;
};

struct BitmapJob {
  std::int32_t kind = 0;
  void* args = nullptr;
  std::uint32_t firstRow = 0;
  std::uint32_t endRow = 0;  // exclusive
  std::uint32_t index = 0;   // 0-based position of this job
  std::uint32_t count = 0;   // number of jobs in the run
  std::int32_t result = 3;   // written by the job
};

class CThreadedBitmapOperation {
 public:
  CThreadedBitmapOperation() = default;
  virtual ~CThreadedBitmapOperation();
  CThreadedBitmapOperation(const CThreadedBitmapOperation&) = delete;
  CThreadedBitmapOperation& operator=(const CThreadedBitmapOperation&) = delete;

  // Runs one job: 2 for a missing job, an empty band or an unknown kind;
  // otherwise the kind's status, also stored into job->result.
  virtual std::int32_t ThreadProc(BitmapJob* job) = 0;

  // Runs the request: n = threadCount (0: processors online; none: 3) jobs,
  // but at most one a row of the bitmap (H = 0 when it is not valid: one
  // job, with an empty band). Job i gets rows [i·r, (i+1)·r), r = H / n, the
  // last one up to H. One job runs in the calling thread; more run one
  // thread each and are all joined. The status is the first nonzero result
  // in job order, or 3 when a thread could not be started (after joining the
  // others); true exactly when it is 0. A job that throws reports 1 for
  // std::bad_alloc and 3 for anything else; nothing is thrown to the caller.
  bool RunThreaded(const BitmapJobRequest& request, std::int32_t* status);

  // 1 once a run has obtained its thread count.
  std::uint16_t mThreadsUsed = 0;

 protected:
  // ThreadProc's common entry checks: 2 (stored into the job when there is
  // one) for a missing job or an empty band, else 0.
  static std::int32_t CheckJob(BitmapJob* job);
  // Stores status into the job and returns it.
  static std::int32_t Finish(BitmapJob* job, std::int32_t status);
};

// Processors currently online (0 when unknown).
std::uint32_t OnlineProcessorCount();

// The band of job index of count over height rows for passes that work in
// tiles of step rows: e = ceil(height / count) rounded up to a multiple of
// step; the job covers [index·e, min((index+1)·e, height)), the last job up
// to height. A job past the end gets an empty band and has nothing to do.
void TileAlignedBand(std::uint32_t height, std::uint32_t count, std::uint32_t index,
                     std::uint32_t step, std::uint32_t* first_row, std::uint32_t* end_row);

namespace testing {
// The k-th thread start from now (1 = the next) fails; 0 stops failing.
void FailThreadStartAt(std::uint32_t k);
}  // namespace testing

}  // namespace Brightwash
