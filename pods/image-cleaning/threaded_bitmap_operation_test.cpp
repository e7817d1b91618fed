/*
 * Checks how a bitmap operation is split into row bands, run on several threads and folded back
 * into one status. BandRecorder stands in for a real operation: RunThreaded calls its ThreadProc
 * once per job, and the bands and thread ids it notes down are read after the run has returned.
 * RunBands wraps that call for most tests. The last test runs the real Lab, RGBA and mono
 * operations instead and compares their output bytes between job counts.
 */
#include "pods/image-cleaning/threaded_bitmap_operation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

struct Band {
  // Rows are half-open: {2, 4, 1, 3} covers rows 2 and 3 and is job 1 of 3.
  std::uint32_t first, end, index, count;
  bool operator==(const Band&) const = default;
};

// Records the bands it is given; job i returns results[i] (0 when absent);
// kinds 7 and 8 throw.
class BandRecorder : public CBaseBitmap, public CThreadedBitmapOperation {
 public:
  std::int32_t Create(std::uint32_t width, std::uint32_t height) override {
    Release();
    return AllocateBuffer(width, height, kBitmapOneByte, width * height);
  }
  std::int32_t ThreadProc(BitmapJob* job) override {
    // A refused job returns before it is recorded, so bands holds accepted jobs only.
    if (const std::int32_t status = CheckJob(job)) return status;
    {
      // Jobs run at the same time and push_back on a shared vector is not thread-safe. The guard's
      // scope ends before the throws and Finish below.
      std::lock_guard<std::mutex> guard(lock);
      bands.push_back({job->firstRow, job->endRow, job->index, job->count});
      threads.push_back(std::this_thread::get_id());
    }
    if (job->kind == 7) throw std::bad_alloc();
    if (job->kind == 8) throw std::runtime_error("job failed");
    // Looked up by job index, not by arrival: with results {0, 3, 2, 0}, job 1 returns 3 whichever
    // thread gets there first.
    return Finish(job, job->index < results.size() ? results[job->index] : 0);
  }
  // Takes no lock, so call it only once the run has returned. It reorders bands in place but not
  // threads, so the two no longer match entry by entry afterwards.
  std::vector<Band> Sorted() {
    std::sort(bands.begin(), bands.end(),
              [](const Band& a, const Band& b) { return a.index < b.index; });
    return bands;
  }

  std::mutex lock;
  std::vector<Band> bands;
  std::vector<std::thread::id> threads;
  std::vector<std::int32_t> results;
};

std::int32_t RunBands(BandRecorder& recorder, std::uint32_t threads, std::int32_t kind = 0) {
  // Starts at a value that is neither success nor one the tests expect, so a run that leaves
  // status unwritten shows up.
  std::int32_t status = -1;
  const bool ok =
      recorder.RunThreaded(BitmapJobRequest{&recorder, kind, nullptr, threads}, &status);
  EXPECT_EQ(ok, status == 0);
  return status;
}

// The band height is rows divided by jobs, rounded down: 10 rows on 4 jobs give 2 each, and the
// last job takes rows 6 to 9.
TEST(RunThreaded, CutsRowsIntoEqualBandsTheLastTakingTheRest) {
  const struct {
    std::uint32_t height, threads;
    std::vector<Band> bands;
  } cases[] = {
      {7, 3, {{0, 2, 0, 3}, {2, 4, 1, 3}, {4, 7, 2, 3}}},
      {10, 4, {{0, 2, 0, 4}, {2, 4, 1, 4}, {4, 6, 2, 4}, {6, 10, 3, 4}}},
      // Never more jobs than rows: a tall thread count does not empty bands.
      {3, 64, {{0, 1, 0, 3}, {1, 2, 1, 3}, {2, 3, 2, 3}}},
      {5, 1, {{0, 5, 0, 1}}},
  };
  for (const auto& c : cases) {
    BandRecorder recorder;
    ASSERT_EQ(recorder.Create(4, c.height), kStatusOk);
    EXPECT_EQ(RunBands(recorder, c.threads), kStatusOk);
    EXPECT_EQ(recorder.Sorted(), c.bands) << c.height << " rows, " << c.threads << " threads";
    // Expected to be 1 in each case, the four-job one included, so this field does not tell how
    // many jobs ran.
    EXPECT_EQ(recorder.mThreadsUsed, 1);
  }
}

// 200 / 64 rounds down to 3, so 63 jobs take 189 rows and the last takes 11. Rounding up to 4
// would use up the rows after 50 jobs and leave 14 bands empty.
TEST(RunThreaded, ManyProcessorsCleanASmallPageLikeFew) {
  // 200 rows on 64 jobs: every band has rows, so no job fails for want of
  // them (the run used to report 2).
  BandRecorder recorder;
  ASSERT_EQ(recorder.Create(4, 200), kStatusOk);
  EXPECT_EQ(RunBands(recorder, 64), kStatusOk);
  const auto bands = recorder.Sorted();
  ASSERT_EQ(bands.size(), 64u);
  for (const Band& b : bands) EXPECT_LT(b.first, b.end);
  EXPECT_EQ(bands.back().end, 200u);
}

TEST(RunThreaded, OneThreadRunsInlineAndReturnsTheJobsStatus) {
  BandRecorder recorder;
  ASSERT_EQ(recorder.Create(4, 4), kStatusOk);
  recorder.results = {4};
  EXPECT_EQ(RunBands(recorder, 1), 4);
  ASSERT_EQ(recorder.threads.size(), 1u);
  EXPECT_EQ(recorder.threads[0], std::this_thread::get_id());
}

// The two runs together rule out other ways of choosing: 3 is the larger failure in the first, 2
// the smaller in the second.
TEST(RunThreaded, TheFirstFailureInJobOrderIsTheStatus) {
  BandRecorder recorder;
  ASSERT_EQ(recorder.Create(4, 8), kStatusOk);
  recorder.results = {0, 3, 2, 0};
  EXPECT_EQ(RunBands(recorder, 4), 3);
  recorder.results = {0, 0, 2, 3};
  EXPECT_EQ(RunBands(recorder, 4), 2);
}

TEST(RunThreaded, UnknownKindsAndEmptyBitmapsAreInvalid) {
  CMonoBitmap mask;
  ASSERT_EQ(mask.Create(8, 8), kStatusOk);
  std::int32_t status;
  int args = 0;
  EXPECT_FALSE(mask.RunThreaded(BitmapJobRequest{&mask, 9, &args, 2}, &status));
  EXPECT_EQ(status, kStatusInvalidArgument);
  // No rows: one job with an empty band.
  BandRecorder empty;
  EXPECT_EQ(RunBands(empty, 4), kStatusInvalidArgument);
  BitmapJob job;
  EXPECT_EQ(mask.ThreadProc(nullptr), kStatusInvalidArgument);
  // Equal ends make a band without rows. The refusal has to be returned and also stored in
  // job.result.
  job.firstRow = job.endRow = 3;
  EXPECT_EQ(mask.ThreadProc(&job), kStatusInvalidArgument);
  EXPECT_EQ(job.result, kStatusInvalidArgument);
}

// One thread covers the inline path and three the worker path. Both have to catch, since an
// exception that leaves a std::thread's function ends the process.
TEST(RunThreaded, ExceptionsBecomeStatuses) {
  for (std::uint32_t threads : {1u, 3u}) {
    BandRecorder recorder;
    ASSERT_EQ(recorder.Create(4, 6), kStatusOk);
    EXPECT_EQ(RunBands(recorder, threads, 7), kStatusNoMemory);
    EXPECT_EQ(RunBands(recorder, threads, 8), kStatusNoData);
  }
}

TEST(RunThreaded, AThreadThatCannotStartFailsTheRunAfterJoiningTheOthers) {
  BandRecorder recorder;
  ASSERT_EQ(recorder.Create(4, 8), kStatusOk);
  // The third start fails, so jobs 0 and 1 run and the other two never do. The setting does not
  // belong to the recorder, so it is put back to 0 before later tests start threads.
  testing::FailThreadStartAt(3);
  EXPECT_EQ(RunBands(recorder, 4), kStatusNoData);
  testing::FailThreadStartAt(0);
  // The two jobs that started had finished when the run returned.
  EXPECT_EQ(recorder.bands.size(), 2u);
}

// Here the share is rounded up to whole steps, unlike RunThreaded's own bands: 20 rows in steps of
// 5 are 4 tiles, so 3 jobs get 2, 2 and 0 tiles. The 200-row case lists no bands and is checked
// only by the general rules in the loop.
TEST(TileAlignedBand, CutsOnTheTileStepAndLeavesSpareJobsIdle) {
  const struct {
    std::uint32_t height, count, step;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bands;
  } cases[] = {
      {7, 3, 1, {{0, 3}, {3, 6}, {6, 7}}},
      {20, 3, 5, {{0, 10}, {10, 20}, {20, 20}}},
      {200, 64, 5, {}},
  };
  for (const auto& c : cases) {
    std::uint32_t covered = 0;
    for (std::uint32_t i = 0; i < c.count; ++i) {
      std::uint32_t first, end;
      TileAlignedBand(c.height, c.count, i, c.step, &first, &end);
      EXPECT_LE(first, end);
      // Applies to idle bands too, which works because each height here is a multiple of its step.
      // An idle band starting at row 7 with step 5 would fail.
      EXPECT_EQ(first % c.step, 0u);
      if (first < end) {
        EXPECT_EQ(first, covered);
      }
      covered += end - first;
      if (i < c.bands.size()) {
        EXPECT_EQ(std::make_pair(first, end), c.bands[i]) << i;
      }
    }
    EXPECT_EQ(covered, c.height);
  }
}

// Threaded operations give the same bytes whatever the number of jobs.
TEST(RunThreaded, ResultsDoNotDependOnTheJobCount) {
  // 29 rows divide evenly by neither 2 nor 3, so the last band differs in size, and 64 threads
  // exceed the rows.
  constexpr std::uint32_t kWidth = 37, kHeight = 29;
  test_support::SeededBytes random(7);
  CRGBABitmap photo;
  test_support::FillRgba(photo, kWidth, kHeight, random.Take(3 * kWidth * kHeight));
  CALABBitmap lab;
  ASSERT_EQ(lab.FromRGBA(&photo), kStatusOk);
  std::vector<std::uint8_t> expected[5];
  // The single-job run must come first, because it fills expected for the others.
  for (std::uint32_t threads : {1u, 2u, 3u, 64u}) {
    std::vector<std::uint8_t> got[5];
    std::int32_t status;
    {  // RGB to Lab words.
      // The vector starts zeroed, so a byte that no job writes is equal in each run.
      std::vector<std::uint8_t> words(4 * kWidth * kHeight);
      // The jobs get pointers to these locals, which is possible because RunThreaded joins its
      // jobs before it returns.
      RgbToLabJobArgs args{photo.mData, words.data(), kWidth};
      ASSERT_TRUE(
          lab.RunThreaded(BitmapJobRequest{&photo, kALabRgbToLab, &args, threads}, &status));
      got[0] = words;
    }
    {  // Lab words to RGB.
      std::vector<std::uint8_t> rgba(4 * kWidth * kHeight);
      // Reads this run's own Lab words, so a difference in operation 0 can show up in operation 1
      // as well.
      LabToRgbJobArgs args{got[0].data(), rgba.data(), kWidth};
      ASSERT_TRUE(
          photo.RunThreaded(BitmapJobRequest{&photo, kRgbaLabToRgb, &args, threads}, &status));
      got[1] = rgba;
    }
    {  // Median lightness.
      CALABBitmap median;
      ASSERT_EQ(median.Create(kWidth, kHeight), kStatusOk);
      MedianLightnessJobArgs args{&lab, 5, 1};
      ASSERT_TRUE(median.RunThreaded(
          BitmapJobRequest{&median, kALabMedianLightness, &args, threads}, &status));
      got[2] = test_support::BytesOf(median);
    }
    {  // Lightness split and mask split.
      CMonoBitmap certain, candidates, certain2, candidates2;
      // Whole buffers are compared later, so bytes that no job writes must start out the same in
      // each run.
      for (CMonoBitmap* m : {&certain, &candidates, &certain2, &candidates2}) {
        ASSERT_EQ(m->Create(kWidth, kHeight), kStatusOk);
        m->Clear();
      }
      HysteresisJobArgs args;
      args.plane = lab.mLPlane;
      args.result = &certain;
      args.candidates = &candidates;
      args.low = 100;
      args.high = 150;
      ASSERT_TRUE(
          lab.RunThreaded(BitmapJobRequest{&lab, kALabSplitLightness, &args, threads}, &status));
      got[3] = test_support::BytesOf(certain);
      got[3].insert(got[3].end(), candidates.mData, candidates.mData + candidates.mDataSize);
      // The plane and both limits carry over from the first split. args.result still points at
      // certain, whose bytes are already copied to got[3]; the output compared here is certain2.
      args.candidates = &candidates2;
      ASSERT_TRUE(
          certain2.RunThreaded(BitmapJobRequest{&certain2, kMonoSplit, &args, threads}, &status));
      got[4] = test_support::BytesOf(certain2);
    }
    for (int i = 0; i < 5; ++i) {
      if (threads == 1)
        expected[i] = got[i];
      else
        EXPECT_EQ(got[i], expected[i]) << "operation " << i << ", " << threads << " jobs";
    }
  }
}

}  // namespace
}  // namespace Brightwash
