/*
 * Checks the growing point list, the component scan and the component filtering job on small masks
 * whose results can be worked out by hand, then the scan alone against OpenCV. The scan tests turn
 * the components they receive into text lines through one shared callback, so a wrong box, count
 * or order shows up as a plain string difference. The filtering test instead compares the whole
 * output mask pixel by pixel, after setting the shared library parameters under their lock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "pods/image-cleaning/cleaning_support.h"
#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/library_params.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/point_list.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

using Bytes = std::vector<std::uint8_t>;

// "left top width height area" of each component, sorted.
std::int32_t CollectStats(void* context, const PointList& list, void*) {
  auto* lines = static_cast<std::vector<std::string>*>(context);
  std::ostringstream line;
  line << list.minColumn << " " << list.minRow << " " << list.maxColumn - list.minColumn + 1 << " "
       << list.maxRow - list.minRow + 1 << " " << list.count;
  lines->push_back(line.str());
  // A nonzero result lets the scan go on; ForEachComponent stops at the first 0.
  return 1;
}

TEST(PointList, GrowsByDoublingFromAHundred) {
  ScopedPointList list;
  EXPECT_EQ(list->capacity, 0u);
  for (std::uint32_t i = 0; i < 250; ++i) ASSERT_EQ(list->Append(i, 2 * i, true), kStatusOk);
  EXPECT_EQ(list->count, 250u);
  // Capacity goes 0, 100, 200, 400: the 201st point forces the last step.
  EXPECT_EQ(list->capacity, 400u);
  EXPECT_EQ(list->maxRow, 249);
  EXPECT_EQ(list->maxColumn, 498);
  EXPECT_EQ(list->minColumn, 0);
  // Clear must forget the old box too, or minRow would stay 0 and maxColumn 498.
  list->Clear();
  ASSERT_EQ(list->Append(7, 9, true), kStatusOk);
  EXPECT_EQ(list->minRow, 7);  // the first point sets the box
  EXPECT_EQ(list->maxColumn, 9);
}

TEST(ForEachComponent, VisitsComponentsInScanOrderUntilTheCallbackStops) {
  CMonoBitmap m;
  ASSERT_EQ(m.Create(6, 3), kStatusOk);
  m.Clear();
  // Pixels (0,0) and (1,1) touch only at a corner, as do (1,4) and (2,5), so four-connected
  // tracing finds four components and eight-connected tracing two.
  for (auto [r, c] : {std::pair{0, 0}, {1, 1}, {0, 4}, {1, 4}, {2, 5}})
    m.SetBit(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c), true);
  std::vector<std::string> four, eight;
  ASSERT_EQ(m.ForEachComponent(CollectStats, &four, false, nullptr), kStatusOk);
  ASSERT_EQ(m.ForEachComponent(CollectStats, &eight, true, nullptr), kStatusOk);
  EXPECT_EQ(four, (std::vector<std::string>{"0 0 1 1 1", "4 0 1 2 2", "1 1 1 1 1", "5 2 1 1 1"}));
  EXPECT_EQ(eight, (std::vector<std::string>{"0 0 2 2 2", "4 0 2 3 3"}));
  int calls = 0;
  auto stop = [](void* context, const PointList&, void*) -> std::int32_t {
    ++*static_cast<int*>(context);
    return 0;
  };
  // Stopping early is not an error: the scan ends after one component and the status is still
  // kStatusOk.
  ASSERT_EQ(m.ForEachComponent(stop, &calls, false, nullptr), kStatusOk);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(m.ForEachComponent(nullptr, nullptr, false, nullptr), kStatusNoData);
}

TEST(ComponentFiltering, SpecksAreSkippedAndTextSizedComponentsBinarizedLocally) {
  // The edge mask holds a 3 × 3 speck and a 4 × 6 component; the luma has
  // dark ink inside both boxes on white.
  constexpr std::uint32_t kSize = 30;
  CYBitmap luma;
  Bytes paper(kSize * kSize, 240);
  for (std::uint32_t r = 2; r < 5; ++r)
    for (std::uint32_t c = 2; c < 5; ++c) paper[r * kSize + c] = 20;
  // The ink covers rows 11 to 12 and columns 11 to 14, one pixel inside the edge component's box
  // on each side. The border of that box is therefore all paper, and the box is not taken for a
  // dark area.
  for (std::uint32_t r = 11; r < 13; ++r)  // ink inside the box, paper round it
    for (std::uint32_t c = 11; c < 15; ++c) paper[r * kSize + c] = 20;
  test_support::FillPlane(luma, kSize, kSize, paper);
  CMonoBitmap edges, out;
  ASSERT_EQ(edges.Create(kSize, kSize), kStatusOk);
  edges.Clear();
  for (std::uint32_t r = 2; r < 5; ++r)
    for (std::uint32_t c = 2; c < 5; ++c) edges.SetBit(r, c, true);
  for (std::uint32_t r = 10; r < 14; ++r)
    for (std::uint32_t c = 10; c < 16; ++c) edges.SetBit(r, c, true);
  ASSERT_EQ(out.Create(kSize, kSize), kStatusOk);
  // The job pastes only the boxes it binarizes, so pixels elsewhere keep what they held before.
  out.Clear();
  MaskParams params;
  params.binarizeComponents = 1;
  // Both components are solid rectangles, so the choice of connectivity does not matter here.
  ComponentFilterArgs args;
  args.luma = &luma;
  args.out = &out;
  args.params = &params;
  // FilterComponents reads its speck limits and threshold factors from the shared parameters, so
  // the lock is held from before they are set until the test ends.
  std::unique_lock<std::mutex> lock = LockLibraryParams();
  ApplySizeParams(300);  // the defaults
  std::int32_t status;
  ASSERT_TRUE(
      edges.RunThreaded(BitmapJobRequest{&edges, kMonoFilterComponents, &args, 1}, &status));
  for (std::uint32_t r = 0; r < kSize; ++r)
    for (std::uint32_t c = 0; c < kSize; ++c) {
      // Just 8 pixels may be set; the speck's box must stay clear although the luma is dark there.
      const bool ink = r >= 11 && r < 13 && c >= 11 && c < 15;
      EXPECT_EQ(out.GetBit(r, c), ink) << r << "," << c;
    }
}

TEST(ForEachComponentOracle, EqualsOpenCvsComponentStatistics) {
  BRIGHTWASH_ORACLE_OR_SKIP(oracle);
  constexpr std::uint32_t kWidth = 64, kHeight = 45;
  const auto plane = test_support::PhotoLikePlane(kWidth, kHeight, 14);
  CYBitmap y;
  test_support::FillPlane(y, kWidth, kHeight, plane);
  CMonoBitmap mask;
  ASSERT_EQ(mask.ThresholdFrom(&y, 110), kStatusOk);
  const std::string in = oracle.File("in.pbm", test_support::Pbm(mask));
  // One run answers both connectivities, the four-connected lines first, which is the order in
  // which ours is put together below.
  const std::string expected = oracle.Run("components " + in + " 4 + components " + in + " 8");
  std::vector<std::string> four, eight;
  ASSERT_EQ(mask.ForEachComponent(CollectStats, &four, false, nullptr), kStatusOk);
  ASSERT_EQ(mask.ForEachComponent(CollectStats, &eight, true, nullptr), kStatusOk);
  // The scan reports components in row order, while the comparison needs text order, in which "10
  // ..." comes before "4 ...".
  std::sort(four.begin(), four.end());
  std::sort(eight.begin(), eight.end());
  std::string ours;
  for (const auto& line : four) ours += line + "\n";
  for (const auto& line : eight) ours += line + "\n";
  // Guards against a threshold that leaves too few components for the comparison to mean much.
  EXPECT_GT(four.size(), 5u);
  EXPECT_EQ(expected, ours);
}

}  // namespace
}  // namespace Brightwash
