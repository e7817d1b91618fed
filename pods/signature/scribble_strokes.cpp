// The canvas's stroke model: capture, smoothing and the drawing handed out.
#include "pods/signature/scribble_strokes.h"

#include <algorithm>
#include <cmath>

namespace pods {

// Gathers the points of one stroke in current_ while in_stroke_ is set, and moves each finished
// stroke, smoothed, to drawing_.strokes. New points go through Accept, which needs an area with
// two positive sides, so SetSize has to come before the first stroke. A later resize scales
// finished and current points by the same factors.
void ZFScribbleStrokes::SetSize(double width, double height) {
  if (!std::isfinite(width) || !std::isfinite(height)) return;
  width = std::clamp(width, 0.0, SignatureDrawing::kMaxSide);
  height = std::clamp(height, 0.0, SignatureDrawing::kMaxSide);
  if (drawing_.width > 0 && drawing_.height > 0 && width > 0 && height > 0 &&
      (width != drawing_.width || height != drawing_.height)) {
    const double sx = width / drawing_.width, sy = height / drawing_.height;
    for (SignaturePoint& p : current_) p.x *= sx, p.y *= sy;
    for (auto& stroke : drawing_.strokes)
      for (SignaturePoint& p : stroke) p.x *= sx, p.y *= sy;
  }
  drawing_.width = width;
  drawing_.height = height;
}

bool ZFScribbleStrokes::Accept(double& x, double& y) const {
  if (!std::isfinite(x) || !std::isfinite(y) || drawing_.width <= 0 || drawing_.height <= 0) return false;
  x = std::clamp(x, 0.0, drawing_.width);
  y = std::clamp(y, 0.0, drawing_.height);
  // The open stroke is not in drawing_ yet, so its points are added to the count.
  return drawing_.PointCount() + current_.size() < SignatureDrawing::kMaxPoints &&
         current_.size() < SignatureDrawing::kMaxPointsPerStroke;
}

// The first call fixes the origin and gives 0; with an origin of 12.5, a time of 12.516 gives 16.
// Times before the origin also give 0, and the clamp keeps the cast in range.
long long ZFScribbleStrokes::Milliseconds(double time) {
  if (!std::isfinite(time)) time = origin_time_;
  if (!have_origin_) {
    origin_time_ = time;
    have_origin_ = true;
  }
  const double ms = std::round((time - origin_time_) * 1000);
  return static_cast<long long>(std::clamp(ms, 0.0, 1e12));
}

void ZFScribbleStrokes::BeginStroke(double x, double y, double time, int kind) {
  if (in_stroke_) EndStroke();
  if (drawing_.strokes.size() >= SignatureDrawing::kMaxStrokes) return;
  // Accept runs before Milliseconds, so a refused point cannot set the time origin.
  if (!Accept(x, y)) return;
  // The first stroke's kind sets the pen width of the whole drawing until Clear.
  if (first_kind_ < 0) {
    first_kind_ = kind;
    drawing_.pen_width_ratio = kind == kPenKind ? kPenWidthRatio : kFingerWidthRatio;
  }
  current_.clear();
  current_.push_back({x, y, Milliseconds(time)});
  in_stroke_ = true;
}

void ZFScribbleStrokes::AddPoint(double x, double y, double time) {
  if (!in_stroke_) {
    BeginStroke(x, y, time, kFingerKind);
    return;
  }
  if (!Accept(x, y)) return;
  // current_ holds at least one point whenever in_stroke_ is set, so back() is valid here.
  const SignaturePoint& last = current_.back();
  if (std::hypot(x - last.x, y - last.y) < 0.1) return;
  current_.push_back({x, y, Milliseconds(time)});
}

void ZFScribbleStrokes::EndStroke() {
  if (!in_stroke_) return;
  in_stroke_ = false;
  if (!current_.empty()) drawing_.strokes.push_back(Smooth(current_));
  current_.clear();
}

void ZFScribbleStrokes::CancelStroke() {
  in_stroke_ = false;
  current_.clear();
}

void ZFScribbleStrokes::Clear() {
  drawing_.strokes.clear();
  current_.clear();
  in_stroke_ = false;
  have_origin_ = false;
  first_kind_ = -1;
  drawing_.pen_width_ratio = SignatureDrawing::kDefaultPenWidthRatio;
}

SignatureDrawing ZFScribbleStrokes::Drawing() const {
  SignatureDrawing out = drawing_;
  if (!current_.empty()) out.strokes.push_back(current_);
  return out;
}

std::vector<SignaturePoint> ZFScribbleStrokes::Smooth(const std::vector<SignaturePoint>& points) {
  std::vector<SignaturePoint> out = points;
  if (out.size() < 3) return out;
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass reads from a copy, so a point already averaged does not feed into its neighbour.
    // Heights 0, 4, 0 become 0, 2, 0 and then 0, 1, 0.
    std::vector<SignaturePoint> in = out;
    for (std::size_t i = 1; i + 1 < in.size(); ++i) {
      out[i].x = 0.25 * in[i - 1].x + 0.5 * in[i].x + 0.25 * in[i + 1].x;
      out[i].y = 0.25 * in[i - 1].y + 0.5 * in[i].y + 0.25 * in[i + 1].y;
    }
  }
  return out;
}

}  // namespace pods
