// Every allocation of a chain of filters and masks fails in turn: each
// failure ends the chain with status 1 (or 3 where an operation reports
// failed steps so), and nothing leaks (LeakSanitizer checks at exit).
#include <gtest/gtest.h>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/library_params.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

// Stops at the first failing step and returns its status.
std::int32_t FilterAndMaskChain(const CRGBABitmap& photo) {
  // The bitmaps are locals, so an early return from a failing step destroys them all, and
  // CBaseBitmap's destructor frees the buffers that earlier steps obtained. The leak check relies
  // on this.
  CRGBABitmap small;
  CALABBitmap lab, median, reduced;
  CYBitmap edges;
  CLBitmap blurred;
  CMonoBitmap mask, dilated;
  // kStatusOk is 0, so a status counts as true exactly when the step failed.
  if (std::int32_t s = small.DownsampleFrom(&photo, 2)) return s;
  if (std::int32_t s = lab.FromRGBA(&small)) return s;
  if (std::int32_t s = median.MedianLightnessFrom(&lab, 5, 0)) return s;
  if (std::int32_t s = median.AutoStretchLightness(true)) return s;
  if (std::int32_t s = reduced.DownsampleFrom(&median, 2)) return s;
  if (std::int32_t s = reduced.ResizeTo(2, median.mWidth, median.mHeight)) return s;
  if (std::int32_t s = small.EdgeMap(&edges)) return s;
  if (std::int32_t s = blurred.BoxBlurFrom(&edges, 9)) return s;
  if (std::int32_t s = mask.HysteresisFrom(&edges, 180, 200, false, 5)) return s;
  if (std::int32_t s = dilated.CopyFrom(&mask, 2)) return s;
  auto count = [](void* context, const PointList&, void*) -> std::int32_t {
    ++*static_cast<int*>(context);
    return 1;
  };
  int components = 0;
  if (std::int32_t s = mask.ForEachComponent(count, &components, true, nullptr)) return s;
  // This step reports failure with a null pointer instead of a status, so null is translated here
  // to let the caller expect one code wherever the chain breaks.
  if (median.MaskFromLightness(120, 180, false, 3) == nullptr) return kStatusNoMemory;
  return kStatusOk;
}

// Spreads one grey plane over three channels with offsets 0, 20 and 40. The cast wraps modulo 256,
// so a plane value of 250 becomes 250, 14, 34.
void MakePhoto(CRGBABitmap& photo) {
  constexpr std::uint32_t kSize = 420;
  std::vector<std::uint8_t> rgb(3 * kSize * kSize);
  const auto plane = test_support::PhotoLikePlane(kSize, kSize, 77);
  for (std::size_t i = 0; i < plane.size(); ++i)
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = static_cast<std::uint8_t>(plane[i] + 20 * c);
  test_support::FillRgba(photo, kSize, kSize, rgb);
}

TEST(AllocationFailures, EveryFailureAlongAChainIsOutOfMemory) {
  CRGBABitmap photo;
  MakePhoto(photo);
  // Set after the photo is built, so the run that is counted is the chain alone.
  testing::FailAllocationAt(0);
  ASSERT_EQ(FilterAndMaskChain(photo), kStatusOk);
  const std::uint64_t allocations = testing::AllocationCalls();
  // Guards against a loop that passes because it hardly ran.
  ASSERT_GT(allocations, 10u);
  for (std::uint64_t k = 1; k <= allocations; ++k) {
    testing::FailAllocationAt(k);
    EXPECT_EQ(FilterAndMaskChain(photo), kStatusNoMemory) << "allocation " << k;
  }
  // The setting outlives the test body, so it is put back to 0 for whatever runs next.
  testing::FailAllocationAt(0);
}

TEST(AllocationFailures, TheTextMaskReportsAFailedStep) {
  CYBitmap page;
  test_support::FillPlane(page, 200, 150, test_support::PhotoLikePlane(200, 150, 5));
  MaskParams params;
  // The same params go to the counting run and to each failing run, so allocation k falls on the
  // same path in both.
  params.binarizeComponents = 1;
  params.eraseLargeComponents = 1;
  CMonoBitmap mask;
  testing::FailAllocationAt(0);
  ASSERT_EQ(page.BuildTextMask(&mask, params), kStatusOk);
  const std::uint64_t allocations = testing::AllocationCalls();
  for (std::uint64_t k = 1; k <= allocations; ++k) {
    testing::FailAllocationAt(k);
    // A new mask for each k starts empty, as the one in the counting run did, and is freed before
    // the next round.
    CMonoBitmap out;
    // A failed local binarization ends the component scan successfully.
    const std::int32_t status = page.BuildTextMask(&out, params);
    EXPECT_TRUE(status == kStatusNoData || status == kStatusOk) << "allocation " << k;
  }
  testing::FailAllocationAt(0);
}

}  // namespace
}  // namespace Brightwash
