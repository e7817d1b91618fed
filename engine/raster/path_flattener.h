// FilteringBezierSamplerEdgeAdder: turns a path into the sampler's edges.
// It reads the path's points, clips every segment against the device clip
// mapped back into path space (so that curves and lines far outside cost
// nothing and huge coordinates never reach the sampler), flattens cubic
// curves to a tolerance, maps the result into sample space relative to the
// clip's centre, and groups the edges into monotone chains. Segments outside
// the clip are projected onto its sides rather than dropped, which keeps
// their winding inside it.
//
// A NaN or infinite matrix entry or point makes the whole path mark nothing.
#pragma once

#include <cstdint>

#include "engine/foundation/base/geometry.h"
#include "engine/raster/overscan_bezier_sampler.h"
#include "engine/raster/path_point.h"

namespace morvane::imaging_model {

// What the painter tells the flattener about itself.
struct BezierPainterDescription {
  Matrix matrix;
  const Matrix* inverse = nullptr;  // when the caller knows it
  double tolerance = 1.0;           // samples
  bool stroke = false;  // keeps zero-length segments; widens the clip by a row
};

// Sample-space bounds of what the path marks, in whole samples relative to
// the device clip's centre times F.
struct SampleBounds {
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class FilteringBezierSamplerEdgeAdder {
 public:
  FilteringBezierSamplerEdgeAdder(mvk::transient_heap& heap,
                                  const BezierPainterDescription& description,
                                  OverscanBezierSampler& sampler, int samples,
                                  const mvk::int_rectangle& deviceBounds);
  FilteringBezierSamplerEdgeAdder(const FilteringBezierSamplerEdgeAdder&) = delete;
  FilteringBezierSamplerEdgeAdder& operator=(const FilteringBezierSamplerEdgeAdder&) = delete;

  // Feeds the points between the iterators; then places every chain with
  // the sampler. A path that starts with neither a move nor a close marks
  // nothing; a line or curve after a close reopens the subpath at the last
  // move point.
  void AddPathPoints(PathIterator begin, PathIterator end);

  // Cuts deviceBounds down to the pixels the path marks and answers true
  // when that leaves nothing (deviceBounds then {0, 0, 0, 0}).
  bool GetDeviceBounds(mvk::int_rectangle& deviceBounds, SampleBounds& sampleBounds) const;

  // Region codes of a point against the path-space clip.
  enum Region : int {
    kLeft = 1, kInsideX = 2, kRight = 4,
    kBelow = 8, kInsideY = 0x10, kAbove = 0x20,  // below: larger y
  };
  int RegionOf(const Point& p) const;

  bool noClip() const { return no_clip_; }
  // The path-space clip {x, y, width, height}.
  const Rectangle& pathClip() const { return clip_; }

 private:
  enum class SplitKind { kX, kY, kArbitrary };

  void SetClip(const BezierPainterDescription& description, const mvk::int_rectangle& device);
  void MoveTo(const Point& p);
  void LineTo(const Point& p);
  void CurveTo(const Point& c1, const Point& c2, const Point& end);
  void ClosePath();
  void Reopen();
  void ClipCurve(const Point (&c)[4], int depth);
  void SplitAtClip(const Point& p, const Point& q, SplitKind kind);
  void AddPiece(const Point& p, const Point& q, int region, SplitKind kind);
  void AddPathSegment(const Point& p, const Point& q);
  void FlattenCubic(const Point (&s)[4], int depth);
  void JoinTo(const Point& sample);
  void AddDeviceSegment(const Point& p, const Point& q);
  void LinkEdge(SamplerEdge* edge);
  void PushHead(SamplerEdge* edge);
  void CloseChains();
  void Finish();
  Point ToSample(const Point& p) const;

  mvk::transient_heap& heap_;
  OverscanBezierSampler& sampler_;
  const int samples_;  // F
  const double tolerance_;
  const bool stroke_;
  Matrix matrix_;
  int matrix_class_ = 0;
  bool no_clip_ = false;
  bool poisoned_ = false;  // a NaN or infinity was met: nothing is marked
  mvk::int_rectangle device_clip_;
  Rectangle clip_;               // path space
  Point path_origin_;            // path-space point at the device centre
  std::int64_t centre_x_ = 0, centre_y_ = 0;
  Matrix sample_matrix_;         // linear part only: F × M
  Rectangle sample_clip_;        // the device clip in sample space, widened
  // Sample space: the least and greatest coordinates met, kept as they are
  // (a width added back to the least one can round below the greatest and
  // lose the column of a hairline ending on a sample boundary).
  mvk::box bounds_;
  Point start_, current_;
  bool has_move_ = false;
  bool open_ = false;
  bool closing_ = false;
  SamplerEdge* first_ = nullptr;  // of the current subpath
  SamplerEdge* last_ = nullptr;
  SamplerEdge* heads_ = nullptr;
  bool has_last_device_ = false, has_first_device_ = false;
  Point last_device_, first_device_;
};

}  // namespace morvane::imaging_model
