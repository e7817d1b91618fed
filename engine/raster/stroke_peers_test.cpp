// Strokes against Debian's renderers: one-page PDFs of open and closed
// paths (each cap with each join, miter limits 1.5, 4 and 10, a circle and
// an S-curve, widths of 2, 5 and 20 device pixels, dashes with odd counts
// and phases) drawn by mutool and pdftoppm at 72 dpi in gray, beside the
// stroke painter's coverage. Nearly uniform strokes are narrowed here by a
// quarter pixel, so the reference page strokes at the narrowed width.
//
// The tools anti-alias their own way, so edges are not compared: where a
// tool's pixels are full for a pixel around, ours must be full, and where
// they are empty for a pixel around, ours must be empty. A wrong cap, join,
// miter cut or dash position fails one or the other.
//
// FOLIVO_STROKE_PEERS_DUMP=folder writes both pictures of every case there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/raster/peer_page_support.h"
#include "engine/raster/stroke_test_support.h"
#include "engine/tessellator/round_arc_factors.h"

namespace morvane::imaging_model::stroker {
namespace {

using namespace test_support;
using imaging_model::test_support::DrawWithPeer;
using imaging_model::test_support::kPeerRenderers;
using imaging_model::test_support::OnePagePdf;
using imaging_model::test_support::PathOperators;
using imaging_model::test_support::PdfNumber;
using imaging_model::test_support::PeerRenderer;

constexpr int kPage = 100;
// Page space (y up) to device pixels (y down).
const Matrix kPageToDevice{1, 0, 0, -1, 0, kPage};

struct StrokeCase {
  std::string name;
  std::vector<PathPoint> path;
  LineStyle style;
};

std::vector<PathPoint> Zigzag() {
  // Corners of about 53°, 90° and 28°.
  return {MoveTo(12, 20), LineTo(32, 80), LineTo(52, 20), LineTo(88, 56), LineTo(80, 88)};
}

std::vector<PathPoint> Circle(double r) {
  const double k = BTESS::kRoundArcFactors[0] * r, c = 50;
  return {MoveTo(c + r, c),         CurvePoint(c + r, c + k), CurvePoint(c + k, c + r),
          CurvePoint(c, c + r),     CurvePoint(c - k, c + r), CurvePoint(c - r, c + k),
          CurvePoint(c - r, c),     CurvePoint(c - r, c - k), CurvePoint(c - k, c - r),
          CurvePoint(c, c - r),     CurvePoint(c + k, c - r), CurvePoint(c + r, c - k),
          CurvePoint(c + r, c),     ClosePath()};
}

std::vector<PathPoint> SCurve() {
  return {MoveTo(15, 50), CurvePoint(15, 105), CurvePoint(85, -5), CurvePoint(85, 50)};
}

std::vector<PathPoint> Triangle() {
  return {MoveTo(20, 20), LineTo(80, 30), LineTo(45, 85), ClosePath()};
}

std::vector<StrokeCase> Cases() {
  std::vector<StrokeCase> cases;
  const char* caps[] = {"butt", "round", "square"};
  const char* joins[] = {"miter", "round", "bevel"};
  for (int cap = 0; cap < 3; ++cap)
    for (int join = 0; join < 3; ++join)
      cases.push_back({std::string("zigzag 5 px, ") + caps[cap] + " caps, " + joins[join] +
                           " joins",
                       Zigzag(), Style(5, cap, join)});
  for (double limit : {1.5, 4.0, 10.0})
    cases.push_back({"zigzag 8 px, miter limit " + PdfNumber(limit), Zigzag(),
                     Style(8, kButtCap, kMiterJoin, {}, 0, limit)});
  for (double width : {2.0, 5.0, 20.0}) {
    cases.push_back({"circle " + PdfNumber(width) + " px", Circle(30), Style(width)});
    cases.push_back({"S-curve " + PdfNumber(width) + " px", SCurve(),
                     Style(width, kRoundCap, kRoundJoin)});
    cases.push_back({"triangle " + PdfNumber(width) + " px", Triangle(), Style(width)});
  }
  for (int join = 0; join < 3; ++join)
    cases.push_back({std::string("triangle 8 px, ") + joins[join] + " joins", Triangle(),
                     Style(8, kButtCap, join)});
  // A pen wider than the circle: the inner offset runs inside out.
  cases.push_back({"small circle, wide pen", Circle(4), Style(12, kButtCap, kRoundJoin)});
  cases.push_back({"zigzag dashed [9 4 3] phase 5", Zigzag(),
                   Style(4, kButtCap, kMiterJoin, {9, 4, 3}, 5)});
  cases.push_back({"zigzag dashed [7] phase 2, square caps", Zigzag(),
                   Style(3, kProjectingSquareCap, kBevelJoin, {7}, 2)});
  cases.push_back({"circle dashed [10 5], round caps", Circle(30),
                   Style(5, kRoundCap, kRoundJoin, {10, 5})});
  cases.push_back({"triangle dashed [12 6] phase 20", Triangle(),
                   Style(3, kButtCap, kMiterJoin, {12, 6}, 20)});
  cases.push_back({"S-curve dotted [0 8], round caps", SCurve(),
                   Style(6, kRoundCap, kRoundJoin, {0, 8})});
  return cases;
}

// The reference page: the path stroked in black at the width we draw with.
std::string ReferencePdf(const StrokeCase& c) {
  const StrokeParams params(c.style, kPageToDevice, {0, 0, kPage, kPage});
  std::string dashes = "[";
  for (double d : c.style.dashes) dashes += PdfNumber(d) + " ";
  dashes += "] " + PdfNumber(c.style.dashPhase) + " d\n";
  const std::string content = "q 0 G " + PdfNumber(params.width) + " w " +
                              std::to_string(c.style.lineCap) + " J " +
                              std::to_string(c.style.lineJoin) + " j " +
                              PdfNumber(c.style.miterLimit) + " M " + dashes +
                              PathOperators(c.path) + "S Q\n";
  return OnePagePdf(content, kPage);
}

struct Mismatches {
  int inside = 0, outside = 0, comparedInside = 0, comparedOutside = 0;
};

// ours: coverage (255 full); tool: gray (0 black).
Mismatches Compare(const std::vector<std::uint8_t>& ours, const std::vector<std::uint8_t>& tool) {
  auto all = [&](int x, int y, bool full) {
    for (int j = y - 1; j <= y + 1; ++j)
      for (int i = x - 1; i <= x + 1; ++i) {
        if (i < 0 || j < 0 || i >= kPage || j >= kPage) continue;
        const int gray = tool[j * kPage + i];
        if (full ? gray > 2 : gray < 253) return false;
      }
    return true;
  };
  Mismatches m;
  for (int y = 0; y < kPage; ++y)
    for (int x = 0; x < kPage; ++x) {
      const int v = ours[y * kPage + x];
      if (all(x, y, true)) {
        ++m.comparedInside;
        m.inside += v != 255;
      } else if (all(x, y, false)) {
        ++m.comparedOutside;
        m.outside += v != 0;
      }
    }
  return m;
}

void Dump(const std::string& name, const std::vector<std::uint8_t>& ours,
          const std::vector<std::uint8_t>& tool) {
  const char* folder = std::getenv("FOLIVO_STROKE_PEERS_DUMP");
  if (!folder) return;
  std::string file = name;
  for (char& ch : file)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  std::ofstream out(std::string(folder) + "/" + file + ".pgm", std::ios::binary);
  out << "P5\n" << 2 * kPage << " " << kPage << "\n255\n";
  for (int y = 0; y < kPage; ++y) {
    for (int x = 0; x < kPage; ++x) out.put(static_cast<char>(255 - ours[y * kPage + x]));
    for (int x = 0; x < kPage; ++x) out.put(static_cast<char>(tool[y * kPage + x]));
  }
}

std::vector<std::uint8_t> DrawHere(const StrokeCase& c) {
  return PaintStroke(c.path, c.style, kPageToDevice, {0, 0, kPage, kPage}).bytes;
}

class StrokePeers : public ::testing::TestWithParam<PeerRenderer> {};

TEST_P(StrokePeers, InsideFullOutsideEmpty) {
  const PeerRenderer& peer = GetParam();
  FOLIVO_PROGRAM_OR_SKIP(peer.program);
  for (const StrokeCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> tool = DrawWithPeer(peer, ReferencePdf(c), true, kPage * kPage);
    if (tool.empty()) return;
    const std::vector<std::uint8_t> ours = DrawHere(c);
    Dump(std::string(peer.program) + " " + c.name, ours, tool);
    const Mismatches m = Compare(ours, tool);
    EXPECT_GT(m.comparedOutside, 1000);
    EXPECT_EQ(m.inside, 0);
    EXPECT_EQ(m.outside, 0);
  }
}

// The comparison sees a wrong cap, join, miter cut or dash position.
TEST_P(StrokePeers, WrongStrokesFail) {
  const PeerRenderer& peer = GetParam();
  FOLIVO_PROGRAM_OR_SKIP(peer.program);
  const struct {
    StrokeCase reference;
    LineStyle wrong;
  } cases[] = {
      {{"butt caps", Zigzag(), Style(8, kButtCap, kBevelJoin)}, Style(8, kProjectingSquareCap, kBevelJoin)},
      {{"miter joins", Zigzag(), Style(8, kButtCap, kMiterJoin)}, Style(8, kButtCap, kBevelJoin)},
      {{"miter limit 4", Zigzag(), Style(8, kButtCap, kMiterJoin, {}, 0, 4)},
       Style(8, kButtCap, kMiterJoin, {}, 0, 1.5)},
      {{"dash phase", Zigzag(), Style(4, kButtCap, kMiterJoin, {9, 4}, 0)},
       Style(4, kButtCap, kMiterJoin, {9, 4}, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference.name);
    const std::vector<std::uint8_t> tool =
        DrawWithPeer(peer, ReferencePdf(c.reference), true, kPage * kPage);
    if (tool.empty()) return;
    const Mismatches m = Compare(DrawHere({c.reference.name, c.reference.path, c.wrong}), tool);
    EXPECT_GT(m.inside + m.outside, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, StrokePeers, ::testing::ValuesIn(kPeerRenderers),
                         [](const ::testing::TestParamInfo<PeerRenderer>& info) {
                           return std::string(info.param.program);
                         });

}  // namespace
}  // namespace morvane::imaging_model::stroker
