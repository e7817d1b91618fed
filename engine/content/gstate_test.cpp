// Graphics states: fresh states and copies, the derived matrices and clip
// bounds, dash arrays, and the colour in effect as paints read it.
#include "engine/content/gstate.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <sstream>

#include "engine/content/testing/gstate_probe.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::pdf::render {
namespace {

using content::testing::ProbePage;
using content::testing::StateProbe;
using content::testing::TestDocument;

TEST(GState, FreshStateAndCopies) {
  mvk::transient_heap_scope scope;
  GStateConsumerContextImpl<GState> context(nullptr);
  GState& fresh = *context.CreateGState();
  EXPECT_EQ(fresh.line_width, 1.0);
  EXPECT_EQ(fresh.miter_limit, 10.0);
  EXPECT_EQ(fresh.line_cap, 0);
  EXPECT_EQ(fresh.line_join, 0);
  EXPECT_TRUE(fresh.dash_lengths().empty());
  EXPECT_EQ(fresh.fill_alpha, 1.0);
  EXPECT_EQ(fresh.stroke_alpha, 1.0);
  EXPECT_EQ(fresh.blend_mode, 0);
  EXPECT_EQ(fresh.rendering_intent, 1);
  EXPECT_TRUE(fresh.text_knockout);
  EXPECT_EQ(fresh.horizontal_scaling, 1.0);
  EXPECT_FALSE(fresh.has_font());
  // Asking for a font while has_font() is false throws, so a caller must test has_font() first.
  EXPECT_THROW(fresh.GetFont(), mvk::corrupt_data);
  // Identity base and a clip of four zeros: the clip bounds are empty.
  EXPECT_EQ(fresh.user_clip_bounds(), (Rectangle{0, 0, 0, 0}));

  // A copy takes every field and lives on its own.
  const double nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Nine lengths, with the last one read back by index below, show that the clone holds the whole
  // array and not just its first entries.
  fresh.SetDash(nine, 9, 0.5);
  fresh.line_width = 3;
  GState& copy = *context.CloneGState(fresh);
  EXPECT_EQ(copy.dash_lengths().size(), 9u);
  EXPECT_EQ(copy.dash_lengths()[8], 9.0);
  EXPECT_EQ(copy.dash_phase(), 0.5);
  copy.fill_alpha = 0.5;
  copy.blend_mode = 3;
  copy.line_width = 7;
  // The reset undoes the 0.5 and the 3 set just above, giving the values a fresh state has.
  copy.ResetTransparencyParameters();
  EXPECT_EQ(copy.fill_alpha, 1.0);
  EXPECT_EQ(copy.blend_mode, 0);
  // The copy's width became 7 after cloning; the source must still read the 3 it was given.
  EXPECT_EQ(fresh.line_width, 3.0);
}

TEST(GState, MatricesAndClipBounds) {
  mvk::transient_heap_scope scope;
  GStateConsumerContextImpl<GState> context(nullptr, Matrix{2, 0, 0, 2, 10, 20},
                                            mvk::int_rectangle{0, 0, 100, 50});
  GState& state = *context.CreateGState();
  EXPECT_EQ(state.device_matrix(), (Matrix{2, 0, 0, 2, 10, 20}));
  // The device clip is taken back through the base matrix: x is (0 - 10) / 2 = -5 and y is (0 -
  // 20) / 2 = -10. The last two numbers are width and height, 100 / 2 and 50 / 2, not a far
  // corner.
  EXPECT_EQ(state.user_clip_bounds(), (Rectangle{-5, -10, 50, 25}));
  // The new matrix applies first.
  state.ConcatMatrix({1, 0, 0, 1, 5, 0});
  // The ctm leaves the base matrix out; only device_matrix() includes it.
  EXPECT_EQ(state.ctm(), (Matrix{1, 0, 0, 1, 5, 0}));
  // The shift of 5 happens before the base scales, so x becomes 5 × 2 + 10 = 20, while y keeps the
  // base's 20.
  EXPECT_EQ(state.device_matrix(), (Matrix{2, 0, 0, 2, 20, 20}));
  state.ConcatMatrix({2, 0, 0, 2, 0, 0});
  // The offset stays 5 because the scale acts before the earlier shift; in the other order it
  // would be 10.
  EXPECT_EQ(state.ctm(), (Matrix{2, 0, 0, 2, 5, 0}));
  // A singular matrix makes the bounds the whole plane, for good.
  state.ConcatMatrix({0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(state.device_matrix_invertible());
  // The plane starts at -DBL_MAX / 2 and is DBL_MAX wide, so its far edge, DBL_MAX / 2, is still
  // finite.
  const Rectangle plane{-DBL_MAX / 2, -DBL_MAX / 2, DBL_MAX, DBL_MAX};
  EXPECT_EQ(state.user_clip_bounds(), plane);
  // An ordinary shift cannot make the product invertible again, as its determinant stays zero.
  state.ConcatMatrix({1, 0, 0, 1, 3, 3});
  EXPECT_EQ(state.user_clip_bounds(), plane);
}

TEST(GState, ColourValueWithNeitherComponentsNorPattern) {
  mvk::transient_heap_scope scope;
  GStateConsumerContextImpl<GState> context(nullptr);
  GState& state = *context.CreateGState();
  state.SetColorSpace(kFamilyDeviceGray, false, nullptr);
  EXPECT_THROW(state.SetColorValue(false, 0, {}, nullptr), mvk::corrupt_data);
  // After the throw the fill colour still counts as available, with zero components, so a reader
  // must look at count as well.
  EXPECT_TRUE(state.color(false).components_available);
  EXPECT_EQ(state.color(false).count, 0u);
}

// The page's resources hold the colour spaces of the cases.
std::map<std::int32_t, std::string> ColourDocument(const std::string& content) {
  // Object 3 is the page, the number the tests hand to ProbePage, and object 4 is the content
  // under test.
  return {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /ColorSpace << "
          "/Ix [/Indexed /DeviceRGB 1 <000000FFFFFF>] /Gray [/CalGray << /WhitePoint [1 1 1] >>] "
          "/GrayPattern [/Pattern /DeviceGray] /Plain /Pattern >> >> >>"},
      {4, store::testing::StreamObject("", content)},
  };
}

// Writes the fill as a paint would read it: components in braces, then a slash and the pattern's
// name if there is one, as in {0.2}/P1. ProbePage adds the sh name and a colon in front and a
// space behind, and an exception from either getter shows up as "throws".
std::string FillColour(StateProbe& probe) {
  const GStateColorSpace& space = probe.state().GetColorSpace(false);
  const ColorValue value = probe.state().GetColor(false);
  std::ostringstream out;
  out << "{";
  for (std::uint64_t i = 0; i < value.count; ++i) out << (i ? " " : "") << value.components[i];
  out << "}";
  if (value.pattern) out << "/" << value.pattern;
  // No expected string below contains this mark, so a space that wrongly paints nothing fails its
  // case.
  if (space.paints_nothing) out << "none";
  return out.str();
}

// Every sh in a content string is a probe point, so one string can check the fill at several
// moments, and a failure at one does not stop the later ones.
TEST(GState, ColourAssignment) {
  const struct {
    const char* content;
    const char* expected;
  } cases[] = {
      // The very first fill of a page is DeviceGray black.
      {"/a sh", "a:{0} "},
      {"0.5 g /a sh 1 0 0 rg /b sh 0 0 0 1 k /c sh", "a:{0.5} b:{1 0 0} c:{0 0 0 1} "},
      // A space without a colour operator paints its initial colour.
      {"/DeviceRGB cs /a sh /DeviceCMYK cs /b sh", "a:{0 0 0} b:{0 0 0 1} "},
      {"/Ix cs /a sh /Gray cs /b sh", "a:{0} b:{0} "},
      // The last n operands count.
      {"/Ix cs 0.3 0.6 scn /a sh", "a:{0.6} "},
      {"/DeviceRGB cs 0.5 scn /a sh", "a:throws "},
      {"/Plain cs /P1 scn /a sh", "a:{}/P1 "},
      {"/GrayPattern cs 0.2 /P1 scn /a sh", "a:{0.2}/P1 "},
      {"/DeviceRGB cs 1 0 0 /P1 scn /a sh", "a:throws "},
      {"/Plain cs 0.5 scn /a sh", "a:throws "},
      // A space the resources do not have fails where it is used.
      {"/Missing cs /a sh 0 g /b sh", "a:throws b:{0} "},
  };
  for (const auto& c : cases) {
    TestDocument document(ColourDocument(c.content));
    EXPECT_EQ(ProbePage(document, 3, FillColour), c.expected) << c.content;
  }
}

TEST(GState, ColourSpacesAreResolvedOnceAndCopiedOnWrite) {
  TestDocument document(
      ColourDocument("/Ix cs /a sh /Ix cs /b sh q /DeviceRGB cs /c sh Q /d sh"));
  const GStateColorSpace* first = nullptr;
  const std::string log = ProbePage(document, 3, [&](StateProbe& probe) {
    // The record is looked at before GetColorSpace runs, since that call resolves it; in the other
    // order every probe would say "resolved".
    const GStateColorSpace* record = probe.state().color_space_record(false).get();
    std::string seen = record->resolved() ? "resolved" : "fresh";
    probe.state().GetColorSpace(false);
    // The record met at the first probe is the one all later probes are compared with.
    if (!first) first = record;
    return seen + (record == first ? "=" : "!=");
  });
  // The second /Ix cs finds the record that a resolved. Inside q, /DeviceRGB cs gets a record of
  // its own, still fresh, and leaves the saved one alone, so after Q probe d sees the first record
  // again, already resolved.
  EXPECT_EQ(log, "a:fresh= b:resolved= c:fresh!= d:resolved= ");
}

TEST(GState, DeviceGrayInfo) {
  // Built from the engine context alone, with no document or page resources behind it.
  const pdfcolor::ColorSpaceInfo info = MakeDeviceGrayColorSpaceInfo(GetMorvaneContext(), nullptr);
  EXPECT_EQ(info.kind, pdfcolor::kOrdinarySpace);
  EXPECT_EQ(info.component_count, 1u);
  ASSERT_TRUE(info.space);
  EXPECT_FALSE(info.paints_nothing);
}

}  // namespace
}  // namespace morvane::pdf::render
