// The paper backdrop and the page group: the paper colour of each device
// space, the layouts of page groups, when a page needs a group of its own,
// and the page's Group entries (S not a name, a Luminosity group).
#include "engine/render/page_group.h"

#include <gtest/gtest.h>

#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/group_test_support.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::render {
namespace {

using imaging_model::test_support::SampleAt;

color::ColorSpaceRef Device(std::int32_t family) {
  MorvaneContext& context = GetMorvaneContext();
  return color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(context), family);
}

TEST(PageGroup, LayoutsAndPaperColours) {
  mvk::transient_heap_scope scope;
  MorvaneContext& context = GetMorvaneContext();
  store::testing::SyntaxStore store({
      {1, "<< /Type /Page >>"},
      {2, "<< /Type /Page /Group << /S /Transparency /K true >> >>"},
  });
  const struct {
    std::int32_t family;
    std::int32_t page;
    std::uint64_t channels;
    std::uint8_t paper;
  } cases[] = {
      {color::kDeviceGray, 1, 2, 255},
      {color::kDeviceRGB, 1, 4, 255},
      {color::kDeviceRGB, 2, 5, 255},
      {color::kDeviceCMYK, 1, 5, 0},
      {color::kDeviceCMYK, 2, 6, 0},
  };
  const imaging_model::PaintArea area{{0, 0, 4, 3}, 0, 4};
  for (const auto& c : cases) {
    imaging_model::TransparencyGroup* group = MakePageTransparencyGroup(
        scope.heap(), context, nullptr, area, store.Dict(c.page), Device(c.family));
    EXPECT_EQ(group->layout().pixelChannels, c.channels) << c.family << " " << c.page;
    EXPECT_EQ(group->layout().leadingChannels, 0u);
    EXPECT_EQ(group->knockout(), c.page == 2);
    EXPECT_TRUE(group->isolated());
    EXPECT_EQ(group->layout().shapeKind, c.page == 2 ? 2u : 0u);
    // The group starts as the paper: its colour, with alpha 0.
    const std::uint64_t n = Device(c.family)->ComponentCount();
    for (std::uint64_t i = 0; i < n; ++i)
      EXPECT_EQ(*SampleAt(group->views()[2], 3, 2, static_cast<int>(i)), c.paper);
    EXPECT_EQ(*SampleAt(group->views()[1], 3, 2), 0);
    imaging_model::PageBackdrop* paper =
        imaging_model::MakePageBackdrop(scope.heap(), context, Device(c.family));
    for (std::uint64_t i = 0; i < n; ++i) EXPECT_EQ(paper->paper(i), c.paper);
  }
}

TEST(PageGroup, TheGroupEntry) {
  store::testing::SyntaxStore store({
      {1, "<< /Type /Page >>"},
      {2, "<< /Type /Page /Group << /S /Transparency /K true >> >>"},
      {3, "<< /Type /Page /Group << /S /Transparency >> >>"},
      {4, "<< /Type /Page /Group << /S /Luminosity /K true >> >>"},
      {5, "<< /Type /Page /Group << /S (Transparency) /K true >> >>"},
      {6, "<< /Type /Page /Group 7 >>"},
      {7, "<< /Type /Page /Resources [1] >>"},
      {8, "<< /Type /Page /Group << /S /Transparency /CS /DeviceCMYK >> >>"},
  });
  EXPECT_FALSE(IsKnockoutPageGroup(store.Dict(1)));
  EXPECT_TRUE(IsKnockoutPageGroup(store.Dict(2)));
  EXPECT_FALSE(IsKnockoutPageGroup(store.Dict(3)));
  EXPECT_FALSE(IsKnockoutPageGroup(store.Dict(4)));
  EXPECT_THROW(IsKnockoutPageGroup(store.Dict(5)), mvk::corrupt_data);
  const color::ColorSpaceRef rgb = Device(color::kDeviceRGB);
  EXPECT_EQ(GetPageGroupColorSpace(store.Dict(1), rgb), rgb);
  EXPECT_EQ(GetPageGroupColorSpace(store.Dict(8), rgb), rgb);
  EXPECT_THROW(GetPageGroupColorSpace(store.Dict(6), rgb), mvk::corrupt_data);
  EXPECT_THROW(GetPageGroupColorSpace(store.Dict(7), rgb), mvk::corrupt_data);
}

TEST(PageGroup, WhenThePageNeedsAGroupOfItsOwn) {
  mvk::transient_heap_scope scope;
  MorvaneContext& context = GetMorvaneContext();
  store::testing::SyntaxStore store({
      {1, "<< /Type /Page >>"},
      {2, "<< /Type /Page /Group << /S /Transparency /K true >> >>"},
  });
  const imaging_model::PaintArea area{{0, 0, 2, 2}, 0, 2};
  const color::ColorSpaceRef rgb = Device(color::kDeviceRGB);
  imaging_model::TransparencyGroup* plain =
      MakePageTransparencyGroup(scope.heap(), context, nullptr, area, store.Dict(1), rgb);
  imaging_model::TransparencyGroup* knockout =
      MakePageTransparencyGroup(scope.heap(), context, nullptr, area, store.Dict(2), rgb);
  // An RGB destination with alpha suits a page without a knockout group.
  EXPECT_FALSE(NeedsPageGroup(store.Dict(1), *plain, *rgb));
  EXPECT_TRUE(NeedsPageGroup(store.Dict(2), *plain, *rgb));
  // Another blending space needs one.
  EXPECT_TRUE(NeedsPageGroup(store.Dict(1), *plain, *Device(color::kDeviceCMYK)));
  // A knockout destination with a shape plane takes a knockout page as it is.
  EXPECT_FALSE(NeedsPageGroup(store.Dict(2), *knockout, *rgb));
  // A page group nested in a destination is laid out for its own space.
  imaging_model::TransparencyGroup* nested = MakePageTransparencyGroup(
      scope.heap(), context, plain, area, store.Dict(2), rgb);
  EXPECT_EQ(nested->layout().pixelChannels, 5u);
  EXPECT_EQ(&nested->parent(), plain);
}

}  // namespace
}  // namespace morvane::pdf::render
