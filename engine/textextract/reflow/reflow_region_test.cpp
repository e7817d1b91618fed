/*
 * Checks region placement on small hand-made layouts, calling the builders directly instead of
 * running a whole layout build. Glyphs and figures are placed at chosen targets, and the resulting
 * transforms, displacements and line records are compared with values worked out by hand. Further
 * tests cover repeated regions, cyclic links and links found through a page structure. Each test
 * makes its own layouts, so no state passes between them.
 */
#include "engine/textextract/reflow/reflow_region.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/foundation/base/geometry.h"
#include "engine/textextract/page_structure.h"

namespace morvane::pdf::reflow {
namespace {

using reflow_detail::AddRun;
using reflow_detail::CreateFigureRegion;
using reflow_detail::CreateFlowTextRegion;
using reflow_detail::CreateIndirectRegion;

// Positions in one entry differ only by glyph; the other fields keep their defaults.
ContentPoint Entry(std::uint64_t entry, std::uint64_t glyph = 0) {
  ContentPoint p;
  p.entry = entry;
  p.glyph = glyph;
  return p;
}

TEST(ReflowRegions, GlyphsMakeRunsThatMergeUnlessTheyStartOne) {
  ReflowLayout layout({});
  auto& flow = CreateFlowTextRegion(layout, Entry(5));
  // The first glyph: no displacement, the transform alone places it.
  AddRun(flow, Entry(5), true, 10, 100, 5, -12);
  ASSERT_EQ(flow.region.runs.size(), 1u);
  EXPECT_EQ(flow.region.runs[0].offsetX, 0);
  EXPECT_EQ(flow.region.runs[0].transform, &flow.region.transform);
  // With no unrotation set, the transform is a plain move by (-5, -112), which the displacements
  // below are measured from.
  const Point placed = TransformPoint(flow.region.transform, {10, 100});
  EXPECT_DOUBLE_EQ(placed.x, 5);
  EXPECT_DOUBLE_EQ(placed.y, -12);
  // Not starting a run: the previous run grows, whatever its target.
  AddRun(flow, Entry(5, 1), false, 16, 100, 99, 99);
  // The target (99, 99) has no effect: the glyph only raises the count and shares the run's
  // displacement.
  EXPECT_EQ(flow.region.runs.size(), 1u);
  EXPECT_EQ(flow.region.runs[0].glyphCount, 2u);
  // Starting one: its displacement from where the transform puts it.
  AddRun(flow, Entry(5, 2), true, 22, 100, 5, -30);
  ASSERT_EQ(flow.region.runs.size(), 2u);
  // The transform takes (22, 100) to (17, -12), so reaching (5, -30) needs a displacement of (-12,
  // -18).
  EXPECT_DOUBLE_EQ(flow.region.runs[1].offsetX, 5 - 17);
  EXPECT_DOUBLE_EQ(flow.region.runs[1].offsetY, -30 + 12);
  EXPECT_EQ(flow.region.end, Entry(5, 2));
  // These two glyphs land at y = -12 before displacement, giving runs 2 and 3 vertical offsets of
  // -36 and -54.
  AddRun(flow, Entry(5, 3), true, 28, 100, 5, -48);
  AddRun(flow, Entry(5, 4), true, 34, 100, 5, -66);

  // Shift (5, 2, 0) moves runs 2 and 3 only; a shift of 0 nothing.
  flow.Shift(5, 2, 0);
  flow.Shift(0, 0, 0);
  // The range from 3 to 2 is empty, so nothing moves by 7.
  flow.Shift(7, 3, 2);
  EXPECT_DOUBLE_EQ(flow.region.runs[0].offsetY, 0);
  EXPECT_DOUBLE_EQ(flow.region.runs[1].offsetY, -18);
  EXPECT_DOUBLE_EQ(flow.region.runs[2].offsetY, -36 + 5);
  EXPECT_DOUBLE_EQ(flow.region.runs[3].offsetY, -54 + 5);

  // Finishing re-expresses the displacements through the run matrix.
  flow.runMatrix = {2, 0, 0, 2, 1, 0};
  // Finish does nothing without this flag, whatever the matrix holds.
  flow.hasRunMatrix = true;
  flow.Finish();
  // The old offset -12 is doubled and the matrix's translation of 1 added, giving -23.
  EXPECT_DOUBLE_EQ(flow.region.runs[1].offsetX, -24 + 1);

  // Found again at its start, reset.
  EXPECT_EQ(reflow_detail::FindRegionBuilder(layout, Entry(5)), &flow);
  // The lookup itself cleared the runs and drew the end back to the start.
  EXPECT_TRUE(flow.region.runs.empty());
  EXPECT_EQ(flow.region.end, Entry(5));
  EXPECT_EQ(reflow_detail::FindRegionBuilder(layout, Entry(6)), nullptr);
}

TEST(ReflowRegions, FiguresTurnWithTheViewAndShiftWhole) {
  ReflowLayoutKey key;
  key.pageRotation = 1;  // undone by three quarter turns
  key.pageHeight = 300;
  ReflowLayout layout(key);
  auto& figure = CreateFigureRegion(layout, Entry(9));
  // A page rotation of 1 has inverse 3, and three quarter turns select the 270 degree matrix.
  EXPECT_EQ(figure.rotation, (Matrix{0, -1, 1, 0, 0, 0}));
  reflow_detail::PlaceFigureRegion(figure, 0, 0, 40, 5, -50, true, 2);
  const Point corner = TransformPoint(figure.region.transform, {0, 0});
  EXPECT_DOUBLE_EQ(corner.x, 5);
  EXPECT_DOUBLE_EQ(corner.y, -50);
  ASSERT_EQ(layout.lineRecords.size(), 1u);
  // The position is the lower edge: a box 40 high at scale 2 is 80 high, so its top is at 30.
  EXPECT_DOUBLE_EQ(layout.lineRecords[0].top, -50 + 80);
  EXPECT_DOUBLE_EQ(layout.lineRecords[0].height, 80);
  EXPECT_EQ(layout.lastLineRecord, 0);
  figure.Shift(-7, 5, 1);  // the run bounds do not matter
  EXPECT_DOUBLE_EQ(TransformPoint(figure.region.transform, {0, 0}).y, -57);

  key.pageRotation = 0;
  key.viewRotation = 2;
  // The first layout holds its own copy of the key, so the edits reach only this one: inverse 0
  // plus view rotation 2 gives 180 degrees.
  ReflowLayout turned(key);
  EXPECT_EQ(CreateFigureRegion(turned, Entry(1)).rotation, (Matrix{-1, 0, 0, -1, 0, 0}));
}

TEST(ReflowRegions, IndirectRegionsTakeTheRunsOfEveryRegionOfTheirTarget) {
  ReflowLayout layout({});
  auto& first = CreateFlowTextRegion(layout, Entry(7));
  AddRun(first, Entry(7), true, 0, 0, 1, 1);
  auto& second = CreateFlowTextRegion(layout, Entry(7, 3));
  AddRun(second, Entry(7, 3), true, 0, 0, 2, 2);
  AddRun(second, Entry(7, 4), true, 10, 0, 9, 9);
  auto& shadow = CreateIndirectRegion(layout, Entry(4), Entry(7));
  shadow.Resolve();
  EXPECT_TRUE(shadow.resolved);
  // One run comes from the first region and two from the second.
  EXPECT_EQ(shadow.region.runs.size(), 3u);
  // Both regions match entry 7, and the second, created later, overwrites the transform taken from
  // the first.
  EXPECT_EQ(shadow.region.transform, second.region.transform);
  auto& none = CreateIndirectRegion(layout, Entry(2), Entry(30));
  none.Resolve();
  // No region starts in entry 30, so there is nothing to copy.
  EXPECT_TRUE(none.region.runs.empty());
}

TEST(ReflowRegions, LinkedChainsEndAtARegionAlreadyPassed) {
  ReflowLayout layout({});
  ReflowRegion& a = CreateRegion(layout, Entry(1));
  ReflowRegion& b = CreateRegion(layout, Entry(2));
  ReflowRegion& c = CreateRegion(layout, Entry(3));
  EXPECT_EQ(&ChainEnd(a), &a);
  a.linkedTo = &b;
  b.linkedTo = &c;
  EXPECT_EQ(&ChainEnd(a), &c);
  c.linkedTo = &a;  // a cycle
  // The walk passes a, b and c, then meets a again and stays at c.
  EXPECT_EQ(&ChainEnd(a), &c);
  EXPECT_EQ(&ChainEnd(b), &a);
  b.linkedTo = &b;
  // The link leads straight back to b, which is already in the set, so the walk never leaves it.
  EXPECT_EQ(&ChainEnd(b), &b);

  // Resolving and adding runs over a cycle end too.
  ReflowLayout looped({});
  auto& x = CreateFlowTextRegion(looped, Entry(8));
  auto& y = CreateFlowTextRegion(looped, Entry(8, 5));
  x.region.linkedTo = &y.region;
  y.region.linkedTo = &x.region;
  // The links are already set, so the first run points at the transform of y, the end of the chain
  // from x.
  AddRun(x, Entry(8), true, 0, 0, 1, 1);
  AddRun(x, Entry(8, 1), true, 5, 0, 1, 1);
  EXPECT_EQ(x.region.runs.size(), 1u);  // linked: runs merge
  EXPECT_EQ(x.region.runs[0].transform, &y.region.transform);
  auto& copy = CreateIndirectRegion(looped, Entry(3), Entry(8));
  copy.Resolve();
  // Both x and y start in entry 8, but y has no runs, so only the one from x is copied.
  EXPECT_EQ(copy.region.runs.size(), 1u);
}

TEST(ReflowRegions, RegionsFollowTheRegionHoldingTheirContainerStart) {
  textextract::PageStructure structure(document::PageID{});
  textextract::NodeLayout parentLayout;
  // This position lies inside the range given to the early region below, not at its start.
  ContentPoint containerStart = Entry(2, 1);
  parentLayout.containerStart = &containerStart;
  textextract::StructureNode* parent = structure.NewNode(structure.root, &parentLayout);
  structure.root->childMap[0] = parent;
  textextract::StructureNode* leaf = structure.NewNode(parent, nullptr);
  leaf->content = structure.NewLeafContent({Entry(5), Entry(6)});
  leaf->content->lineStarts = {Entry(5), Entry(6)};
  parent->childMap[0] = leaf;
  textextract::StructureNode* other = structure.NewNode(structure.root, nullptr);
  other->content = structure.NewLeafContent({Entry(2), Entry(3)});
  structure.root->childMap[1] = other;
  std::int64_t counter = 0;
  textextract::NumberStructureNodes(*structure.root, counter);

  ReflowLayout layout({});
  ReflowRegion& early = CreateRegion(layout, Entry(2));
  // A new region ends where it starts, so without this wider end the container start at glyph 1
  // would fall outside it.
  early.end = Entry(2, 8);
  ReflowRegion& late = CreateRegion(layout, Entry(5));
  ReflowRegion& loose = CreateRegion(layout, Entry(40));
  LinkRegions(layout, structure);
  // The leaf holding entry 5 sits under the node with the container start, so its region follows
  // the one covering that position.
  EXPECT_EQ(late.linkedTo, &early);
  EXPECT_EQ(early.linkedTo, nullptr);
  EXPECT_EQ(loose.linkedTo, nullptr);

  EXPECT_TRUE(textextract::ContainsContentPoint(*leaf->content, Entry(6)));
  EXPECT_FALSE(textextract::ContainsContentPoint(*leaf->content, Entry(5, 1)));
  // No line starts were set for this leaf, so even the start of its content is not a match.
  EXPECT_FALSE(textextract::ContainsContentPoint(*other->content, Entry(2)));
}

}  // namespace
}  // namespace morvane::pdf::reflow
