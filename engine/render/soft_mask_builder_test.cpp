// Soft masks through the render consumer: each page sets a mask, then
// fills the whole page black; the pixels show the mask (255 black, 0
// white).
#include "engine/render/soft_mask_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content/content_nesting.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/render/testing/page_raster.h"

namespace morvane::pdf::render {
namespace {

using content::testing::TestDocument;
using testing::DrawPage;
using testing::FailureKind;
using testing::OnePage;
using testing::PageRaster;

// The mask group G (object 6) with the content and group dictionary, the
// soft-mask dictionary's further entries; the page sets it and fills.
PageRaster Masked(const std::string& mask_entries, const std::string& g_content,
                  const std::string& g_entries = "/Group << /S /Transparency /CS /DeviceGray >>",
                  const std::string& page = "/M gs 0 g 0 0 40 40 re f") {
  TestDocument document(OnePage(
      page, "<< /ExtGState << /M << /SMask << /G 6 0 R " + mask_entries + " >> >> /N << /SMask /None >> >> >>",
      {{6, "<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] " + g_entries + " /Length " +
               std::to_string(g_content.size()) + " >>\nstream\n" + g_content + "\nendstream"}}));
  return DrawPage(document, 3, 72);
}

int Gray(const PageRaster& page, int x, int y) { return page.At(x, page.height - 1 - y)[0]; }

TEST(SoftMask, Luminosity) {
  // White everywhere: mask 255, the fill fully black.
  EXPECT_EQ(Gray(Masked("/S /Luminosity", "1 g 0 0 40 40 re f"), 20, 20), 0);
  // Nothing painted: the backdrop's luminosity, black by default: 0.
  EXPECT_EQ(Gray(Masked("/S /Luminosity", ""), 20, 20), 255);
  // BC [1] makes unpainted areas opaque.
  const PageRaster bc = Masked("/S /Luminosity /BC [1]", "0 g 0 0 20 40 re f");
  EXPECT_EQ(Gray(bc, 30, 20), 0);
  EXPECT_EQ(Gray(bc, 10, 20), 255);
  // Half gray gives the mask 127 or so.
  EXPECT_NEAR(Gray(Masked("/S /Luminosity", "0.5 g 0 0 40 40 re f"), 20, 20), 128, 1);
  // RGB group: the luminosity of pure green.
  const PageRaster green = Masked("/S /Luminosity", "0 1 0 rg 0 0 40 40 re f",
                                  "/Group << /S /Transparency /CS /DeviceRGB >>");
  EXPECT_GT(Gray(green, 20, 20), 40);
  EXPECT_LT(Gray(green, 20, 20), 180);
}

// Two small squares far apart: between them (inside what the group
// painted) and all around them the mask is the backdrop's, the same value
// at every pixel whether worked out there or filled in.
TEST(SoftMask, WhereTheGroupPaintedNothingTheMaskIsItsBackdropsEverywhere) {
  const std::string squares = "8 8 4 4 re f 28 28 4 4 re f";
  for (const char* kind : {"/S /Luminosity /BC [0.5]", "/S /Alpha"}) {
    SCOPED_TRACE(kind);
    const PageRaster page = Masked(kind, "1 g " + squares);
    const bool luminosity = std::string(kind).find("Luminosity") != std::string::npos;
    const int unpainted = Gray(page, 20, 10);
    if (luminosity) {
      EXPECT_NEAR(unpainted, 128, 1);
    } else {
      EXPECT_EQ(unpainted, 255);
    }
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool in_square = (x >= 8 && x < 12 && y >= 8 && y < 12) ||
                               (x >= 28 && x < 32 && y >= 28 && y < 32);
        ASSERT_EQ(Gray(page, x, y), in_square ? 0 : unpainted) << x << "," << y;
      }
  }
}

TEST(SoftMask, AlphaTakesTheGroupsAlphaWhateverTheColour) {
  const PageRaster page =
      Masked("/S /Alpha", "/H gs 1 0 0 rg 10 10 20 20 re f", "/Resources << /ExtGState << /H << /ca 0.5 >> >> >>");
  EXPECT_EQ(Gray(page, 20, 20), 128);
  EXPECT_EQ(Gray(page, 5, 5), 255);
  EXPECT_EQ(FailureKind(page), "none");
}

TEST(SoftMask, TransferFunctionInverts) {
  EXPECT_EQ(Gray(Masked("/S /Luminosity /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>", ""),
                 20, 20),
            0);
  EXPECT_EQ(Gray(Masked("/S /Luminosity /TR /Identity", ""), 20, 20), 255);
  EXPECT_EQ(FailureKind(Masked("/S /Luminosity /TR /Foo", "")), "corrupt_data");
}

TEST(SoftMask, NoneRemovesTheMask) {
  EXPECT_EQ(Gray(Masked("/S /Luminosity", "", "/Group << /S /Transparency /CS /DeviceGray >>",
                        "/M gs /N gs 0 g 0 0 40 40 re f"),
                 20, 20),
            0);
}

TEST(SoftMask, BadMasksLoseOnlyTheirGs) {
  const struct {
    const char* entries;
    const char* g_entries;
    const char* failure;
  } cases[] = {
      {"/S /Foo", "/Group << /S /Transparency /CS /DeviceGray >>", "unimplemented"},
      {"/S /Luminosity", "", "corrupt_data"},  // no group colour space
      {"/S /Luminosity /BC []", "/Group << /S /Transparency /CS /DeviceGray >>", "corrupt_data"},
  };
  for (const auto& c : cases) {
    const PageRaster page = Masked(c.entries, "1 g 0 0 40 40 re f", c.g_entries);
    EXPECT_EQ(FailureKind(page), c.failure) << c.entries;
    // The page goes on, unmasked.
    EXPECT_EQ(Gray(page, 20, 20), 0) << c.entries;
  }
  // G missing.
  TestDocument document(OnePage("/M gs 0 g 0 0 40 40 re f",
                                "<< /ExtGState << /M << /SMask << /S /Alpha >> >> >> >>"));
  const PageRaster missing = DrawPage(document, 3, 72);
  EXPECT_EQ(FailureKind(missing), "corrupt_data");
  EXPECT_EQ(Gray(missing, 20, 20), 0);
}

TEST(SoftMask, DrawnWithTheMatrixOfTheGs) {
  // The mask covers the left half; a cm after the gs does not move it.
  const PageRaster page = Masked("/S /Alpha", "0 g 0 0 20 40 re f", "",
                                 "/M gs 2 0 0 1 0 0 cm 0 g 0 0 40 40 re f");
  EXPECT_EQ(Gray(page, 10, 20), 0);
  EXPECT_EQ(Gray(page, 30, 20), 255);
  // A cm before the gs does.
  const PageRaster moved = Masked("/S /Alpha", "0 g 0 0 20 40 re f", "",
                                  "1 0 0 1 20 0 cm /M gs -20 0 m 40 0 l 40 40 l -20 40 l f");
  EXPECT_EQ(Gray(moved, 10, 20), 255);
  EXPECT_EQ(Gray(moved, 30, 20), 0);
}

// The mask group draws inside its bounding box only; outside it the mask
// keeps the backdrop's luminosity, here black: 0.
TEST(SoftMask, TheGroupDrawsInsideItsBoundingBox) {
  for (const char* matrix : {"", "/Matrix [1 0 0.5 1 0 0]"}) {
    SCOPED_TRACE(matrix);
    const std::string g = "1 g 0 0 40 40 re f";
    TestDocument document(OnePage(
        "/M gs 0 g 0 0 40 40 re f", "<< /ExtGState << /M << /SMask << /G 6 0 R /S /Luminosity >> >> >> >>",
        {{6, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 40] " + std::string(matrix) +
                 " /Group << /S /Transparency /CS /DeviceGray >> /Length " +
                 std::to_string(g.size()) + " >>\nstream\n" + g + "\nendstream"}}));
    const PageRaster page = DrawPage(document, 3, 72);
    // At y = 20 the box spans x 0 to 10, sheared: 10 to 20.
    const int left = *matrix ? 10 : 0;
    EXPECT_EQ(Gray(page, left + 5, 20), 0);
    EXPECT_EQ(Gray(page, left + 15, 20), 255);
    if (*matrix) {
      EXPECT_EQ(Gray(page, 5, 20), 255);
    }
  }
}

// The transfer function maps what the group may draw: outside its box the
// backdrop's value stays as it is.
TEST(SoftMask, TheTransferFunctionStaysInsideTheBox) {
  const std::string invert = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
  TestDocument document(OnePage(
      "/M gs 0 g 0 0 40 40 re f",
      "<< /ExtGState << /M << /SMask << /G 6 0 R /S /Luminosity /BC [1] /TR " + invert +
          " >> >> >> >>",
      {{6, "<< /Type /XObject /Subtype /Form /BBox [0 0 20 40] "
           "/Group << /S /Transparency /CS /DeviceGray >> /Length 0 >>\nstream\n\nendstream"}}));
  const PageRaster page = DrawPage(document, 3, 72);
  EXPECT_EQ(Gray(page, 10, 20), 255);  // BC 1 inverted: nothing painted
  EXPECT_EQ(Gray(page, 30, 20), 0);    // BC 1 as it is: fully painted
}

TEST(SoftMask, AMaskSettingItselfIsSkipped) {
  // The group's content sets the same mask, directly and through a form.
  TestDocument document(OnePage(
      "/M gs 0 g 0 0 40 40 re f", "<< /ExtGState << /M 7 0 R >> >>",
      {{6, "<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Resources << /ExtGState << /M "
           "7 0 R >> /XObject << /F 8 0 R >> >> /Length 27 >>\nstream\n/M gs /F Do 0 g 0 0 20 40 re f\nendstream"},
       {7, "<< /SMask << /S /Alpha /G 6 0 R >> >>"},
       {8, "<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Resources << /ExtGState << /M "
           "7 0 R >> >> /Length 5 >>\nstream\n/M gs\nendstream"}}));
  const PageRaster page = DrawPage(document, 3, 72);
  EXPECT_EQ(FailureKind(page), "none");
  EXPECT_EQ(Gray(page, 10, 20), 0);
  EXPECT_EQ(Gray(page, 30, 20), 255);
}

TEST(SoftMask, ConstantOpaqueBackdropTakesAtMostTheSpacesComponents) {
  mvk::transient_heap_scope scope;
  MorvaneContext& context = GetMorvaneContext();
  const color::ColorSpaceRef rgb = color::GetUnmanagedColorSpace(
      color::GetDeviceColorSpaceCache(context), color::kDeviceRGB);
  const double values[4] = {1, 0.5, 0, 1};
  EXPECT_THROW(imaging_model::ConstantOpaqueBackdrop(context, scope.heap(), rgb, values, 4),
               mvk::corrupt_data);
  imaging_model::ConstantOpaqueBackdrop backdrop(context, scope.heap(), rgb, values, 3);
  EXPECT_NE(backdrop.MakeContentPainter({{0, 0, 4, 4}, 0, 4}, *rgb), nullptr);
}

// A knockout group: red on the left, then a half mask and blue on the
// right, overlapping on x 15 to 25. The mask scales the blue's opacity
// only, so inside its shape the blue replaces the red and the overlap is
// half blue over white; only with AIS is the mask the shape as well, and
// then half the red stays under the half blue.
TEST(SoftMask, InAKnockoutGroupTheMaskIsOpacityUnlessAlphaIsShape) {
  using V = std::vector<int>;
  for (const bool ais : {false, true}) {
    SCOPED_TRACE(ais);
    const std::string group = "1 0 0 rg 5 10 20 20 re f /M gs 0 0 1 rg 15 10 20 20 re f";
    const std::string mask = "0.5 g 0 0 40 40 re f";
    TestDocument document(OnePage(
        "/K Do", "<< /XObject << /K 6 0 R >> >>",
        {{6, "<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Group << /S /Transparency "
             "/CS /DeviceRGB /I true /K true >> /Resources << /ExtGState << /M << /AIS " +
                 std::string(ais ? "true" : "false") +
                 " /SMask << /S /Luminosity /G 7 0 R >> >> >> >> /Length " +
                 std::to_string(group.size()) + " >>\nstream\n" + group + "\nendstream"},
         {7, "<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Group << /S /Transparency "
             "/CS /DeviceGray >> /Length " +
                 std::to_string(mask.size()) + " >>\nstream\n" + mask + "\nendstream"}}));
    const PageRaster page = DrawPage(document, 3, 72);
    ASSERT_EQ(FailureKind(page), "none");
    const auto at = [&](int x) { return page.At(x, page.height - 1 - 20); };
    EXPECT_EQ(at(10), (V{255, 0, 0}));
    EXPECT_EQ(at(30), (V{128, 128, 255}));
    const V overlap = at(20);
    const V expected = ais ? V{128, 0, 128} : V{128, 128, 255};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(overlap[i], expected[i], 1) << i;
  }
}

// A page whose mask i's group sets mask i + 1, `levels` deep.
PageRaster MaskChain(int levels) {
  std::map<std::int32_t, std::string> objects;
  for (int i = 0; i < levels; ++i) {
    const std::string content =
        i + 1 < levels ? "/M gs 0 g 0 0 40 40 re f" : "0 g 0 0 40 40 re f";
    objects[10 + 2 * i] = "<< /SMask << /S /Alpha /G " + std::to_string(11 + 2 * i) + " 0 R >> >>";
    objects[11 + 2 * i] =
        "<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Resources << /ExtGState << /M " +
        std::to_string(12 + 2 * i) + " 0 R >> >> /Length " + std::to_string(content.size()) +
        " >>\nstream\n" + content + "\nendstream";
  }
  TestDocument document(
      OnePage("/M gs 0 g 0 0 40 40 re f", "<< /ExtGState << /M 10 0 R >> >>", objects));
  return DrawPage(document, 3, 72);
}

TEST(SoftMask, LevelsCountTowardTheNestingCap) {
  EXPECT_EQ(FailureKind(MaskChain(5)), "none");
  // Each level allocates a mask the size of its group: with the nesting
  // almost used up by other plays, the fifth level is refused and loses
  // only its gs.
  std::vector<std::unique_ptr<content::ContentNestingScope>> open;
  for (int i = 0; i + 4 < content::kMaxContentNesting; ++i)
    open.push_back(std::make_unique<content::ContentNestingScope>());
  const PageRaster page = MaskChain(5);
  EXPECT_EQ(FailureKind(page), "corrupt_data");
  EXPECT_EQ(Gray(page, 20, 20), 0);
  EXPECT_EQ(content::ContentNestingScope::depth(), content::kMaxContentNesting - 4);
}

}  // namespace
}  // namespace morvane::pdf::render
