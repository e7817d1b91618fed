/*
 * Builds small layers of hand-placed text runs and checks the lines, reading order, paragraphs and
 * alignment that come out of them. ModelRun and Column make the runs, and Analyse takes them
 * through BuildLines, OrderLines and BuildParagraphs, each step reading what the one before
 * produced. Many cases sit in pairs just either side of a threshold, so moving a limit in the
 * model shows up as a changed count. The y axis points up, so a lower line has a smaller y.
 */
#include "engine/authoring/paragraph_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace morvane::pdf::authoring {
namespace {

// A run of characters each 5 wide (so widths are counted in characters)
// on a baseline at y, 10 high.
TextRun ModelRun(double x, double y, std::uint64_t characters, double height = 10,
                 double angle = 0, std::int32_t font = 1) {
  TextRun run;
  run.bounds = {x, y, 5.0 * characters, height};
  run.fontBoxBounds = {x, y - 1, 5.0 * characters, height + 2};
  run.angle = angle;
  run.textLength = characters;
  run.hasVisibleText = 1;
  run.fontKey = {static_cast<std::uint64_t>(font), 0};
  // The font size follows the height, so a taller run also counts as larger type.
  run.effectiveFontSize = height;
  // The one piece holds as many characters as textLength says, which keeps the two in step
  // whatever count a case asks for.
  run.pieces = {{std::u32string(characters, U'x'), 0}};
  return run;
}

struct Layer {
  std::vector<TextRun> runs;
  std::vector<Line> lines;
  std::vector<std::uint64_t> order;
  std::vector<Paragraph> paragraphs;
};

// OrderLines may give nothing, and value() then throws, so a layer past the edge bound fails its
// test here. The test of that bound calls OrderLines directly for this reason.
Layer Analyse(std::vector<TextRun> runs) {
  Layer layer;
  layer.runs = std::move(runs);
  BuildLines(layer.runs, layer.lines);
  layer.order = OrderLines(layer.lines).value();
  BuildParagraphs(layer.order, layer.lines, layer.paragraphs, layer.runs);
  return layer;
}

// Lines of one column, by baselines from the top, each of the given length
// and indent (in characters).
std::vector<TextRun> Column(const std::vector<double>& baselines,
                            const std::vector<std::pair<double, std::uint64_t>>& shapes) {
  // Index i reads both vectors, so shapes needs at least as many entries as baselines. An indent
  // of 4 with 36 characters covers x 20 to 200 and ends level with an indent of 0 with 40.
  std::vector<TextRun> runs;
  for (std::size_t i = 0; i < baselines.size(); ++i)
    runs.push_back(ModelRun(5 * shapes[i].first, baselines[i], shapes[i].second));
  return runs;
}

TEST(ParagraphModel, RunsJoinLinesByGapHeightAngleAndDropCaps) {
  struct Case {
    const char* what;
    TextRun second;
    std::size_t lines;
  };
  // The first run: 10 characters at x 0..50.
  const Case cases[] = {
      {"gap of 3 character widths", ModelRun(50 + 15, 100, 4), 1},
      {"gap of 6 character widths", ModelRun(50 + 30, 100, 4), 2},
      {"run 5 times as tall, overlapping", ModelRun(20, 90, 4, 50), 2},
      {"run 4.9 times as tall, beside", ModelRun(50, 95, 4, 49), 1},
      {"angle differing by 1e-12", ModelRun(55, 100, 4, 10, 1e-12), 2},
      {"a baseline 8 lower (20 % overlap)", ModelRun(55, 92, 4), 2},
      {"a baseline 6 lower (40 % overlap)", ModelRun(55, 94, 4), 1},
  };
  for (const Case& c : cases) {
    // The first run covers y 100 to 110. A second one at 92 covers 92 to 102 and shares 2 of its
    // 10 units, too little to join; at 94 it shares 4 and joins.
    std::vector<TextRun> runs{ModelRun(0, 100, 10), c.second};
    std::vector<Line> lines;
    BuildLines(runs, lines);
    EXPECT_EQ(lines.size(), c.lines) << c.what;
  }
  std::vector<Line> none;
  BuildLines({}, none);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(OrderLines(none)->empty());

  // A one-character initial three lines tall, then the text beside it.
  Layer drop = Analyse({ModelRun(0, 80, 1, 30), ModelRun(10, 100, 20), ModelRun(10, 88, 20),
                        ModelRun(10, 76, 20)});
  // The initial is 3 times as tall as the text and ends 5 units before it. The table above joins
  // runs at such a ratio and such a gap, yet four lines are expected here.
  ASSERT_EQ(drop.lines.size(), 4u);
  EXPECT_EQ(drop.lines[0].dropCap, 1);
  ASSERT_EQ(drop.paragraphs.size(), 2u);
  EXPECT_EQ(drop.paragraphs[0].members.size() + drop.paragraphs[1].members.size(), 4u);
  for (const Paragraph& p : drop.paragraphs) {
    if (p.members.front() == 0) {
      EXPECT_EQ(p.members.size(), 1u) << "the drop cap stands alone";
    }
  }
}

TEST(ParagraphModel, ColumnsAreReadOneAfterTheOther) {
  // Left column lines 0-2, right column 3-5: no line range meets across.
  std::vector<TextRun> runs;
  for (double x : {0.0, 200.0})
    for (double y : {700.0, 688.0, 676.0}) runs.push_back(ModelRun(x, y, 20));
  Layer layer = Analyse(runs);
  // The right column holds the top line of largest index: read first.
  EXPECT_EQ(layer.order, (std::vector<std::uint64_t>{3, 4, 5, 0, 1, 2}));
  ASSERT_EQ(layer.paragraphs.size(), 2u);
  EXPECT_EQ(layer.paragraphs[0].members, (std::vector<std::uint64_t>{3, 4, 5}));
  EXPECT_DOUBLE_EQ(layer.paragraphs[0].lineSpacing, 12);

  // A heading over both columns comes before them.
  runs.push_back(ModelRun(0, 730, 60));
  // The heading is 300 wide and meets both columns, x 0 to 100 and 200 to 300. It is the last run
  // added, so finding index 6 in front shows that position decides and not content order.
  layer = Analyse(runs);
  EXPECT_EQ(layer.order.front(), 6u);
}

TEST(ParagraphModel, ALineGraphPastTheBoundIsNotOrdered) {
  // One column of 3,000 lines: every pair meets, 4.5 million edges.
  std::vector<Line> lines;
  for (int i = 0; i < 3000; ++i) {
    Line line;
    line.bounds = {0, 3000.0 * 12 - 12.0 * i, 100, 10};
    lines.push_back(line);
  }
  EXPECT_FALSE(OrderLines(lines).has_value());
  // 1,000 lines have 1000 * 999 / 2 = 499,500 edges, well under the bound of 4,194,304; 3,000
  // lines have 4,498,500.
  lines.resize(1000);
  const std::optional<std::vector<std::uint64_t>> order = OrderLines(lines);
  ASSERT_TRUE(order.has_value());
  ASSERT_EQ(order->size(), 1000u);
  for (std::uint64_t i = 0; i < 1000; ++i) EXPECT_EQ((*order)[i], i);
}

TEST(ParagraphModel, LinesIntoParagraphs) {
  struct Case {
    const char* what;
    std::vector<double> baselines;
    std::vector<std::pair<double, std::uint64_t>> shapes;  // indent, characters
    std::vector<std::size_t> lineCounts;                    // per paragraph
  };
  const Case cases[] = {
      {"even spacing", {700, 688, 676, 664}, {{0, 40}, {0, 40}, {0, 40}, {0, 30}}, {4}},
      {"three lines clearly tighter start a block at the first of them",
       {700, 680, 660, 648, 636},
       {{0, 40}, {0, 40}, {0, 40}, {0, 40}, {0, 40}},
       {2, 3}},
      {"a gap of twice the spacing", {700, 688, 664}, {{0, 40}, {0, 40}, {0, 40}}, {2, 1}},
      {"a second line 21 below a line 10 high", {700, 679}, {{0, 40}, {0, 40}}, {1, 1}},
      {"a second line 20 below a line 10 high", {700, 680}, {{0, 40}, {0, 40}}, {2}},
      {"last line indented by 4 widths", {700, 688, 676}, {{0, 40}, {0, 40}, {4, 36}}, {2, 1}},
      {"last line indented by 3 widths", {700, 688, 676}, {{0, 40}, {0, 40}, {3, 37}}, {3}},
      {"an indented line between left-aligned lines",
       {700, 688, 676, 664},
       {{0, 40}, {0, 40}, {4, 36}, {0, 40}},
       {2, 2}},
      {"x ranges apart", {700, 688}, {{0, 10}, {20, 10}}, {1, 1}},
  };
  for (const Case& c : cases) {
    // In the tighter block case the gaps are 20, 20, 12 and 12. The third line is 20 below the
    // second but only 12 above the fourth, so it opens the new paragraph and the counts are 2 and
    // 3.
    const Layer layer = Analyse(Column(c.baselines, c.shapes));
    std::vector<std::size_t> counts;
    for (const Paragraph& p : layer.paragraphs) counts.push_back(p.members.size());
    EXPECT_EQ(counts, c.lineCounts) << c.what;
  }

  // Lines at angles a hair apart, stacked as one paragraph would be.
  std::vector<TextRun> tilted{ModelRun(0, 700, 40), ModelRun(0, 688, 40, 10, 1e-12)};
  // Position and size would make these one paragraph, so the split shows that a difference in
  // angle as small as 1e-12 still counts.
  EXPECT_EQ(Analyse(tilted).paragraphs.size(), 2u);
  // Spacing off by 15 %: only lines sharing a font and size stay together.
  std::vector<TextRun> loose{ModelRun(0, 700, 40), ModelRun(0, 688, 40), ModelRun(0, 674.2, 40)};
  EXPECT_EQ(Analyse(loose).paragraphs.size(), 1u);
  // The gaps are 12 and 13.8, a ratio of 1.15. Nothing moves here: the changed font key alone
  // separates the last line.
  loose[2].fontKey = {2, 0};
  EXPECT_EQ(Analyse(loose).paragraphs.size(), 2u);
}

TEST(ParagraphModel, AlignmentOfTheLines) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, std::uint64_t>> shapes;
    std::int32_t alignment;
  };
  const Case cases[] = {
      {"left edges", {{0, 40}, {0, 36}, {0, 38}}, kAlignLeft},
      {"both edges", {{0, 40}, {0, 40}, {0, 40}}, kAlignLeft | kAlignRight | kAlignCentre},
      {"right edges", {{0, 40}, {4, 36}, {2, 38}}, kAlignRight},
      {"centred", {{0, 40}, {4, 32}, {2, 36}}, kAlignCentre},
      // Left-aligned for two lines; the third, sticking out on the left,
      // shares nothing; the fourth would be left-aligned again.
      {"none after the third line stays none", {{2, 40}, {2, 30}, {0, 20}, {2, 40}}, kAlignNone},
  };
  // The centred lines cover 0 to 40, 4 to 36 and 2 to 38 characters, all about the middle 20 with
  // neither edge shared. Equal lines agree in all three ways, so their flags add up to 7.
  for (const Case& c : cases) {
    std::vector<double> baselines;
    for (std::size_t i = 0; i < c.shapes.size(); ++i) baselines.push_back(700 - 12.0 * i);
    const Layer layer = Analyse(Column(baselines, c.shapes));
    ASSERT_EQ(layer.paragraphs.size(), 1u) << c.what;
    EXPECT_EQ(layer.paragraphs[0].alignment, c.alignment) << c.what;
  }
}

TEST(ParagraphModel, RightToLeftParagraphsGoAndBoxesTurn) {
  std::vector<TextRun> runs{ModelRun(0, 700, 40), ModelRun(300, 700, 40)};
  // The runs share a baseline but lie 100 units apart, 20 character widths, so they form two lines
  // and the flag of one does not reach the other.
  runs[1].rightToLeft = 1;
  Layer layer = Analyse(runs);
  ASSERT_EQ(layer.paragraphs.size(), 2u);
  RemoveRightToLeftParagraphs(layer.paragraphs);
  ASSERT_EQ(layer.paragraphs.size(), 1u);
  EXPECT_EQ(layer.paragraphs[0].members.front(), 0u);

  const Rectangle turned =
      CornersBoundingBox(RotatedCorners({0, 0, 10, 2}, std::numbers::pi / 2));
  // A quarter turn takes (x, y) to (-y, x), so the corner (10, 2) lands on (-2, 10) and width and
  // height change places. The cosine of pi / 2 is not exactly 0 in floating point, hence the
  // tolerance.
  EXPECT_NEAR(turned.x, -2, 1e-12);
  EXPECT_NEAR(turned.y, 0, 1e-12);
  EXPECT_NEAR(turned.width, 2, 1e-12);
  EXPECT_NEAR(turned.height, 10, 1e-12);
}

}  // namespace
}  // namespace morvane::pdf::authoring
