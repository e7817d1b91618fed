// Separation and DeviceN tints painted into a CMYK page group, against
// Ghostscript's pamcmyk32 device: the colourant amounts agree within one
// level, with no conversion to RGB in between to hide differences. The
// "All" colourant puts its tint in every channel (0.3 gives 76). Left out,
// as gs differs there: alternates other than CMYK (gs converts gray to
// CMYK through a profile), stitching tint transforms (gs paints the tint
// as black), and a DeviceN space of the four process colourants without
// its Process attribute (gs uses the colourants directly; we follow the
// tint transform). Skipped without gs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/testing/page_raster.h"
#include "engine/store/test_pdf.h"
#include "tests/support/testing.h"

namespace morvane::pdf::render {
namespace separation_cmyk_test {

using store::testing::StreamObject;

// The page drawn into an isolated CMYK group: C, M, Y, K a pixel, top row
// first (nothing painted is no colourant).
std::vector<std::uint8_t> DrawCmyk(content::testing::TestDocument& document, int width) {
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  MorvaneContext& context = GetMorvaneContext();
  const mvk::int_rectangle rect{0, 0, width, width};
  const imaging_model::PaintArea area{rect, 0, width};
  const color::ColorSpaceRef cmyk =
      color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(context), color::kDeviceCMYK);
  auto* nothing = imaging_model::IsolatedBackdrop::Create(heap, context, cmyk);
  imaging_model::TransparencyGroup* group =
      imaging_model::MakeGroupWithRaster(heap, context, area, cmyk, *nothing, true, false, false);
  {
    const mvk::transient_heap::mark mark(heap);
    auto list = document::MakePageDisplayList(document.Dict(3), &document.caches());
    const Matrix base{1, 0, 0, -1, 0, static_cast<double>(width)};
    RenderConsumerSetup* setup =
        RenderConsumerSetup::Create(heap, context, *group, nullptr, base, &document.caches(), 0);
    RenderConsumer consumer(*setup, nullptr, &list->content_record(), nullptr);
    consumer.PlayDisplayList(*list);
    EXPECT_FALSE(consumer.first_failure());
  }
  std::vector<std::uint8_t> out;
  for (int y = 0; y < width; ++y)
    for (int x = 0; x < width; ++x)
      for (int i = 0; i < 4; ++i)
        out.push_back(*imaging_model::test_support::SampleAt(group->views()[2], x, y, i));
  return out;
}

TEST(SeparationCmyk, TintsAgreeWithGhostscript) {
  if (!folivo::testing::HaveProgram("gs")) GTEST_SKIP() << "gs not installed";
  const std::string content =
      "/A cs 0.3 scn 0 80 20 20 re f "
      "/C cs 0.6 scn 20 80 20 20 re f "
      "/N cs 0.25 0.75 scn 40 80 20 20 re f "
      "/S cs 0.5 scn 60 80 20 20 re f "
      "/T cs 0.2 0.9 scn 80 80 20 20 re f "
      "/Q cs 0.7 scn 0 60 20 20 re f "
      "/P cs 0.1 0.2 0.3 0.4 scn 20 60 20 20 re f "
      "/X cs 0.7 scn 40 60 20 20 re f";
  const std::map<std::int32_t, std::string> objects = testing::OnePage(
      content,
      "<< /ColorSpace << /A [/Separation /All /DeviceCMYK 5 0 R] "
      "/C [/Separation /Cyan /DeviceCMYK 5 0 R] "
      "/N [/DeviceN [/Cyan /Black] /DeviceCMYK 6 0 R << /Process << >> >>] "
      "/S [/Separation /Spot /DeviceCMYK 5 0 R] "
      "/T [/DeviceN [/A /B] /DeviceCMYK 6 0 R] "
      "/Q [/Separation /Squared /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
      "/C1 [0.8 0.1 0 0.3] /N 2 >>] "
      "/P [/DeviceN [/Cyan /Magenta /Yellow /Black] /DeviceCMYK 7 0 R << /Process << >> >>] "
      "/X [/Separation /Sampled /DeviceCMYK 8 0 R] >> >>",
      {{5, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.1 0.7 0.2 0.05] /N 1 >>"},
       {6, StreamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                        "{ 2 copy mul 3 1 roll 0.5 mul 0 }")},
       {7, StreamObject("/FunctionType 4 /Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                        "{ 4 1 roll }")},
       {8, StreamObject("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [2] "
                        "/BitsPerSample 8",
                        std::string("\x00\x10\x20\x30\xf0\xc0\x80\x40", 8))}},
      "[0 0 100 100]");
  content::testing::TestDocument document(objects);
  const std::vector<std::uint8_t> ours = DrawCmyk(document, 100);

  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile pdf(".pdf", store::testing::BuildPdfFile(objects));
  const std::string out = (folder.path() / "page.pam").string();
  const auto run = folivo::testing::RunCommand(
      "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pamcmyk32 -r72 -sOutputFile=" +
      folivo::testing::ShellQuote(out) + " " + folivo::testing::ShellQuote(pdf.path().string()));
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::string pam = folivo::testing::ReadFile(out);
  const std::size_t header = pam.find("ENDHDR\n");
  ASSERT_NE(header, std::string::npos);
  const std::string theirs = pam.substr(header + 7);
  ASSERT_EQ(theirs.size(), ours.size());
  // The middle of every square.
  for (int square = 0; square < 8; ++square) {
    const int x = (square % 5) * 20 + 10, y = (square / 5) * 20 + 10;
    for (int c = 0; c < 4; ++c) {
      const std::size_t i = 4 * (static_cast<std::size_t>(y) * 100 + x) + c;
      EXPECT_NEAR(ours[i], static_cast<std::uint8_t>(theirs[i]), 1)
          << "square " << square << " channel " << c;
    }
  }
  // All at 0.3: 76 in each channel.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(ours[4 * (10 * 100 + 10) + c], 76);
}

}  // namespace separation_cmyk_test
}  // namespace morvane::pdf::render
