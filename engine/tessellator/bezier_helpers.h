// Curve helpers of the exact fill engines: splitting quadratics and cubics
// at their x and y extrema into monotone pieces, replacing a cubic by
// quadratic pieces, and the two small segment sinks that forward segments
// (unchanged, or with cubics replaced by quadratics).
#pragma once

#include "engine/tessellator/tess_types.h"

namespace BTESS {

namespace BezierHelperBase {

// At most this many quadratics stand for one cubic: a cubic spanning a
// huge range at a tiny tolerance would otherwise ask for millions.
inline constexpr int kMaxQuadsPerCubic = 256;

// The cubic as quadratics within the tolerance, sent to sink.quad.
bool cubicToQuads(ISegmentSink_T<double>& sink, const double p[8], double tolerance);

// Pieces monotone in x and y; pieces within the tolerance of their chord
// become lines. A cubic's pieces arrive as quadratics.
bool splitQuadMonotone(ISegmentSink_T<double>& sink, sPoint p0, sPoint c, sPoint p1,
                       double tolerance);
bool splitCubicMonotone(ISegmentSink_T<double>& sink, sPoint p0, sPoint c1, sPoint c2, sPoint p1,
                        double tolerance);

// Forwards lines and quadratics; replaces cubics by quadratics.
template <int N, bool B>
class sAdapterSink;

template <>
class sAdapterSink<2, false> final : public ISegmentSink_T<double> {
 public:
  sAdapterSink(ISegmentSink_T<double>& target, double tolerance)
      : target_(target), tolerance_(tolerance) {}
  bool line(double x0, double y0, double x1, double y1) override {
    return target_.line(x0, y0, x1, y1);
  }
  bool quad(double x0, double y0, double cx, double cy, double x1, double y1) override {
    return target_.quad(x0, y0, cx, cy, x1, y1);
  }
  bool cubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
             double y3) override {
    const double p[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
    return cubicToQuads(target_, p, tolerance_);
  }

 private:
  ISegmentSink_T<double>& target_;
  double tolerance_;
};

}  // namespace BezierHelperBase

template <class T>
struct BezierHelper;

template <>
struct BezierHelper<double> {
  // Forwards every segment unchanged to a target sink, so that a routine
  // emitting segments can write into any segment sink.
  class OutSinkWrapper final : public ISegmentSink_T<double> {
   public:
    explicit OutSinkWrapper(ISegmentSink_T<double>& target) : target_(target) {}
    bool line(double x0, double y0, double x1, double y1) override {
      return target_.line(x0, y0, x1, y1);
    }
    bool quad(double x0, double y0, double cx, double cy, double x1, double y1) override {
      return target_.quad(x0, y0, cx, cy, x1, y1);
    }
    bool cubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
               double y3) override {
      return target_.cubic(x0, y0, x1, y1, x2, y2, x3, y3);
    }

   private:
    ISegmentSink_T<double>& target_;
  };
};

}  // namespace BTESS
