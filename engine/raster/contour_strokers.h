// The contour strokers: each turns one contour into outline geometry in a
// StrokeOutput. The thin stroker re-emits the centre line (a hairline is
// painted from it directly); the thick stroker offsets both sides and adds
// joins, caps and discs, for filling by the non-zero rule; the dashed
// stroker cuts a contour into dashes and hands each to the stroker it wraps.
#pragma once

#include <cstdint>

#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/stroke_contour.h"
#include "engine/raster/stroke_params.h"

namespace morvane::imaging_model::stroker {

class ContourStrokerBase {
 public:
  virtual ~ContourStrokerBase() = default;
  // Writes the stroke geometry of the contour; does not reset it.
  virtual void StrokeContour(const Contour& contour, StrokeOutput& output) = 0;
};

class ContourStrokerThin : public ContourStrokerBase {
 public:
  void StrokeContour(const Contour& contour, StrokeOutput& output) override;
};

struct OffsetPiece;

class ContourStrokerThick : public ContourStrokerBase {
 public:
  explicit ContourStrokerThick(const StrokeParams& params);
  void StrokeContour(const Contour& contour, StrokeOutput& output) override;

 private:
  enum class Start { kMoveTo, kLineTo, kNothing };

  void ClearPass();
  bool StrokeSide(bool reversed, Start start, bool joinOnly);
  void EmitPiece(const OffsetPiece& piece, bool fromLine);
  void EmitJoin(const OffsetPiece& piece, bool merge, bool fromLine, bool startsAtVertex);
  // True when the pending lineto was trimmed to the crossing instead.
  bool EmitInnerJoin(const OffsetPiece& piece, const Point& v2, bool merge, bool fromLine);
  void EmitMiterJoin(const Point& b, const Point& v2, bool merge, bool fromLine);
  void EmitRoundJoin(const Point& b, const Point& v2);
  void EmitEndCap();
  void StrokeSingleLine(const ContourSegment& segment);
  void EmitDisc(const Point& p);
  // From centre + n round the front (centre + Right(n)) to centre - n.
  void EmitHalfCircle(const Point& centre, const Point& n);

  const StrokeParams& params_;
  const double r_;
  // r² cos θ equals this when the sagitta of an arc of angle θ equals the
  // tolerance: flatter round joins are straight lines.
  const double round_join_threshold_;
  // The pass state.
  std::uint64_t piece_count_ = 0;
  Point a_;  // end of the last offset geometry
  Point v_;  // the centre point it belongs to
  bool end_is_vertex_ = false;
  bool gap_ = false;
  // Offset fits tried by this stroke (bounded).
  std::uint64_t fits_ = 0;
  // During one StrokeContour.
  const Contour* contour_ = nullptr;
  StrokeOutput* out_ = nullptr;
};

class ContourStrokerDashed : public ContourStrokerBase {
 public:
  ContourStrokerDashed(mvk::transient_heap& heap, const StrokeParams& params,
                       ContourStrokerBase& inner);
  void StrokeContour(const Contour& contour, StrokeOutput& output) override;

 private:
  mvk::transient_heap& heap_;
  const StrokeParams& params_;
  ContourStrokerBase& inner_;
  // The pattern is ignored: contours are stroked whole.
  bool solid_ = false;
  double line_gap_threshold_ = 0;
  double curve_gap_threshold_ = 0;
  // The pattern's length (twice the sum for an odd count) and the phase
  // reduced modulo it.
  double period_ = 0;
  double phase_ = 0;
  double largest_gap_ = 0;
  // Dash elements walked by this stroke so far.
  std::uint64_t walked_ = 0;
};

}  // namespace morvane::imaging_model::stroker
