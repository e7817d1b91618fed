// The scanline sweep of the shapes fill route: a polygon of straight
// contours, snapped to a grid, is swept top to bottom (increasing y) in the
// manner of a bound-based polygon clipper: every local minimum starts two
// bounds, bounds climb from edge to edge and meet again at local maxima,
// and crossings between scanlines are found by sorting the active edges by
// their x at the next scanline. Where the filled region changes, the piece
// rule cuts it into y-monotone pieces and hands each piece's left and right
// boundary points, in increasing y, to four caller callbacks.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/tessellator/block_arena.h"
#include "engine/tessellator/curve_flattening.h"

namespace gpu {
// Fills the sweep's mode tables once per process (the GPU back end calls it
// from its constructor; the sweep calls it on first use otherwise).
void initTessellatorTables();
}  // namespace gpu

namespace BTESS {

class CSweepPolygon;
struct sSweepContour;
struct sSweepEdge;

// One point of a contour; in a finished contour the nodes form a ring.
// next follows the path's order, prev runs against it.
struct sSweepVertex {
  sSweepVertex* prev = nullptr;
  sSweepVertex* next = nullptr;
  sSweepContour* contour = nullptr;
  sPoint* point = nullptr;
};

struct sSweepContour {
  sSweepContour* link = nullptr;
  CSweepPolygon* owner = nullptr;
  sSweepVertex* first = nullptr;
  sSweepVertex* last = nullptr;
  sSweepEdge* leftEdge = nullptr;  // unused by the piece sweep
  sSweepEdge* rightEdge = nullptr;
  std::uint32_t flags = 0;  // 1: lowest vertex found; 2: all at one height

  void append(sSweepVertex* node);
  void close(CSweepPolygon& polygon);
  // Snaps, closes the ring and drops repeated points.
  void finish(double step);
  std::uint32_t countAndBound(sBox& box) const;
  sSweepVertex* findLowest();
  void collectMinima(CSweepPolygon& polygon);
};

struct sSweepMinimum {
  sSweepMinimum* link = nullptr;
  sSweepVertex* vertex = nullptr;
  CSweepPolygon* polygon = nullptr;
};

class CSweepPolygon {
 public:
  static constexpr std::uint32_t kArenaBlock = 4000;

  // In the given arena, or with its own.
  static CSweepPolygon* create(CArena* arena);
  void destroy();

  void moveTo(const sPoint& p);
  void lineTo(const sPoint& p);
  void closePath();
  // operand and fill-rule word (1 non-zero, 2 even-odd); snapping step.
  void finish(std::int32_t operand, std::int32_t fillRule, double step);
  std::uint32_t vertexCount() const { return vertexCount_; }
  std::uint32_t contourCount() const { return contourCount_; }
  const sBox& bounds() const { return bounds_; }
  void collectMinima();
  void addMinimum(sSweepVertex* vertex);

  sSweepContour* firstContour() const { return firstContour_; }
  sSweepMinimum* minima() const { return minima_; }
  std::int32_t fillRule() const { return fillRule_; }
  std::int32_t operand() const { return operand_; }

  sSweepVertex* newVertex(sSweepContour* contour, const sPoint& p);
  void* allocate(std::size_t bytes);

  CSweepPolygon* link = nullptr;
  std::int32_t flagWord = -1;

 private:
  CSweepPolygon() = default;
  ~CSweepPolygon() = default;

  sSweepContour* firstContour_ = nullptr;
  sSweepContour* lastContour_ = nullptr;
  std::int32_t fillRule_ = 1;
  std::int32_t operand_ = 0;
  std::uint32_t vertexCount_ = 0;
  std::uint32_t contourCount_ = 0;
  sBox bounds_;
  sSweepMinimum* minima_ = nullptr;
  std::uint32_t minimumCount_ = 0;
  CArena ownArena_;
  CArena* arena_ = nullptr;
  bool ownRecord_ = false;
};

// An active edge of the sweep.
struct sSweepEdge {
  sSweepEdge* prev = nullptr;
  sSweepEdge* next = nullptr;
  double topY = 0;
  double dxdy = 0;
  std::int32_t direction = 1;
  std::int32_t contribution = 1;
  sSweepVertex* bottom = nullptr;
  sSweepVertex* top = nullptr;
  CSweepPolygon* polygon = nullptr;
  double currentX = 0;
  std::int32_t state = 0;  // 5: ended
  std::int32_t rank = -1;
  std::int32_t counts[2] = {0, 0};
  std::int32_t result = 0;  // 1 left boundary, 2 right boundary, else none
  std::int32_t operand = 0;
  void* record = nullptr;  // the piece record the edge bounds
  bool pooled = false;

  // x at a height (the top's x at the top).
  double xAt(double y) const {
    return y == topY ? top->point->x : bottom->point->x + dxdy * (y - bottom->point->y);
  }
};

// The caller's side: pieces and their boundary points.
struct sPieceCallbacks {
  void* (*newPiece)(void* data);
  void (*addLeftPoint)(void* data, void* piece, const sSweepEdge* edge, double y);
  void (*addRightPoint)(void* data, void* piece, const sSweepEdge* edge, double y);
  void (*closePiece)(void* data, void* piece);
};

// Bounds the work of one sweep (intersection records and swaps); past it
// the sweep throws std::bad_alloc.
struct sSweepBudget {
  std::uint64_t left = 0;
  void charge(std::uint64_t units);
};

// One sweep run's state (sweep.cpp); the mode's tables install its
// callbacks.
struct sSweepState;

// A mode's table: the sweep initialiser installs the sweep's callbacks
// (end of events, replacing an ended edge, horizontals, scanlines), the
// scan-state initialiser those of the scan state (how an edge is
// evaluated, what a crossing and the changed range of a scanline produce).
struct sSweepModeTable {
  void (*initSweep)(sSweepState& state, std::int32_t mode) = nullptr;
  void (*initScanState)(sSweepState& state, std::int32_t mode, const sPieceCallbacks& callbacks,
                        void* data) = nullptr;
};

// Fills both tables (modes 4 and 5, which deliver pieces; the general one,
// which only counts) once per process.
void fillSweepModeTables();
// The table a mode selects; empty until the tables are filled.
const sSweepModeTable& sweepModeTable(std::int32_t mode);

// Rule functions the tables install.
void sweepClearCounts(sSweepEdge* e);
sSweepEdge* sweepPassThrough(sSweepEdge* e);
// Counts from the left neighbour (0 without one); result 5.
void sweepInheritCounts(sSweepEdge* e);
void sweepWindEvenOdd(sSweepEdge* e);
void sweepWindNonZero(sSweepEdge* e);
// State 1 inside right of the edge, 2 outside, 4 inside on both sides.
void sweepClassifyEvenOdd(sSweepEdge* e);
void sweepClassifyNonZero(sSweepEdge* e);
void sweepResultIsState(sSweepEdge* e);

// Runs one sweep in a mode; this system requests mode 4 only.
void runSweep(std::int32_t mode, CSweepPolygon& polygon, const sPieceCallbacks& callbacks,
              void* data, double step, sSweepBudget& budget);
// Runs the sweep in mode 4 (pieces) over one polygon.
void runSweepMode4(CSweepPolygon& polygon, const sPieceCallbacks& callbacks, void* data,
                   double step, sSweepBudget& budget);

}  // namespace BTESS
