// Test support for the stroker tests: paths written as point lists, a
// stroke run that returns the outline (or the dash pieces a contour was
// cut into), and a reader that pulls a 4x coverage painter over an area
// into bytes, one a pixel (255 full).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/contour_strokers.h"
#include "engine/raster/stroke_painter.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"
#include "engine/raster/thin_stroke_bezier_sampler.h"

namespace morvane::imaging_model::stroker::test_support {

inline PathPoint MoveTo(double x, double y) { return {x, y, PathPoint::kMove}; }
inline PathPoint LineTo(double x, double y) { return {x, y, PathPoint::kLine}; }
inline PathPoint CurvePoint(double x, double y) { return {x, y, PathPoint::kCurve}; }
inline PathPoint ClosePath() { return {0, 0, PathPoint::kClose}; }

// A matrix that keeps user units but is not nearly uniform, so widths are
// not narrowed (tolerance a quarter of a user unit at worst).
inline const Matrix kUnnarrowed{1, 0, 0, 2, 0, 0};
inline const mvk::int_rectangle kLargeClip{-1000, -1000, 1000, 1000};

inline LineStyle Style(double width, std::int32_t cap = kButtCap, std::int32_t join = kMiterJoin,
                       std::vector<double> dashes = {}, double phase = 0,
                       double miterLimit = 10) {
  LineStyle s;
  s.lineWidth = width;
  s.lineCap = cap;
  s.lineJoin = join;
  s.dashes = std::move(dashes);
  s.dashPhase = phase;
  s.miterLimit = miterLimit;
  return s;
}

struct Outline {
  std::vector<PathPoint> points;
  PathStroker::Result result = PathStroker::kThick;
  int Count(std::int32_t kind) const {
    int n = 0;
    for (const PathPoint& p : points) n += p.kind == kind;
    return n;
  }
  // Whether some point of the outline lies within d of (x, y).
  bool Has(double x, double y, double d = 1e-9) const {
    for (const PathPoint& p : points)
      if (p.kind != PathPoint::kClose && std::fabs(p.x - x) <= d && std::fabs(p.y - y) <= d)
        return true;
    return false;
  }
};

// The outline of the path stroked with the style under the matrix.
inline Outline StrokeOutline(const std::vector<PathPoint>& path, const LineStyle& style,
                             const Matrix& ctm = kUnnarrowed,
                             const mvk::int_rectangle& clip = kLargeClip) {
  mvk::transient_heap heap(16384, 4096);
  mvk::transient_heap::mark mark(heap);
  TransientPathStack input(TransientAllocator{&heap});
  for (const PathPoint& p : path) input.Push(p);
  TransientPathStack output(TransientAllocator{&heap});
  const StrokeParams params(style, ctm, clip);
  PathStroker stroker(heap, params, input.begin(), input.end(), output);
  Outline outline;
  outline.result = stroker.Run();
  for (const PathPoint& p : output) outline.points.push_back(p);
  return outline;
}

// A contour stroker that records the pieces it is given: each as its
// segments' start and end points and whether it was closed.
class RecordingStroker : public ContourStrokerBase {
 public:
  struct Piece {
    std::vector<Point> points;  // start of the first segment, end of each
    bool closed = false;
  };
  void StrokeContour(const Contour& c, StrokeOutput&) override {
    Piece piece;
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (i == 0) piece.points.push_back(c.At(0).Start());
      piece.points.push_back(c.At(i).End());
    }
    piece.closed = c.closed();
    pieces.push_back(piece);
  }
  std::vector<Piece> pieces;
};

// The pieces ContourStrokerDashed cuts each subpath of the path into.
inline std::vector<RecordingStroker::Piece> DashPieces(const std::vector<PathPoint>& path,
                                                       const LineStyle& style,
                                                       const Matrix& ctm = kUnnarrowed) {
  mvk::transient_heap heap(16384, 4096);
  mvk::transient_heap::mark mark(heap);
  const StrokeParams params(style, ctm, kLargeClip);
  RecordingStroker recorder;
  ContourStrokerDashed dashed(heap, params, recorder);
  TransientPathStack output(TransientAllocator{&heap});
  StrokeOutput out(output);
  Contour contour(heap, params, false);
  Point current, start;
  for (const PathPoint& p : path) {
    const Point q{p.x, p.y};
    if (p.kind == PathPoint::kMove) {
      if (!contour.empty()) dashed.StrokeContour(contour, out);
      contour.Reset();
      current = start = q;
    } else if (p.kind == PathPoint::kLine) {
      contour.AddLine(current, q);
      current = q;
    } else if (p.kind == PathPoint::kClose) {
      contour.Close(current, start);
      dashed.StrokeContour(contour, out);
      contour.Reset();
      current = start;
    }
  }
  dashed.StrokeContour(contour, out);
  return recorder.pieces;
}

// Coverage bytes of the painter over the area, row by row.
template <class Painter>
inline std::vector<std::uint8_t> PullCoverage(Painter& painter, const mvk::int_rectangle& area) {
  std::vector<std::uint8_t> out;
  for (int y = area.y0; y < area.y1; ++y) {
    painter.SetYImpl(y);
    for (int x = area.x0; x < area.x1;) {
      const int end = painter.SetXImpl(x, area.x1);
      EXPECT_GT(end, x);
      if (end <= x) return out;
      for (; x < end; ++x) {
        std::uint8_t v = 0;
        if (painter.segmentKind == kFullCoverage) v = 255;
        if (painter.segmentKind == kPartialCoverage) {
          const PixelBuffer* row = painter.coverageBuffer();
          v = row->data()[x - row->bounds().x0];
        }
        out.push_back(v);
      }
    }
  }
  return out;
}

struct PaintedStroke {
  std::vector<std::uint8_t> bytes;  // a byte a pixel of the area, top row first
  mvk::int_rectangle bounds;        // the painter's
};

// The path stroked under the matrix by the painter MakeStrokePainter
// picks, pulled over the area.
inline PaintedStroke PaintStroke(const std::vector<PathPoint>& path, const LineStyle& style,
                                 const Matrix& ctm, const mvk::int_rectangle& area) {
  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap heap(65536, 16384);
  mvk::transient_heap::mark mark(heap);
  TransientPathStack input(TransientAllocator{&heap});
  for (const PathPoint& p : path) input.Push(p);
  RasterPainter* painter = MakeStrokePainter(context, heap, nullptr, {area, area.x0, area.x1},
                                             input.begin(), input.end(), style, ctm, nullptr);
  PaintedStroke out;
  out.bounds = painter->bounds();
  if (auto* thin = dynamic_cast<ThinStrokePathPainter*>(painter))
    out.bytes = PullCoverage(*thin, area);
  else
    out.bytes = PullCoverage(*dynamic_cast<FillPathPainter*>(painter), area);
  return out;
}

}  // namespace morvane::imaging_model::stroker::test_support
