// Blend modes and groups against Debian's renderers, in the manner of the
// Ghent output suite's transparency patches: one page per blend mode
// (Normal and 1 to 15) with a DeviceRGB or a DeviceCMYK page group; on the
// page two backdrop bands (opaque, and at /ca 0.5) and white; over them, in
// an isolated, a non-isolated and a knockout form group, two source bands
// in the mode (/ca 1 and /ca 0.6) that overlap in the middle. Drawn by
// mutool (-c rgb or cmyk, PAM) and gs (ppmraw or pamcmyk32) at 36 dpi,
// the patches fall on whole pixels; here the same patches are composited
// through the page group, its nested groups and the blenders over a white
// page. Each patch centre must be within 2 levels per channel of a tool,
// or lie between the two tools where they disagree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/group_test_support.h"
#include "engine/raster/test_color_spaces.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace morvane::imaging_model {
namespace blend_peers_test {

using namespace test_support;

// Geometry in points; 36 dpi makes a point half a pixel.
constexpr int kCell = 20, kGap = 10, kColumns = 4, kRows = 3;
constexpr int kGroupWidth = kColumns * kCell;
constexpr int kPageWidth = 3 * kGroupWidth + 4 * kGap, kPageHeight = kRows * kCell + 2 * kGap;
constexpr const char* kModeNames[16] = {
    "Normal",     "Multiply",  "Screen",     "Overlay",  "Darken",    "Lighten",
    "ColorDodge", "ColorBurn", "HardLight",  "SoftLight", "Difference", "Exclusion",
    "Hue",        "Saturation", "Color",     "Luminosity"};

// Colours away from the poles of ColorDodge and ColorBurn, in fifths, which
// are whole bytes (51 a fifth): the tools quantise other values their own
// way, and HardLight doubles such a difference.
struct Palette {
  std::vector<double> opaqueBackdrop, halfBackdrop, source1, source2;
};
const Palette kRGB = {{0.8, 0.4, 0.2}, {0.2, 0.6, 0.8}, {0.4, 0.8, 0.6}, {0.6, 0.2, 0.4}};
const Palette kCMYK = {{0.2, 0.6, 0.8, 0.2}, {0.8, 0.2, 0.4, 0.0}, {0.6, 0.2, 0.4, 0.2},
                       {0.2, 0.4, 0.8, 0.4}};

// Patch rectangles in points {x, y, width, height}: backdrop bands are rows
// 0 (opaque) and 1 (half) of a group's column range, source 1 spans
// columns 0-1 and source 2 columns 1-2 over all rows.
struct Box {
  int x, y, w, h;
};
int GroupX(int g) { return kGap + g * (kGroupWidth + kGap); }
Box BackdropBand(int row) { return {kGap / 2, kGap + (kRows - 1 - row) * kCell, kPageWidth - kGap, kCell}; }
Box SourceBand(int g, int source) { return {GroupX(g) + source * kCell, kGap, 2 * kCell, kRows * kCell}; }

std::string Colour(const std::vector<double>& c, bool fill = true) {
  std::ostringstream out;
  for (double v : c) out << v << " ";
  out << (c.size() == 3 ? (fill ? "rg" : "RG") : (fill ? "k" : "K"));
  return out.str();
}
std::string Rect(const Box& b) {
  return std::to_string(b.x) + " " + std::to_string(b.y) + " " + std::to_string(b.w) + " " +
         std::to_string(b.h) + " re f\n";
}

std::string PagePdf(int mode, const Palette& p) {
  const std::string space = p.source1.size() == 3 ? "/DeviceRGB" : "/DeviceCMYK";
  std::string page = "q " + Colour(p.opaqueBackdrop) + "\n" + Rect(BackdropBand(0)) + "Q\nq /Half gs " +
                     Colour(p.halfBackdrop) + "\n" + Rect(BackdropBand(1)) + "Q\n";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "", ""};
  std::string forms;
  const char* flags[3] = {"/I true /K false", "/I false /K false", "/I false /K true"};
  for (int g = 0; g < 3; ++g) {
    const std::string content = "q /Mode gs " + Colour(p.source1) + "\n" + Rect(SourceBand(g, 0)) +
                                "/Soft gs " + Colour(p.source2) + "\n" + Rect(SourceBand(g, 1)) + "Q\n";
    const int number = static_cast<int>(objects.size()) + 1;
    objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 " + std::to_string(kPageWidth) +
                      " " + std::to_string(kPageHeight) + "] /Group << /S /Transparency /CS " +
                      space + " " + flags[g] + " >> /Resources << /ExtGState << /Mode << /BM /" +
                      kModeNames[mode] + " >> /Soft << /BM /" + kModeNames[mode] +
                      " /ca 0.6 >> >> >> /Length " + std::to_string(content.size()) +
                      " >>\nstream\n" + content + "\nendstream");
    forms += "/G" + std::to_string(g) + " " + std::to_string(number) + " 0 R ";
    page += "/G" + std::to_string(g) + " Do\n";
  }
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kPageWidth) + " " +
               std::to_string(kPageHeight) + "] /Group << /S /Transparency /CS " + space +
               " >> /Contents 4 0 R /Resources << /ExtGState << /Half << /ca 0.5 >> >> /XObject << " +
               forms + ">> >> >>";
  objects[3] = "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream";
  return folivo::testing::WritePdf(objects);
}

struct Image {
  int width = 0, height = 0, depth = 0;
  std::vector<std::uint8_t> pixels;
  const std::uint8_t* At(int x, int y) const { return &pixels[(y * width + x) * depth]; }
};

// A binary PPM (P6) or PAM (P7) image.
Image ReadImage(const std::string& bytes) {
  Image image;
  std::istringstream in(bytes);
  std::string magic, word;
  in >> magic;
  std::size_t start = 0;
  // Header words, past comment lines.
  auto next = [&](int& value) {
    while (in >> std::ws && in.peek() == '#') std::getline(in, word);
    in >> value;
  };
  if (magic == "P6") {
    int maxval;
    next(image.width);
    next(image.height);
    next(maxval);
    image.depth = 3;
    start = static_cast<std::size_t>(in.tellg()) + 1;
  } else if (magic == "P7") {
    while (in >> word && word != "ENDHDR") {
      if (word == "WIDTH") in >> image.width;
      if (word == "HEIGHT") in >> image.height;
      if (word == "DEPTH") in >> image.depth;
    }
    start = static_cast<std::size_t>(in.tellg()) + 1;
  } else {
    return {};
  }
  const std::size_t size = static_cast<std::size_t>(image.width) * image.height * image.depth;
  if (bytes.size() < start + size) return {};
  image.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                      bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
  return image;
}

std::optional<Image> DrawWith(const std::string& program, bool cmyk, const std::string& pdf) {
  if (!folivo::testing::HaveProgram(program)) return std::nullopt;
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile file(".pdf", pdf);
  const std::string out = (folder.path() / "x.pnm").string();
  const std::string command =
      program == "mutool"
          ? "mutool draw -q -r 36 -c " + std::string(cmyk ? "cmyk" : "rgb") + " -F pam -o " +
                folivo::testing::ShellQuote(out) + " " + folivo::testing::ShellQuote(file.path().string())
          : "gs -q -dNOPAUSE -dBATCH -dSAFER -r36 -sDEVICE=" + std::string(cmyk ? "pamcmyk32" : "ppmraw") +
                " -sOutputFile=" + folivo::testing::ShellQuote(out) + " " +
                folivo::testing::ShellQuote(file.path().string());
  EXPECT_EQ(folivo::testing::RunCommand(command + " 2>/dev/null").exit_code, 0) << command;
  Image image = ReadImage(folivo::testing::ReadFile(out));
  EXPECT_EQ(image.width, kPageWidth / 2);
  EXPECT_EQ(image.height, kPageHeight / 2);
  EXPECT_EQ(image.depth, cmyk ? 4 : 3);
  if (image.width != kPageWidth / 2 || image.height != kPageHeight / 2) return std::nullopt;
  return image;
}

std::vector<std::uint8_t> Bytes(const std::vector<double>& c) {
  std::vector<std::uint8_t> out;
  for (double v : c) out.push_back(static_cast<std::uint8_t>(v * 255 + 0.5));
  return out;
}

// The same page here: white page, page group, backdrop bands, and the
// three form groups composited Normal into the page group.
class Drawing {
 public:
  Drawing(int mode, const Palette& p)
      : n_(static_cast<int>(p.source1.size())), space_(TestSpace(n_)) {
    mvk::transient_heap& heap = scope_.heap();
    MorvaneContext& context = GetMorvaneContext();
    const mvk::int_rectangle pageRect{0, 0, kPageWidth / 2, kPageHeight / 2};
    const PaintArea area{pageRect, pageRect.x0, pageRect.x1};
    const Raster* white =
        OpaqueRaster(heap, context, pageRect, std::vector<std::uint8_t>(n_, n_ == 4 ? 0 : 255));
    auto* backdrop = heap.create<PlanesBackdrop>(context, heap, space_, *white);
    // The page group is isolated: its elements blend against what it holds,
    // not against the paper it is composited onto at the end.
    paper_ = MakeGroupWithRaster(heap, context, area, space_, *backdrop, false, false, false);
    TransparencyGroup& page = *MakeGroupWithRaster(heap, context, area, space_, *paper_, true,
                                                   false, false);
    Paint(page, BackdropBand(0), 255, p.opaqueBackdrop, nullptr);
    Paint(page, BackdropBand(1), 128, p.halfBackdrop, nullptr);
    for (int g = 0; g < 3; ++g) {
      TransparencyGroup& form = *MakeGroupWithRaster(heap, context, area, space_, page, g == 0,
                                                     g == 2, true);
      Paint(form, SourceBand(g, 0), 255, p.source1, MakeBlender(heap, mode));
      Paint(form, SourceBand(g, 1), 153, p.source2, MakeBlender(heap, mode));
      page.CompositeGroup(area, nullptr, nullptr, nullptr, form, nullptr);
    }
    paper_->CompositeGroup(area, nullptr, nullptr, nullptr, page, nullptr);
  }

  std::vector<int> At(int x, int y) const {
    std::vector<int> out;
    for (int i = 0; i < n_; ++i) out.push_back(*SampleAt(paper_->views()[2], x, y, i));
    return out;
  }

 private:
  void Paint(TransparencyGroup& group, const Box& b, std::uint8_t alpha,
             const std::vector<double>& colour, Blender* blender) {
    mvk::transient_heap& heap = scope_.heap();
    MorvaneContext& context = GetMorvaneContext();
    const mvk::int_rectangle page = group.bounds().bounds;
    const mvk::int_rectangle r{b.x / 2, (kPageHeight - b.y - b.h) / 2, (b.x + b.w) / 2,
                               (kPageHeight - b.y) / 2};
    ConstantPaint paint(context, alpha, Bytes(colour));
    group.CompositeElement(group.bounds(), nullptr, CoverageOf(heap, context, page, r), nullptr,
                           *paint.Painter(heap, context), blender);
  }

  mvk::transient_heap_scope scope_;
  int n_;
  color::ColorSpaceRef space_;
  TransparencyGroup* paper_ = nullptr;
};

// The patch centres where ours is more than 2 levels from both tools and
// outside the range between them; reports the first few when asked.
int Mismatches(const Drawing& ours, const std::optional<Image> (&tools)[2], int* compared,
               bool report) {
  int failures = 0;
  for (int g = 0; g < 3; ++g)
      for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
          const int x = (GroupX(g) + column * kCell + kCell / 2) / 2;
          const int y = (kGap + row * kCell + kCell / 2) / 2;
          const std::vector<int> got = ours.At(x, kPageHeight / 2 - 1 - y);
          for (std::size_t c = 0; c < got.size(); ++c) {
            int lo = 256, hi = -1;
            for (const std::optional<Image>& tool : tools) {
              if (!tool) continue;
              const int v = tool->At(x, kPageHeight / 2 - 1 - y)[c];
              lo = std::min(lo, v);
              hi = std::max(hi, v);
            }
            if (hi < 0) continue;
            ++*compared;
            if ((got[c] < lo - 2 || got[c] > hi + 2) && ++failures <= 6 && report)
              ADD_FAILURE() << "group " << g << " row " << row << " column " << column
                            << " channel " << c << ": " << got[c] << ", tools " << lo << " to " << hi;
          }
        }
  return failures;
}

class BlendPeers : public ::testing::TestWithParam<bool> {};

TEST_P(BlendPeers, PatchCentresMatchTheTools) {
  const bool cmyk = GetParam();
  if (!folivo::testing::HaveProgram("mutool") && !folivo::testing::HaveProgram("gs"))
    GTEST_SKIP() << "neither mutool nor gs installed";
  const Palette& palette = cmyk ? kCMYK : kRGB;
  int compared = 0;
  for (int mode = 0; mode < 16; ++mode) {
    SCOPED_TRACE(kModeNames[mode]);
    const std::string pdf = PagePdf(mode, palette);
    const std::optional<Image> tools[2] = {DrawWith("mutool", cmyk, pdf), DrawWith("gs", cmyk, pdf)};
    EXPECT_EQ(Mismatches(Drawing(mode, palette), tools, &compared, true), 0);
    // The comparison tells the modes apart.
    if (mode > 0) {
      int ignored = 0;
      EXPECT_GT(Mismatches(Drawing(mode == 15 ? 1 : mode + 1, palette), tools, &ignored, false), 0);
    }
  }
  EXPECT_GT(compared, 16 * 3 * kRows * kColumns);
}

INSTANTIATE_TEST_SUITE_P(Spaces, BlendPeers, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "DeviceCMYK" : "DeviceRGB");
                         });

}  // namespace blend_peers_test
}  // namespace morvane::imaging_model
