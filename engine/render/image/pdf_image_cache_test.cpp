/*
 * Checks on one small stencil mask that repeated requests share a record, short data are padded
 * and replaced stream data are decoded afresh.
 */
#include "engine/render/image/pdf_image_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/content/testing/gstate_probe.h"
#include "engine/render/testing/image_fixtures.h"

namespace morvane::pdf::render {
namespace {

using content::testing::TestDocument;

TEST(PDFImageCacheTest, DecodesOncePerVersionAndPadsShortData) {
  // 16 samples of 1 bit make 2 bytes a row, 4 for both rows; the stream holds 3, so the fourth is
  // padding.
  TestDocument document(
      {{1, "<< /Type /Catalog >>"},
       {5, testing::ImageObject("/Width 16 /Height 2 /ImageMask true", "\x12\x34\x56")}});
  PDFImageCache& cache = GetPDFImageCache(document.caches());
  EXPECT_EQ(&cache, &GetPDFImageCache(document.caches()));
  const store::Dictionary image = document.Dict(5);
  const PDFImageDataCache::value_ref first = GetCachedImageData(cache, image, 4);
  // The explicit length keeps the trailing zero byte in the expected string.
  EXPECT_EQ(std::string(first->data.begin(), first->data.end()),
            std::string("\x12\x34\x56\x00", 4));
  EXPECT_EQ(GetCachedImageData(cache, image, 4), first);
  EXPECT_EQ(cache.data().size(), 1u);
  // New data are a new version of the object: decoded again.
  image.SetStreamData("\xff\xff\xff\xff", 4);
  // The new bytes are raw, so no filter may be left to decode them.
  image.Remove("Filter");
  const PDFImageDataCache::value_ref second = GetCachedImageData(cache, image, 4);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->data[0], 0xff);
  EXPECT_THROW(GetCachedImageData(cache, image, std::uint64_t{1} << 40), mvk::unimplemented);
}

}  // namespace
}  // namespace morvane::pdf::render
