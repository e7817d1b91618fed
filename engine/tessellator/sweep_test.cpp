#include "engine/tessellator/sweep.h"

#include <gtest/gtest.h>

#include <vector>

namespace BTESS {
namespace {

TEST(SweepPolygon, BuildFinishAndCount) {
  CArena arena(4000);
  CSweepPolygon* p = CSweepPolygon::create(&arena);
  p->moveTo({0, 0});
  p->lineTo({10, 0});
  p->lineTo({10, 10});
  p->closePath();  // a node back at the start, dropped by finish
  p->moveTo({20, 20});
  p->lineTo({20.01, 20});  // collapses onto the previous point on the grid
  p->lineTo({30, 20});
  p->lineTo({25, 30});
  p->lineTo({20, 20});
  p->closePath();  // already ends at its start: nothing added
  p->finish(1, 2, 1.0 / 32);
  EXPECT_EQ(p->contourCount(), 2u);
  EXPECT_EQ(p->vertexCount(), 6u);
  EXPECT_EQ(p->bounds(), (sBox{0, 0, 30, 30}));
  EXPECT_EQ(p->fillRule(), 2);
  p->destroy();  // built in the caller's arena: released with it
  EXPECT_GT(arena.blockCount(), 0u);
}

struct PieceLog {
  int pieces = 0, closed = 0;
  std::vector<sPoint> left, right;
};

TEST(Sweep, OneTriangleIsOnePiece) {
  CSweepPolygon* p = CSweepPolygon::create(nullptr);
  p->moveTo({0, 0});
  p->lineTo({8, 4});
  p->lineTo({2, 10});
  p->closePath();
  p->finish(1, 1, 1.0 / 32);
  PieceLog log;
  const sPieceCallbacks callbacks = {
      [](void* d) -> void* {
        ++static_cast<PieceLog*>(d)->pieces;
        return d;
      },
      // The rule may hand a point twice; the routes drop repeats.
      [](void* d, void*, const sSweepEdge* e, double y) {
        auto& chain = static_cast<PieceLog*>(d)->left;
        if (chain.empty() || !(chain.back() == sPoint{e->xAt(y), y})) chain.push_back({e->xAt(y), y});
      },
      [](void* d, void*, const sSweepEdge* e, double y) {
        auto& chain = static_cast<PieceLog*>(d)->right;
        if (chain.empty() || !(chain.back() == sPoint{e->xAt(y), y})) chain.push_back({e->xAt(y), y});
      },
      [](void* d, void*) { ++static_cast<PieceLog*>(d)->closed; }};
  sSweepBudget budget{1000};
  runSweepMode4(*p, callbacks, &log, 1.0 / 32, budget);
  p->destroy();
  EXPECT_EQ(log.pieces, 1);
  EXPECT_EQ(log.closed, 1);
  // Both chains start at the lowest vertex and end at the top one; the side
  // whose edge changes at the middle vertex gets a point there.
  ASSERT_GE(log.left.size(), 2u);
  ASSERT_GE(log.right.size(), 2u);
  EXPECT_EQ(log.left.front(), (sPoint{0, 0}));
  EXPECT_EQ(log.right.front(), (sPoint{0, 0}));
  EXPECT_EQ(log.left.back().y, 10);
  EXPECT_EQ(log.right.back().y, 10);
  EXPECT_EQ(log.right.size(), 3u);
  EXPECT_EQ(log.right[1], (sPoint{8, 4}));
}

TEST(Sweep, BudgetStopsTheRun) {
  CSweepPolygon* p = CSweepPolygon::create(nullptr);
  // A bow-tie: its two edges cross once between scanlines.
  p->moveTo({0, 0});
  p->lineTo({10, 10});
  p->lineTo({10, 0});
  p->lineTo({0, 10});
  p->closePath();
  p->finish(1, 1, 1.0 / 32);
  const sPieceCallbacks callbacks = {[](void*) -> void* { return nullptr; },
                                     [](void*, void*, const sSweepEdge*, double) {},
                                     [](void*, void*, const sSweepEdge*, double) {},
                                     [](void*, void*) {}};
  sSweepBudget budget{0};
  EXPECT_THROW(runSweepMode4(*p, callbacks, nullptr, 1.0 / 32, budget), std::bad_alloc);
  p->destroy();
}

}  // namespace
}  // namespace BTESS
