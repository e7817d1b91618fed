// The edge-antialiased stroker of the Bezier tessellator object: strokes a
// path straight into triangles, each straight piece a quadrilateral of two
// triangles, with triangles for joins and caps. Every vertex carries an
// attribute pair, its distance from the centre line in half widths, from
// which the shader computes coverage: 0 on the centre line, ±1 on the
// stroke's edge, ±(r + 1)/r one unit outside it. Lines are snapped to 1/32.
#pragma once

#include <cstdint>

#include "engine/tessellator/tess_types.h"

namespace BTESS {

class CBezierThinStroker final : public ISegmentSink_T<double>, public ICubicSink_T<double> {
 public:
  using Vertex = sTriangleVertex_T<double, 2ul>;

  // Width w, miter value m, tolerance t: half width w/2 (t/2 for a zero
  // width, or 0.001 when t is 0 too).
  CBezierThinStroker(const sEngineOptions& options, double width, double miter,
                     std::int32_t cap, std::int32_t join);

  // Plays the source into the stroker and finishes the open polyline.
  bool run(IBTessSource_T<ICubicSink_T<double>>& source, IBTessSink_T<double, 2ul>& sink);

  bool line(double x0, double y0, double x1, double y1) override;
  bool quad(double x0, double y0, double cx, double cy, double x1, double y1) override;
  bool cubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
             double y3) override;
  bool moveTo(double x, double y) override;
  bool lineTo(double x, double y) override;
  bool quadTo(double cx, double cy, double x, double y) override;
  bool cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
  bool closePath() override;

  double halfWidth() const { return r_; }

 private:
  sPoint snap(sPoint p) const;
  void startPolyline(sPoint p0, sPoint p1);
  void continueTo(sPoint e);
  void finishPolyline();
  void segmentQuad(sPoint s, sPoint e, sPoint d);
  // Decides the join at p between u and v; true when a miter was accepted
  // (the miter vector is then set).
  bool join(sPoint p, sPoint u, sPoint v);
  void fanTriangle(sPoint p, sPoint na, sPoint nb);
  void cap(sPoint e, sPoint d);
  void buttFringe(sPoint e, sPoint d);
  void roundFringe(sPoint e, sPoint d);
  Vertex vertex(sPoint p, double a, double b);
  void triangle(const Vertex& a, const Vertex& b, const Vertex& c);

  sEngineOptions options_;
  sPoint firstDir_{1, 0};
  sPoint p0_, p1_;
  sPoint dir_{1, 0}, segStart_, segEnd_;
  sPoint startTangent_, endTangent_;
  bool startTangentValid_ = false, endTangentValid_ = false;
  IBTessSink_T<double, 2ul>* sink_ = nullptr;
  double flatness_ = 0.1;
  double r_ = 0;
  double mu_ = 1;
  sPoint current_, subpathStart_;
  double g_ = 0, a_ = 0;
  Vertex savedLeft_, savedRight_;
  bool savedValid_ = false;
  sPoint miter_;
  bool miterPending_ = false;
  std::int32_t cap_ = 0, join_ = 0;
  int curveState_ = 0;
  bool open_ = false;
  bool dotPending_ = false;  // a zero-length piece waits for its round dot
  bool failed_ = false;
};

}  // namespace BTESS
