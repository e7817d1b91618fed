#include <gtest/gtest.h>

#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/library_params.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

// A page of strokes on paper with one large dark patch.
void DrawPage(CYBitmap& page, std::uint32_t size) {
  std::vector<std::uint8_t> pixels(size * size, 235);
  for (std::uint32_t row = 20; row < 26; ++row)  // a line of "letters"
    for (std::uint32_t c = 20; c < 180; ++c)
      if (c % 10 < 6) pixels[row * size + c] = 30;
  for (std::uint32_t r = 100; r < 280; ++r)  // a photo on the page
    for (std::uint32_t c = 100; c < 280; ++c) pixels[r * size + c] = (r + c) % 7 == 0 ? 90 : 40;
  test_support::FillPlane(page, size, size, pixels);
}

TEST(BuildTextMask, MarksTheInkOfTextAndCanEraseLargeComponents) {
  constexpr std::uint32_t kSize = 300;
  CYBitmap page;
  DrawPage(page, kSize);
  MaskParams params;
  params.binarizeComponents = 1;
  CMonoBitmap mask;
  ASSERT_EQ(page.BuildTextMask(&mask, params), kStatusOk);
  ASSERT_EQ(mask.mWidth, kSize);
  EXPECT_TRUE(mask.GetBit(22, 22));   // a letter's ink
  EXPECT_FALSE(mask.GetBit(22, 27));  // between letters
  EXPECT_FALSE(mask.GetBit(60, 60));  // paper
  // The size update ran: 300 / 11 = 27 is the small class.
  EXPECT_EQ(GetLibraryParams().binarization.iterations, 1u);
  params.eraseLargeComponents = 1;
  CMonoBitmap erased;
  ASSERT_EQ(page.BuildTextMask(&erased, params), kStatusOk);
  EXPECT_TRUE(erased.GetBit(22, 22));
  bool any_in_photo = false;
  for (std::uint32_t r = 100; r < 280; ++r)
    for (std::uint32_t c = 100; c < 280; ++c) any_in_photo |= erased.GetBit(r, c);
  EXPECT_FALSE(any_in_photo);
  CYBitmap invalid;
  EXPECT_EQ(invalid.BuildTextMask(&mask, params), kStatusNoData);
  EXPECT_EQ(page.BuildTextMask(nullptr, params), kStatusNoData);
}

}  // namespace
}  // namespace Brightwash
