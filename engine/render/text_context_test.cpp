// Text layout in user space: spacing, scaling and vertical writing, TJ
// adjustments, empty strings and strings of spaces, points inside glyphs,
// line boxes, run boxes and the displacement overlay.
#include "engine/render/text_context.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/content/gstate_consumer.h"
#include "engine/fonts/pdf_font.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/parser_operand.h"

namespace morvane::pdf::render {
namespace {

// Single-byte codes: 'A' 0.6 em, 32 a 0.25-em space, every other code
// 0.5 em. Vertically every glyph advances 1 em down from a vertical origin
// half its width across and 0.88 em up.
class LayoutInfo final : public text::GlyphInfo {
 public:
  explicit LayoutInfo(bool vertical) : vertical_(vertical) {}
  Glyph NextGlyph(const std::uint8_t*& cursor, const std::uint8_t*) const override {
    const std::uint8_t code = *cursor++;
    Glyph g;
    g.glyph = code + 1000;
    g.width = GetWidth(code);
    g.is_space = code == 32;
    g.w1y = -1;
    g.vx = g.width / 2;
    g.vy = 0.88;
    return g;
  }
  std::int32_t GetWritingMode() const override { return vertical_ ? 1 : 0; }
  std::uint64_t GetMemoryCost() const override { return 0; }
  double GetWidth(std::uint32_t code) const override {
    return code == 'A' ? 0.6 : code == 32 ? 0.25 : 0.5;
  }

 private:
  bool vertical_;
};

class LayoutFont final : public text::PDFFont {
 public:
  explicit LayoutFont(bool vertical, bool usable = true) {
    set_glyph_info(mvk::make_engine_unique<LayoutInfo>(vertical));
    set_usable(usable);
  }
  bool IsType3() const override { return false; }
  bool AlwaysPlaysGlyphProcedures() const override { return false; }
  void PlayGlyphProcedure(std::uint32_t, text::GlyphProcedureConsumer&) const override {}
  Rectangle GetFontBBox() const override { return {-100, -200, 1100, 1100}; }
  Rectangle GetProgramBBox() const override { return {-0.1, -0.2, 1.1, 1.1}; }
  const std::shared_ptr<fonts::Font>& GetFontProgram() const override { return program_; }
  store::IdentityRecord GetCacheKey() const override { return {42, 7}; }
  std::shared_ptr<const text::CharCodeMap> GetToUnicodeMap(text::ToUnicodeMapCache&,
                                                           text::PDFFontCache&) const override {
    return nullptr;
  }

 private:
  std::shared_ptr<fonts::Font> program_;
};

// A graphics-state consumer with the layout font at 10 points.
struct TextFixture {
  explicit TextFixture(bool vertical = false, bool usable = true)
      : context(nullptr), consumer(nullptr, context, nullptr) {
    consumer.state().SetFont(std::make_shared<LayoutFont>(vertical, usable), 10);
  }
  TextContext Make() {
    return TextContext(CurrentStateHeap(), consumer.state(), consumer.state().device_matrix(),
                       consumer.text_matrix());
  }
  void Show(TextContext& text, std::string_view bytes) {
    text.AddGlyphs(consumer, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  mvk::transient_heap_scope scope;
  GStateConsumerContextImpl<GState> context;
  GStateConsumer consumer;
};

void ExpectNear(Point actual, Point expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << "x";
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << "y";
}

TEST(TextContext, HorizontalScalingAndCharacterSpacing) {
  // Tz 50 and Tc 1: each 'A' moves 0.6·10·0.5 + 1·0.5 = 3.5 along Tm's x
  // row; rotated text moves along the rotated row.
  struct Case {
    Matrix tm;
    Point step;
  } cases[] = {
      {{1, 0, 0, 1, 100, 200}, {3.5, 0}},
      {{0, 1, -1, 0, 100, 200}, {0, 3.5}},
      {{2, 0, 0, 2, 100, 200}, {7, 0}},
  };
  for (const Case& c : cases) {
    TextFixture f;
    f.consumer.state().horizontal_scaling = 0.5;
    f.consumer.state().char_spacing = 1;
    f.consumer.SetTextMatrix(c.tm);
    TextContext text = f.Make();
    f.Show(text, "AAA");
    ASSERT_EQ(text.glyphs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const GlyphGeometryInfo& g = text.glyphs[i];
      const Point before{100 + c.step.x * i, 200 + c.step.y * i};
      ExpectNear(g.penBefore, before);
      ExpectNear(g.origin, before);
      ExpectNear(g.penAfter, {before.x + c.step.x, before.y + c.step.y});
      // The own advance is the step without the spacing (3 of 3.5).
      ExpectNear(g.advanceEnd, {before.x + c.step.x * 3 / 3.5, before.y + c.step.y * 3 / 3.5});
      EXPECT_EQ(g.glyph, 1000u + 'A');
      EXPECT_EQ(g.runBreak, 0);
    }
    ExpectNear({f.consumer.text_matrix().e, f.consumer.text_matrix().f},
               {100 + 3 * c.step.x, 200 + 3 * c.step.y});
    EXPECT_EQ(f.consumer.text_line_matrix(), c.tm);  // the line matrix stays
    EXPECT_TRUE(text.hasNonSpaceGlyph);
  }
}

TEST(TextContext, VerticalWriting) {
  // The same Tz 50 and Tc 1 on a vertical font: the pen moves by
  // w1·Tfs + 0.5 = -9.5 along Tm's y row, and each glyph is drawn at the
  // pen minus its position vector through the glyph matrix.
  TextFixture f(true);
  f.consumer.state().horizontal_scaling = 0.5;
  f.consumer.state().char_spacing = 1;
  f.consumer.SetTextMatrix({1, 0, 0, 1, 50, 300});
  TextContext text = f.Make();
  EXPECT_TRUE(text.isVertical);
  f.Show(text, "AB");
  ASSERT_EQ(text.glyphs.size(), 2u);
  const GlyphGeometryInfo& a = text.glyphs[0];
  ExpectNear(a.penBefore, {50, 300});
  ExpectNear(a.origin, {50 - 0.3 * 5, 300 - 0.88 * 10});
  ExpectNear(a.advanceEnd, {50, 290});
  ExpectNear(a.penAfter, {50, 290.5});
  const GlyphGeometryInfo& b = text.glyphs[1];
  ExpectNear(b.origin, {50 - 0.25 * 5, 290.5 - 8.8});
  ExpectNear({f.consumer.text_matrix().e, f.consumer.text_matrix().f}, {50, 281});
  // Vertical line vectors lie across the column: ±0.5 em of Tfs·Th.
  ExpectNear(text.lineTop, {2.5, 0});
  ExpectNear(text.lineBottom, {-2.5, 0});
  ExpectNear(text.bboxTop, {3.5, 0});
}

TEST(TextContext, TextArrayAdjustmentsAndEndPoint) {
  TextFixture f;
  f.consumer.SetTextMatrix({1, 0, 0, 1, 10, 20});
  auto& heap = CurrentStateHeap();
  content::ParserOperand elements[3];
  elements[0].kind = store::ObjectKind::kString;
  elements[0].bytes = store::ByteStringData::Copy(heap, "A");
  elements[1].kind = store::ObjectKind::kInteger;
  elements[1].integer = 120;
  elements[2].kind = store::ObjectKind::kString;
  elements[2].bytes = store::ByteStringData::Copy(heap, "B");
  TextContext text = f.Make();
  content::TextExtentCache entry;
  text.AddTextArray(f.consumer, elements, 3, entry);
  ASSERT_EQ(text.adjustments.size(), 3u);
  EXPECT_EQ(text.adjustments[0], 0);
  EXPECT_DOUBLE_EQ(text.adjustments[1], 0.12);
  EXPECT_EQ(text.adjustments[2], 0);
  ASSERT_EQ(text.stringStarts.size(), 2u);
  EXPECT_EQ(text.stringStarts[1], 1u);
  // B starts 0.12·Tfs·Th = 1.2 left of A's pen after.
  ExpectNear(text.glyphs[0].penAfter, {16, 20});
  ExpectNear(text.glyphs[1].penBefore, {14.8, 20});
  EXPECT_DOUBLE_EQ(entry.end_x, f.consumer.text_matrix().e);
  EXPECT_DOUBLE_EQ(entry.end_x, 19.8);
  EXPECT_DOUBLE_EQ(entry.end_y, 20);
  // Device points: GetGlyphOrigin counts within a string.
  ExpectNear(text.GetGlyphOrigin(1, 0, 0, 1), {14.8, 20});
  ExpectNear(text.GetEndPoint(), {19.8, 20});
  EXPECT_THROW(text.GetGlyphOrigin(2, 0, 0, 1), mvk::corrupt_data);
}

TEST(TextContext, TextArrayOfAnotherKindKeepsWhatCameBefore) {
  TextFixture f;
  auto& heap = CurrentStateHeap();
  content::ParserOperand elements[3];
  elements[0].kind = store::ObjectKind::kString;
  elements[0].bytes = store::ByteStringData::Copy(heap, "AA");
  elements[1].kind = store::ObjectKind::kName;
  elements[1].bytes = store::ByteStringData::Copy(heap, "N");
  elements[2] = elements[0];
  TextContext text = f.Make();
  content::TextExtentCache entry;
  EXPECT_THROW(text.AddTextArray(f.consumer, elements, 3, entry), mvk::corrupt_data);
  EXPECT_EQ(text.glyphs.size(), 2u);
  EXPECT_DOUBLE_EQ(f.consumer.text_matrix().e, 12);
}

TEST(TextContext, EmptyStringsAndSpaces) {
  TextFixture f;
  f.consumer.state().word_spacing = 2;
  f.consumer.state().horizontal_scaling = 0.5;
  TextContext text = f.Make();
  f.Show(text, "");
  EXPECT_EQ(text.glyphs.size(), 0u);
  EXPECT_EQ(text.stringStarts.size(), 1u);
  EXPECT_EQ(f.consumer.text_matrix(), Matrix{});
  // Spaces take word spacing (scaled by Th too) and leave hasNonSpaceGlyph
  // clear.
  f.Show(text, "  ");
  EXPECT_FALSE(text.hasNonSpaceGlyph);
  EXPECT_EQ(text.stringStarts[1], 0u);
  ExpectNear(text.glyphs[0].advanceEnd, {1.25, 0});
  ExpectNear(text.glyphs[0].penAfter, {2.25, 0});
  EXPECT_DOUBLE_EQ(f.consumer.text_matrix().e, 4.5);
  f.Show(text, "B");
  EXPECT_TRUE(text.hasNonSpaceGlyph);
}

TEST(TextContext, GlyphPointParts) {
  TextFixture f;
  f.consumer.state().char_spacing = 3;
  TextContext text = f.Make();
  f.Show(text, "B");
  struct Case {
    std::uint64_t part, parts;
    bool spacing;
    Point expected;
  } cases[] = {
      {0, 3, true, {0, 0}},  {1, 3, true, {8.0 / 3, 0}}, {3, 3, true, {8, 0}},
      {2, 4, false, {2.5, 0}}, {1, 1, false, {5, 0}},
  };
  for (const Case& c : cases) {
    ExpectNear(text.GetGlyphPoint(0, c.part, c.parts, c.spacing), c.expected);
  }
  // part = parts answers penAfter exactly, not by the fraction.
  EXPECT_EQ(text.GetGlyphPoint(0, 7, 7, true), text.glyphs[0].penAfter);
  EXPECT_THROW(text.GetGlyphPoint(1, 0, 1, true), mvk::corrupt_data);
}

TEST(TextContext, LineAndGlyphBounds) {
  TextFixture f;
  TextContext empty = f.Make();
  const Rectangle none = empty.GetLineBounds();
  EXPECT_EQ(none.x, DBL_MAX);
  EXPECT_EQ(none.y, DBL_MAX);
  EXPECT_EQ(none.width, -INFINITY);
  EXPECT_EQ(none.height, -INFINITY);
  EXPECT_THROW(empty.GetEndPoint(), mvk::corrupt_data);
  Rectangle glyph_bounds;
  empty.GetGlyphBounds(f.consumer, glyph_bounds);
  EXPECT_EQ(glyph_bounds.x, DBL_MAX);

  f.consumer.ConcatMatrix({2, 0, 0, 2, 0, 0});
  f.consumer.SetTextMatrix({1, 0, 0, 1, 10, 10});
  TextContext text = f.Make();
  f.Show(text, "AB");
  // Ascent 0.85 em, descent -0.3 em over the pen's 11 points.
  const Rectangle line = text.GetLineBounds();
  EXPECT_DOUBLE_EQ(line.x, 10);
  EXPECT_DOUBLE_EQ(line.y, 7);
  EXPECT_DOUBLE_EQ(line.width, 11);
  EXPECT_DOUBLE_EQ(line.height, 11.5);
  const Rectangle device = text.GetDeviceBounds();
  EXPECT_DOUBLE_EQ(device.x, 20);
  EXPECT_DOUBLE_EQ(device.height, 23);
  // The program box (-0.1 -0.2 1.1 1.1 em) with the em square, -0.2 to 1
  // em high, at each origin.
  text.GetGlyphBounds(f.consumer, glyph_bounds);
  EXPECT_NEAR(glyph_bounds.x, 9, 1e-12);
  EXPECT_NEAR(glyph_bounds.y, 8, 1e-12);
  EXPECT_NEAR(glyph_bounds.width, 6 + 11 - 0, 1e-12);
  EXPECT_NEAR(glyph_bounds.height, 12, 1e-12);
  EXPECT_DOUBLE_EQ(text.deviceScale, 20);
  EXPECT_EQ(text.fontKey, (store::IdentityRecord{42, 7}));
}

TEST(TextContext, WithoutFontOrGlyphInformation) {
  mvk::transient_heap_scope scope;
  GStateConsumerContextImpl<GState> context(nullptr);
  GStateConsumer consumer(nullptr, context, nullptr);
  EXPECT_THROW(TextContext(CurrentStateHeap(), consumer.state(), {}, {}), mvk::corrupt_data);
  // A font whose glyphs cannot be drawn still lays its codes out by their
  // widths (text extraction reads them; painting never lays it out).
  TextFixture f(false, false);
  TextContext text = f.Make();
  f.Show(text, "AB");
  EXPECT_EQ(text.glyphs.size(), 2u);
  EXPECT_EQ(text.stringStarts.size(), 1u);
  EXPECT_EQ(f.consumer.text_matrix().e, 11);
}

TEST(TextContext, DisplacementOverlayAndRunBoxes) {
  TextFixture f;
  TextContext text = f.Make();
  f.Show(text, "BBBB");
  content::ContentRange range;
  range.end.entry = 10;
  DisplacementRun runs[2] = {{{}, 0, 0, 1}, {{}, 5, 1, 2}};
  DisplacementOverlayNode nodes[1];
  nodes[0].range = range;
  nodes[0].runs = runs;
  nodes[0].runCount = 2;
  content::ContentPoint outside;
  outside.entry = 11;
  text.ApplyDisplacementOverlay(nodes, nodes + 1, outside);
  EXPECT_FALSE(text.hasDisplacedRuns);
  text.GetLineBounds();
  content::ContentPoint point;
  point.entry = 5;
  text.ApplyDisplacementOverlay(nodes, nodes + 1, point);
  EXPECT_TRUE(text.hasDisplacedRuns);
  EXPECT_FALSE(text.lineBoundsValid);
  // A (0, 0) run moves nothing but breaks; the next run moves glyphs 1 and
  // 2; the walk stops at glyph 3, which starts a run too.
  const std::uint8_t breaks[] = {1, 1, 0, 1};
  const double moved_x[] = {0, 10, 15, 15};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(text.glyphs[i].runBreak, breaks[i]) << i;
    EXPECT_DOUBLE_EQ(text.glyphs[i].penBefore.x, moved_x[i]) << i;
  }
  EXPECT_DOUBLE_EQ(text.glyphs[1].origin.y, 1);

  TransientPathStack path(TransientAllocator{&CurrentStateHeap()}, 16, 16);
  text.AddRunBoxesPath(path, 1);
  // The first glyph, glyphs 1-2 moved, glyph 3: three boxes of five points.
  ASSERT_EQ(path.size(), 15u);
  EXPECT_EQ(path[0].kind, PathPoint::kMove);
  EXPECT_DOUBLE_EQ(path[0].y, 8.5);
  EXPECT_DOUBLE_EQ(path[1].x, 5);
  EXPECT_EQ(path[4].kind, PathPoint::kClose);
  EXPECT_DOUBLE_EQ(path[5].x, 10);
  EXPECT_DOUBLE_EQ(path[6].x, 20);
  // A box from a point to itself adds nothing.
  text.AddBoxPath(path, {1, 1}, {1, 1}, 1);
  EXPECT_EQ(path.size(), 15u);
}

}  // namespace
}  // namespace morvane::pdf::render
