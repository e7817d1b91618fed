/*
 * Checks where FlowLayoutEngine puts items by feeding it Probes, which report fixed metrics and
 * keep the coordinates that Place hands them. Words builds Probes from a string, and Lines reads
 * the result back as strings, starting a new one whenever the baseline changes. The engine holds
 * pointers to the items and places them only when a line is emitted, so the Probes live in a deque
 * and Flush comes before positions are read.
 */
#include "engine/textextract/reflow/flow_layout_engine.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/foundation/base/geometry.h"
#include "engine/textextract/reflow/reflow_region.h"

namespace morvane::pdf::reflow::reflow_detail {
namespace {

// An item that writes down where it was put.
class Probe final : public Glyph {
 public:
  Probe(char name, double width, bool visible = true, bool separator = false,
        double ascent = 10, double descent = 3)
      : name(name), width(width), visible(visible), separator(separator), ascent(ascent),
        descent(descent) {}
  bool StartsBlock() const override { return startsBlock; }
  bool StartsSourceLine() const override { return false; }
  bool IsVisible() const override { return visible && !hidden; }
  bool IsSeparator() const override { return separator; }
  // Neither this nor MayEndLine vetoes a break, so a separator followed by a visible item marks a
  // break opportunity.
  bool MayStartLine() const override { return true; }
  bool MayEndLine() const override { return true; }
  double Width() const override { return width; }
  double Ascent() const override { return ascent; }
  double Descent() const override { return descent; }
  bool IsParked() const override { return parked; }
  void MarkFirstOnLine() override { firstOnLine = true; }
  void Hide() override { hidden = true; }
  void Place(bool, double px, double py) override {
    placed = true;
    x = px;
    y = py;
  }

  char name;
  double width;
  bool visible, separator;
  double ascent, descent;
  bool startsBlock = false, hidden = false, placed = false, parked = false, firstOnLine = false;
  double x = 0, y = 0;
};

// Words of letters of width 10 parted by spaces of width 3 (invisible
// separators).
std::deque<Probe> Words(const std::string& text) {
  std::deque<Probe> items;
  for (char c : text) items.emplace_back(c, c == ' ' ? 3 : 10, c != ' ', c == ' ');
  return items;
}

// The letters of each placed line, by baseline.
std::vector<std::string> Lines(const std::deque<Probe>& items) {
  std::vector<std::string> lines;
  // Visible lines lie below 0, so 1 matches no baseline and the first kept item opens a line;
  // back() needs one to exist.
  double baseline = 1;
  for (const Probe& p : items) {
    // Items of a blank line are placed at 0, 0 but hidden, and must not show up as a line.
    if (!p.placed || p.hidden) continue;
    if (p.y != baseline) lines.emplace_back();
    baseline = p.y;
    lines.back() += p.name;
  }
  return lines;
}

TEST(FlowLayout, LinesBreakAtTheLastOpportunity) {
  FlowLayoutEngine engine(110, 0);  // a column of 100
  std::deque<Probe> items = Words("aaaa bbbb cccc");
  // The first two words and their spaces take 86, and the first c reaches 96. The second c would
  // reach 106, so the line breaks at item 10 and the first c moves down with it.
  for (Probe& p : items) engine.AddGlyph(p);
  engine.Flush();
  EXPECT_EQ(Lines(items), (std::vector<std::string>{"aaaa bbbb ", "cccc"}));
  EXPECT_DOUBLE_EQ(items[10].x, 5);  // the third word starts the second line
  // Ascent 10 gives -10; the next line drops by descent 3 and ascent 10 to -23; the paragraph end
  // takes off 3 and the gap of 5, giving -31.
  EXPECT_DOUBLE_EQ(items[0].y, -10);
  EXPECT_DOUBLE_EQ(items[10].y, -23);
  EXPECT_DOUBLE_EQ(engine.CursorY(), -31);
}

TEST(FlowLayout, WordsLongerThanTheColumnAreCutAndWideGlyphsStandAlone) {
  FlowLayoutEngine engine(110, 0);
  std::deque<Probe> items = Words("aaaaaaaaaaaa");
  // Ten letters fill the column exactly. W exceeds it even alone, but an empty line accepts
  // whatever comes first, so W is placed and z then finds no room beside it.
  items.emplace_back('W', 150);
  items.emplace_back('z', 10);
  for (Probe& p : items) engine.AddGlyph(p);
  engine.Flush();
  EXPECT_EQ(Lines(items), (std::vector<std::string>{"aaaaaaaaaa", "aa", "W", "z"}));
}

TEST(FlowLayout, InferredSpacesAndInvisibleLines) {
  FlowLayoutEngine engine(110, 0);
  // The engine keeps pointers to earlier items while more are added, which a deque's emplace_back
  // leaves valid.
  std::deque<Probe> items;
  items.emplace_back('a', 4);
  engine.AddGlyph(items.back());
  EXPECT_DOUBLE_EQ(engine.EstimateSpaceWidth(), 4);
  for (double w : {5, 6, 7, 8}) {
    items.emplace_back('b', w);
    engine.AddGlyph(items.back());
  }
  // With more than two items the first and last are left out: of 4, 5, 6, 7, 8 the middle three
  // sum to 18.
  EXPECT_NEAR(engine.EstimateSpaceWidth(), 0.67 * 18 / 3, 1e-12);
  engine.Flush();
  const double below = engine.CursorY();
  // A line of invisible items takes no room; they are hidden.
  std::deque<Probe> blank = Words("   ");
  for (Probe& p : blank) engine.AddGlyph(p);
  engine.Flush();
  EXPECT_DOUBLE_EQ(engine.CursorY(), below);
  EXPECT_TRUE(blank[0].hidden);
  EXPECT_TRUE(blank[0].placed);
}

TEST(FlowLayout, ALineIsMarkedAtItsFirstItemThatIsNotParked) {
  // A hidden glyph (off the page) begins the line: parked, it would take
  // the line's record for pagination with it.
  FlowLayoutEngine engine(110, 0);
  std::deque<Probe> items = Words("xyab");
  items[0].visible = items[1].visible = false;
  items[0].parked = items[1].parked = true;
  for (Probe& p : items) engine.AddGlyph(p);
  engine.Flush();
  EXPECT_FALSE(items[0].firstOnLine);
  EXPECT_FALSE(items[1].firstOnLine);
  EXPECT_TRUE(items[2].firstOnLine);
  EXPECT_FALSE(items[3].firstOnLine);
}

TEST(FlowLayout, BlockFiguresAreScaledIntoTheColumn) {
  struct Case {
    double width, height, pageHeight, scale;
  };
  // The column is 100 wide: 50 fits unscaled, 200 shrinks by 100/200, and 40 grows by 100/40
  // because its height of 400 is at least the page's 300.
  const Case cases[] = {{50, 20, 0, 1}, {200, 20, 0, 0.5}, {40, 400, 300, 2.5}};
  for (const Case& c : cases) {
    ReflowLayoutKey key;
    key.pageHeight = c.pageHeight;
    ReflowLayout layout(key);
    FigureCRRLBuilder& builder = CreateFigureRegion(layout, {});
    FigureAnchor anchor{&builder, 0, 0, 0, 0};
    FigureBox box{&anchor, 0, 0, c.width, c.height, true};
    FlowLayoutEngine engine(110, c.pageHeight);
    engine.PlaceBlockFigure(box);
    const Point corner = TransformPoint(builder.region.transform, {0, 0});
    // One unit along the figure's x axis, so its distance from the corner is the scale.
    const Point far = TransformPoint(builder.region.transform, {1, 0});
    EXPECT_DOUBLE_EQ(far.x - corner.x, c.scale) << c.width;
    EXPECT_DOUBLE_EQ(corner.x, 5);
    EXPECT_DOUBLE_EQ(corner.y, -c.height * c.scale);
    EXPECT_DOUBLE_EQ(engine.CursorY(), -c.height * c.scale - 5);
  }
}

}  // namespace
}  // namespace morvane::pdf::reflow::reflow_detail
