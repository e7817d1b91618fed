// The stroke model behind the drawing canvas: strokes of the mouse, a pen
// or a finger come in as points with times; each stroke is smoothed as it
// is finished, and the model hands out the drawing (for the canvas to draw
// and for the vector records and content stream). Points are kept in the
// drawing area; points off it are moved onto its edge, non-finite ones and
// repeats closer than a tenth of a unit are dropped.
#pragma once

#include <cstddef>
#include <vector>

#include "pods/signature/signature_drawing.h"

namespace pods {

class ZFScribbleStrokes {
 public:
  // What drew a stroke: the touch kinds of the window (0 a finger or the
  // mouse, 2 a pen). A pen draws a finer line.
  static constexpr int kFingerKind = 0;
  static constexpr int kPenKind = 2;
  static constexpr double kPenWidthRatio = 0.015;
  static constexpr double kFingerWidthRatio = 0.02;

  ZFScribbleStrokes() = default;

  // The drawing area, in points; strokes already made are scaled along.
  void SetSize(double width, double height);
  double width() const { return drawing_.width; }
  double height() const { return drawing_.height; }

  // A stroke: its first point, further points, its end. Times are seconds
  // of the main loop's clock; the records keep milliseconds since the
  // drawing's first point. A point outside a stroke starts one.
  void BeginStroke(double x, double y, double time, int kind);
  void AddPoint(double x, double y, double time);
  void EndStroke();
  void CancelStroke();
  void Clear();

  bool empty() const { return !drawing_.HasInk() && current_.empty(); }
  bool drawing_stroke() const { return in_stroke_; }
  // The finished strokes smoothed, plus the one in progress as it is.
  SignatureDrawing Drawing() const;

  // The moving average that smooths a stroke: every inner point becomes a
  // quarter of each neighbour and half of itself, twice; the ends stay.
  static std::vector<SignaturePoint> Smooth(const std::vector<SignaturePoint>& points);

 private:
  bool Accept(double& x, double& y) const;
  long long Milliseconds(double time);

  SignatureDrawing drawing_;
  std::vector<SignaturePoint> current_;
  bool in_stroke_ = false;
  bool have_origin_ = false;
  double origin_time_ = 0;
  int first_kind_ = -1;
};

}  // namespace pods
