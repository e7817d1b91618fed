/*
 * Exercises the wrappers' status mapping and a few pixel results on tiny bitmaps, with no fixtures
 * or files. The first test reuses its bitmaps from step to step, so its order matters.
 */
#include "pods/image-cleaning/pipeline_wrappers.h"

#include <gtest/gtest.h>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/pipeline_tables.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

TEST(PipelineWrappers, AFailingKernelIsFourAndMissingBitmapsTwo) {
  CRGBABitmap photo;
  ASSERT_EQ(photo.Create(4, 4), kStatusOk);
  CYBitmap y;
  ASSERT_EQ(y.Create(5, 4), kStatusOk);  // larger than the photo
  // Output column 4 would need photo column 4, but the photo ends at column 3.
  EXPECT_EQ(RunRGBAToY(&photo, YRIntArray.data(), YGIntArray.data(), YBIntArray.data(), &y),
            kStatusFailed);
  EXPECT_EQ(RunRGBAToY(nullptr, YRIntArray.data(), YGIntArray.data(), YBIntArray.data(), &y),
            kStatusInvalidArgument);
  CALABBitmap a, b;
  EXPECT_EQ(RunInvertedDifference(&a, &b), kStatusInvalidArgument);  // B has no pixels
  ASSERT_EQ(b.Create(4, 4), kStatusOk);
  EXPECT_EQ(RunInvertedDifference(&a, &b), kStatusFailed);  // A smaller than B
  ASSERT_EQ(a.Create(4, 4), kStatusOk);
  std::fill(a.mData, a.mData + a.mDataSize, 9);
  std::fill(b.mData, b.mData + b.mDataSize, 9);
  // Equal planes differ by 0, and 255 − 0 = 255.
  ASSERT_EQ(RunInvertedDifference(&a, &b), kStatusOk);
  EXPECT_EQ(b.mLPlane[0], 255);
  EXPECT_EQ(b.mData[0], 9);  // plane A untouched
  // A wrapper that creates its output refuses the source as the output.
  CYBitmap plane;
  ASSERT_EQ(plane.Create(3, 3), kStatusOk);
  EXPECT_EQ(RunInvertedSobel(&plane, &plane), kStatusInvalidArgument);
  CMonoBitmap mask;
  ASSERT_EQ(mask.Create(3, 3), kStatusOk);
  EXPECT_EQ(RunMonoDilate(&mask, 1, &mask), kStatusInvalidArgument);
  // The output's allocation status passes through: a mask cannot be 0 wide.
  CMonoBitmap invalid, out;
  EXPECT_EQ(RunMonoDilate(&invalid, 1, &out), kStatusNoData);
}

TEST(PipelineWrappers, HistogramOfARun) {
  const std::uint8_t bytes[5] = {0, 9, 9, 255, 9};
  const std::uint8_t* p = bytes;
  std::uint64_t histogram[256];
  ASSERT_EQ(RunHistogram(&p, 5, histogram), kStatusOk);
  EXPECT_EQ(histogram[9], 3u);
  EXPECT_EQ(histogram[255], 1u);
  // A null run of length 0 is valid and still clears the counters, so the 3 left by the previous
  // call must become 0.
  const std::uint8_t* none = nullptr;
  EXPECT_EQ(RunHistogram(&none, 0, histogram), kStatusOk);
  EXPECT_EQ(histogram[9], 0u);
  // 2^31 is one more than the largest accepted count. The refusal comes before any byte is read,
  // so the five-byte array is not overrun.
  EXPECT_EQ(RunHistogram(&p, std::uint64_t{1} << 31, histogram), kStatusFailed);
}

}  // namespace
}  // namespace Brightwash
