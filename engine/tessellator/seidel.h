// Seidel trapezoidation of one simple polygonal contour: a randomized
// incremental trapezoidal map with its point-location structure, split by
// diagonals into unimonotone pieces that are then cut into triangles. The
// core knows nothing of paths or fill rules: vertices come with opaque
// handles, triangles go back as triples of handles through SeidelHook, and
// anything that is not a clean simple polygon may be refused (false), after
// which the caller uses its general tessellator.
//
// Coordinates are kept in single precision; the predicates are evaluated in
// double precision from them, which is exact for the products they form.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

// The caller's side of the core.
class SeidelHook {
 public:
  virtual ~SeidelHook() = default;
  // One triangle corner; three calls make a triangle.
  virtual void emitVertex(std::uint64_t handle) = 0;
  // The spread replaces the contour's own vertices: the caller marks its
  // vertex store before feeding them and drops them on pop.
  virtual void pushVertexMark() = 0;
  virtual void popVertexMark() = 0;
  // A new output vertex for a spread point; its handle.
  virtual std::uint64_t makeVertex(double x, double y) = 0;
  // Spread the contour outward before triangulating (0.45 units; half that
  // when narrow).
  virtual bool isSpreadEnabled() = 0;
  virtual bool isNarrowSpread() = 0;
};

class Seidel {
 public:
  // Orientation arguments of triangulate.
  enum eOrientation : int { kNegative = 0, kPositive = 1, kCompute = 2 };

  virtual ~Seidel() = default;
  virtual void reserve(std::uint64_t n) = 0;
  virtual void addVertex(std::uint64_t handle, double x, double y) = 0;
  virtual void clear() = 0;
  // Triangulates the contour of the vertices in stored order (closing edge
  // from the last to the first). triangleCount counts what was emitted; on
  // false it is 0 although some triangles may have gone out already.
  virtual bool triangulate(std::uint64_t& triangleCount, int orientation) = 0;
};

// The process-wide generator of the segment shuffle: default-seeded, never
// reseeded, so one process run is reproducible.
std::mt19937& seidelShuffleGenerator();

namespace detail {

template <class T>
class SeidelPrivate;

template <>
class SeidelPrivate<float> final : public Seidel {
 public:
  explicit SeidelPrivate(SeidelHook& hook);
  ~SeidelPrivate() override;

  void reserve(std::uint64_t n) override;
  void addVertex(std::uint64_t handle, double x, double y) override;
  void clear() override;
  bool triangulate(std::uint64_t& triangleCount, int orientation) override;

  // Phases the last triangulation ran (0 when it built no trapezoids).
  int lastPhaseCount() const { return lastPhases_; }

  struct Vertex {
    float x = 0, y = 0;
    std::uint64_t handle = 0;
    std::int32_t prev = -1, next = -1;  // ring links
    bool inserted = false;
    std::int32_t locateRoot = -1;
    // Chain entries: (incoming, outgoing) neighbours of one piece through
    // this vertex, at most four.
    std::int32_t incoming[4] = {-1, -1, -1, -1};
    std::int32_t outgoing[4] = {-1, -1, -1, -1};
    std::uint32_t entryCount = 0;
  };

 private:
  struct Segment;
  struct Trapezoid;
  struct Node;
  class CSpreadSink;

  bool linkRing(std::int32_t& count);
  // No two edges of the ring cross, touch or overlap, and no edge folds
  // back onto the next.
  bool ringIsSimple() const;
  bool buildTrapezoids(std::int32_t k);
  bool insertVertex(std::int32_t v);
  bool insertSegment(std::int32_t s);
  std::int32_t locatePoint(std::int32_t from, std::int32_t v, bool& onSegment) const;
  std::int32_t locateBelow(std::int32_t s, std::int32_t w, bool& ambiguous) const;
  bool decompose();
  bool addDiagonal(std::int32_t v, std::int32_t w);
  bool triangulatePieces(std::uint64_t& triangleCount);
  bool triangulatePiece(std::int32_t v, std::uint64_t& triangleCount);
  void spread(bool positive);
  std::int32_t newTrapezoid();
  std::int32_t newNode();

  // Vertex order: by y, then x.
  int compareVertices(std::int32_t a, std::int32_t b) const;
  double segmentXAt(const Segment& s, double y) const;
  // Sign of the cross product (b − a) × (c − a), in double precision.
  double cross3(std::int32_t a, std::int32_t b, std::int32_t c) const;

  SeidelHook& hook_;
  std::unique_ptr<CSpreadSink> spreadSink_;
  std::vector<Vertex> vertices_;
  std::vector<Segment> segments_;
  std::vector<Trapezoid> trapezoids_;
  std::vector<Node> nodes_;
  std::size_t trapezoidCapacity_ = 0;
  std::size_t nodeCapacity_ = 0;
  std::int32_t root_ = -1;
  int lastPhases_ = 0;
};

}  // namespace detail
