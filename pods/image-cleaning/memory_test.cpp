/*
 * Checks the size arithmetic, the pixel limit and the induced allocation failures, both directly
 * and through Create of the bitmap classes. The limit and the failure settings are global to the
 * process, so each test that changes them puts them back.
 */
#include "pods/image-cleaning/memory.h"

#include <gtest/gtest.h>

#include <memory>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

// Restores the default pixel limit when a test is done.
struct PixelLimitScope {
  // Read at construction and restored by the destructor, so the limit also comes back when an
  // ASSERT leaves the test early.
  std::uint64_t saved = GetPixelLimit();
  ~PixelLimitScope() { SetPixelLimit(saved); }
};

TEST(CleaningMemory, BitmapBytesAreCheckedIn64Bits) {
  PixelLimitScope scope;
  std::uint32_t bytes = 0;
  EXPECT_TRUE(BitmapBytes(16384, 16384, 1, &bytes));  // 2^28 pixels: the default limit
  EXPECT_EQ(bytes, 1u << 28);
  EXPECT_FALSE(BitmapBytes(16384, 16385, 1, &bytes));
  // The rows would need only 2^30 bytes, so it is the pixel count that refuses this.
  EXPECT_FALSE(RowsBytes(UINT32_MAX, 2, 536870912, &bytes));  // 2^33 pixels
  // With the limit at 2^40, the 32-bit bound on bytes becomes the check that refuses the next
  // size.
  SetPixelLimit(std::uint64_t{1} << 40);
  // 4 · w · h past 2^32 is refused, not wrapped into a small buffer.
  EXPECT_FALSE(BitmapBytes(32768, 32768, 4, &bytes));
  // 4 · 32768 · 32767 is 2^32 − 131072, one row short of the size refused above.
  EXPECT_TRUE(BitmapBytes(32768, 32767, 4, &bytes));
  EXPECT_EQ(bytes, 4u * 32768u * 32767u);
  EXPECT_FALSE(BitmapBytes(UINT32_MAX, UINT32_MAX, 1, &bytes));
  EXPECT_FALSE(RowsBytes(8, 1u << 30, 1u << 3, &bytes));  // 2^33 bytes
}

TEST(CleaningMemory, CreateRefusesSizesBeyondTheLimits) {
  PixelLimitScope scope;
  std::unique_ptr<CBaseBitmap> kinds[] = {
      std::make_unique<CRGBABitmap>(), std::make_unique<CALABBitmap>(),
      std::make_unique<CLBitmap>(), std::make_unique<CYBitmap>(), std::make_unique<CMonoBitmap>()};
  const struct {
    // 65536 × 65536 is 2^32, which would wrap to 0 in 32 bits; 20000 × 20000 is 4 · 10^8, above
    // the default 2^28.
    std::uint32_t width, height;
  } sizes[] = {{65536, 65536}, {20000, 20000}, {UINT32_MAX, 1}, {1, UINT32_MAX}};
  for (auto& bitmap : kinds) {
    for (const auto& size : sizes) {
      // Starting from a valid bitmap shows that a refused Create also drops the old buffer and
      // size.
      ASSERT_EQ(bitmap->Create(8, 8), kStatusOk);
      EXPECT_EQ(bitmap->Create(size.width, size.height), kStatusNoMemory);
      EXPECT_FALSE(bitmap->IsValid());
      EXPECT_EQ(bitmap->mData, nullptr);
      EXPECT_EQ(bitmap->mWidth, 0u);
      EXPECT_EQ(bitmap->mDataSize, 0u);
    }
  }
  // A lower limit is obeyed too.
  SetPixelLimit(100);
  CRGBABitmap rgba;
  EXPECT_EQ(rgba.Create(10, 10), kStatusOk);
  EXPECT_EQ(rgba.Create(10, 11), kStatusNoMemory);
}

TEST(CleaningMemory, TheKthAllocationFails) {
  testing::FailAllocationAt(2);
  CLBitmap a, b, c;
  EXPECT_EQ(a.Create(4, 4), kStatusOk);
  EXPECT_EQ(b.Create(4, 4), kStatusNoMemory);
  EXPECT_FALSE(b.IsValid());
  EXPECT_EQ(c.Create(4, 4), kStatusOk);
  EXPECT_EQ(testing::AllocationCalls(), 3u);
  // Without this the counter would stay armed for whatever test runs next.
  testing::FailAllocationAt(0);
}

}  // namespace
}  // namespace Brightwash
