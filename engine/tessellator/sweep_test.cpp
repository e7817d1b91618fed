#include "engine/tessellator/sweep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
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

TEST(SweepModeTables, FilledOnceWithOneSweepInitialiser) {
  gpu::initTessellatorTables();
  const sSweepModeTable& pieces = sweepModeTable(4);
  const sSweepModeTable& general = sweepModeTable(0);
  EXPECT_EQ(&pieces, &sweepModeTable(5));
  EXPECT_EQ(&general, &sweepModeTable(7));
  ASSERT_NE(pieces.initSweep, nullptr);
  ASSERT_NE(pieces.initScanState, nullptr);
  EXPECT_EQ(pieces.initSweep, general.initSweep);
  EXPECT_NE(pieces.initScanState, general.initScanState);
  // A second call leaves them as they are.
  const auto before = pieces.initScanState;
  gpu::initTessellatorTables();
  EXPECT_EQ(sweepModeTable(4).initScanState, before);
}

// Every thread that returns from the set-up sees whole tables, also when
// several tessellate first at once.
TEST(SweepModeTables, ThreadsTessellatingFirstAllSeeFullTables) {
  std::atomic<int> complete{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&complete] {
      gpu::initTessellatorTables();
      const sSweepModeTable& pieces = sweepModeTable(4);
      const sSweepModeTable& general = sweepModeTable(0);
      if (pieces.initSweep && pieces.initScanState && general.initSweep && general.initScanState)
        ++complete;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(complete.load(), 4);
}

TEST(SweepModeTables, RuleFunctions) {
  sSweepEdge left, e;
  e.prev = &left;
  left.counts[0] = 3;
  left.counts[1] = 7;
  e.operand = 1;
  e.contribution = -1;
  sweepWindNonZero(&e);
  EXPECT_EQ(e.counts[0], 3);
  EXPECT_EQ(e.counts[1], 6);
  sweepClassifyNonZero(&e);
  EXPECT_EQ(e.state, 4);  // inside on both sides
  sweepResultIsState(&e);
  EXPECT_EQ(e.result, 4);
  left.counts[1] = 1;
  sweepWindNonZero(&e);
  sweepClassifyNonZero(&e);
  EXPECT_EQ(e.state, 2);  // count 0: outside to the right
  left.counts[1] = 0;
  sweepWindNonZero(&e);
  sweepClassifyNonZero(&e);
  EXPECT_EQ(e.state, 1);  // count equals the contribution: inside begins
  e.contribution = 1;
  left.counts[1] = 1;
  sweepWindEvenOdd(&e);
  sweepClassifyEvenOdd(&e);
  EXPECT_EQ(e.counts[1], 0);
  EXPECT_EQ(e.state, 2);
  e.prev = nullptr;
  sweepInheritCounts(&e);
  EXPECT_EQ(e.counts[0], 0);
  EXPECT_EQ(e.counts[1], 0);
  EXPECT_EQ(e.result, 5);
  e.counts[0] = 4;
  e.result = 1;
  sweepClearCounts(&e);
  EXPECT_EQ(e.counts[0], 0);
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(sweepPassThrough(&e), &e);
}

TEST(SweepModeTables, TheGeneralModeCountsWithoutPieces) {
  CSweepPolygon* p = CSweepPolygon::create(nullptr);
  p->moveTo({0, 0});
  p->lineTo({10, 10});
  p->lineTo({10, 0});
  p->lineTo({0, 10});
  p->closePath();
  p->finish(1, 2, 1.0 / 32);
  int pieces = 0;
  const sPieceCallbacks callbacks = {[](void* d) -> void* {
                                       ++*static_cast<int*>(d);
                                       return nullptr;
                                     },
                                     [](void*, void*, const sSweepEdge*, double) {},
                                     [](void*, void*, const sSweepEdge*, double) {},
                                     [](void*, void*) {}};
  sSweepBudget budget{1000};
  runSweep(0, *p, callbacks, &pieces, 1.0 / 32, budget);
  EXPECT_EQ(pieces, 0);
  runSweep(4, *p, callbacks, &pieces, 1.0 / 32, budget);
  EXPECT_EQ(pieces, 2);  // the bow-tie's two triangles
  p->destroy();
}

}  // namespace
}  // namespace BTESS
