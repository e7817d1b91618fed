// The strokers' model of a path: a subpath becomes a contour of line and
// cubic segments (cubics split where they turn, so that every piece is
// monotone in x and y, or flattened into lines), and the strokers write
// their outlines through a StrokeOutput that holds back the last two
// elements, so that joins can still move the end of a pending lineto.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/base/transient_vector.h"
#include "engine/raster/path_point.h"
#include "engine/raster/stroke_params.h"

namespace morvane::imaging_model::stroker {

// The control points of the part of the cubic c between parameters a and b
// (the cubic itself for 0 and 1; the ends exact at 0 and 1).
void SubdivideCubic(const Point* c, double a, double b, Point* out);

struct ContourSegment {
  enum Kind : std::uint8_t { kLine = 2, kCubic = 4 };
  enum VertexFlags : std::uint8_t { kStartVertex = 1, kEndVertex = 2 };

  // 2 or 4 points, shared with the dash pieces cut from the segment.
  const Point* points = nullptr;
  double t0 = 0;
  double t1 = 1;
  std::uint8_t kind = kLine;
  // Which ends of the whole segment are vertices of the input path (a join
  // or cap belongs there).
  std::uint8_t vertexFlags = 0;

  // Exact at t = 0 and t = 1.
  Point PointAt(double t) const;
  Point Start() const { return PointAt(t0); }
  Point End() const { return PointAt(t1); }
  const Point& First() const { return points[0]; }
  const Point& Last() const { return points[kind == kLine ? 1 : 3]; }
};

class Contour {
 public:
  // With cull set, pieces outside the parameters' cull rectangle are dropped
  // (and the gaps bridged); dashed strokes keep everything.
  Contour(mvk::transient_heap& heap, const StrokeParams& params, bool cull);

  void AddLine(const Point& p, const Point& q);
  // A cubic kept a curve, split into monotone pieces.
  void AddCurve(const Point& p0, const Point& p1, const Point& p2, const Point& p3);
  // A cubic flattened to the flatten tolerance; flags are the vertex flags
  // of the lines at its two ends.
  void AddFlattenedCurve(std::uint8_t flags, int depth, const Point& p0, const Point& p1,
                         const Point& p2, const Point& p3);
  // Closes the contour from current back to start.
  void Close(const Point& current, const Point& start);
  // Appends a segment as it is (dash pieces).
  void Append(const ContourSegment& segment);
  // Empties the contour, keeping its storage.
  void Reset();

  // mvk::corrupt_data beyond the end.
  const ContourSegment& At(std::size_t i) const;
  const ContourSegment& Last() const;
  std::size_t size() const { return segments_.size(); }
  bool empty() const { return segments_.size() == 0; }
  bool closed() const { return closed_; }
  bool hasCurves() const { return has_curves_; }
  void MarkClosed() { closed_ = true; }
  const StrokeParams& params() const { return params_; }

 private:
  void Bridge(const Point& p);
  void Push(const ContourSegment& segment);
  void PushLine(const Point& p, const Point& q, std::uint8_t flags);

  mvk::transient_heap& heap_;
  const StrokeParams& params_;
  const bool cull_;
  mvk::transient_vector<ContourSegment> segments_;
  bool closed_ = false;
  bool has_curves_ = false;
};

// The outline a stroker writes: elements reach the path one element late,
// so the last written one (current) and the one before it (previous) can
// still be edited.
class StrokeOutput {
 public:
  enum Kind : std::uint8_t { kEmpty = 0, kMove = 1, kLine = 2, kCurve = 3, kClose = 4 };
  struct Element {
    Kind kind = kEmpty;
    Point points[3];
    // The point the element ends at (closepath: none, {0, 0}).
    const Point& EndPoint() const { return points[kind == kCurve ? 2 : 0]; }
  };

  explicit StrokeOutput(TransientPathStack& path) : path_(path) {}

  void MoveTo(const Point& p) { Write({kMove, {p}}); }
  void LineTo(const Point& p) { Write({kLine, {p}}); }
  void CurveTo(const Point& c1, const Point& c2, const Point& e) { Write({kCurve, {c1, c2, e}}); }
  void ClosePath() { Write({kClose, {}}); }
  // Appends the previous element to the path and makes the current one the
  // previous.
  void Flush();

  Element& current() { return buffers_[current_]; }
  Element& previous() { return buffers_[current_ ^ 1]; }
  TransientPathStack& path() { return path_; }

 private:
  void Write(const Element& e) {
    Flush();
    current() = e;
  }

  TransientPathStack& path_;
  Element buffers_[2];
  int current_ = 0;
};

}  // namespace morvane::imaging_model::stroker
