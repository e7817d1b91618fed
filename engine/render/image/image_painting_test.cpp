#include "engine/render/image/image_painting.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

#include "engine/codecs/jp2k/jpg2k_stream.h"
#include "engine/content/testing/gstate_probe.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/render/image/image_description.h"
#include "engine/render/image/pdf_image_cache.h"
#include "engine/render/testing/image_fixtures.h"
#include "engine/render/testing/page_raster.h"
#include "tests/support/testing.h"

namespace morvane::pdf::render {
namespace {

using Objects = std::map<std::int32_t, std::string>;
using content::testing::TestDocument;
using testing::Bits;
using testing::ImageObject;
using testing::Samples;

// The description of object 5 of a document holding only it.
ImageInfo Describe(const std::string& object, std::uint64_t color_key_components = 0) {
  TestDocument document({{1, "<< /Type /Catalog >>"}, {5, object}});
  mvk::transient_heap_scope scope;
  ImageInfo info;
  ReadImageDescription(info, GetMorvaneContext(), document.Dict(5), std::nullopt, scope.heap(),
                       nullptr, nullptr, false, color_key_components);
  // The arrays die with the scope: keep what the tests read.
  static double decode[8];
  static std::int32_t ranges[8];
  if (info.decode) {
    std::copy(info.decode, info.decode + 2 * info.components, decode);
    info.decode = decode;
  }
  if (info.color_key_ranges) {
    std::copy(info.color_key_ranges, info.color_key_ranges + 2 * color_key_components, ranges);
    info.color_key_ranges = ranges;
  }
  return info;
}

std::string SquareImage(const std::string& entries, std::size_t bytes = 64) {
  return ImageObject("/Width 4 /Height 4 " + entries, std::string(bytes, '\0'));
}

TEST(ImageDescriptionTest, Decode) {
  // Indexed Decode is in index units: [0 15] is the default, [15 0]
  // inverts but is no inverted Decode (the samples are indices).
  const std::string indexed =
      "/BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 1 <000000 ffffff>] ";
  EXPECT_EQ(Describe(SquareImage(indexed + "/Decode [0 15]")).decode, nullptr);
  const ImageInfo inverted = Describe(SquareImage(indexed + "/Decode [15 0]"));
  ASSERT_NE(inverted.decode, nullptr);
  EXPECT_EQ(inverted.decode[0], 1);
  EXPECT_EQ(inverted.decode[1], 0);
  EXPECT_TRUE(inverted.indexed);
  EXPECT_FALSE(inverted.inverted);
  // Only the first 2 x components values are read.
  const ImageInfo longer =
      Describe(SquareImage("/BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0 0.5 0.5]"));
  EXPECT_TRUE(longer.inverted);
  EXPECT_EQ(longer.components, 1u);
  // A stencil mask's coverage is 1 where it paints: no Decode paints
  // zeros ([1 0] internally); Decode [1 0] paints ones.
  const ImageInfo stencil = Describe(SquareImage("/ImageMask true", 8));
  ASSERT_NE(stencil.decode, nullptr);
  EXPECT_TRUE(stencil.inverted);
  const ImageInfo flipped = Describe(SquareImage("/ImageMask true /Decode [1 0]", 8));
  ASSERT_NE(flipped.decode, nullptr);
  EXPECT_EQ(flipped.decode[0], 0);
  EXPECT_EQ(flipped.decode[1], 1);
  EXPECT_FALSE(flipped.inverted);
}

TEST(ImageDescriptionTest, MasksAndColorKeys) {
  const std::string rgb = "/BitsPerComponent 8 /ColorSpace /DeviceRGB ";
  const struct {
    const char* entries;
    std::int32_t kind;
  } kinds[] = {
      {"", ImageInfo::kNoMask},
      {"/SMask 6 0 R", ImageInfo::kSoftMask},
      {"/SMask 6 0 R /Mask [0 1 0 1 0 1]", ImageInfo::kSoftMask},
      {"/Mask [0 1 0 1 0 1]", ImageInfo::kColorKey},
      {"/Mask 6 0 R", ImageInfo::kStencilMask},
      {"/SMask null /Mask null", ImageInfo::kNoMask},
  };
  for (const auto& c : kinds) {
    SCOPED_TRACE(c.entries);
    TestDocument document({{1, "<< /Type /Catalog >>"},
                           {5, SquareImage(rgb + c.entries, 48)},
                           {6, SquareImage("/BitsPerComponent 8 /ColorSpace /DeviceGray", 16)}});
    mvk::transient_heap_scope scope;
    ImageInfo info;
    ReadImageDescription(info, GetMorvaneContext(), document.Dict(5), std::nullopt, scope.heap(),
                         nullptr, nullptr, false);
    EXPECT_EQ(info.mask_kind, c.kind);
  }
  const ImageInfo key = Describe(SquareImage(rgb + "/Mask [0 10 0 10 0 10]", 48), 3);
  ASSERT_NE(key.color_key_ranges, nullptr);
  EXPECT_EQ(key.color_key_ranges[5], 10);
  EXPECT_EQ(key.decode, nullptr);
  EXPECT_THROW(Describe(SquareImage(rgb + "/Mask [0 10]", 48), 3), mvk::corrupt_data);
}

TEST(ImageDescriptionTest, MalformedDictionaries) {
  const struct {
    const char* name;
    std::string entries;
    bool overflow;
  } cases[] = {
      {"BitsPerComponent -1", "/BitsPerComponent -1 /ColorSpace /DeviceGray", true},
      {"BitsPerComponent 3", "/BitsPerComponent 3 /ColorSpace /DeviceGray", false},
      {"no BitsPerComponent", "/ColorSpace /DeviceGray", false},
      {"no ColorSpace", "/BitsPerComponent 8", false},
      {"Pattern", "/BitsPerComponent 8 /ColorSpace /Pattern", false},
      {"SMask not a dictionary", "/BitsPerComponent 8 /ColorSpace /DeviceGray /SMask 3", false},
      {"Decode short", "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [0 1 0 1]", false},
      {"Decode not numbers", "/BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [/A /B]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.overflow)
      EXPECT_THROW(Describe(SquareImage(c.entries)), std::overflow_error);
    else
      EXPECT_THROW(Describe(SquareImage(c.entries)), mvk::corrupt_data);
  }
}

// ---- Painting, through the render consumer over white.

// Colours within a tolerance: enlarged images are filtered (weights of
// 2,048ths, and the blur of the cubic filters near a sample's edge).
void ExpectColour(const std::vector<int>& got, const std::vector<int>& expected,
                  int tolerance = 1) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << i;
}

Objects SmallPage(const std::string& content, const std::string& resources, Objects more) {
  return testing::OnePage(content, resources, std::move(more), "[0 0 20 20]");
}

// A 2 x 2 RGB image, red, green, blue, white.
std::string Quad(const std::string& entries = "") {
  return ImageObject("/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 " + entries,
                     std::string("\xff\0\0\0\xff\0\0\0\xff\xff\xff\xff", 12));
}

TEST(ImagePaintingTest, ImageFillsItsSquare) {
  TestDocument document(
      SmallPage("q 20 0 0 20 0 0 cm /I Do Q", "<< /XObject << /I 5 0 R >> >>", {{5, Quad()}}));
  const testing::PageRaster page = testing::DrawPage(document, 3, 72);
  EXPECT_EQ(testing::FailureKind(page), "none");
  // Sample row 0 at the top: red, green above blue, white.
  ExpectColour(page.At(2, 2), {255, 0, 0}, 6);
  ExpectColour(page.At(17, 2), {0, 255, 0}, 6);
  ExpectColour(page.At(2, 17), {0, 0, 255}, 6);
  ExpectColour(page.At(17, 17), {255, 255, 255}, 6);
  EXPECT_FALSE(page.progress.empty());
}

TEST(ImagePaintingTest, UnsupportedImagesAreSkippedOnce) {
  // A filter the engine lacks, and a 2,000,000,000-square image with 10
  // bytes shown at 10 x 10 pt: one event (0, 1, 2) each, and the next
  // operator is drawn.
  TestDocument document(
      SmallPage("q 10 0 0 10 0 0 cm /U Do Q q 10 0 0 10 10 10 cm /H Do Q 0 0 1 rg 0 10 10 10 re f",
                "<< /XObject << /U 5 0 R /H 6 0 R >> >>",
                {{5,
                  "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 8 /Filter /NoSuchDecode /Length 1 >>\nstream\nA\nendstream"},
                 {6,
                  "<< /Type /XObject /Subtype /Image /Width 2000000000 /Height 2000000000 "
                  "/ColorSpace /DeviceGray /BitsPerComponent 8 /Length 10 >>\nstream\n0123456789\n"
                  "endstream"}}));
  const testing::PageRaster page = testing::DrawPage(document, 3, 72);
  EXPECT_EQ(testing::FailureKind(page), "none");
  const auto unsupported =
      std::count(page.events.begin(), page.events.end(), std::make_tuple(0, 1, 2));
  EXPECT_EQ(unsupported, 2);
  EXPECT_EQ(page.At(5, 5), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(page.At(15, 5), (std::vector<int>{255, 255, 255}));
}

TEST(ImagePaintingTest, TruncatedImageKeepsThePage) {
  TestDocument document(SmallPage("q 20 0 0 20 0 0 cm /T Do Q 0 1 0 rg 0 0 2 2 re f",
                                  "<< /XObject << /T 5 0 R >> >>",
                                  {{5, ImageObject("/Width 4 /Height 4 /ColorSpace /DeviceGray "
                                                   "/BitsPerComponent 8",
                                                   std::string(6, '\xc8'))}}));
  const testing::PageRaster page = testing::DrawPage(document, 3, 72);
  EXPECT_EQ(testing::FailureKind(page), "none");
  ExpectColour(page.At(10, 1), {200, 200, 200});  // row 0
  ExpectColour(page.At(10, 16), {0, 0, 0});       // a missing row
  EXPECT_EQ(page.At(0, 19), (std::vector<int>{0, 255, 0}));
}

// Constant alpha and the graphics state's soft mask on images and masks:
// an image with its own SMask ignores the state's soft mask; one with a
// Mask stencil applies both; an image-mask XObject is painted with the
// fill's alpha, soft mask included.
TEST(ImagePaintingTest, AlphaAndSoftMasks) {
  // The state's soft mask: opaque on the left half of the page only.
  const std::string gs =
      "/ExtGState << /A << /ca 0.5 >> /L << /SMask << /S /Luminosity /G 9 0 R >> >> >> ";
  const std::string left = "1 g 0 0 10 20 re f";
  const std::string form =
      "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Group << /S "
      "/Transparency /CS /DeviceGray >> /Length " +
      std::to_string(left.size()) + " >>\nstream\n" + left + "\nendstream";
  const std::string opaque = ImageObject(
      "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string(1, '\xff'));
  const std::string full_mask =
      ImageObject("/Width 1 /Height 1 /ImageMask true", std::string(1, '\0'));
  const struct {
    const char* name;
    std::string object;
    std::string state;
    std::vector<int> left, right;
  } cases[] = {
      {"constant alpha", Quad(), "/A gs", {255, 128, 128}, {128, 255, 128}},
      {"soft mask", Quad(), "/L gs", {255, 0, 0}, {255, 255, 255}},
      {"own SMask", Quad("/SMask 7 0 R"), "/L gs", {255, 0, 0}, {0, 255, 0}},
      {"Mask and soft mask", Quad("/Mask 8 0 R"), "/L gs", {255, 0, 0}, {255, 255, 255}},
      {"image mask, soft mask", full_mask, "/L gs 1 0 0 rg", {255, 0, 0}, {255, 255, 255}},
      {"image mask, alpha", full_mask, "/A gs 1 0 0 rg", {255, 128, 128}, {255, 128, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDocument document(SmallPage(c.state + " q 20 0 0 20 0 0 cm /I Do Q",
                                    "<< " + gs + "/XObject << /I 5 0 R >> >>",
                                    {{5, c.object}, {7, opaque}, {8, full_mask}, {9, form}}));
    const testing::PageRaster page = testing::DrawPage(document, 3, 72);
    EXPECT_EQ(testing::FailureKind(page), "none");
    ExpectColour(page.At(3, 3), c.left, 6);
    ExpectColour(page.At(16, 3), c.right, 6);
  }
}

// A soft mask of millions of samples drawn again at the same size (one image
// repeated under many clips) is decoded once: its sampled buffer is kept in
// the document's image caches, and the repeat paints what the first did.
// Another size is sampled anew.
TEST(ImagePaintingTest, LargeMasksDrawnAgainAreSampledOnce) {
  // 8,192 x 1,024 one-bit samples (1 MB): opaque on the left half.
  std::string mask_bits;
  for (int y = 0; y < 1024; ++y) mask_bits += std::string(512, '\xff') + std::string(512, '\0');
  const std::string clip = "0 0 m 10 1 l 9 10 l 1 9 l h W n ";
  TestDocument document(testing::OnePage(
      "q " + clip + "10 0 0 10 0 0 cm /I Do Q q 1 0 0 1 20 0 cm " + clip +
          "10 0 0 10 0 0 cm /I Do Q q 1 0 0 1 0 20 cm 20 0 0 20 0 0 cm /I Do Q",
      "<< /XObject << /I 5 0 R >> >>",
      {{5, ImageObject("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                       "/SMask 6 0 R",
                       std::string("\xff\0\0", 3))},
       {6, ImageObject("/Width 8192 /Height 1024 /ColorSpace /DeviceGray /BitsPerComponent 1",
                       mask_bits)}}));
  const testing::PageRaster page = testing::DrawPage(document, 3, 72);
  EXPECT_EQ(testing::FailureKind(page), "none");
  EXPECT_EQ(GetPDFImageCache(document.caches()).sampled_masks().size(), 2u);
  // Rows from the top: the two clipped copies lie in rows 30 to 39.
  for (int y = 30; y < 40; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(page.At(x, y), page.At(x + 20, y)) << x << "," << y;
  ExpectColour(page.At(3, 35), {255, 0, 0});
  ExpectColour(page.At(7, 35), {255, 255, 255});
  ExpectColour(page.At(5, 10), {255, 0, 0});
  ExpectColour(page.At(15, 10), {255, 255, 255});
}

// A stencil mask paints the fill colour where its samples are 0, or with
// Decode [1 0] where they are 1; inline masks alike.
TEST(ImagePaintingTest, StencilMasks) {
  const std::string bits = Bits(2, 1, [](int x, int) { return x == 1; });
  const struct {
    const char* name;
    std::string content;
    bool paints_left;
  } cases[] = {
      {"XObject", "q 20 0 0 20 0 0 cm /M Do Q", true},
      {"XObject with Decode [1 0]", "q 20 0 0 20 0 0 cm /D Do Q", false},
      {"inline", "q 20 0 0 20 0 0 cm BI /W 2 /H 1 /IM true ID\n" + bits + "\nEI Q", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDocument document(SmallPage("0 0 1 rg " + c.content,
                                    "<< /XObject << /M 5 0 R /D 6 0 R >> >>",
                                    {{5, ImageObject("/Width 2 /Height 1 /ImageMask true", bits)},
                                     {6, ImageObject("/Width 2 /Height 1 /ImageMask true "
                                                     "/Decode [1 0]",
                                                     bits)}}));
    const testing::PageRaster page = testing::DrawPage(document, 3, 72);
    EXPECT_EQ(testing::FailureKind(page), "none");
    const std::vector<int> blue{0, 0, 255}, white{255, 255, 255};
    ExpectColour(page.At(3, 10), c.paints_left ? blue : white);
    ExpectColour(page.At(16, 10), c.paints_left ? white : blue);
  }
}

// A stencil mask whose device quadrilateral the scan converter finds
// marking nothing inside the page paints nothing (the product of an empty
// edge coverage and the mask once read an unset row).
TEST(ImagePaintingTest, EdgeMarkingNothing) {
  TestDocument document(testing::OnePage(
      "0.2 0.5 0.8 rg q -45.5 57 43 -64 8 -15 cm /I Do Q", "<< /XObject << /I 5 0 R >> >>",
      {{5, ImageObject("/Width 25 /Height 26 /ImageMask true", std::string(104, '\0'))}},
      "[0 0 64 64]"));
  const testing::PageRaster page = testing::DrawPage(document, 3, 72);
  EXPECT_EQ(testing::FailureKind(page), "none");
}

// A 13 x 13 black image drawn a quarter sample a pixel is read reduced 4x:
// 4 reduced samples stand for 16 full-size ones. The image still ends where
// its square does (x 10.1 to 13.35, y 11.65 to 14.9 down the page, fitted
// out to the pixels 10 to 13 and 11 to 14), not 3 samples (0.75 pixel)
// further right and down.
TEST(ImagePaintingTest, AReducedImageEndsAtItsOwnEdge) {
  TestDocument document(SmallPage(
      "q 3.25 0 0 3.25 10.1 5.1 cm /I Do Q", "<< /XObject << /I 5 0 R >> >>",
      {{5, ImageObject("/Width 13 /Height 13 /ColorSpace /DeviceGray /BitsPerComponent 8",
                       std::string(169, '\0'))}}));
  const testing::PageRaster page = testing::DrawPage(document, 3, 72);
  EXPECT_EQ(testing::FailureKind(page), "none");
  const std::vector<int> black{0, 0, 0}, white{255, 255, 255};
  EXPECT_EQ(page.At(10, 11), black);
  EXPECT_EQ(page.At(13, 13), black);
  EXPECT_EQ(page.At(12, 14), black);
  EXPECT_EQ(page.At(9, 13), white);
  EXPECT_EQ(page.At(14, 13), white);
  EXPECT_EQ(page.At(12, 10), white);
  EXPECT_EQ(page.At(12, 15), white);
}

// A page scanned in strips, as printers' raster pages are: five uniform
// strips 1.92 units high abut at fractional heights (0.3 to 9.9 up, so
// device rows 10.1 to 19.7) and leave no lighter seam where two meet. Two
// stencil rules thinner than a pixel (0.48 unit high at 3.3 up, 0.3 unit
// wide at 19.4 across) paint their pixels whole in the fill colour, and a
// strip turned a quarter (2.2 to 7.7 across, device rows 2.4 to 8.7)
// covers whole pixels too: each image fitted out to the pixel edges around
// it, as both other readers draw them.
TEST(ImagePaintingTest, ImagesCoverWholePixelsSoStripsLeaveNoSeamsAndRulesKeepTheirColour) {
  std::string content;
  for (int i = 0; i < 5; ++i)
    content += "q 10 0 0 1.92 1 " + std::to_string(0.3 + 1.92 * i) + " cm /S Do Q ";
  content +=
      "0 0 1 rg q 6 0 0 0.48 12 3.3 cm /R Do Q q 0.3 0 0 6 19.4 12 cm /R Do Q "
      "q 0 6.3 -5.5 0 7.7 11.3 cm /S Do Q";
  const std::vector<int> colour{200, 30, 60}, blue{0, 0, 255}, white{255, 255, 255};
  TestDocument document(SmallPage(
      content, "<< /XObject << /S 5 0 R /R 6 0 R >> >>",
      {{5, ImageObject("/Width 4 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                       Samples(4, 16, 3, [&](int, int, int c) { return colour[c]; }))},
       {6, ImageObject("/Width 1 /Height 1 /ImageMask true", std::string(1, '\0'))}}));
  const testing::PageRaster page = testing::DrawPage(document, 3, 72);
  EXPECT_EQ(testing::FailureKind(page), "none");
  auto expect_box = [&](int x0, int y0, int x1, int y1, const std::vector<int>& expected) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) EXPECT_EQ(page.At(x, y), expected) << x << ", " << y;
  };
  expect_box(1, 10, 10, 19, colour);  // the strips, seams and all
  expect_box(1, 9, 10, 9, white);
  expect_box(0, 10, 0, 19, white);
  expect_box(11, 10, 11, 19, white);
  expect_box(12, 16, 17, 16, blue);  // the rule 0.48 high
  expect_box(12, 15, 17, 15, white);
  expect_box(12, 17, 17, 17, white);
  expect_box(18, 16, 18, 16, white);
  expect_box(19, 2, 19, 7, blue);  // the rule 0.3 wide
  expect_box(19, 1, 19, 1, white);
  expect_box(19, 8, 19, 8, white);
  expect_box(2, 2, 7, 8, colour);  // the strip turned a quarter
  expect_box(1, 2, 1, 8, white);
  expect_box(8, 2, 8, 8, white);
  expect_box(2, 1, 7, 1, white);
  expect_box(2, 9, 7, 9, white);
}

// A JPEG 2000 image drawn a quarter sample a pixel is decoded 4x reduced,
// each reduced sample standing on every 4th sample of the codestream's grid
// (whose origin is (3, 5) here). The smooth spot of the fixture (darkness
// centred 27.30, 35.80 samples from the image's corner) stays where it is:
// at 2 + 27.30 / 4, 2 + 35.80 / 4 pixels, not 0.13 and -0.38 pixel off as
// when the reduced samples were taken for the means of 4 x 4 blocks.
TEST(ImagePaintingTest, AJpeg2000ImageReducedNativelyStaysInPlace) {
  RegisterJpxDecodeFilter();
  const std::string codestream =
      folivo::testing::ReadFile(folivo::testing::FixturePath("jp2k/blob-offset.j2k"));
  const std::string data = testing::Hex(codestream);
  TestDocument document(SmallPage(
      "q 16 0 0 16 2 2 cm /I Do Q", "<< /XObject << /I 5 0 R >> >>",
      {{5, "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
           "/BitsPerComponent 8 /Filter [/ASCIIHexDecode /JPXDecode] /Length " +
               std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"}}));
  const testing::PageRaster page = testing::DrawPage(document, 3, 72);
  EXPECT_EQ(testing::FailureKind(page), "none");
  double mass = 0, mx = 0, my = 0;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const double dark = 255 - page.At(x, y)[0];
      mass += dark;
      mx += dark * (x + 0.5);
      my += dark * (y + 0.5);
    }
  ASSERT_GT(mass, 0);
  EXPECT_NEAR(mx / mass, 2 + 27.30 / 4, 0.05);
  EXPECT_NEAR(my / mass, 2 + 35.80 / 4, 0.05);
}

}  // namespace
}  // namespace morvane::pdf::render
