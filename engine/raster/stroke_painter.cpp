/*
 * Chooses how a stroke is painted and prepares the path for that painter. With a GPU compositor
 * the tessellator receives the input path and a stroke style; otherwise PathStroker walks the
 * path, gathers each subpath in a Contour and lets a contour stroker write to an output path. The
 * result of Run tells MakeStrokePainter whether to sample the input path, sample the dashes or
 * fill the outline. The output path and the painters live on the caller's transient heap.
 * BuildTessPathFromRange separately converts a path range into the tessellator's arrays.
 */
#include "engine/raster/stroke_painter.h"

#include <cmath>
#include <vector>

#include "engine/raster/contour_strokers.h"
#include "engine/raster/stroke_contour.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"
#include "engine/raster/thin_stroke_bezier_sampler.h"

namespace morvane::imaging_model::stroker {

PathStroker::PathStroker(mvk::transient_heap& heap, const StrokeParams& params,
                         PathIterator begin, PathIterator end, TransientPathStack& output)
    : heap_(heap), params_(params), begin_(begin), end_(end), output_(output) {}

PathStroker::Result PathStroker::Run() {
  const bool dashed = !params_.dashes.empty();
  // A thin solid line needs no outline: the output stays empty and the painter is given the input
  // path itself.
  if (params_.thin && !dashed) return kThinSolid;
  const Result result = params_.thin ? kThinDashed : kThick;
  ContourStrokerBase* stroker;
  if (params_.thin)
    stroker = heap_.create<ContourStrokerThin>();
  else
    stroker = heap_.create<ContourStrokerThick>(params_);
  // The dashed stroker is built around the solid one, so the thin or thick choice has to be made
  // first.
  if (dashed) stroker = heap_.create<ContourStrokerDashed>(heap_, params_, *stroker);
  // The early returns below still answer the kind of painter; with nothing in the output, that
  // painter has an empty path.
  if (begin_ == end_) return result;
  const std::int32_t firstKind = begin_->kind;
  if (firstKind != PathPoint::kMove && firstKind != PathPoint::kClose) return result;
  // A point that is not finite makes the whole path mark nothing, as it does
  // for fills.
  for (PathIterator it = begin_; !(it == end_); ++it)
    if (it->kind != PathPoint::kClose && !(std::isfinite(it->x) && std::isfinite(it->y)))
      return result;

  // Culling is off for dashes, because the dash pattern runs along the whole length and dropping a
  // piece would shift the dashes after it.
  Contour& contour = *heap_.create<Contour>(heap_, params_, !dashed);
  // One output serves all subpaths, so the last elements of a contour stay pending while the next
  // is stroked.
  StrokeOutput output(output_);
  auto strokeAndReset = [&] {
    stroker->StrokeContour(contour, output);
    contour.Reset();
  };
  Point current, start;
  // Set by the first moveto and never cleared: after a closepath, drawing goes on from the
  // subpath's start.
  bool open = false;
  for (PathIterator it = begin_; !(it == end_); ++it) {
    const PathPoint& p = *it;
    const Point point{p.x, p.y};
    switch (p.kind) {
      case PathPoint::kMove:
        // A moveto ends an unclosed subpath, which is stroked without Close. Successive movetos
        // leave the contour empty and stroke nothing.
        if (!contour.empty()) strokeAndReset();
        start = current = point;
        open = true;
        break;
      case PathPoint::kLine:
        // Points before any moveto have no current point: ignored.
        if (!open) break;
        contour.AddLine(current, point);
        current = point;
        break;
      case PathPoint::kCurve: {
        PathIterator second = it + 1;
        if (second == end_) break;
        PathIterator third = second + 1;
        if (third == end_) {
          // Moves to the last point so that the loop's increment ends the walk; otherwise the
          // leftover point would be read as an element of its own.
          it = second;
          break;
        }
        // Advances before the test of open, so a curve ahead of any moveto is skipped with all
        // three of its points.
        it = third;
        const Point c1 = point, c2{second->x, second->y}, e{third->x, third->y};
        if (!open) break;
        // A zero tolerance means that curves stay curves.
        if (params_.flattenTolerance == 0)
          contour.AddCurve(current, c1, c2, e);
        else
          contour.AddFlattenedCurve(ContourSegment::kStartVertex | ContourSegment::kEndVertex, 0,
                                    current, c1, c2, e);
        current = e;
        break;
      }
      case PathPoint::kClose:
        if (!open) break;
        contour.Close(current, start);
        strokeAndReset();
        current = start;
        break;
      default: break;
    }
  }
  // Strokes a last subpath that no closepath or moveto ended. After a final closepath the contour
  // passed here is empty.
  stroker->StrokeContour(contour, output);
  // Two elements may still be pending, and each call writes out one of them, so it takes two to
  // empty the output.
  output.Flush();
  output.Flush();
  return result;
}

namespace {

bool FiniteMatrix(const Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

}  // namespace

RasterPainter* MakeStrokePainter(MorvaneContext& context, mvk::transient_heap& heap,
                                 gpu::gpuCompositor* gpu, const PaintArea& area,
                                 PathIterator begin, PathIterator end, const LineStyle& style,
                                 const Matrix& ctm, const Matrix* second) {
  if (gpu) {
    // The tessellator strokes the path itself, with the state's parameters.
    BTESS::StrokeStyleHandle gpuStyle;
    BTESS::makeStrokeStyle(gpuStyle, style.dashes.size(),
                           style.dashes.empty() ? nullptr : style.dashes.data(), style.lineCap,
                           style.lineCap, style.lineJoin, 1, style.lineWidth, style.dashPhase,
                           style.miterLimit, 0.75);
    const Matrix identity;
    auto* painter = heap.create<FillPathPainter>(context, heap, gpu, area, begin, end,
                                                 FiniteMatrix(ctm) ? ctm : identity, second,
                                                 false, false, &gpuStyle);
    const bool hasSecond = second != nullptr;
    const Matrix secondCopy = second ? *second : Matrix{};
    // The twin may run after this call has returned, so it captures the style and matrices by
    // value, including a copy of what second points to. It keeps the CTM as given, not the
    // identity substituted above, and passes a null compositor so that the call takes the CPU
    // branch and creates no further twin.
    painter->SetCpuTwin([&context, area, begin, end, style, ctm, hasSecond,
                         secondCopy](mvk::transient_heap& h) {
      return MakeStrokePainter(context, h, nullptr, area, begin, end, style, ctm,
                               hasSecond ? &secondCopy : nullptr);
    });
    return painter;
  }
  // Allocated on the heap, not as a local, because the painters below keep working from its
  // iterators after this function returns.
  auto* output = heap.create<TransientPathStack>(TransientAllocator{&heap});
  // A CTM that is not finite marks nothing: stroke nothing.
  if (!FiniteMatrix(ctm))
    return heap.create<FillPathPainter>(context, heap, nullptr, area, output->begin(),
                                        output->end(), ctm, second, false);
  const auto* params = heap.create<StrokeParams>(style, ctm, area.bounds);
  PathStroker stroker(heap, *params, begin, end, *output);
  // Both thin results go to the same kind of painter and differ only in the path: the input for a
  // solid line, the generated dashes for a dashed one. A thick stroke leaves the switch and has
  // its outline filled.
  switch (stroker.Run()) {
    case PathStroker::kThinSolid:
      return heap.create<ThinStrokePathPainter>(context, heap, nullptr, area, begin, end, ctm,
                                                second, false, true);
    case PathStroker::kThinDashed:
      return heap.create<ThinStrokePathPainter>(context, heap, nullptr, area, output->begin(),
                                                output->end(), ctm, second, false, true);
    case PathStroker::kThick: break;
  }
  return heap.create<FillPathPainter>(context, heap, nullptr, area, output->begin(),
                                      output->end(), ctm, second, false);
}

}  // namespace morvane::imaging_model::stroker

namespace morvane::imaging_model {

void BuildTessPathFromRange(BTESS::TessPathHandle& handle, PathIterator begin, PathIterator end,
                            bool evenOdd, BTESS::StrokeStyleHandle* style) {
  std::vector<BTESS::sPoint> points;
  std::vector<std::uint32_t> ops;
  // Keeps the two arrays parallel, one point for each op. A curve therefore takes three kCurveTo
  // entries, and a closepath carries its subpath's start.
  auto add = [&](std::uint32_t op, double x, double y) {
    ops.push_back(op);
    points.push_back({x, y});
  };
  // A range that is empty or starts with a drawing point leaves both arrays empty, and the handle
  // is still built from them.
  if (!(begin == end) && (begin->kind == PathPoint::kMove || begin->kind == PathPoint::kClose)) {
    bool open = false, started = false;
    BTESS::sPoint start;
    for (PathIterator it = begin; !(it == end); ++it) {
      const PathPoint& p = *it;
      if (p.kind == PathPoint::kMove) {
        add(BTESS::kMoveTo, p.x, p.y);
        start = {p.x, p.y};
        open = started = true;
        continue;
      }
      if (p.kind == PathPoint::kClose) {
        if (started) add(BTESS::kClosePath, start.x, start.y);
        open = false;
        continue;
      }
      if (!started) break;  // a drawing point before any moveto
      if (!open) {
        // Drawing after a closepath needs an explicit moveto here. Move (1, 1), line (5, 1),
        // close, line (5, 5) becomes move, line, close, move (1, 1), line (5, 5).
        add(BTESS::kMoveTo, start.x, start.y);
        open = true;
      }
      if (p.kind == PathPoint::kLine) {
        add(BTESS::kLineTo, p.x, p.y);
      } else if (p.kind == PathPoint::kCurve) {
        // The three points of a curve; one cut short ends the path.
        PathIterator second = it + 1;
        // This break leaves the loop, so what was added before the incomplete curve is kept.
        if (second == end) break;
        PathIterator third = second + 1;
        if (third == end) break;
        add(BTESS::kCurveTo, p.x, p.y);
        add(BTESS::kCurveTo, second->x, second->y);
        add(BTESS::kCurveTo, third->x, third->y);
        it = third;
      }
    }
  }
  BTESS::buildTessPath(handle, ops.size(), points.data(), ops.data(), evenOdd ? 1 : 0, style, 0,
                       -1.0f);
}

}  // namespace morvane::imaging_model
