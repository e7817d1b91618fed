// Intake of the Bezier shapes engine: a path is played into the shape sink,
// which turns it into closed contours of lines and quadratic segments that
// are monotone in x and y, every point snapped to a 1/32 grid, each contour
// a ring whose first segment starts at its lowest vertex, with the segments
// at local minima and maxima marked. The segments at the minima, ordered by
// height, are where the sweep starts its edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/tessellator/segment.h"
#include "engine/tessellator/tess_types.h"

namespace BTESS {

// Spare blocks of the segment arenas, kept from run to run.
class CShapeBlockPool {
 public:
  static constexpr std::size_t kPayload = 1024;
  static constexpr std::size_t kBlockBytes = 1048;

  CShapeBlockPool() = default;
  CShapeBlockPool(const CShapeBlockPool&) = delete;
  CShapeBlockPool& operator=(const CShapeBlockPool&) = delete;
  ~CShapeBlockPool() { trim(0); }

  void* take();
  void give(void* block);
  // Frees spare blocks beyond keep.
  void trim(std::size_t keep);
  std::size_t spareCount() const { return count_; }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  FreeBlock* free_ = nullptr;
  std::size_t count_ = 0;
};

// A bump allocator over the pool's 1,024-byte payloads.
class CShapeArena {
 public:
  explicit CShapeArena(CShapeBlockPool& pool) : pool_(pool) {}
  CShapeArena(const CShapeArena&) = delete;
  CShapeArena& operator=(const CShapeArena&) = delete;
  ~CShapeArena() { release(); }

  // Requests are rounded up to 8 bytes; one that does not fit the current
  // block starts a new one.
  void* allocate(std::size_t bytes);
  // Every block goes back to the pool.
  void release();

 private:
  struct Header {
    Header* next;
    std::size_t used;
    std::size_t reserved;
  };
  static_assert(sizeof(Header) + CShapeBlockPool::kPayload == CShapeBlockPool::kBlockBytes);

  CShapeBlockPool& pool_;
  Header* blocks_ = nullptr;
};

template <class T, int N>
class CShape_T;

template <>
class CShape_T<double, 2> {
 public:
  // A contour of segments; while open a chain through the segments' links,
  // closed a ring.
  struct ShapeContour {
    CSegment* first = nullptr;
    CSegment* last = nullptr;
    ShapeContour* nextFree = nullptr;
  };

  // The three arenas of a run: point arrays, lines, quadratics.
  struct Arenas {
    explicit Arenas(CShapeBlockPool& pool) : points(pool), lines(pool), quads(pool) {}
    CShapeArena points, lines, quads;
  };

  // The contours of a run; records come from and go back to the engine's
  // free list.
  class ContourSet {
   public:
    ContourSet(Arenas& arenas, ShapeContour*& freeList) : arenas_(arenas), freeList_(freeList) {}
    ContourSet(const ContourSet&) = delete;
    ContourSet& operator=(const ContourSet&) = delete;
    ~ContourSet() { releaseAll(); }

    ShapeContour* take();
    void releaseAll();
    Arenas& arenas() { return arenas_; }
    const std::vector<ShapeContour*>& contours() const { return contours_; }

   private:
    Arenas& arenas_;
    ShapeContour*& freeList_;
    std::vector<ShapeContour*> contours_;
  };

  // Start segments by the y of their upper end, the x of their left end,
  // then id.
  struct StartLess {
    bool operator()(const CSegment* a, const CSegment* b) const {
      if (a->upper().y != b->upper().y) return a->upper().y < b->upper().y;
      if (a->left().x != b->left().x) return a->left().x < b->left().x;
      return a->id < b->id;
    }
  };
  using StartSet = std::set<CSegment*, StartLess>;

  template <class U, bool Snap>
  class CShapeSink;

  static double snap(double v);
  // One coordinate of a quadratic's control pulled onto an end point when
  // it overshoots that end by at most x.
  static double clampControl(double s, double c, double e, double x);
  static bool isContourClosed(const ShapeContour& contour);
  // Makes the chain a ring, marks its extrema and starts it at its lowest
  // vertex.
  static void closeContour(ShapeContour& contour);
  static void markContourExtrema(ShapeContour& contour);
  static CSegment* findLowestStart(const ShapeContour& contour);
  static void collectStartSegments(const ContourSet& contours, StartSet& starts);
};

using CShape = CShape_T<double, 2>;

template <>
class CShape_T<double, 2>::CShapeSink<double, true> final : public ICubicSink_T<double>,
                                                             public ISegmentSink_T<double> {
 public:
  CShapeSink(double tolerance, ContourSet& contours)
      : tolerance_(tolerance), contours_(contours), arenas_(contours.arenas()) {}

  bool moveTo(double x, double y) override;
  bool lineTo(double x, double y) override;
  bool quadTo(double cx, double cy, double x, double y) override;
  bool closePath() override;
  bool cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) override;

  // Segment view: the start point given is ignored, segments start at the
  // snapped current point.
  bool cubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
             double y3) override;
  bool quad(double x0, double y0, double cx, double cy, double x1, double y1) override;
  bool line(double x0, double y0, double x1, double y1) override;

  std::int32_t segmentCount() const { return segmentCounter_; }

 private:
  void append(CSegment* segment);
  ShapeContour* openContour();

  double tolerance_;
  sPoint current_;
  sPoint snappedCurrent_;
  ContourSet& contours_;
  ShapeContour* contour_ = nullptr;
  Arenas& arenas_;
  std::int32_t segmentCounter_ = 0;
};

}  // namespace BTESS
