/*
 * Writes tiny CFF programs as bytes, loads them with the real CFF class and compares the points it
 * emits with points worked out by hand. The fixture's Load turns a CffBuilder into a font, and
 * Outline runs one glyph and copies its points out; two tests call SplitHintingMatrix and
 * ComputeAlignmentZones directly instead. In the expected points kind 0 is a move, 1 a line, 2 a
 * curve point and 3 a close, whose coordinates are 0. Where glyph 0 is a lone endchar it is
 * filler, and the programs under test start at glyph 1.
 */
#include "engine/fonts/charstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/fonts/testing/cff_builder.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "tests/support/testing.h"

namespace morvane::fonts::parsers {
namespace {

using testing::CffBuilder;
using testing::CsInt;
using testing::CsOp;
using testing::DictInt;
using testing::DictOp;
using testing::DictReal;
using testing::StoreOf;

// The same parsed font read as Type 1 charstrings.
class Type1Flavoured final : public CFF {
 public:
  explicit Type1Flavoured(std::shared_ptr<mvk::data_store> data)
      : CFF(GetMorvaneContext(), std::move(data), false) {
    charstring_type_ = 1;
  }
};

// In a charstring the operands come before their operator, so the numbers are encoded first, in
// the order given: Cs({10, 20}, 21) is 10 20 rmoveto.
std::string Cs(std::initializer_list<int> numbers, int op) {
  std::string out;
  for (int n : numbers) out += CsInt(n);
  return out + CsOp(op);
}

class CharStringTest : public ::testing::Test {
 protected:
  // The points are drawn onto a stack in the fixture's transient heap and copied to a vector, so
  // the results of several calls can be compared after their stacks are gone. The returned matrix
  // is the residual, not yet applied to the points.
  std::vector<PathPoint> Outline(const CFF& font, std::uint64_t glyph, const Matrix& m = Matrix{},
                                 Matrix* residual = nullptr) {
    TransientPathStack points(TransientAllocator{&scope_.heap()});
    const Matrix r = font.GetGlyphOutline(points, glyph, m, nullptr, nullptr);
    if (residual) *residual = r;
    std::vector<PathPoint> out;
    for (auto it = points.begin(); it != points.end(); ++it) out.push_back(*it);
    return out;
  }
  std::unique_ptr<CFF> Load(const CffBuilder& b) {
    return std::make_unique<CFF>(GetMorvaneContext(), StoreOf(b.Build()), false);
  }

  mvk::transient_heap_scope scope_;
};

PathPoint P(double x, double y, int kind) { return {x, y, kind}; }

// The first rmoveto has three operands and needs two, so the extra one in front is the width. The
// second closes the square, and its 0 0 counts from the last point, so the new contour starts at
// (10, 120) and not at the origin.
TEST_F(CharStringTest, PathOperatorsEmitMovesLinesCurvesAndCloses) {
  CffBuilder b;
  b.char_strings = {
      CsOp(14),
      // width 50, then a square and a curve of each curve operator
      Cs({50, 10, 20}, 21) + Cs({100}, 6) + Cs({100}, 7) + Cs({-100}, 6) +
          Cs({0, 0}, 21) + Cs({10, 0, 20, 30, 0, 40}, 8) + Cs({5, 6, 7, 8}, 31) +
          Cs({1, 2, 3, 4, 5, 6, 7, 8}, 24) + CsOp(14),
  };
  auto font = Load(b);
  const auto points = Outline(*font, 1);
  const std::vector<PathPoint> expected = {
      P(10, 20, 0),   P(110, 20, 1), P(110, 120, 1), P(10, 120, 1),  P(0, 0, 3),
      P(10, 120, 0),  P(20, 120, 2), P(40, 150, 2),  P(40, 190, 2),  // rrcurveto
      P(45, 190, 2),  P(51, 197, 2), P(51, 205, 2),                  // hvcurveto
      P(52, 207, 2),  P(55, 211, 2), P(60, 217, 2),  P(67, 225, 1),  // rcurveline
      P(0, 0, 3),
  };
  EXPECT_EQ(points, expected);
}

// Each program starts at the origin, so the points are running sums of the operands. For flex1 the
// first five deltas add up to (5, 5); x is not the larger, so the last operand 9 is a y step to 14
// and x returns to 0.
TEST_F(CharStringTest, CurveOperatorVariants) {
  struct Case {
    std::string program;
    std::vector<PathPoint> curve_points;  // after the move to (0, 0)
  } cases[] = {
      {Cs({1, 2, 3, 4, 5}, 26), {P(1, 2, 2), P(4, 6, 2), P(4, 11, 2)}},        // vvcurveto, dx1
      {Cs({1, 2, 3, 4, 5}, 27), {P(2, 1, 2), P(5, 5, 2), P(10, 5, 2)}},        // hhcurveto, dy1
      {Cs({1, 2, 3, 4, 5}, 30), {P(0, 1, 2), P(2, 4, 2), P(6, 9, 2)}},         // vhcurveto, last dy
      {Cs({1, 2, 3, 4, 5, 6, 7, 8}, 25), {P(1, 2, 1), P(4, 6, 2), P(9, 12, 2), P(16, 20, 2)}},
      {Cs({1, 2, 3, 4, 5, 6, 7}, 1234), {P(1, 0, 2), P(3, 3, 2), P(7, 3, 2), P(12, 3, 2), P(18, 0, 2),
                                         P(25, 0, 2)}},  // hflex
      {Cs({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9}, 1237),
       {P(1, 1, 2), P(2, 2, 2), P(3, 3, 2), P(4, 4, 2), P(5, 5, 2), P(0, 14, 2)}},  // flex1: x back
  };
  for (const Case& c : cases) {
    CffBuilder b;
    b.char_strings = {CsOp(14), Cs({0, 0}, 21) + c.program + CsOp(14)};
    const auto points = Outline(*Load(b), 1);
    // The two extra points are the move in front and the close behind, which is why the comparison
    // starts at points[1].
    ASSERT_EQ(points.size(), c.curve_points.size() + 2) << folivo::testing::Hex(c.program);
    for (std::size_t i = 0; i < c.curve_points.size(); ++i)
      EXPECT_EQ(points[i + 1], c.curve_points[i]) << i << " " << folivo::testing::Hex(c.program);
  }
}

// The operand of a call is the index minus a bias that depends on the number of subroutines; the
// counts sit on both sides of each limit. Operand 3 has to reach entry bias + 3, which alone draws
// a line. With a neighbouring bias the call would land on an entry that just returns, and the line
// would be missing.
TEST_F(CharStringTest, SubroutineBiasesFollowTheCounts) {
  struct Case {
    std::size_t count;
    int bias;
  } cases[] = {{1239, 107}, {1240, 1131}, {33899, 1131}, {33900, 32768}};
  for (const Case& c : cases) {
    for (bool global : {false, true}) {
      CffBuilder b;
      std::vector<std::string> subrs(c.count, CsOp(11));
      subrs[static_cast<std::size_t>(c.bias) + 3] = Cs({7, 9}, 5) + CsOp(11);
      if (global) {
        b.global_subrs = subrs;
      } else {
        b.local_subrs = subrs;
        b.private_dict = testing::PrivateWithSubrs("");
      }
      b.char_strings = {CsOp(14), Cs({0, 0}, 21) + Cs({3}, global ? 29 : 10) + CsOp(14)};
      const auto points = Outline(*Load(b), 1);
      ASSERT_EQ(points.size(), 3u) << c.count;
      EXPECT_EQ(points[1], P(7, 9, 1)) << c.count << (global ? " global" : " local");
    }
  }
}

// The four bytes after 0xff are 0x00018000. Type 2 reads them as a 16.16 number, 98304 / 65536 =
// 1.5, and Type 1 as the integer 98304.
TEST_F(CharStringTest, FixedNumbersInBothCharstringTypes) {
  CffBuilder b;
  const std::string fixed("\xff\x00\x01\x80\x00", 5);
  b.char_strings = {CsOp(14), Cs({0, 0}, 21) + fixed + CsInt(0) + CsOp(5) + CsOp(14)};
  EXPECT_EQ(Outline(*Load(b), 1)[1], P(1.5, 0, 1));
  Type1Flavoured type1(StoreOf(b.Build()));
  EXPECT_EQ(Outline(type1, 1)[1], P(98304, 0, 1));
}

TEST_F(CharStringTest, EndcharAccentsDrawTheAccentThenTheBase) {
  // Glyphs .notdef, A (a line) and acute (another), found by their
  // Standard Encoding codes 65 and 194.
  CffBuilder b;
  // One format byte and a two-byte number for each glyph after .notdef make nine bytes for glyphs
  // 1 to 4; the charstring of glyph 4 is pushed below.
  b.charset = std::string{0, 0, 34, 0, 125, 0, 1, 0, 2};
  b.char_strings = {CsOp(14), Cs({0, 0}, 21) + Cs({100, 0}, 5) + CsOp(14),
                    Cs({0, 0}, 21) + Cs({0, 50}, 5) + CsOp(14),
                    Cs({500, 10, 20, 65, 194}, 14)};
  b.char_strings.push_back(Cs({10, 20, 65, 194}, 14));  // no width
  auto font = Load(b);
  const std::vector<PathPoint> expected = {P(10, 20, 0), P(10, 70, 1), P(0, 0, 3),
                                           P(0, 0, 0),   P(100, 0, 1), P(0, 0, 3)};
  EXPECT_EQ(Outline(*font, 3), expected);
  EXPECT_EQ(Outline(*font, 4), expected);
  // An accent whose glyph is itself accented is corrupt; endchar with two
  // or three operands too.
  b.char_strings[2] = Cs({0, 0, 65, 65}, 14);
  // Glyph 2 is now accented itself while glyph 3 still names it as its accent. After this, glyph 3
  // is replaced in turn by the bad operand counts.
  EXPECT_THROW(Outline(*Load(b), 3), mvk::corrupt_data);
  b.char_strings[3] = Cs({1, 2}, 14);
  EXPECT_THROW(Outline(*Load(b), 3), mvk::corrupt_data);
  b.char_strings[3] = Cs({1, 2, 3}, 14);
  EXPECT_THROW(Outline(*Load(b), 3), mvk::corrupt_data);
}

// Points are row vectors, so the device matrix is hinting times residual. For the first quarter
// turn, {2, 0, 1, 3} times {0, 1, 1, 0} gives a = 0, b = 2, c = 3, d = 1. The offsets 7 and 8 of
// the first case appear in neither part.
TEST_F(CharStringTest, MatrixSplit) {
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  struct Case {
    Matrix device;
    Matrix hinting;
    Matrix residual;
  } cases[] = {
      {{2, 0, 0.5, 3, 7, 8}, {2, 0, 0.5, 3, 0, 0}, {1, 0, 0, 1, 0, 0}},
      {{2, 0, 0, -3, 0, 0}, {2, 0, 0, 3, 0, 0}, {1, 0, 0, -1, 0, 0}},
      {{-2, 0, 1, 3, 0, 0}, {2, 0, -1, 3, 0, 0}, {-1, 0, 0, 1, 0, 0}},
      {{-2, 0, 0, -3, 0, 0}, {2, 0, 0, 3, 0, 0}, {-1, 0, 0, -1, 0, 0}},
      {{c, s, -s, c, 0, 0}, {1, 0, 0, 1, 0, 0}, {c, s, -s, c, 0, 0}},  // 30 degrees
      {{0, 2, 3, 1, 0, 0}, {2, 0, 1, 3, 0, 0}, {0, 1, 1, 0, 0, 0}},    // quarter turns
      {{0, -2, -3, 1, 0, 0}, {2, 0, -1, 3, 0, 0}, {0, -1, -1, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    const MatrixSplit split = SplitHintingMatrix(k.device);
    EXPECT_EQ(split.hinting, k.hinting);
    EXPECT_EQ(split.residual, k.residual);
    // Hinting then residual gives the linear part back.
    const Matrix& h = split.hinting;
    const Matrix& r = split.residual;
    EXPECT_NEAR(h.a * r.a + h.b * r.c, k.device.a, 1e-12);
    EXPECT_NEAR(h.a * r.b + h.b * r.d, k.device.b, 1e-12);
    EXPECT_NEAR(h.c * r.a + h.d * r.c, k.device.c, 1e-12);
    EXPECT_NEAR(h.c * r.b + h.d * r.d, k.device.d, 1e-12);
  }
}

TEST_F(CharStringTest, ZonesAndOvershootSuppression) {
  CffFontDict dict;
  dict.blue_value_count = 4;
  dict.blue_values = {-15, 0, 700, 715};
  dict.other_blue_count = 2;
  dict.other_blues = {-250, -240};
  AlignmentZones zones = ComputeAlignmentZones(dict, 0.01);
  ASSERT_EQ(zones.count, 3);
  EXPECT_TRUE(zones.suppress_overshoot);
  EXPECT_DOUBLE_EQ(zones.suppression, (1 - 0.01 / 0.039625) * 0.5);
  EXPECT_TRUE(zones.zones[0].is_bottom);
  EXPECT_FALSE(zones.zones[1].is_bottom);
  EXPECT_TRUE(zones.zones[2].is_bottom);
  EXPECT_EQ(zones.zones[1].flat, std::floor(700 * 0.01 + zones.suppression + 0.5));
  zones = ComputeAlignmentZones(dict, 0.05);
  EXPECT_FALSE(zones.suppress_overshoot);
  // BlueScale capped at 1 / the largest zone; 0 becomes 0.4 / it.
  dict.blue_scale = 1;
  EXPECT_DOUBLE_EQ(ComputeAlignmentZones(dict, 0.05).blue_scale, 1.0 / 15);
  dict.blue_scale = 0;
  EXPECT_DOUBLE_EQ(ComputeAlignmentZones(dict, 0.05).blue_scale, 0.4 / 15);
}

TEST_F(CharStringTest, HintsMoveStemsToPixelsAndZones) {
  // 13 pixels per em: a stem from -10 (overshoot below the baseline zone)
  // to 80, and a point on its bottom edge.
  CffBuilder b;
  // BlueValues are stored as differences: -15, +15, +700, +15 stand for -15, 0, 700, 715.
  b.private_dict = DictInt(-15) + DictInt(15) + DictInt(700) + DictInt(15) + DictOp(6);
  const std::string draw = Cs({0, -10}, 21) + Cs({100, 90}, 5) + CsOp(14);
  // A stem is a start and a height, so -10 and 90 give the stem from -10 to 80. Height -21 marks a
  // ghost stem that has a bottom edge alone, at 500 - 21 = 479. Glyphs 2 and 4 draw the same
  // outlines without stems, for comparison.
  b.char_strings = {CsOp(14), Cs({-10, 90}, 1) + draw, draw,
                    Cs({500, -21}, 1) + Cs({0, 479}, 21) + CsOp(14),  // ghost bottom only
                    Cs({0, 479}, 21) + CsOp(14)};
  auto font = Load(b);
  const Matrix m{0.013, 0, 0, 0.013, 0, 0};
  const auto hinted = Outline(*font, 1, m);
  const auto plain = Outline(*font, 2, m);
  EXPECT_DOUBLE_EQ(plain[0].y, -10 * 0.013);
  EXPECT_DOUBLE_EQ(hinted[0].y, 0);  // captured: on the rounded baseline
  // The bottom edge rises by 0.13 to reach 0 and the top edge by the same amount, from 1.04 to
  // 1.17: the stem keeps its thickness and its top is not rounded separately.
  EXPECT_DOUBLE_EQ(hinted[1].y, 80 * 0.013 + 10 * 0.013);  // the stem moves as one
  EXPECT_DOUBLE_EQ(hinted[0].x, plain[0].x);                // x is not hinted
  // The ghost bottom edge at 479 rounds to the nearer pixel (4.79 to 5).
  const Matrix v{0.01, 0, 0, 0.01, 0, 0};
  EXPECT_NEAR(Outline(*font, 3, v)[0].y, 5.0, 1e-12);
  EXPECT_NEAR(Outline(*font, 4, v)[0].y, 4.79, 1e-12);
}

// A stem's start counts from the end of the one before, 200 - 50 = 150. Mask bits run from the
// high bit down, one for each stem, so two stems take one mask byte right after the operator.
TEST_F(CharStringTest, HintMasksSkipCollidingStems) {
  CffBuilder b;
  const std::string draw = Cs({0, 120}, 21) + Cs({0, 60}, 5) + CsOp(14);
  // Stems [100, 200] and [150, 250] collide; a mask naming both keeps the
  // first only, the same as a mask naming it alone.
  b.char_strings = {CsOp(14), Cs({100, 100, -50, 100}, 18) + CsOp(19) + std::string(1, char(0xC0)) + draw,
                    Cs({100, 100, -50, 100}, 18) + CsOp(19) + std::string(1, char(0x80)) + draw};
  auto font = Load(b);
  const Matrix m{0.0123, 0, 0, 0.0123, 0, 0};
  EXPECT_EQ(Outline(*font, 1, m), Outline(*font, 2, m));
}

TEST_F(CharStringTest, HostileCharstringsAreCorrupt) {
  std::string fan_out;  // subr i calls subr i + 1 ten times: 10^9 operators
  std::vector<std::string> subrs;
  // Ten subroutines give the bias 107, so operand i + 1 - 107 calls entry i + 1. The glyph's own
  // call and the nine levels below it make ten nested calls, which the depth limit still allows;
  // the operator budget has to stop this program.
  for (int i = 0; i < 9; ++i) {
    std::string body;
    for (int k = 0; k < 10; ++k) body += Cs({i + 1 - 107}, 10);
    subrs.push_back(body + CsOp(11));
  }
  subrs.push_back(Cs({0, 0}, 5) + CsOp(11));
  std::string too_many_stems;
  for (int i = 0; i < 97; ++i) too_many_stems += Cs({10, 5}, 1);
  std::string deep = Cs({0 - 107}, 10);  // subr 0 calls itself forever
  // The mask after 97 stems has its full 13 bytes, 97 / 8 rounded up, so the failure comes from
  // the stem count and not from a short mask. Byte 139 encodes the number 0, and 49 of them are
  // one more than a Type 2 operand stack holds.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"fan-out", Cs({-107}, 10) + CsOp(14)},
      {"recursion", deep},
      {"return without call", CsOp(11)},
      {"subr index out of range", Cs({50}, 10)},
      {"number past the end", std::string{char(28), 1}},
      {"49 operands", std::string(49, char(139)) + CsOp(14)},
      {"operand missing", CsOp(21)},
      {"97 stems then a hint mask", too_many_stems + CsOp(19) + std::string(13, '\0')},
      {"hint mask past the end", Cs({10, 5}, 1) + CsOp(19)},
      {"blend without weights", Cs({1, 2, 3, 4, 1}, 16)},
  };
  for (const auto& [name, program] : cases) {
    CffBuilder b;
    b.local_subrs = subrs;
    b.local_subrs[0] = std::string(name) == "recursion" ? deep : subrs[0];
    b.private_dict = testing::PrivateWithSubrs("");
    b.char_strings = {CsOp(14), program};
    EXPECT_THROW(Outline(*Load(b), 1), mvk::corrupt_data) << name;
  }
  // 97 stems without a hint mask: the 97th is ignored, nothing fails.
  CffBuilder b;
  b.char_strings = {CsOp(14), too_many_stems + Cs({0, 0}, 21) + Cs({1, 1}, 5) + CsOp(14)};
  EXPECT_EQ(Outline(*Load(b), 1).size(), 3u);
}

// The two glyphs draw lines of length 1 and 2, so the x of the second point tells which one ran.
TEST_F(CharStringTest, GlyphSelection) {
  CffBuilder b;
  b.char_strings = {Cs({0, 0}, 21) + Cs({1, 0}, 5) + CsOp(14), Cs({0, 0}, 21) + Cs({2, 0}, 5) + CsOp(14)};
  auto font = Load(b);
  EXPECT_EQ(Outline(*font, 1)[1].x, 2);
  EXPECT_EQ(Outline(*font, 7)[1].x, 1);  // beyond the count: glyph 0
  // An empty charstring draws nothing; a missing moveto starts at (0, H(0)).
  b.char_strings = {std::string(), Cs({5, 5}, 5) + CsOp(14)};
  font = Load(b);
  EXPECT_TRUE(Outline(*font, 0).empty());
  EXPECT_EQ(Outline(*font, 1), (std::vector<PathPoint>{P(0, 0, 0), P(5, 5, 1), P(0, 0, 3)}));
  // Residual returned; points in the hinting matrix's space.
  Matrix residual;
  // The matrix splits into a scale of 2 and a y flip. The points get the scale, so (5, 5) becomes
  // (10, 10); the flip is left to the residual, and the offsets are in neither.
  const auto flipped = Outline(*font, 1, Matrix{2, 0, 0, -2, 10, 10}, &residual);
  EXPECT_EQ(residual, (Matrix{1, 0, 0, -1, 0, 0}));
  EXPECT_EQ(flipped[1], P(10, 10, 1));
}

}  // namespace
}  // namespace morvane::fonts::parsers
