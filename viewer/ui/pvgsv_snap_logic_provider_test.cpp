/*
 * Drives the snap provider with literal boxes and frame edges and checks the movement it returns,
 * the hold flags and the snap information. The main test replays tables of moves, where each row
 * depends on the hold and held movement left by the rows before it in its case. The others cover
 * the vertical axis, a change of boxes during a hold, the range lookup and exact edge matching. A
 * provider has to receive its boxes before the moves, and that call empties the vector passed in.
 */
#include "viewer/ui/pvgsv_snap_logic_provider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folivo {
namespace {

using platform::ui::Rect;

// One move event of a frame whose horizontal edges were at xMin and xMax.
struct Move {
  double delta;
  // Edges are written out per move, not carried over: after a movement of 6 from 100 the next row
  // starts at 106, and after a held move of 0 it repeats 106.
  double xMin;
  double xMax;
  double expected;  // the movement the frame makes
  // Both flags are the state after the move, so a releasing move already expects false.
  bool leftHeld;
  bool rightHeld;
};

struct SnapCase {
  const char* name;
  std::vector<Rect> boxes;
  std::vector<Move> moves;
};

TEST(PVGSVSnapLogicProviderTest, HorizontalMoves) {
  // The search runs from the moved edge's old place to 5 points past its new one. From 100 a delta
  // of 2 reaches 107 and finds 106, giving 6; a delta of -8 reaches 87, finds 90 and 94, and takes
  // 90, giving -10. During a hold the deltas add up: four pulls of 1 return 0, the fifth makes 5,
  // which is no longer below the threshold, and all 5 come back at once.
  const SnapCase cases[] = {
      {"a move of 2 lands on a left edge 6 away",
       {Rect(106, 0, 50, 20)},
       {{2, 100, 150, 6, true, false}}},
      {"moving left, the farthest edge in the window wins",
       {Rect(90, 0, 10, 10), Rect(94, 30, 10, 10)},
       {{-8, 100, 150, -10, true, false}}},
      {"more than 8 points, and 0, pass through and keep the hold",
       {Rect(106, 0, 50, 20)},
       {{2, 100, 150, 6, true, false},
        {9, 106, 156, 9, true, false},
        {0, 115, 165, 0, true, false},
        {-8.5, 115, 165, -8.5, true, false}}},
      {"held until 5 points of pull, then the held movement is released",
       {Rect(106, 0, 50, 20)},
       {{2, 100, 150, 6, true, false},
        {1, 106, 156, 0, true, false},
        {1, 106, 156, 0, true, false},
        {1, 106, 156, 0, true, false},
        {1, 106, 156, 0, true, false},
        {1, 106, 156, 5, false, false}}},
      {"a pull back the other way holds too",
       {Rect(106, 0, 50, 20)},
       {{2, 100, 150, 6, true, false},
        {-3, 106, 156, 0, true, false},
        {-2, 106, 156, -5, false, false}}},
      {"a right edge snaps when the left finds nothing, and holds",
       {Rect(0, 0, 154, 20)},
       {{2, 100, 150, 4, false, true},
        {1, 104, 154, 0, false, true},
        {3, 104, 154, 0, false, true},
        {1, 104, 154, 5, false, false}}},
      {"a left edge found releases a right hold",
       {Rect(0, 0, 154, 20), Rect(110, 40, 10, 10)},
       {{2, 100, 150, 4, false, true},
        {2, 104, 154, 6, true, false}}},
      {"without boxes every delta passes",
       {},
       {{2, 100, 150, 2, false, false}, {-8, 102, 152, -8, false, false}}},
  };
  for (const SnapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh provider per case, since a hold outlives the move that made it.
    PVGSVSnapLogicProvider provider;
    // The table is const and the provider takes the vector's contents, so it gets a copy.
    std::vector<Rect> boxes = c.boxes;
    provider.updateRectsForSnapping(boxes);
    EXPECT_TRUE(boxes.empty());
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      const Move& m = c.moves[i];
      SCOPED_TRACE("move " + std::to_string(i));
      // The move has to run before the flags are read, because they report what it leaves behind.
      EXPECT_DOUBLE_EQ(provider.horizontalDeltaGivenInitialDelta(m.delta, m.xMin, m.xMax),
                       m.expected);
      EXPECT_EQ(provider.leftEdgeSnapped(), m.leftHeld);
      EXPECT_EQ(provider.rightEdgeSnapped(), m.rightHeld);
    }
  }
}

TEST(PVGSVSnapLogicProviderTest, VerticalMovesUseTheTopAndBottomEdges) {
  PVGSVSnapLogicProvider provider;
  // The top edge at 200 moves to 201 and finds 203 within reach, hence 3. The left edges at 500
  // and 600 are far from the horizontal move below, which passes unchanged.
  std::vector<Rect> boxes{Rect(500, 203, 10, 10), Rect(600, 0, 10, 250)};
  provider.updateRectsForSnapping(boxes);
  EXPECT_DOUBLE_EQ(provider.verticalDeltaGivenInitialDelta(1, 200, 240), 3);
  EXPECT_TRUE(provider.topEdgeSnapped());
  EXPECT_FALSE(provider.leftEdgeSnapped());
  // The horizontal axis keeps its own state.
  EXPECT_DOUBLE_EQ(provider.horizontalDeltaGivenInitialDelta(1, 0, 40), 1);
  EXPECT_TRUE(provider.topEdgeSnapped());
}

TEST(PVGSVSnapLogicProviderTest, NewBoxesKeepTheHold) {
  PVGSVSnapLogicProvider provider;
  std::vector<Rect> boxes{Rect(106, 0, 50, 20)};
  provider.updateRectsForSnapping(boxes);
  EXPECT_DOUBLE_EQ(provider.horizontalDeltaGivenInitialDelta(2, 100, 150), 6);
  std::vector<Rect> others{Rect(300, 0, 10, 10)};
  provider.updateRectsForSnapping(others);
  EXPECT_TRUE(provider.leftEdgeSnapped());
  // The old snap edge at 106 is gone from the boxes, yet a pull of 4 is still held back; one more
  // point makes 5 and releases the whole amount.
  EXPECT_DOUBLE_EQ(provider.horizontalDeltaGivenInitialDelta(4, 106, 156), 0);
  EXPECT_DOUBLE_EQ(provider.horizontalDeltaGivenInitialDelta(1, 106, 156), 5);
  EXPECT_FALSE(provider.leftEdgeSnapped());
}

TEST(PVGSVSnapLogicProviderTest, SetRangeLookups) {
  // Both ends of the range count: 5 to 5 finds 5, and 0 to 1 finds 1.
  const std::set<double> set{1, 5, 9};
  const struct {
    double start, end;
    bool found;
    double value;
  } cases[] = {{0, 1, true, 1}, {2, 4, false, -1}, {2, 5, true, 5}, {6, 100, true, 9},
               {10, 20, false, -1}, {5, 5, true, 5}};
  for (const auto& c : cases) {
    // A value outside the set, to show that a failed lookup leaves the output untouched.
    double value = -1;
    EXPECT_EQ(PVGSVSnapLogicProvider::setContainsElementInRange(set, c.start, c.end, &value),
              c.found)
        << c.start;
    EXPECT_EQ(value, c.value) << c.start;
  }
}

TEST(PVGSVSnapLogicProviderTest, SnapInfoOfAlignedEdges) {
  PVGSVSnapLogicProvider provider;
  // The second box ends at 150 + 50 = 200, as the frame does at 120 + 80. The third shares no
  // edge, so its index is absent although it is among the three boxes.
  std::vector<Rect> boxes{Rect(100, 0, 30, 30), Rect(300, 150, 40, 50), Rect(500, 500, 5, 5)};
  provider.updateRectsForSnapping(boxes);
  // Left edge on the first box's left, bottom edge on the second's bottom.
  const PVGSVSnapInfo info = provider.currentSnapInfoForRect(Rect(100, 120, 80, 80));
  EXPECT_TRUE(info.leftMatched);
  EXPECT_FALSE(info.rightMatched);
  EXPECT_FALSE(info.topMatched);
  EXPECT_TRUE(info.bottomMatched);
  EXPECT_EQ(info.matchedIndices, (std::vector<std::uint64_t>{0, 1}));
  ASSERT_NE(info.bboxes, nullptr);
  EXPECT_EQ(info.bboxes->size(), 3u);

  // One point off on each axis matches nothing: the information needs equal edges, not near ones.
  const PVGSVSnapInfo none = provider.currentSnapInfoForRect(Rect(101, 121, 80, 80));
  EXPECT_FALSE(none.leftMatched || none.rightMatched || none.topMatched || none.bottomMatched);
  EXPECT_TRUE(none.matchedIndices.empty());
  PVGSVSnapLogicProvider empty;
  EXPECT_TRUE(empty.currentSnapInfoForRect(Rect(0, 0, 10, 10)).matchedIndices.empty());
}

}  // namespace
}  // namespace folivo
