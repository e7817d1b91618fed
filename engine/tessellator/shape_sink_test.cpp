#include "engine/tessellator/shape_sink.h"

#include <gtest/gtest.h>

#include <vector>

namespace BTESS {
namespace {

// One run's intake: the sink over fresh arenas and contours.
struct Intake {
  CShapeBlockPool pool;
  CShape::ShapeContour* freeList = nullptr;
  CShape::Arenas arenas{pool};
  CShape::ContourSet contours{arenas, freeList};
  CShape::CShapeSink<double, true> sink{0.01, contours};

  ~Intake() {
    contours.releaseAll();
    while (freeList) {
      CShape::ShapeContour* next = freeList->nextFree;
      delete freeList;
      freeList = next;
    }
  }

  std::vector<const CSegment*> ring(std::size_t i) const {
    std::vector<const CSegment*> out;
    const CShape::ShapeContour* c = contours.contours()[i];
    const CSegment* s = c->first;
    do {
      out.push_back(s);
      s = s->next;
    } while (s && s != c->first && out.size() < 1000);
    return out;
  }
};

TEST(ShapeSink, ContoursSegmentsAndSnapping) {
  Intake in;
  in.sink.moveTo(5, 5);
  in.sink.moveTo(0, 0);  // no drawing: the same record
  in.sink.lineTo(10, 0);
  in.sink.lineTo(10.001, 0.001);  // snaps onto the current point: nothing
  in.sink.lineTo(10, 10);
  in.sink.lineTo(0, 0);  // already back at the start: no closing line
  in.sink.closePath();
  ASSERT_EQ(in.contours.contours().size(), 1u);
  const auto segs = in.ring(0);
  ASSERT_EQ(segs.size(), 3u);
  // Ids from 1 in creation order; the ring starts at the lowest vertex.
  EXPECT_EQ(segs[0]->first(), (sPoint{0, 0}));
  EXPECT_EQ(in.sink.segmentCount(), 3);
  for (const CSegment* s : segs) EXPECT_EQ(s->degree, 1);
  // Points land on the 1/32 grid.
  in.sink.moveTo(0.01, 0.02);
  in.sink.lineTo(3.3, 0.02);
  in.sink.lineTo(3.3, 7.77);
  in.sink.closePath();
  for (const CSegment* s : in.ring(1))
    for (int i = 0; i <= s->degree; ++i) {
      EXPECT_EQ(s->points[i].x * 32, std::nearbyint(s->points[i].x * 32));
      EXPECT_EQ(s->points[i].y * 32, std::nearbyint(s->points[i].y * 32));
    }
  // Drawing after a close starts a contour of its own.
  in.sink.lineTo(20, 20);
  in.sink.lineTo(0, 20);
  in.sink.closePath();
  EXPECT_EQ(in.contours.contours().size(), 3u);
}

TEST(ShapeSink, QuadraticsBecomeLinesOrGetClamped) {
  Intake in;
  in.sink.moveTo(0, 0);
  // The control lies on the chord: a line.
  in.sink.quadTo(5, 5.001, 10, 10);
  // The control overshoots the end's x by 0.1 (< 4·(0.01 + 1/32)): the
  // piece stays monotone with the control's x pulled onto the end.
  in.sink.quad(0, 0, 20.1, 10, 20, 20);
  in.sink.closePath();
  const auto segs = in.ring(0);
  int lines = 0, quads = 0;
  for (const CSegment* s : segs) {
    if (s->degree == 1) ++lines;
    if (s->degree == 2) {
      ++quads;
      EXPECT_EQ(s->points[1].x, 20);
    }
  }
  EXPECT_EQ(quads, 1);
  EXPECT_EQ(lines, 2);
}

TEST(ShapeSink, ClampControl) {
  struct Case {
    double s, c, e, expected;
  } cases[] = {
      {0, 5, 10, 5},       // between the ends
      {0, -0.1, 10, 0},    // just before the start
      {0, 10.1, 10, 10},   // just past the end
      {0, 11, 10, 11},     // too far: kept
      {10, -0.1, 0, 0},    // falling: before the end
      {10, 10.1, 0, 10},   // falling: past the start
      {3, 3.1, 3, 3},      // both ends equal
      {3, 4, 3, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(CShape::clampControl(c.s, c.c, c.e, 0.5), c.expected) << c.c;
}

TEST(ShapeSink, ExtremaMarksAndStartSegments) {
  Intake in;
  // A "W" (y grows downwards): two maxima at the bottom, minima at the
  // three top vertices that lie between descending stretches.
  const sPoint w[] = {{0, 0}, {10, 20}, {20, 5}, {30, 20}, {40, 0}, {20, -10}};
  in.sink.moveTo(w[0].x, w[0].y);
  for (int i = 1; i < 6; ++i) in.sink.lineTo(w[i].x, w[i].y);
  in.sink.closePath();
  // A square second, higher up.
  in.sink.moveTo(100, -50);
  in.sink.lineTo(110, -50);
  in.sink.lineTo(110, -40);
  in.sink.lineTo(100, -40);
  in.sink.closePath();
  const auto segs = in.ring(0);
  EXPECT_EQ(segs.front()->first(), (sPoint{20, -10}));  // the lowest start
  int minima = 0, maxima = 0;
  for (const CSegment* s : segs) {
    minima += (s->flags & kSegStartsAtMinimum) != 0;
    maxima += (s->flags & kSegStartsAtMaximum) != 0;
    // Every start mark has its end mark on the predecessor.
    EXPECT_EQ((s->flags & kSegStartsAtMinimum) != 0, (s->previous->flags & kSegEndsAtMinimum) != 0);
    EXPECT_EQ((s->flags & kSegStartsAtMaximum) != 0, (s->previous->flags & kSegEndsAtMaximum) != 0);
  }
  EXPECT_EQ(minima, 2);  // (20, -10) and (20, 5)
  EXPECT_EQ(maxima, 2);  // (10, 20) and (30, 20)
  CShape::StartSet starts;
  CShape::collectStartSegments(in.contours, starts);
  ASSERT_EQ(starts.size(), 3u);
  std::vector<double> tops;
  for (const CSegment* s : starts) tops.push_back(s->upper().y);
  EXPECT_EQ(tops, (std::vector<double>{-50, -10, 5}));
}

TEST(ShapeSink, CoordinatesBeyondTheGridFail) {
  Intake in;
  in.sink.moveTo(0, 0);
  try {
    in.sink.lineTo(1e20, 0);
    ADD_FAILURE() << "no exception";
  } catch (const BTessBaseException& e) {
    EXPECT_EQ(e.code, kTessErrorPlayingPath);
  }
}

TEST(ShapeSink, ArenasReturnTheirBlocks) {
  CShapeBlockPool pool;
  {
    CShapeArena arena(pool);
    for (int i = 0; i < 100; ++i) arena.allocate(48);  // 4,800 bytes: 5 blocks
  }
  EXPECT_EQ(pool.spareCount(), 5u);
  pool.trim(2);
  EXPECT_EQ(pool.spareCount(), 2u);
}

}  // namespace
}  // namespace BTESS
