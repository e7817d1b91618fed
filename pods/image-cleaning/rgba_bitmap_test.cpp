/*
 * Exercises creation, buffer adoption, import and export, the luma cache and copying of
 * CRGBABitmap. The images have at most six pixels, so whole buffers can be compared byte by byte.
 */
#include "pods/image-cleaning/rgba_bitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/cleaning_records.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

std::vector<std::uint8_t> Pixels(const CRGBABitmap& b) {
  return std::vector<std::uint8_t>(b.mData, b.mData + b.mDataSize);
}

TEST(CRGBABitmap, CreateSetsTypeAndSize) {
  CRGBABitmap b;
  EXPECT_FALSE(b.IsValid());
  EXPECT_EQ(b.mData, nullptr);
  ASSERT_EQ(b.Create(3, 2), kStatusOk);
  EXPECT_EQ(b.mBitmapType, kBitmapFourBytes);
  // 3 × 2 pixels of 4 bytes.
  EXPECT_EQ(b.mDataSize, 24u);
  EXPECT_TRUE(b.IsValid());
  // A width of 0 is an empty bitmap, still valid.
  ASSERT_EQ(b.Create(0, 5), kStatusOk);
  EXPECT_TRUE(b.IsValid());
  EXPECT_EQ(b.mDataSize, 0u);
  // Validity does not follow from the byte count: the empty bitmap above was valid at size 0, and
  // Release ends that.
  b.Release();
  EXPECT_FALSE(b.IsValid());
  EXPECT_EQ(b.mWidth, 0u);
}

TEST(CRGBABitmap, CreateWithBufferAdoptsTheBytes) {
  CRGBABitmap b;
  // Has to come from MemAlloc because the bitmap will release it with MemFree; 16 bytes are 2 × 2
  // pixels of 4.
  auto* bytes = static_cast<std::uint8_t*>(MemAlloc(16));
  ASSERT_EQ(b.CreateWithBuffer(2, 2, bytes), kStatusOk);
  EXPECT_EQ(b.mData, bytes);  // freed by the bitmap
  // The null buffer is refused only after Release has run, so the adopted pixels are gone and the
  // bitmap is invalid.
  EXPECT_EQ(b.CreateWithBuffer(2, 2, nullptr), kStatusNoMemory);
  EXPECT_FALSE(b.IsValid());
}

TEST(CRGBABitmap, ImportAndExportEachFormat) {
  // rgba is the expected buffer after import. For ARGB the leading 9 and 8 move to the end of
  // their pixels; for RGB the A bytes are filled with 255.
  const struct {
    std::int32_t format;
    std::vector<std::uint8_t> in;  // two pixels
    std::vector<std::uint8_t> rgba;
  } cases[] = {
      {kCameraImageRGB, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
      {kCameraImageARGB, {9, 1, 2, 3, 8, 4, 5, 6}, {1, 2, 3, 9, 4, 5, 6, 8}},
      {kCameraImageRGBA, {1, 2, 3, 9, 4, 5, 6, 8}, {1, 2, 3, 9, 4, 5, 6, 8}},
  };
  for (const auto& c : cases) {
    CRGBABitmap b;
    ASSERT_EQ(b.Create(2, 1), kStatusOk);
    b.ImportBytes(c.in.data(), c.in.size(), c.format);
    EXPECT_EQ(Pixels(b), c.rgba) << c.format;
    std::vector<std::uint8_t> out(c.in.size());
    b.ExportBytes(out.data(), out.size(), c.format);
    std::vector<std::uint8_t> expected = c.in;
    // Export does not restore the imported 9 and 8. Bytes 0 and 4 are where the two ARGB pixels
    // begin.
    if (c.format == kCameraImageARGB) expected[0] = expected[4] = 255;  // A written as 255
    EXPECT_EQ(out, expected) << c.format;
  }
}

TEST(CRGBABitmap, ImportOfAShortBufferFillsWholePixelsOnly) {
  CRGBABitmap b;
  ASSERT_EQ(b.Create(2, 2), kStatusOk);
  // The 7s make a pixel that the import leaves alone recognisable.
  std::fill(b.mData, b.mData + 16, 7);
  const std::uint8_t nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Nine bytes are three RGB pixels, so the fourth pixel must keep its 7s, A included.
  b.ImportBytes(nine, sizeof nine, kCameraImageRGB);
  EXPECT_EQ(Pixels(b),
            (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 7, 7, 7, 7}));
  // More bytes than the bitmap holds: only the bitmap's pixels.
  std::vector<std::uint8_t> many(100, 42);
  b.ImportBytes(many.data(), many.size(), kCameraImageRGBA);
  EXPECT_EQ(Pixels(b), std::vector<std::uint8_t>(16, 42));
}

TEST(CRGBABitmap, TheLumaCacheIsKeptUntilThePixelsChange) {
  CRGBABitmap b;
  ASSERT_EQ(b.Create(2, 1), kStatusOk);
  // White draws on the top entry of all three luma tables, pure green on YG[255] with the zero
  // entries of the other two.
  const std::uint8_t white_and_green[6] = {255, 255, 255, 0, 255, 0};
  b.ImportBytes(white_and_green, 6, kCameraImageRGB);
  CYBitmap* y = b.GetYBitmap();
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->GetPixel(0, 0), 255);
  EXPECT_EQ(y->GetPixel(0, 1), 150);
  EXPECT_EQ(b.GetYBitmap(), y);
  // Create destroys the plane y points to, so y must not be used from here on. The checks below
  // ask for the plane again and don't compare it with y, as a new object may get the old address.
  ASSERT_EQ(b.Create(2, 1), kStatusOk);
  b.ImportBytes(white_and_green, 6, kCameraImageRGB);
  EXPECT_NE(b.GetYBitmap(), nullptr);
  EXPECT_EQ(b.GetYBitmap()->mWidth, 2u);
}

TEST(CRGBABitmap, CopyFromCopiesAndRefusesInvalidSources) {
  CRGBABitmap a, b;
  // a has not been created yet, so it is refused like a null source.
  EXPECT_EQ(b.CopyFrom(&a), kStatusNoData);
  EXPECT_EQ(b.CopyFrom(nullptr), kStatusNoData);
  ASSERT_EQ(a.Create(1, 1), kStatusOk);
  a.mData[0] = 9;
  EXPECT_EQ(b.CopyFrom(&a), kStatusOk);
  EXPECT_EQ(b.mData[0], 9);
}

}  // namespace
}  // namespace Brightwash
