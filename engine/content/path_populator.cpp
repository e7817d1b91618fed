/*
 * Turns part of a content stream back into points: ReadPath places the parser at an offset, and
 * the parser calls the operator methods here as it meets path operators. Those methods record
 * through Add, which pushes onto the caller's sink and tracks the current point and the subpath's
 * start. PaintPath returns false to end the path. The sink pointer is set just before parsing, so
 * the operator methods must not be called outside ReadPath.
 */
#include "engine/content/path_populator.h"

#include "engine/content/dl_consumer.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::pdf::content {

// The record is kept by reference and must outlive this object.
PathPopulator::PathPopulator(const ContentRecord& record, mvk::transient_heap& heap)
    : record_(record), parser_(*this, heap) {}

void PathPopulator::ReadPath(std::uint64_t offset, PathSink& sink) {
  while (!sink.points.empty()) sink.points.Pop();
  // Stays -1 until parsing has finished, so if an exception leaves this function the partly filled
  // sink does not claim to hold the path at offset.
  sink.offset = -1;
  // Reading on from where the last path ended needs no second opening.
  if (parser_.positioned() && offset >= parser_.Position())
    parser_.content_stream().Advance(offset - parser_.Position());
  else
    parser_.Reposition(record_.OpenContentStream(), offset);
  parser_.set_compatibility_depth(0);
  // The parser and this object serve many paths; without this reset, a v operator opening the path
  // would start from the previous path's end.
  has_current_point_ = false;
  sink_ = &sink;
  mvk::transient_heap_scope scope;
  OperandStack* operands = MakeOperandStack(scope.heap(), 10);
  parser_.ParseOperands(*operands, scope.heap());
  sink_ = nullptr;
  sink.offset = static_cast<std::int64_t>(offset);
}

void PathPopulator::Add(double x, double y, std::int32_t kind) {
  sink_->points.Push(PathPoint{x, y, kind});
  // A close carries no usable coordinates. The current point returns to the subpath's start, so
  // after a rectangle at 10 20 it is (10, 20), not (0, 0).
  if (kind == PathPoint::kClose) {
    current_x_ = subpath_x_;
    current_y_ = subpath_y_;
  } else {
    current_x_ = x;
    current_y_ = y;
    if (kind == PathPoint::kMove) {
      subpath_x_ = x;
      subpath_y_ = y;
    }
  }
  has_current_point_ = true;
}

bool PathPopulator::MoveTo(double x, double y) {
  Add(x, y, PathPoint::kMove);
  return true;
}

bool PathPopulator::LineTo(double x, double y) {
  Add(x, y, PathPoint::kLine);
  return true;
}

bool PathPopulator::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  Add(x1, y1, PathPoint::kCurve);
  Add(x2, y2, PathPoint::kCurve);
  Add(x3, y3, PathPoint::kCurve);
  return true;
}

bool PathPopulator::CurveToV(double x2, double y2, double x3, double y3) {
  // The v operator uses the current point as its first control point, so it cannot be expanded
  // without one.
  if (!has_current_point_) throw mvk::corrupt_data();
  Add(current_x_, current_y_, PathPoint::kCurve);
  Add(x2, y2, PathPoint::kCurve);
  Add(x3, y3, PathPoint::kCurve);
  return true;
}

bool PathPopulator::CurveToY(double x1, double y1, double x3, double y3) {
  // The end point is pushed twice, as second control point and as end, so that every curve takes
  // three points.
  Add(x1, y1, PathPoint::kCurve);
  Add(x3, y3, PathPoint::kCurve);
  Add(x3, y3, PathPoint::kCurve);
  return true;
}

bool PathPopulator::ClosePath() {
  Add(0, 0, PathPoint::kClose);
  return true;
}

bool PathPopulator::Rectangle(double x, double y, double width, double height) {
  // For 10 20 30 40 this records (10, 20), (40, 20), (40, 60), (10, 60) and a close. Negative
  // sizes are kept as given.
  Add(x, y, PathPoint::kMove);
  Add(x + width, y, PathPoint::kLine);
  Add(x + width, y + height, PathPoint::kLine);
  Add(x, y + height, PathPoint::kLine);
  Add(0, 0, PathPoint::kClose);
  return true;
}

bool PathPopulator::DoInlineImage(const ParserOperand&, data_io::BufferedStream&) {
  throw mvk::unimplemented();
}

}  // namespace morvane::pdf::content
